/*
 * Converts text built in the ANSI code page into a chosen file encoding by way of UTF-16, and maps
 * the encodings to and from their names. EncodeFileText skips conversion when the ANSI code page
 * already is the target; otherwise it widens with Wide, narrows with ToCodePage and, if any
 * character fell to the default, names the first one with FirstLostCharacter.
 */
#include "membership/FileEncoding.h"

#include "platform/win/Kernel32.h"
#include "platform/win/Narrow.h"

#include <string>

namespace {

constexpr UINT kCp932 = 932;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::u16string Wide(const AnsiString& Text) {
    const int size = static_cast<int>(Text.size());
    // The first call, with no buffer, only counts units; the second fills a string of that count.
    const int units = MultiByteToWideChar(CP_ACP, 0, Text.data(), size, nullptr, 0);
    std::u16string wide(static_cast<std::size_t>(units), u'\0');
    MultiByteToWideChar(CP_ACP, 0, Text.data(), size, wide.data(), units);
    return wide;
}

// Wide in CodePage; Lost tells whether a character had no place in it.
std::string ToCodePage(std::u16string_view Wide, UINT CodePage, bool* Lost) {
    const int units = static_cast<int>(Wide.size());
    BOOL usedDefault = FALSE;
    // CP_UTF8 takes no used-default pointer, so for it Lost always ends false.
    BOOL* used = CodePage == CP_UTF8 ? nullptr : &usedDefault;
    const int bytes =
        WideCharToMultiByte(CodePage, 0, Wide.data(), units, nullptr, 0, nullptr, used);
    std::string out(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CodePage, 0, Wide.data(), units, out.data(), bytes, nullptr, used);
    if (Lost != nullptr)
        *Lost = usedDefault != FALSE;
    return out;
}

// The first character of Wide that code page 932 cannot hold, as UTF-8.
std::string FirstLostCharacter(std::u16string_view Wide) {
    for (std::size_t i = 0; i < Wide.size();) {
        // A high surrogate with a unit after it is taken as a pair and i advances by 2, so a
        // character outside the basic plane is tested whole.
        const bool pair = i + 1 < Wide.size() && Wide[i] >= 0xD800 && Wide[i] < 0xDC00;
        const std::u16string_view one = Wide.substr(i, pair ? 2 : 1);
        bool lost = false;
        // Converted alone only to read the lost flag; the bytes are dropped.
        ToCodePage(one, kCp932, &lost);
        if (lost)
            return ToCodePage(one, CP_UTF8, nullptr);
        i += one.size();
    }
    return {};
}

} // namespace

std::optional<TFileEncoding> FileEncodingFromName(std::string_view Name) {
    // Names match exactly: "UTF-8" or "system" give nothing.
    if (Name == "cp932")
        return TFileEncoding::Cp932;
    if (Name == "utf-8")
        return TFileEncoding::Utf8;
    if (Name == "utf-8-bom")
        return TFileEncoding::Utf8Bom;
    return std::nullopt;
}

const char* FileEncodingName(TFileEncoding Encoding) {
    switch (Encoding) {
    case TFileEncoding::Cp932:
        return "cp932";
    case TFileEncoding::Utf8:
        return "utf-8";
    case TFileEncoding::Utf8Bom:
        return "utf-8-bom";
    case TFileEncoding::System:
        break;
    }
    return "system";
}

TFileEncoding SystemFileEncoding() {
    // Any ANSI code page other than UTF-8 reports Cp932.
    return GetACP() == CP_UTF8 ? TFileEncoding::Utf8 : TFileEncoding::Cp932;
}

AnsiString EncodeFileText(const AnsiString& Text, TFileEncoding Encoding,
                          const AnsiString& ShownName) {
    if (Encoding == TFileEncoding::System)
        return Text;
    const UINT target = Encoding == TFileEncoding::Cp932 ? kCp932 : CP_UTF8;
    const AnsiString mark(Encoding == TFileEncoding::Utf8Bom ? kByteOrderMark : "");
    // The ANSI bytes already are the target's, so only the mark is added: under 932, Cp932 returns
    // Text unchanged.
    if (GetACP() == target)
        return mark + Text;
    const std::u16string wide = Wide(Text);
    bool lost = false;
    AnsiString encoded = mark + ToCodePage(wide, target, &lost);
    // Only a Cp932 target can set lost; the throw comes before anything is returned, so the caller
    // gets no text to write.
    if (lost)
        throw EWriteError(Narrow("「") + Narrow(FirstLostCharacter(wide)) +
                          Narrow("」は CP932 で表せないため、") + ShownName +
                          Narrow(" を書き出せません。UTF-8 を選んでください"));
    return encoded;
}
