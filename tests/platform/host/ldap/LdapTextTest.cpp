// The parts of the LDAP client that need no server: filter escaping, the Windows code in a
// bind diagnostic, the failures it reports before any directory answers, and the decoding of
// an entry's attributes.

#include "platform/host/ldap/LdapClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using host::EscapeFilterValue;
using host::LdapClient;
using host::LdapConnectOptions;
using host::LdapError;
using host::LdapErrorKind;
using host::WindowsCodeOfDiagnostic;

// One input to the filter escaper and the exact text it must produce.
struct EscapeCase {
    std::string value;
    std::string escaped;
};

// Each of `*`, `(`, `)`, `\` and NUL becomes a backslash and two lowercase hex digits, and so does
// every byte of 0x80 or above, as the UTF-8 cases show. Letters, digits, spaces and `=` stay as
// they are. For example, "*)(objectClass=*" becomes \2a\29\28objectClass=\2a.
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
    // Every byte of this value is expected as a hex escape, including 0x00, 0x01 and 0x15, so no
    // raw byte of a SID reaches the filter.
    EXPECT_EQ(EscapeFilterValue(sid),
              "\\01\\05\\00\\00\\00\\00\\00\\05\\15\\00\\00\\00\\28\\2a\\29\\5c");
}

// The code after "data " is read as hex, in either case: 52e and 52E are 0x52E, which is 1326.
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
    // Each diagnostic ends in ", v4563", as a directory's bind diagnostic does, so the code is
    // taken up to the comma.
    for (const auto& c : cases)
        EXPECT_EQ(WindowsCodeOfDiagnostic(prefix + c.code + ", v4563"), c.windows) << c.code;
    // With no comma after it, the code runs to the end of the text.
    EXPECT_EQ(WindowsCodeOfDiagnostic(prefix + "52e"), 1326u) << "at the end of the text";
}

TEST(LdapBindDiagnostic, GivesZeroWhenTheTextCarriesNoCode) {
    // "data" inside another word ("metadata", "database") does not count. Neither does an empty
    // code or one with a non-hex digit such as 52x; each of these gives 0.
    for (const std::string text : {"", "Invalid credentials", "metadata 52e, v1", "data , v1",
                                   "data 52x, v1", "database 12"})
        EXPECT_EQ(WindowsCodeOfDiagnostic(text), 0u) << text;
}

// Constructing the client connects. The error it throws gives the kind. If the construction
// succeeds, the test is marked failed, so the Other that is returned never passes for a correct
// answer.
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
    // Bounds the wait, so a refused connection is reported within two seconds at most.
    options.networkTimeout = std::chrono::milliseconds(2000);
    EXPECT_EQ(KindOfConnecting(options), LdapErrorKind::Unreachable);
    options.uri = "ldaps://127.0.0.1:1";
    EXPECT_EQ(KindOfConnecting(options), LdapErrorKind::Unreachable);
    options.uri = "ldap://127.0.0.1:1";
    options.startTls = true;
    EXPECT_EQ(KindOfConnecting(options), LdapErrorKind::Unreachable);
}

TEST(LdapConnect, RefusesAnAddressThatIsNoLdapUri) {
    // A scheme other than ldap or ldaps is refused as Other.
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
    // A high end of "*" reads as -1, and the words "member" and "range" match in any case.
    // 9223372036854775807 is the largest long long and is refused, while a fifteen-digit end is
    // kept. A range whose low end exceeds its high end is refused, and so is a sign before either
    // number.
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

namespace {

// One BER element with the shortest length form.
std::string Ber(unsigned char tag, const std::string& contents) {
    // The tag goes out as a single byte. Lengths under 0x80 take one byte, and larger ones take
    // 0x80 plus a count of big-endian bytes. For example, 300 gives 0x82 0x01 0x2C.
    std::string out(1, static_cast<char>(tag));
    const std::size_t n = contents.size();
    if (n < 0x80) {
        out += static_cast<char>(n);
    } else {
        std::string bytes;
        for (std::size_t rest = n; rest > 0; rest >>= 8)
            bytes.insert(bytes.begin(), static_cast<char>(rest & 0xFF));
        out += static_cast<char>(0x80 | bytes.size());
        out += bytes;
    }
    return out + contents;
}

// Tag 0x04 marks an OCTET STRING, the form of both the attribute name and each of its values.
std::string Octets(const std::string& text) {
    return Ber(0x04, text);
}

} // namespace

// Each attribute of an entry is decoded where it lies: the name and every value, whatever
// length form the server chose; anything that runs past its element, or that the protocol
// does not allow, is refused and leaves the values as they were.
TEST(LdapAttributeDecoding, GivesNameAndValuesOrRefusesWhatIsNotWellFormed) {
    // 300 bytes is past 0x7F, so this value takes the long length form.
    const std::string big(300, 'v');
    struct Case {
        const char* what;
        std::string contents;
        std::optional<std::vector<std::string>> decoded; // the name, then the values
    };
    // Each contents string is an attribute's name followed by a SET (tag 0x31) of values. A
    // non-minimal length, bytes after the set and a high tag number are all accepted. An
    // indefinite length, a five-byte length and any element that runs past its enclosing one are
    // refused.
    const Case cases[] = {
        {"values",
         Octets("cn") + Ber(0x31, Octets("a") + Octets("") + Octets(std::string("b\0c", 3))),
         std::vector<std::string>{"cn", "a", "", std::string("b\0c", 3)}},
        {"no values", Octets("member") + Ber(0x31, ""), std::vector<std::string>{"member"}},
        {"long lengths",
         Octets("logonHours") + Ber(0x31, Octets(big) + Octets(std::string(200, 'w'))),
         std::vector<std::string>{"logonHours", big, std::string(200, 'w')}},
        {"a length in more bytes than it needs",
         std::string("\x04\x82\x00\x02", 4) + "cn" + Ber(0x31, Octets("a")),
         std::vector<std::string>{"cn", "a"}},
        {"bytes after the set", Octets("cn") + Ber(0x31, Octets("a")) + "\x01\x01\x00",
         std::vector<std::string>{"cn", "a"}},
        {"a high tag number", std::string("\x1F\x81\x01\x02", 4) + "cn" + Ber(0x31, Octets("a")),
         std::vector<std::string>{"cn", "a"}},
        {"empty", "", std::nullopt},
        {"no set", Octets("cn"), std::nullopt},
        {"a value past the set", Octets("cn") + "\x31\x03\x04\x05" + "ab", std::nullopt},
        {"a set past the attribute", Octets("cn") + "\x31\x09" + Octets("a"), std::nullopt},
        {"a name past the attribute", "\x04\x7F" + std::string("cn"), std::nullopt},
        {"an indefinite length", Octets("cn") + "\x31\x80" + Octets("a") + std::string(2, '\0'),
         std::nullopt},
        {"a length of five bytes",
         Octets("cn") + std::string("\x31\x85\x00\x00\x00\x00\x03", 7) + Octets("a"), std::nullopt},
        {"a length cut short", Octets("cn") + "\x31\x82\x01", std::nullopt},
        {"a tag without its length", Octets("cn") + Ber(0x31, Octets("a") + "\x04"), std::nullopt},
        {"a high tag number without end", std::string("\x1F\x81\x81\x81\x81\x81\x01", 7),
         std::nullopt},
    };
    for (const Case& c : cases) {
        // The sentinel entries show that a refused decode leaves both outputs untouched, and that
        // a good one appends after "before" rather than clearing the vector.
        std::vector<std::string_view> values{"before"};
        std::string_view name = "unchanged";
        const bool decoded = host::DecodeAttribute(c.contents, name, values);
        ASSERT_EQ(decoded, c.decoded.has_value()) << c.what;
        if (!decoded) {
            EXPECT_EQ(values, std::vector<std::string_view>{"before"}) << c.what;
            EXPECT_EQ(name, "unchanged") << c.what;
            continue;
        }
        std::vector<std::string> got{std::string(name)};
        // The loop starts at 1 to skip the sentinel.
        for (std::size_t i = 1; i < values.size(); ++i) {
            // Pointing into the contents, not copied.
            EXPECT_GE(values[i].data(), c.contents.data()) << c.what;
            EXPECT_LE(values[i].data() + values[i].size(), c.contents.data() + c.contents.size());
            got.emplace_back(values[i]);
        }
        EXPECT_EQ(values.front(), "before") << c.what;
        EXPECT_EQ(got, *c.decoded) << c.what;
    }
}
