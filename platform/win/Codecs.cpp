/*
 * Converts between UTF-16 and either UTF-8 or code page 932 without calling a converter for each
 * character. UTF-8 is decoded by hand and encoded through host::AppendUtf8, while 932 goes through
 * lookup tables. ShiftJisTables builds those tables on the first ShiftJis() call by asking iconv
 * about every single byte, every pair after a lead byte and every non-surrogate UTF-16 unit, so
 * later lookups agree with iconv. Decode substitutes the fallback once for each unusable byte, and
 * Encode substitutes the replacement once for each character it cannot write.
 */
#include "platform/win/Codecs.h"

#include "platform/host/AccountDatabase.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <iconv.h>
#include <memory>
#include <stdexcept>
#include <vector>

namespace win::codec {

namespace {

// Windows code page number for Shift JIS, the only page besides CP_UTF8 that Serves accepts.
constexpr UINT kShiftJis = 932;

// Surrogate ranges: 0xD800–0xDBFF start a pair and 0xDC00–0xDFFF end it; the upper bounds are
// exclusive.
bool IsHighSurrogate(char16_t c) {
    return c >= 0xD800 && c < 0xDC00;
}
bool IsLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c < 0xE000;
}

// One iconv descriptor, closed on every way out.
class Iconv {
  public:
    // iconv_open signals failure with (iconv_t)-1 rather than null, so that value is the one
    // tested; the exception leaves the first ShiftJis() call.
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error(std::string("no converter from ") + from + " to " + to);
    }
    ~Iconv() { iconv_close(cd_); }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;

    // Converts the whole input from a clean state; false when any part of it fails.
    bool Whole(const char* in, std::size_t inBytes, char* out, std::size_t outBytes,
               std::size_t& written) {
        // All-null arguments reset the shift state, so an earlier failed probe cannot colour this
        // one.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* src = const_cast<char*>(in);
        char* dst = out;
        std::size_t room = outBytes;
        const std::size_t r = iconv(cd_, &src, &inBytes, &dst, &room);
        written = outBytes - room;
        // iconv can return without error yet leave input unread, so success also requires every
        // input byte to have been consumed.
        return r != static_cast<std::size_t>(-1) && inBytes == 0;
    }
    // Like Whole, and tells an input that only lacks its end (a lead byte alone).
    bool Incomplete(const char* in, std::size_t inBytes) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* src = const_cast<char*>(in);
        char out[8];
        char* dst = out;
        std::size_t room = sizeof out;
        // EINVAL is iconv's report of a sequence cut off at the end of input, while an invalid
        // byte gives EILSEQ. Only a byte that could begin a longer character therefore returns
        // true.
        return iconv(cd_, &src, &inBytes, &dst, &room) == static_cast<std::size_t>(-1) &&
               errno == EINVAL;
    }

  private:
    iconv_t cd_;
};

// Code page 932 in both directions, probed character by character from the C library's
// converter (about 100,000 one-character conversions, some 25 ms, once per process).
class ShiftJisTables {
  public:
    ShiftJisTables() {
        Iconv toWide("UTF-16LE", "CP932");
        // Yields 0 (kNone) unless the bytes convert completely to exactly one UTF-16 unit, so a
        // result needing a surrogate pair counts as no character.
        auto decodeOne = [&](const char* bytes, std::size_t n) -> char16_t {
            char16_t out[2];
            std::size_t written = 0;
            if (!toWide.Whole(bytes, n, reinterpret_cast<char*>(out), sizeof out, written) ||
                written != 2)
                return 0;
            return out[0];
        };
        single_.fill(kNone);
        // Each byte is first tried alone. One that converts goes to single_, one that iconv calls
        // merely incomplete becomes a lead byte, and the rest stay kNone.
        for (unsigned b = 0; b < 256; ++b) {
            const char byte = static_cast<char>(b);
            std::size_t written = 0;
            char16_t out[2];
            if (toWide.Whole(&byte, 1, reinterpret_cast<char*>(out), sizeof out, written) &&
                written == 2) {
                single_[b] = out[0];
            } else if (toWide.Incomplete(&byte, 1)) {
                // Lead bytes are numbered 1, 2, 3 and so on in byte order; the number is the row
                // plus one, so 0 can mean not a lead.
                leadIndex_[b] = static_cast<std::uint8_t>(++leads_);
            }
        }
        // One full 256-entry row per lead byte makes a pair lookup a single index with no search.
        pairs_.assign(static_cast<std::size_t>(leads_) * 256, kNone);
        for (unsigned lead = 0; lead < 256; ++lead) {
            if (!leadIndex_[lead])
                continue;
            for (unsigned trail = 0; trail < 256; ++trail) {
                const char bytes[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                if (char16_t c = decodeOne(bytes, 2))
                    pairs_[PairIndex(lead, trail)] = c;
            }
        }

        Iconv toNarrow("CP932", "UTF-16LE");
        // One entry per UTF-16 unit lets EncodeOne index by the unit directly; surrogates and
        // units iconv rejects keep length 0.
        encoded_.resize(0x10000);
        for (unsigned c = 0; c < 0x10000; ++c) {
            const char16_t unit = static_cast<char16_t>(c);
            if (IsHighSurrogate(unit) || IsLowSurrogate(unit))
                continue;
            char out[4];
            std::size_t written = 0;
            if (!toNarrow.Whole(reinterpret_cast<const char*>(&unit), 2, out, sizeof out,
                                written) ||
                written == 0 || written > 2)
                continue;
            const auto first = static_cast<unsigned char>(out[0]);
            const auto second = written == 2 ? static_cast<unsigned char>(out[1]) : 0u;
            Encoded& e = encoded_[c];
            e.length = static_cast<std::uint8_t>(written);
            e.bytes[0] = static_cast<char>(first);
            e.bytes[1] = static_cast<char>(second);
            // Reads the bytes back through the tables just built; a best-fit mapping to another
            // character's bytes makes back differ from unit.
            const char16_t back = written == 1 ? single_[first] : DecodePair(first, second);
            // U+0000 encodes to byte 0, which decodes to kNone, that is 0, so it counts as exact
            // while any other kNone result does not.
            e.exact = back == unit && (c == 0 || back != kNone);
        }
    }

    // The character of the byte sequence at Bytes[0], and how many bytes it takes; None
    // with a length of 1 for a byte that starts no character.
    std::pair<char16_t, std::size_t> DecodeAt(const unsigned char* bytes, std::size_t left) const {
        const unsigned b = bytes[0];
        // Byte 0 is kNone in single_ yet is a real character, hence the explicit test.
        if (single_[b] != kNone || b == 0)
            return {single_[b], 1};
        if (leadIndex_[b] && left >= 2) {
            const char16_t c = DecodePair(b, bytes[1]);
            if (c != kNone)
                return {c, 2};
        }
        // Only one byte is consumed on failure, so the next byte, possibly a trail, is retried as
        // a fresh start.
        return {kNone, 1};
    }

    struct Encoded {
        char bytes[2] = {};
        std::uint8_t length = 0; // 0: the code page lacks the character
        bool exact = false;      // the bytes read back as the same character
    };
    const Encoded& EncodeOne(char16_t c) const { return encoded_[c]; }

    static constexpr char16_t kNone = 0; // U+0000 itself is the single byte 0

  private:
    std::size_t PairIndex(unsigned lead, unsigned trail) const {
        // Example: a lead whose leadIndex_ is 3 uses row 2, so trail 0x40 lands at 2 * 256 + 0x40
        // = 576.
        return (static_cast<std::size_t>(leadIndex_[lead]) - 1) * 256 + trail;
    }
    char16_t DecodePair(unsigned lead, unsigned trail) const {
        return leadIndex_[lead] ? pairs_[PairIndex(lead, trail)] : kNone;
    }

    std::array<char16_t, 256> single_{};
    std::array<std::uint8_t, 256> leadIndex_{}; // 0: not a lead byte; else 1 + its row
    unsigned leads_ = 0;
    std::vector<char16_t> pairs_;
    std::vector<Encoded> encoded_;
};

const ShiftJisTables& ShiftJis() {
    // Built on the first call, with initialisation synchronised across threads; if the constructor
    // throws, the next call tries again.
    static const ShiftJisTables tables;
    return tables;
}

// ---- UTF-8 ------------------------------------------------------------------------------

// The code point of the well-formed sequence at Bytes[0] (RFC 3629: shortest form, no
// surrogates, at most U+10FFFF) and its length; a length of 0 when there is none.
std::pair<char32_t, std::size_t> Utf8At(const unsigned char* s, std::size_t left) {
    const unsigned b = s[0];
    if (b < 0x80)
        return {b, 1};
    std::size_t length;
    char32_t c;
    char32_t lowest;
    // These ranges exclude 0x80–0xC1 (continuation bytes and leads that could only give overlong
    // forms) and 0xF5–0xFF (beyond U+10FFFF).
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2, c = b & 0x1F, lowest = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3, c = b & 0x0F, lowest = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4, c = b & 0x07, lowest = 0x10000;
    } else {
        return {0, 0};
    }
    if (left < length)
        return {0, 0};
    for (std::size_t i = 1; i < length; ++i) {
        if ((s[i] & 0xC0) != 0x80)
            return {0, 0};
        // Example: E2 82 AC accumulates 0x02, then 0x82, then 0x20AC, with length 3.
        c = (c << 6) | (s[i] & 0x3F);
    }
    // lowest rejects overlong forms such as E0 80 80, which is 0 in three bytes; the other tests
    // reject values past U+10FFFF and encoded surrogates.
    if (c < lowest || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000))
        return {0, 0};
    return {c, length};
}

std::u16string DecodeUtf8(std::string_view bytes, char16_t fallback) {
    std::u16string out;
    out.reserve(bytes.size());
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    for (std::size_t i = 0; i < bytes.size();) {
        const auto [c, length] = Utf8At(s + i, bytes.size() - i);
        // Example: in E2 82 41, E2 fails because 41 is no continuation byte, then 82 fails as a
        // lead, and 41 decodes as 'A': two fallbacks, then 'A'.
        if (length == 0) {
            out += fallback;
            ++i;
            continue;
        }
        if (c >= 0x10000) {
            // Example: U+1F600 minus 0x10000 is 0xF600; its top ten bits 0x3D give 0xD83D and its
            // low ten bits 0x200 give 0xDE00.
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
        i += length;
    }
    return out;
}

} // namespace

// Decode and Encode treat every page other than CP_UTF8 as 932, so only the pages accepted here
// give meaningful results from them.
bool Serves(UINT codePage) {
    return codePage == kShiftJis || codePage == CP_UTF8;
}

std::u16string Decode(UINT codePage, std::string_view bytes, char16_t Fallback) {
    if (codePage == CP_UTF8)
        return DecodeUtf8(bytes, Fallback);
    const ShiftJisTables& table = ShiftJis();
    std::u16string out;
    out.reserve(bytes.size());
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    for (std::size_t i = 0; i < bytes.size();) {
        const auto [c, length] = table.DecodeAt(s + i, bytes.size() - i);
        // A kNone from byte 0 is the real U+0000 and is kept; every other kNone becomes one
        // Fallback for one consumed byte.
        out += c == ShiftJisTables::kNone && s[i] != 0 ? Fallback : c;
        i += length;
    }
    return out;
}

// Replaced is only ever set to true, never cleared, so it keeps the caller's initial value when
// nothing is replaced.
std::string Encode(UINT codePage, std::u16string_view text, bool Exact,
                   std::string_view Replacement, bool& Replaced) {
    const bool utf8 = codePage == CP_UTF8;
    const ShiftJisTables* table = utf8 ? nullptr : &ShiftJis();
    std::string out;
    out.reserve(text.size() * (utf8 ? 3 : 2));
    for (std::size_t i = 0; i < text.size();) {
        const char16_t unit = text[i];
        // A high surrogate that is the last unit, or that is followed by a non-low unit, is not a
        // pair and is replaced alone below.
        const bool pair =
            IsHighSurrogate(unit) && i + 1 < text.size() && IsLowSurrogate(text[i + 1]);
        if (pair) {
            if (utf8) {
                // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                host::AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
                                    (text[i + 1] - 0xDC00));
            } else {
                // The 932 tables hold single units only, so a supplementary character becomes one
                // Replacement for both of its units.
                out += Replacement;
                Replaced = true;
            }
            i += 2;
            continue;
        }
        ++i;
        if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
            out += Replacement;
            Replaced = true;
        } else if (utf8) {
            host::AppendUtf8(out, unit);
        } else if (const auto& e = table->EncodeOne(unit); e.length == 0 || (Exact && !e.exact)) {
            out += Replacement;
            Replaced = true;
        } else {
            out.append(e.bytes, e.length);
        }
    }
    return out;
}

} // namespace win::codec
