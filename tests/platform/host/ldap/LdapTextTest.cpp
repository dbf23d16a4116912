// The parts of the LDAP client that need no server: filter escaping, the Windows code in a
// bind diagnostic, and the failures it reports before any directory answers.

#include "platform/host/ldap/LdapClient.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>

#include <chrono>
#include <string>

namespace {

using host::EscapeFilterValue;
using host::LdapClient;
using host::LdapConnectOptions;
using host::LdapError;
using host::LdapErrorKind;
using host::WindowsCodeOfDiagnostic;

struct EscapeCase {
    std::string value;
    std::string escaped;
};

TEST(LdapFilterEscaping, LeavesNoCharacterThatCouldChangeTheFilter) {
    const EscapeCase cases[] = {
        {"yamada", "yamada"},
        {"suzuki ichiro", "suzuki ichiro"},
        {"*)(objectClass=*", "\\2a\\29\\28objectClass=\\2a"},
        {"a\\b", "a\\5cb"},
        {std::string("nul\0x", 5), "nul\\00x"},
        {"\xe5\xb1\xb1\xe7\x94\xb0", "\\e5\\b1\\b1\\e7\\94\\b0"}, // 山田 in UTF-8
        {"\xe8\xa1\xa8", "\\e8\\a1\\a8"},                         // 表
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EscapeFilterValue(c.value), c.escaped) << c.value;
}

TEST(LdapFilterEscaping, EscapesABinarySidSoItsBytesStayValues) {
    // S-1-5-21-... with sub-authority bytes that are '(' and '*' and ')' and '\'.
    const std::string sid("\x01\x05\x00\x00\x00\x00\x00\x05\x15\x00\x00\x00\x28\x2a\x29\x5c", 16);
    EXPECT_EQ(EscapeFilterValue(sid),
              "\\01\\05\\00\\00\\00\\00\\00\\05\\15\\00\\00\\00\\28\\2a\\29\\5c");
}

TEST(LdapBindDiagnostic, GivesTheWindowsCodeAfterData) {
    const std::string prefix =
        "80090308: LdapErr: DSID-0C09041C, comment: AcceptSecurityContext error, data ";
    const struct {
        std::string code;
        std::uint32_t windows;
    } cases[] = {
        {"52e", 1326}, {"533", 1331}, {"525", 1317}, {"530", 1328}, {"531", 1329},
        {"532", 1330}, {"701", 1793}, {"773", 1907}, {"775", 1909}, {"52E", 1326},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WindowsCodeOfDiagnostic(prefix + c.code + ", v4563"), c.windows) << c.code;
    EXPECT_EQ(WindowsCodeOfDiagnostic(prefix + "52e"), 1326u) << "at the end of the text";
}

TEST(LdapBindDiagnostic, GivesZeroWhenTheTextCarriesNoCode) {
    for (const std::string text : {"", "Invalid credentials", "metadata 52e, v1", "data , v1",
                                   "data 52x, v1", "database 12"})
        EXPECT_EQ(WindowsCodeOfDiagnostic(text), 0u) << text;
}

LdapErrorKind KindOfConnecting(const LdapConnectOptions& options) {
    try {
        LdapClient client(options);
    } catch (const LdapError& e) {
        return e.Kind();
    }
    ADD_FAILURE() << "connected to " << options.uri;
    return LdapErrorKind::Other;
}

TEST(LdapConnect, ReportsAServerThatDoesNotListenAsUnreachable) {
    // Port 1 on loopback: nothing listens there.
    LdapConnectOptions options{"ldap://127.0.0.1:1"};
    options.networkTimeout = std::chrono::milliseconds(2000);
    EXPECT_EQ(KindOfConnecting(options), LdapErrorKind::Unreachable);
    options.uri = "ldaps://127.0.0.1:1";
    EXPECT_EQ(KindOfConnecting(options), LdapErrorKind::Unreachable);
    options.uri = "ldap://127.0.0.1:1";
    options.startTls = true;
    EXPECT_EQ(KindOfConnecting(options), LdapErrorKind::Unreachable);
}

TEST(LdapConnect, RefusesAnAddressThatIsNoLdapUri) {
    EXPECT_EQ(KindOfConnecting({"http://dc1.example.test"}), LdapErrorKind::Other);
}

} // namespace

// A ranged read's attribute names come from the server: a range is read only when both ends
// are plain decimals small enough that no sum overflows, and it does not run backwards.
TEST(LdapRanges, AreReadOnlyWhenTheirNumbersAreSane) {
    struct Case {
        const char* name;
        std::optional<std::pair<long long, long long>> range;
    };
    const Case cases[] = {
        {"member;range=0-1499", std::pair{0LL, 1499LL}},
        {"Member;Range=1500-*", std::pair{1500LL, -1LL}},
        {"member;range=3-3", std::pair{3LL, 3LL}},
        {"member", std::nullopt},
        {"member;range=0-9223372036854775807", std::nullopt},
        {"member;range=0-999999999999999", std::pair{0LL, 999999999999999LL}},
        {"member;range=5-4", std::nullopt},
        {"member;range=-1-5", std::nullopt},
        {"member;range=0-+5", std::nullopt},
        {"member;range=0-", std::nullopt},
        {"member;range=x-*", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto range = host::RangeOfAttribute(c.name);
        ASSERT_EQ(range.has_value(), c.range.has_value()) << c.name;
        if (range) {
            EXPECT_EQ(range->low, c.range->first) << c.name;
            EXPECT_EQ(range->high, c.range->second) << c.name;
        }
    }
}
