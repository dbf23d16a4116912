#include "platform/host/nss/LocaleText.h"

#include "platform/host/machine/CodePage.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>
#include <stdexcept>

namespace host::nss {

namespace {

bool IsHighSurrogate(char16_t c) {
    return c >= 0xD800 && c < 0xDC00;
}
bool IsLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c < 0xE000;
}

} // namespace

std::string CurrentCharset() {
    return nl_langinfo(CODESET);
}

namespace {

// The C library's Shift-JIS reads a lone 0x5C as a yen sign, which code page 932 has no exact
// byte for: a name holding a backslash would reach the program as "?". Such a locale's bytes
// are the system's code page 932, as CodePageOfCharset says.
std::string DecoderCharset(const std::string& charset) {
    return machine::CodePageOfCharset(charset) == 932u ? std::string("CP932") : charset;
}

} // namespace

NameDecoder::NameDecoder(const std::string& charset)
    : cd_(iconv_open("UTF-16LE", DecoderCharset(charset).c_str())) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) {
        throw std::runtime_error("character set \"" + charset +
                                 "\" cannot be converted: " + std::strerror(errno));
    }
    // A byte that only starts a sequence (an escape, a shift) fails alone and stays with the
    // converter, so a stateful character set never takes the shortcut through it.
    for (unsigned byte = 1; byte < plain_.size(); ++byte) {
        const char in = static_cast<char>(byte);
        plain_[byte] =
            (*this)(std::string_view(&in, 1)) == std::u16string(1, static_cast<char16_t>(byte));
    }
}

NameDecoder::~NameDecoder() {
    iconv_close(static_cast<iconv_t>(cd_));
}

std::u16string NameDecoder::operator()(std::string_view bytes) const {
    if (std::all_of(bytes.begin(), bytes.end(), [&](char c) {
            const auto byte = static_cast<unsigned char>(c);
            return byte < plain_.size() && plain_[byte];
        }))
        return std::u16string(bytes.begin(), bytes.end());
    auto cd = static_cast<iconv_t>(cd_);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::u16string out;
    char* src = const_cast<char*>(bytes.data());
    std::size_t left = bytes.size();
    char16_t buffer[256];
    while (left > 0) {
        char* dst = reinterpret_cast<char*>(buffer);
        std::size_t room = sizeof buffer;
        std::size_t r = iconv(cd, &src, &left, &dst, &room);
        out.append(buffer, static_cast<std::size_t>(reinterpret_cast<char16_t*>(dst) - buffer));
        if (r != static_cast<std::size_t>(-1))
            continue;
        if (errno == E2BIG)
            continue;
        // An invalid or incomplete sequence: keep its first byte escaped and go on after it,
        // so the rest of the name decodes as far as it can.
        out += static_cast<char16_t>(0xDC00 + static_cast<unsigned char>(*src));
        ++src;
        --left;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    return out;
}

bool IsExactText(std::u16string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            ++i;
        } else if (IsHighSurrogate(text[i]) || IsLowSurrogate(text[i])) {
            return false;
        }
    }
    return true;
}

} // namespace host::nss
