#pragma once
// A quick reader of well-formed JSON for host descriptions. It gives a SAX handler (the
// library's interface: null, boolean, number_integer, number_unsigned, string, start_object,
// key, end_object, start_array, end_array) exactly the events the library's own parser would
// give for the same text, several times faster, or declines: it returns false at the first
// thing it does not read itself. That is every error, and also what is valid but rare in a
// description: a number with a fraction or an exponent, an integer beyond 64 bits and a byte
// order mark. Whoever gets false has had some events already, discards what they built and
// parses the text again with the library, which then names the error.
//
// The text's UTF-8 is checked as the library checks it, so text it accepts is valid UTF-8
// throughout; nesting deeper than maxDepth arrays and objects is declined.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace host {

namespace json_events_detail {

template <class Sax> class Reader {
  public:
    Reader(std::string_view text, Sax& sax, std::size_t maxDepth)
        : text_(text), sax_(sax), maxDepth_(maxDepth) {}

    bool read() {
        skipSpace();
        if (!value(0)) {
            return false;
        }
        skipSpace();
        return at_ == text_.size();
    }

  private:
    bool value(std::size_t depth) {
        if (at_ >= text_.size()) {
            return false;
        }
        switch (text_[at_]) {
        case '{':
            return depth < maxDepth_ && object(depth + 1);
        case '[':
            return depth < maxDepth_ && array(depth + 1);
        case '"':
            return string() && sax_.string(buffer_);
        case 't':
            return literal("true") && sax_.boolean(true);
        case 'f':
            return literal("false") && sax_.boolean(false);
        case 'n':
            return literal("null") && sax_.null();
        default:
            return number();
        }
    }

    bool object(std::size_t depth) {
        ++at_;
        if (!sax_.start_object(static_cast<std::size_t>(-1))) {
            return false;
        }
        skipSpace();
        if (peek() == '}') {
            ++at_;
            return sax_.end_object();
        }
        while (true) {
            if (peek() != '"' || !string() || !sax_.key(buffer_)) {
                return false;
            }
            skipSpace();
            if (peek() != ':') {
                return false;
            }
            ++at_;
            skipSpace();
            if (!value(depth)) {
                return false;
            }
            skipSpace();
            const char next = peek();
            ++at_;
            if (next == '}') {
                return sax_.end_object();
            }
            if (next != ',') {
                return false;
            }
            skipSpace();
        }
    }

    bool array(std::size_t depth) {
        ++at_;
        if (!sax_.start_array(static_cast<std::size_t>(-1))) {
            return false;
        }
        skipSpace();
        if (peek() == ']') {
            ++at_;
            return sax_.end_array();
        }
        while (true) {
            if (!value(depth)) {
                return false;
            }
            skipSpace();
            const char next = peek();
            ++at_;
            if (next == ']') {
                return sax_.end_array();
            }
            if (next != ',') {
                return false;
            }
            skipSpace();
        }
    }

    // Reads a string into buffer_, its escapes resolved as the library resolves them.
    bool string() {
        ++at_;
        buffer_.clear();
        while (true) {
            const std::size_t start = at_;
            skipPlainWords();
            while (at_ < text_.size()) {
                const auto byte = static_cast<unsigned char>(text_[at_]);
                if (byte == '"' || byte == '\\' || byte < 0x20) {
                    break;
                }
                if (byte >= 0x80) {
                    if (!utf8Sequence()) {
                        return false;
                    }
                } else {
                    ++at_;
                }
            }
            buffer_.append(text_.data() + start, at_ - start);
            if (at_ >= text_.size()) {
                return false;
            }
            const char c = text_[at_++];
            if (c == '"') {
                return true;
            }
            if (c != '\\' || !escape()) {
                return false;
            }
        }
    }

    // Skips eight bytes at a time while none of them ends the string, begins an escape, is a
    // control character or is part of a UTF-8 sequence.
    void skipPlainWords() {
        constexpr std::uint64_t ones = 0x0101010101010101u;
        constexpr std::uint64_t highs = 0x8080808080808080u;
        const auto anyZero = [](std::uint64_t v) { return ((v - ones) & ~v & highs) != 0; };
        while (text_.size() - at_ >= 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, text_.data() + at_, 8);
            if ((word & highs) != 0 || ((word - ones * 0x20) & ~word & highs) != 0 ||
                anyZero(word ^ (ones * '"')) || anyZero(word ^ (ones * '\\'))) {
                return;
            }
            at_ += 8;
        }
    }

    // One valid UTF-8 sequence beginning at at_: no overlong forms, surrogates or code points
    // beyond U+10FFFF.
    bool utf8Sequence() {
        const auto lead = static_cast<unsigned char>(text_[at_]);
        std::size_t length = 0;
        std::uint32_t cp = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            cp = lead & 0x1Fu;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            cp = lead & 0x0Fu;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            cp = lead & 0x07u;
        } else {
            return false;
        }
        if (text_.size() - at_ < length) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto byte = static_cast<unsigned char>(text_[at_ + k]);
            if ((byte & 0xC0u) != 0x80) {
                return false;
            }
            cp = cp << 6 | (byte & 0x3Fu);
        }
        if ((length == 3 && cp < 0x800) || (length == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        at_ += length;
        return true;
    }

    bool escape() {
        if (at_ >= text_.size()) {
            return false;
        }
        const char c = text_[at_++];
        switch (c) {
        case '"':
        case '\\':
        case '/':
            buffer_.push_back(c);
            return true;
        case 'b':
            buffer_.push_back('\b');
            return true;
        case 'f':
            buffer_.push_back('\f');
            return true;
        case 'n':
            buffer_.push_back('\n');
            return true;
        case 'r':
            buffer_.push_back('\r');
            return true;
        case 't':
            buffer_.push_back('\t');
            return true;
        case 'u':
            return unicodeEscape();
        default:
            return false;
        }
    }

    // \uXXXX, a high surrogate only with the low one after it, as UTF-8.
    bool unicodeEscape() {
        std::uint32_t cp = 0;
        if (!hex4(cp) || (cp >= 0xDC00 && cp <= 0xDFFF)) {
            return false;
        }
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            std::uint32_t low = 0;
            if (text_.substr(at_, 2) != "\\u") {
                return false;
            }
            at_ += 2;
            if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) {
                return false;
            }
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        if (cp < 0x80) {
            buffer_.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            buffer_.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            buffer_.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            buffer_.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            buffer_.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            buffer_.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            buffer_.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            buffer_.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            buffer_.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            buffer_.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
        return true;
    }

    bool hex4(std::uint32_t& value) {
        if (text_.size() - at_ < 4) {
            return false;
        }
        for (int k = 0; k < 4; ++k) {
            const char c = text_[at_++];
            std::uint32_t digit = 0;
            if (c >= '0' && c <= '9') {
                digit = static_cast<std::uint32_t>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                digit = static_cast<std::uint32_t>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                digit = static_cast<std::uint32_t>(c - 'A' + 10);
            } else {
                return false;
            }
            value = value << 4 | digit;
        }
        return true;
    }

    // Whole numbers only: -?(0|[1-9][0-9]*), without a fraction or an exponent. Those without
    // a sign are unsigned, the others signed, as long as they fit in 64 bits.
    bool number() {
        const bool negative = peek() == '-';
        if (negative) {
            ++at_;
        }
        const std::size_t first = at_;
        std::uint64_t magnitude = 0;
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
            const auto digit = static_cast<std::uint64_t>(text_[at_] - '0');
            if (magnitude > (UINT64_MAX - digit) / 10) {
                return false;
            }
            magnitude = magnitude * 10 + digit;
            ++at_;
        }
        const std::size_t digits = at_ - first;
        if (digits == 0 || (digits > 1 && text_[first] == '0')) {
            return false;
        }
        const char next = peek();
        if (next == '.' || next == 'e' || next == 'E') {
            return false;
        }
        if (!negative) {
            return sax_.number_unsigned(magnitude);
        }
        if (magnitude > static_cast<std::uint64_t>(INT64_MAX) + 1) {
            return false;
        }
        return sax_.number_integer(magnitude == static_cast<std::uint64_t>(INT64_MAX) + 1
                                       ? INT64_MIN
                                       : -static_cast<std::int64_t>(magnitude));
    }

    bool literal(std::string_view word) {
        if (text_.substr(at_, word.size()) != word) {
            return false;
        }
        at_ += word.size();
        return true;
    }

    void skipSpace() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\n' ||
                                      text_[at_] == '\r' || text_[at_] == '\t')) {
            ++at_;
        }
    }

    char peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }

    std::string_view text_;
    Sax& sax_;
    std::size_t maxDepth_;
    std::size_t at_ = 0;
    std::string buffer_;
};

} // namespace json_events_detail

// True when the whole text was read and every event given; false as soon as it declines or
// the handler returns false.
template <class Sax> bool ReadJsonEvents(std::string_view text, Sax& sax, std::size_t maxDepth) {
    return json_events_detail::Reader<Sax>(text, sax, maxDepth).read();
}

} // namespace host
