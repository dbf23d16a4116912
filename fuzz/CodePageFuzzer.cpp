// Code-page conversions in both directions, for code pages 932 and 65001. The first byte
// chooses the code page, the flags, a default character and whether lengths are given or
// taken up to the terminating zero; the rest is converted as narrow text and, read as
// UTF-16 units, as wide text. A size query and the conversion into a buffer of exactly that
// size agree, and one unit less is refused.

#include "platform/win/Kernel32.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Choice {
    UINT codePage;
    DWORD flags;
    const char* defaultChar;
    bool terminated; // lengths of -1
};

void ToWide(const Choice& c, const char* src, int srcLen) {
    const int n = MultiByteToWideChar(c.codePage, 0, src, srcLen, nullptr, 0);
    if (n <= 0)
        return;
    std::vector<char16_t> wide(static_cast<std::size_t>(n));
    if (MultiByteToWideChar(c.codePage, 0, src, srcLen, wide.data(), n) != n)
        __builtin_trap();
    if (n > 1) {
        std::vector<char16_t> small(static_cast<std::size_t>(n - 1));
        if (MultiByteToWideChar(c.codePage, 0, src, srcLen, small.data(), n - 1) != 0)
            __builtin_trap();
    }
}

void ToNarrow(const Choice& c, const char16_t* src, int srcLen) {
    const bool utf8 = c.codePage == CP_UTF8;
    const DWORD flags = utf8 ? 0 : c.flags;
    const char* defaultChar = utf8 ? nullptr : c.defaultChar;
    BOOL used = FALSE;
    BOOL* usedDefault = utf8 ? nullptr : &used;
    const int n = WideCharToMultiByte(c.codePage, flags, src, srcLen, nullptr, 0, defaultChar,
                                      usedDefault);
    if (n <= 0)
        return;
    std::vector<char> narrow(static_cast<std::size_t>(n));
    if (WideCharToMultiByte(c.codePage, flags, src, srcLen, narrow.data(), n, defaultChar,
                            usedDefault) != n)
        __builtin_trap();
    if (n > 1) {
        std::vector<char> small(static_cast<std::size_t>(n - 1));
        if (WideCharToMultiByte(c.codePage, flags, src, srcLen, small.data(), n - 1, defaultChar,
                                usedDefault) != 0)
            __builtin_trap();
    }
    // What was written reads back without fault.
    ToWide(c, narrow.data(), n);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::uint8_t how = data[0];
    const Choice c{(how & 1) ? CP_UTF8 : 932u, (how & 2) ? WC_NO_BEST_FIT_CHARS : 0u,
                   (how & 4) ? "*" : nullptr, (how & 8) != 0};
    const std::size_t bytes = size - 1;

    // Exactly the input, plus a terminator only when it is to be read up to one.
    std::vector<char> narrow(data + 1, data + size);
    if (c.terminated)
        narrow.push_back('\0');
    ToWide(c, narrow.data(), c.terminated ? -1 : static_cast<int>(bytes));

    std::vector<char16_t> wide(bytes / 2);
    if (!wide.empty())
        std::memcpy(wide.data(), data + 1, wide.size() * 2);
    if (c.terminated)
        wide.push_back(u'\0');
    ToNarrow(c, wide.data(), c.terminated ? -1 : static_cast<int>(bytes / 2));
    return 0;
}
