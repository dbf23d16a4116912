#include "platform/host/machine/CodePage.h"

#include "platform/host/machine/DiscoveryError.h"

#include <cctype>
#include <clocale>
#include <langinfo.h>
#include <locale.h>

namespace host::machine {

namespace {

// "Shift_JIS", "shift-jis" and "SHIFT_JIS" are one name.
std::string Folded(const std::string& charset)
{
    std::string folded;
    for (char c : charset) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            folded += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
    }
    return folded;
}

std::uint32_t Served(const std::string& localeName, const std::string& charset)
{
    if (auto codePage = CodePageOfCharset(charset)) return *codePage;
    throw DiscoveryError(DiscoveryError::Kind::UnsupportedCharset,
                         "the locale \"" + localeName + "\" uses the character set " + charset +
                             ", which this program cannot serve; use a UTF-8 or Shift-JIS locale "
                             "(for example C.UTF-8)");
}

} // namespace

std::optional<std::uint32_t> CodePageOfCharset(const std::string& charset)
{
    const std::string name = Folded(charset);
    if (name == "UTF8") return 65001;
    // The C library's SHIFT_JIS table differs from 932 in a few places (0x5C reads as a yen
    // sign, no NEC or IBM extensions): names from such a locale decode best as CP932.
    if (name == "SHIFTJIS" || name == "SJIS" || name == "CP932" || name == "WINDOWS31J" ||
        name == "MS932") {
        return 932;
    }
    return std::nullopt;
}

std::uint32_t AnsiCodePageOfLocale(const std::string& localeName)
{
    locale_t locale = newlocale(LC_CTYPE_MASK, localeName.c_str(), static_cast<locale_t>(0));
    if (locale == static_cast<locale_t>(0)) {
        throw DiscoveryError(DiscoveryError::Kind::UnsupportedCharset,
                             "the locale \"" + localeName + "\" is not installed on this machine");
    }
    std::string charset = nl_langinfo_l(CODESET, locale);
    freelocale(locale);
    return Served(localeName, charset);
}

std::uint32_t CurrentAnsiCodePage()
{
    const char* name = std::setlocale(LC_CTYPE, nullptr);
    return Served(name ? name : "", nl_langinfo(CODESET));
}

} // namespace host::machine
