/*
 * Converts UTF-8 text to the system ANSI code page by way of UTF-16. Each conversion is called
 * twice: once to ask for the size, then again to fill a string of that size.
 */
#include "platform/win/Narrow.h"

#include "platform/win/Kernel32.h"

std::string Narrow(std::string_view utf8)
{
    // Empty input returns at once. Lengths are passed explicitly, so no terminator is converted.
    if (utf8.empty()) return {};
    int chars = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::u16string wide(static_cast<std::size_t>(chars), u'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), chars);
    int bytes = WideCharToMultiByte(CP_ACP, 0, wide.data(), chars, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.data(), chars, out.data(), bytes, nullptr, nullptr);
    return out;
}
