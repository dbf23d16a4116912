// The ANSI code page from the locale's character set.

#include "platform/host/machine/CodePage.h"
#include "platform/host/machine/DiscoveryError.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace {

using host::machine::AnsiCodePageOfLocale;
using host::machine::CodePageOfCharset;
using host::machine::DiscoveryError;

// Spellings are matched without regard to case or dashes ("utf8", "Shift-JIS"), several aliases
// lead to 932, and any other character set, including the empty name, gives no code page rather
// than an error.
TEST(CodePage, CharsetNamesMapToTheCodePagesServed)
{
    struct Case {
        const char* charset;
        std::optional<std::uint32_t> codePage;
    };
    // The braced list is a std::initializer_list<Case>, so each Case is bound by const reference
    // with no copy.
    for (const Case& c : {Case{"UTF-8", 65001}, Case{"utf8", 65001}, Case{"SHIFT_JIS", 932},
                          Case{"Shift-JIS", 932}, Case{"SJIS", 932}, Case{"CP932", 932},
                          Case{"WINDOWS-31J", 932}, Case{"ANSI_X3.4-1968", std::nullopt},
                          Case{"EUC-JP", std::nullopt}, Case{"ISO-8859-1", std::nullopt},
                          Case{"", std::nullopt}}) {
        // Streaming the charset labels a failing case with its input.
        EXPECT_EQ(CodePageOfCharset(c.charset), c.codePage) << c.charset;
    }
}

// Only locales that exist on every machine of ours (locale -a): C, POSIX and C.UTF-8.
TEST(CodePage, InstalledLocalesGiveTheirCodePageOrAnErrorNamingTheLocale)
{
    // Both spellings of the UTF-8 suffix are accepted.
    EXPECT_EQ(AnsiCodePageOfLocale("C.UTF-8"), 65001u);
    EXPECT_EQ(AnsiCodePageOfLocale("C.utf8"), 65001u);
    struct Case {
        const char* locale;
        const char* message;
    };
    // A known but unserved character set and a locale that is not installed both throw the same
    // UnsupportedCharset kind; only the text tells them apart.
    for (const Case& c : {
             Case{"C", "the locale \"C\" uses the character set ANSI_X3.4-1968, which this program "
                       "cannot serve; use a UTF-8 or Shift-JIS locale (for example C.UTF-8)"},
             Case{"POSIX", "the locale \"POSIX\" uses the character set ANSI_X3.4-1968"},
             Case{"xx_NO.NOWHERE", "the locale \"xx_NO.NOWHERE\" is not installed on this machine"},
         }) {
        try {
            // Reaching the next line means no exception was thrown, which the case counts as a
            // failure.
            AnsiCodePageOfLocale(c.locale);
            ADD_FAILURE() << c.locale << " gave a code page";
        } catch (const DiscoveryError& e) {
            EXPECT_EQ(e.kind(), DiscoveryError::Kind::UnsupportedCharset);
            // Only a prefix of what() is compared, so the POSIX case checks just its first clause
            // and the message may carry more text after it.
            EXPECT_EQ(std::string(e.what()).substr(0, std::string(c.message).size()), c.message);
        }
    }
}

TEST(CodePage, CurrentCodePageFollowsSetlocale)
{
    // The name is copied into a std::string because the pointer setlocale returns may be
    // overwritten by the calls that follow.
    std::string saved = std::setlocale(LC_CTYPE, nullptr);
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    EXPECT_EQ(host::machine::CurrentAnsiCodePage(), 65001u);
    ASSERT_NE(std::setlocale(LC_CTYPE, "C"), nullptr);
    // The "C" locale's ASCII character set has no code page here, so the current-locale query
    // throws just as AnsiCodePageOfLocale does.
    EXPECT_THROW(host::machine::CurrentAnsiCodePage(), DiscoveryError);
    // Restoring the saved LC_CTYPE keeps the locale change from reaching later tests in the same
    // process.
    std::setlocale(LC_CTYPE, saved.c_str());
}

} // namespace
