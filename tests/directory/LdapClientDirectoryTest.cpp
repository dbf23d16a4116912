// The LDAP client against the throw-away domain controller that scripts/dc/with-dc.sh starts,
// compared with the test domain it loaded (test-domain.json beside this file).

#include "platform/host/ldap/LdapClient.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using host::EscapeFilterValue;
using host::LdapClient;
using host::LdapConnectOptions;
using host::LdapEntry;
using host::LdapError;
using host::LdapErrorKind;
using host::LdapScope;
using host::LdapSearchOptions;

// Filters that match on sAMAccountType alone, as their names say; the injection test wraps
// kNormalUsers in an AND with an escaped name.
const std::string kNormalUsers = "(sAMAccountType=805306368)";
const std::string kGlobalGroups = "(sAMAccountType=268435456)";
const std::string kLocalGroups = "(sAMAccountType=536870912)";
// Accounts every domain has beside the test domain's own.
const std::set<std::string> kStandardUsers = {"Administrator", "Guest", "krbtgt"};

// Filled by position from the values gathered in SetUp, so the field order here must match the
// order of the names array there.
struct Environment {
    std::string uri, ldapsUri, caFile, wrongCaFile, baseDn, user, password;
};

// Unset and empty variables both give nullopt, so SetUp fails on either.
std::optional<std::string> Variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0')
        return std::nullopt;
    return std::string(value);
}

// Builds a generated account name: the index as decimal, left-padded with zeros to "digits"
// characters, after "prefix". With prefix "u", digits 4 and index 7 this gives "u0007"; an index
// longer than digits is kept whole, not cut.
std::string Expand(const nlohmann::json& pattern, int index) {
    std::string number = std::to_string(index);
    const auto digits = pattern.at("digits").get<std::size_t>();
    if (number.size() < digits)
        number.insert(0, digits - number.size(), '0');
    return pattern.at("prefix").get<std::string>() + number;
}

class DirectoryTest : public testing::Test {
  protected:
    // A missing variable fails the test rather than skipping it; FAIL returns from SetUp, so gtest
    // does not run the test body.
    void SetUp() override {
        const char* names[] = {"UGL_DC_URI",           "UGL_DC_LDAPS_URI", "UGL_DC_CA_FILE",
                               "UGL_DC_WRONG_CA_FILE", "UGL_DC_BASE_DN",   "UGL_DC_USER",
                               "UGL_DC_PASSWORD",      "KRB5CCNAME"};
        std::vector<std::string> values;
        for (const char* name : names) {
            auto value = Variable(name);
            if (!value)
                FAIL() << name << " is not set. The directory tests need the domain controller "
                       << "that scripts/dc/with-dc.sh starts: run them as "
                       << "'scripts/dc/with-dc.sh ctest --preset default -L directory'.";
            values.push_back(*value);
        }
        // Only the first seven values are kept; KRB5CCNAME, the eighth, is checked here and read
        // again directly by the Kerberos test.
        env_ = {values[0], values[1], values[2], values[3], values[4], values[5], values[6]};
        // A relative path, so the file is found only when the tests run from the directory that
        // holds directory/.
        std::ifstream in("directory/test-domain.json");
        ASSERT_TRUE(in) << "test-domain.json is missing";
        domain_ = nlohmann::json::parse(in);
    }

    // StartTLS on the plain URI, verified against the given CA file; the wrong-CA test passes
    // another file to see verification fail.
    LdapConnectOptions StartTls(const std::string& caFile) const {
        LdapConnectOptions options{env_.uri};
        options.startTls = true;
        options.caFile = caFile;
        return options;
    }

    // A connection bound as the domain's administrator over StartTLS.
    std::unique_ptr<LdapClient> Administrator() const {
        // Both the TLS setup and the bind report failure as an exception, so a caller gets either
        // a bound client or no client.
        auto client = std::make_unique<LdapClient>(StartTls(env_.caFile));
        client->SimpleBind(env_.user, env_.password);
        return client;
    }

    // Linear search by name; throws instead of returning a fallback, so a misspelt name in a test
    // case shows as an error, not a false pass.
    const nlohmann::json& User(const std::string& name) const {
        for (const auto& u : domain_.at("users"))
            if (u.at("name") == name)
                return u;
        throw std::runtime_error("no user " + name + " in test-domain.json");
    }

    // Names starting "S-1-" are foreign members under ForeignSecurityPrincipals; every other name
    // is placed in CN=Users. The member comparisons rely on the test domain putting its accounts
    // there.
    std::string DnOf(const std::string& name) const {
        if (name.rfind("S-1-", 0) == 0)
            return "CN=" + name + ",CN=ForeignSecurityPrincipals," + env_.baseDn;
        return "CN=" + name + ",CN=Users," + env_.baseDn;
    }

    // Every name the fixture defines: the listed users plus the generated ones for indices 1
    // through count inclusive.
    std::set<std::string> FixtureUserNames() const {
        std::set<std::string> names;
        for (const auto& u : domain_.at("users"))
            names.insert(u.at("name").get<std::string>());
        const auto& generated = domain_.at("generatedUsers");
        for (int i = 1; i <= generated.at("count").get<int>(); ++i)
            names.insert(Expand(generated, i));
        return names;
    }

    Environment env_;
    nlohmann::json domain_;
};

// Duplicates collapse in the set, so tests that must catch an entry returned twice also compare
// the entry count.
std::set<std::string> Names(const std::vector<LdapEntry>& entries) {
    std::set<std::string> names;
    for (const auto& e : entries)
        names.insert(e.First("sAMAccountName"));
    return names;
}

std::uint32_t RidOf(const std::string& sid) {
    // The last sub-authority of a binary SID, little-endian.
    const auto* b = reinterpret_cast<const unsigned char*>(sid.data() + sid.size() - 4);
    // b[3] is widened to uint32 before the shift so that a high bit does not land in the sign of
    // an int.
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

// Returns the LdapError the action throws; other exception types propagate. If nothing is thrown,
// it records a non-fatal failure and returns a placeholder so that the caller's expectations still
// run and fail.
LdapError ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const LdapError& e) {
        return e;
    }
    ADD_FAILURE() << "no LdapError";
    return LdapError(LdapErrorKind::Other, 0, 0, {}, "none");
}

TEST_F(DirectoryTest, ReadsTheNamingContextsFromTheRootDse) {
    // No bind at all: the root DSE is read anonymously.
    LdapClient client(LdapConnectOptions(env_.uri));
    const auto dse = client.ReadRootDse();
    EXPECT_EQ(dse.defaultNamingContext, env_.baseDn);
    EXPECT_EQ(dse.configurationNamingContext, "CN=Configuration," + env_.baseDn);
    EXPECT_EQ(dse.dnsHostName, domain_.at("dcHost").get<std::string>() + "." +
                                   domain_.at("dnsDomain").get<std::string>());
}

TEST_F(DirectoryTest, ListsEveryNormalUserWithTheAttributesTheDirectoryHolds) {
    auto client = Administrator();
    const std::vector<std::string> attributes = {"sAMAccountName", "displayName",
                                                 "description",    "userAccountControl",
                                                 "objectSid",      "primaryGroupID"};
    const auto users = client->Search(env_.baseDn, LdapScope::Subtree, kNormalUsers, attributes);
    // The administrator also sees the accounts every domain has, so those are added to the
    // fixture's names.
    std::set<std::string> expected = FixtureUserNames();
    expected.insert(kStandardUsers.begin(), kStandardUsers.end());
    EXPECT_EQ(Names(users), expected);

    // Pointers into users; they stay valid only while users lives.
    std::map<std::string, const LdapEntry*> byName;
    for (const auto& e : users)
        byName[e.First("sAMAccountName")] = &e;
    std::map<std::string, std::uint32_t> groupRids;
    for (const auto& g : client->Search(env_.baseDn, LdapScope::Subtree, kGlobalGroups,
                                        {"sAMAccountName", "objectSid"}))
        groupRids[g.First("sAMAccountName")] = RidOf(g.First("objectSid"));

    for (const auto& u : domain_.at("users")) {
        const std::string name = u.at("name");
        ASSERT_TRUE(byName.count(name)) << name;
        const LdapEntry& e = *byName[name];
        EXPECT_EQ(e.First("displayName"), u.at("displayName").get<std::string>()) << name;
        EXPECT_EQ(e.First("description"), u.at("description").get<std::string>()) << name;
        // Bit 0x2 of userAccountControl is taken as the disabled flag; fixture users without
        // "disabled" are expected to be enabled.
        const bool disabled = (std::stoul(e.First("userAccountControl")) & 0x2) != 0;
        EXPECT_EQ(disabled, u.value("disabled", false)) << name;
        const std::string sid = e.First("objectSid");
        // Revision byte, count byte, six-byte authority and five four-byte sub-authorities make 28
        // bytes; the next check reads the first two.
        ASSERT_EQ(sid.size(), 28u) << name << ": S-1-5-21-a-b-c-RID in binary";
        EXPECT_EQ(sid.substr(0, 2), std::string("\x01\x05", 2)) << name;
        // A primaryGroup in the fixture is looked up among the directory's global groups; at()
        // throws if the directory lacks that group.
        const std::uint32_t primary = u.contains("primaryGroup")
                                          ? groupRids.at(u.at("primaryGroup").get<std::string>())
                                          : 513; // Domain Users
        EXPECT_EQ(std::stoul(e.First("primaryGroupID")), primary) << name;
    }
}

TEST_F(DirectoryTest, APagedSearchFindsTheSameUsersAsOnePlainSearch) {
    auto client = Administrator();
    const auto plain =
        Names(client->Search(env_.baseDn, LdapScope::Subtree, kNormalUsers, {"sAMAccountName"}));
    // More than 1,500 users, so pages of 100 and 1000 need several round trips, while 5000 may
    // take them all in one.
    ASSERT_GT(plain.size(), 1500u);
    for (const int pageSize : {100, 1000, 5000}) {
        LdapSearchOptions paged;
        paged.pageSize = pageSize;
        const auto entries = client->Search(env_.baseDn, LdapScope::Subtree, kNormalUsers,
                                            {"sAMAccountName"}, paged);
        // The count catches an entry repeated across page boundaries, which the set comparison
        // below would hide.
        EXPECT_EQ(entries.size(), plain.size()) << "no entry twice, none left out: " << pageSize;
        EXPECT_EQ(Names(entries), plain) << pageSize;
    }
}

TEST_F(DirectoryTest, ListsGlobalAndDomainLocalGroupsApart) {
    auto client = Administrator();
    const auto global =
        Names(client->Search(env_.baseDn, LdapScope::Subtree, kGlobalGroups, {"sAMAccountName"}));
    const auto local =
        Names(client->Search(env_.baseDn, LdapScope::Subtree, kLocalGroups, {"sAMAccountName"}));
    for (const auto& g : domain_.at("groups")) {
        const std::string name = g.at("name");
        // Universal groups are listed with the global ones.
        const bool isGlobal = g.at("scope") != "domainLocal";
        EXPECT_EQ(global.count(name), isGlobal ? 1u : 0u) << name;
        EXPECT_EQ(local.count(name), isGlobal ? 0u : 1u) << name;
    }
    EXPECT_TRUE(global.count("Domain Users"));
    EXPECT_TRUE(local.count("Remote Desktop Users")) << "built-in groups are local groups";
}

TEST_F(DirectoryTest, ReadsEveryMemberOfTheLargeGroupRangeByRange) {
    auto client = Administrator();
    const auto& generated = domain_.at("generatedUsers");
    std::set<std::string> expected;
    for (int i = 1; i <= generated.at("count").get<int>(); ++i)
        expected.insert(DnOf(Expand(generated, i)));
    ASSERT_GT(expected.size(), 1500u);
    const std::string group = DnOf(generated.at("memberOf"));
    // Step sizes of 1500, 100 and 999 each have to yield every member exactly once; the size check
    // catches repeats at range boundaries.
    for (const int step : {1500, 100, 999}) {
        const auto members = client->ReadRanged(group, "member", step);
        EXPECT_EQ(members.size(), expected.size()) << "step " << step;
        EXPECT_EQ(std::set<std::string>(members.begin(), members.end()), expected)
            << "step " << step;
    }
}

TEST_F(DirectoryTest, ReadsTheMembersOfSmallEmptyNestedAndForeignMemberGroups) {
    auto client = Administrator();
    for (const auto& g : domain_.at("groups")) {
        // The large generated group is skipped here; the ranged test above covers it.
        if (g.at("name") == domain_.at("generatedUsers").at("memberOf"))
            continue;
        std::set<std::string> expected;
        for (const auto& m : g.at("members"))
            expected.insert(DnOf(m.get<std::string>()));
        // No step given, so the client's default range size applies; an empty group must give an
        // empty list.
        const auto members = client->ReadRanged(DnOf(g.at("name")), "member");
        EXPECT_EQ(std::set<std::string>(members.begin(), members.end()), expected)
            << g.at("name").get<std::string>();
    }
}

TEST_F(DirectoryTest, EscapedFilterValuesFindExactlyTheNamedAccount) {
    auto client = Administrator();
    for (const auto& u : domain_.at("users")) {
        const std::string name = u.at("name");
        // Each fixture name, escaped, must match exactly one account; the raw binary SID found
        // there must then match the same account, so escaping has to cover non-printable bytes
        // too.
        const auto found = client->Search(env_.baseDn, LdapScope::Subtree,
                                          "(sAMAccountName=" + EscapeFilterValue(name) + ")",
                                          {"sAMAccountName", "objectSid"});
        ASSERT_EQ(found.size(), 1u) << name;
        EXPECT_EQ(found[0].First("sAMAccountName"), name);
        // The same account again by its binary SID.
        const auto bySid =
            client->Search(env_.baseDn, LdapScope::Subtree,
                           "(objectSid=" + EscapeFilterValue(found[0].First("objectSid")) + ")",
                           {"sAMAccountName"});
        ASSERT_EQ(bySid.size(), 1u) << name;
        EXPECT_EQ(bySid[0].First("sAMAccountName"), name);
    }
    // Values carrying filter syntax or a wildcard; once escaped they are compared literally, match
    // no account and cannot widen the filter.
    for (const std::string injected : {"*)(objectClass=*", "*", "yamada)(|(sAMAccountName=*"}) {
        const auto found = client->Search(
            env_.baseDn, LdapScope::Subtree,
            "(&" + kNormalUsers + "(sAMAccountName=" + EscapeFilterValue(injected) + "))",
            {"sAMAccountName"});
        EXPECT_TRUE(found.empty()) << injected << " found " << found.size();
    }
}

TEST_F(DirectoryTest, AFailedSimpleBindSaysWhyWithTheWindowsCode) {
    // Every failing case also expects LDAP code 49 and a server message naming
    // AcceptSecurityContext; a disabled account with its right password gets its own kind and
    // code.
    const struct {
        std::string user;
        std::string password;
        LdapErrorKind kind;
        std::uint32_t windowsCode;
    } cases[] = {
        {"yamada", "not-the-password", LdapErrorKind::LogonFailure, 1326},
        {"tanaka", User("tanaka").at("password"), LdapErrorKind::AccountDisabled, 1331},
        {"nobody-here", "whatever#1", LdapErrorKind::LogonFailure, 1326},
    };
    const std::string domain = domain_.at("dnsDomain");
    for (const auto& c : cases) {
        LdapClient client(StartTls(env_.caFile));
        // Accounts are named as user@dnsDomain for the simple bind.
        const auto error = ErrorOf([&] { client.SimpleBind(c.user + "@" + domain, c.password); });
        EXPECT_EQ(error.Kind(), c.kind) << c.user << ": " << error.what();
        EXPECT_EQ(error.WindowsCode(), c.windowsCode) << c.user << ": " << error.what();
        EXPECT_EQ(error.LdapCode(), 49) << c.user;
        EXPECT_NE(error.ServerMessage().find("AcceptSecurityContext"), std::string::npos)
            << error.ServerMessage();
    }
    // The right password of an enabled user binds, over StartTLS and over ldaps://.
    for (const bool ldaps : {false, true}) {
        // For ldaps the URI is switched and StartTLS turned off; the CA file stays, so both paths
        // verify the server and report UsesTls.
        LdapConnectOptions options = StartTls(env_.caFile);
        if (ldaps) {
            options.uri = env_.ldapsUri;
            options.startTls = false;
        }
        LdapClient client(options);
        EXPECT_TRUE(client.UsesTls());
        client.SimpleBind("yamada@" + domain, User("yamada").at("password"));
        EXPECT_EQ(client.Search(env_.baseDn, LdapScope::Subtree, "(sAMAccountName=yamada)", {"cn"})
                      .size(),
                  1u);
    }
}

TEST_F(DirectoryTest, AKerberosBindUsesTheTicketAndSaysSoWhenThereIsNone) {
    {
        LdapClient client(LdapConnectOptions(env_.uri));
        // No user or password: the bind uses the ticket cache named by KRB5CCNAME.
        client.KerberosBind();
        const auto found = client.Search(
            env_.baseDn, LdapScope::Subtree,
            "(sAMAccountName=" + EscapeFilterValue(domain_.at("kerberosUser").get<std::string>()) +
                ")",
            {"displayName"});
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].First("displayName"), User(domain_.at("kerberosUser").get<std::string>())
                                                     .at("displayName")
                                                     .get<std::string>());
    }
    // SetUp has already failed the test when KRB5CCNAME is unset, so getenv is non-null here;
    // copied before setenv changes it.
    const std::string cache = std::getenv("KRB5CCNAME");
    const std::string empty =
        "FILE:" + (std::filesystem::temp_directory_path() / "ugl-no-such-ticket-cache").string();
    // Points Kerberos at a cache file assumed not to exist; the old value is restored right after
    // the bind attempt, before any expectation.
    setenv("KRB5CCNAME", empty.c_str(), 1);
    LdapClient client(LdapConnectOptions(env_.uri));
    const auto error = ErrorOf([&] { client.KerberosBind(); });
    setenv("KRB5CCNAME", cache.c_str(), 1);
    EXPECT_EQ(error.Kind(), LdapErrorKind::NoKerberosTicket) << error.what();
}

TEST_F(DirectoryTest, TlsWithACaThatDidNotSignTheServersCertificateFails) {
    LdapConnectOptions ldaps{env_.ldapsUri};
    ldaps.caFile = env_.wrongCaFile;
    for (const auto& options : {StartTls(env_.wrongCaFile), ldaps}) {
        // Building the client is enough to fail: the TLS handshake, and its certificate check,
        // happen in the constructor.
        const auto error = ErrorOf([&] { LdapClient client(options); });
        EXPECT_EQ(error.Kind(), LdapErrorKind::TlsFailure) << options.uri << ": " << error.what();
    }
}

TEST_F(DirectoryTest, ASimpleBindIsRefusedInClearTextAndWithAnEmptyPassword) {
    {
        // Plain URI with no StartTLS, so the connection has no TLS.
        LdapClient clear(LdapConnectOptions(env_.uri));
        EXPECT_FALSE(clear.UsesTls());
        const auto refused = ErrorOf([&] { clear.SimpleBind(env_.user, env_.password); });
        EXPECT_EQ(refused.Kind(), LdapErrorKind::Refused) << refused.what();
        // Nothing was sent: the connection is still anonymous, which the DC refuses to serve.
        const auto anonymous = ErrorOf([&] {
            clear.Search(env_.baseDn, LdapScope::Subtree, "(sAMAccountName=yamada)", {"cn"});
        });
        EXPECT_EQ(anonymous.Kind(), LdapErrorKind::AccessDenied) << anonymous.what();
        // The directory's refusal of the anonymous search is expected as Windows code 5 with the
        // AccessDenied kind.
        EXPECT_EQ(anonymous.WindowsCode(), 5u);
    }
    LdapClient tls(StartTls(env_.caFile));
    // An empty password is refused even over TLS.
    const auto refused = ErrorOf([&] { tls.SimpleBind(env_.user, ""); });
    EXPECT_EQ(refused.Kind(), LdapErrorKind::Refused) << refused.what();
}

} // namespace
