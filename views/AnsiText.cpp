#include "views/AnsiText.h"

#include "platform/win/Kernel32.h"

#include <algorithm>

QString AnsiToQString(const std::string& text) {
    if (text.empty())
        return {};
    // Every supported code page keeps ASCII as it is, and most cells are ASCII.
    if (std::all_of(text.begin(), text.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    const int size = static_cast<int>(text.size());
    // No narrow byte yields more than one UTF-16 unit, so one conversion into a buffer of the
    // narrow size suffices; every list cell passes through here.
    QString wide(size, Qt::Uninitialized);
    const int units = MultiByteToWideChar(CP_ACP, 0, text.data(), size,
                                          reinterpret_cast<char16_t*>(wide.data()), size);
    if (units <= 0)
        return QString::fromLatin1(text.data(), size);
    wide.truncate(units);
    return wide;
}

std::string QStringToAnsi(const QString& text) {
    if (text.isEmpty())
        return {};
    const auto* wide = reinterpret_cast<const char16_t*>(text.utf16());
    const int size = static_cast<int>(text.size());
    const int narrow = WideCharToMultiByte(CP_ACP, 0, wide, size, nullptr, 0, nullptr, nullptr);
    if (narrow <= 0)
        return {};
    std::string buffer(static_cast<std::size_t>(narrow), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide, size, buffer.data(), narrow, nullptr, nullptr);
    return buffer;
}
