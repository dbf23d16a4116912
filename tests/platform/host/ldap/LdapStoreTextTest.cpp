// What the directory store derives without a server: SIDs in the directory's binary form, the
// names of well-known SIDs, and the Windows status of each kind of LDAP failure.

#include "platform/host/ldap/LdapAccountDatabase.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

namespace {

using host::Sid;

TEST(DirectorySids, TheBinaryFormRoundTripsAndRefusesWhatIsNoSid) {
    const Sid user{1, {0, 0, 0, 0, 0, 5}, {21, 2140750957, 2259000001u, 3000000002u, 1105}};
    const std::string bytes = host::SidToBinary(user);
    ASSERT_EQ(bytes.size(), 8u + 4u * 5u);
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x01\x05\x00\x00\x00\x00\x00\x05", 8));
    EXPECT_EQ(bytes.substr(bytes.size() - 4), std::string("\x51\x04\x00\x00", 4));  // 1105, least byte first
    EXPECT_EQ(host::SidFromBinary(bytes), user);
    for (const std::string& bad : {std::string(), std::string("\x01\x05\x00", 3), bytes.substr(0, bytes.size() - 1),
                                   bytes + "x"}) {
        EXPECT_FALSE(host::SidFromBinary(bad)) << bad.size();
    }
}

// A foreign principal's DN names its SID; a server may put anything there. A SID holds at most
// 15 sub-authorities of 32 bits, and a part beyond that is refused, never cut or wrapped.
TEST(DirectorySids, AForeignPrincipalsDnGivesItsSidOnlyWithinTheLimitsOfASid) {
    const auto dn = [](const std::string& sid) {
        return "CN=" + sid + ",CN=ForeignSecurityPrincipals,DC=example,DC=test";
    };
    std::string fifteen = "S-1-5";
    for (int i = 0; i < 15; ++i)
        fifteen += "-" + std::to_string(4294967295u - i);
    struct Case {
        std::string dn;
        std::optional<std::size_t> subAuthorities; // none: no SID
    };
    const Case cases[] = {
        {dn("S-1-5-11"), 1},
        {dn("S-1-5-21-1111111111-2222222222-3333333333-1105"), 5},
        {dn(fifteen), 15},
        {dn(fifteen + "-1"), std::nullopt},
        {dn("S-1-5" +
            [] {
                std::string many;
                for (int i = 0; i < 300; ++i)
                    many += "-1";
                return many;
            }()),
         std::nullopt},
        {dn("S-1-5-4294967296"), std::nullopt},
        {dn("S-1-5-99999999999999999999999"), std::nullopt},
        {dn("S-1-281474976710656-1"), std::nullopt}, // an authority past 48 bits
        {dn("S-1-5--1"), std::nullopt},
        {dn("S-1-5-+1"), std::nullopt},
        {dn("S-1-5"), std::nullopt},
        {"CN=S-1-5-11,CN=Users,DC=example,DC=test", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto sid = host::SidOfForeignDn(c.dn);
        ASSERT_EQ(sid.has_value(), c.subAuthorities.has_value()) << c.dn.substr(0, 80);
        if (sid) {
            EXPECT_EQ(sid->subAuthorities.size(), *c.subAuthorities);
        }
    }
    EXPECT_EQ(host::SidOfForeignDn(dn(fifteen))->subAuthorities.front(), 4294967295u);
    EXPECT_EQ(host::SidOfText("S-1-281474976710655-7")->authority,
              (std::array<std::uint8_t, 6>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    // The binary form's count byte is bounded the same way.
    std::string sixteen("\x01\x10\x00\x00\x00\x00\x00\x05", 8);
    sixteen += std::string(64, '\x01');
    EXPECT_FALSE(host::SidFromBinary(sixteen));
}

TEST(DirectorySids, WellKnownSidsOutsideEveryDomainHaveTheSystemsNames) {
    const auto authenticated = host::WellKnownAccount(Sid{1, {0, 0, 0, 0, 0, 5}, {11}});
    ASSERT_TRUE(authenticated);
    EXPECT_EQ(authenticated->domain, u"NT AUTHORITY");
    EXPECT_EQ(authenticated->name, u"Authenticated Users");
    EXPECT_EQ(authenticated->use, host::SidUse::WellKnownGroup);
    const auto everyone = host::WellKnownAccount(Sid{1, {0, 0, 0, 0, 0, 1}, {0}});
    ASSERT_TRUE(everyone);
    EXPECT_EQ(everyone->domain + u"\\" + everyone->name, u"\\Everyone");
    EXPECT_FALSE(host::WellKnownAccount(Sid{1, {0, 0, 0, 0, 0, 5}, {32, 544}}));
    EXPECT_FALSE(host::WellKnownAccount(Sid{1, {0, 0, 0, 0, 0, 5}, {21, 1, 2, 3, 500}}));
}

// Text from a directory is UTF-8; what is not becomes U+FFFD and never another name.
TEST(DirectoryText, BadUtf8BytesBecomeReplacementCharactersAndTheRestStays) {
    struct Case {
        std::string utf8;
        std::u16string wide;
    };
    const Case cases[] = {
        {"yamada", u"yamada"},
        {"\xE5\xB1\xB1\xE7\x94\xB0", u"山田"},
        {"a\xFF" "b", u"a\uFFFDb"},
        {"\xE8\xA1" "x", u"\uFFFD\uFFFDx"},            // a sequence cut short
        {"\xC0\xAF", u"\uFFFD\uFFFD"},                 // an overlong slash
        {"\xED\xA0\x80z", u"\uFFFD\uFFFD\uFFFDz"},      // a surrogate
        {"\xF0\x9F\x98\x80", u"\U0001F600"},
    };
    for (const auto& c : cases) EXPECT_EQ(host::FromUtf8(c.utf8), c.wide) << c.utf8;
}

TEST(DirectoryFailures, EachKindBecomesTheStatusTheAccountManagerReports) {
    using Kind = host::LdapErrorKind;
    struct Case {
        Kind kind;
        std::uint32_t windowsCode;
        std::uint32_t status;
    };
    const Case cases[] = {
        {Kind::LogonFailure, 0, 1326},        {Kind::LogonFailure, 1909, 1909},  // locked out, from the diagnostic
        {Kind::AccountDisabled, 1331, 1331},  {Kind::AccessDenied, 5, 5},
        {Kind::Unreachable, 0, 1722},         {Kind::NoKerberosTicket, 0, 1244},
        {Kind::TlsFailure, 0, 0x80090325u},   {Kind::Refused, 0, 1326},
        {Kind::Other, 0, 58},
    };
    for (const auto& c : cases) {
        const host::LdapError error(c.kind, -1, c.windowsCode, "", "failed");
        EXPECT_EQ(host::StatusOfLdapError(error), c.status) << static_cast<int>(c.kind);
    }
}

}  // namespace
