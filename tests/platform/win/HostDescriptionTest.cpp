// The data side of the simulated host: the in-memory account database, host descriptions
// and the built-in demo host.

#include "platform/host/HostDescription.h"
#include "platform/host/DemoHost.h"
#include "platform/host/ldap/LdapAccountDatabase.h"
#include "platform/host/memory/MemoryAccountDatabase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace {

using host::AccountDatabase;
using host::HostDescriptionError;
using host::LocalGroupMember;
using host::MemoryAccountDatabase;
using host::Sid;
using host::SidUse;
using host::WString;

// Tests run in the tests folder; __FILE__ may be relative to a compiler cache's base folder.
const std::string kRepo = "..";

// Only the last of the six authority bytes is set, which is enough for authorities below 256, such
// as the 1 and 5 used here.
Sid SidOf(std::uint8_t authority, std::vector<std::uint32_t> subAuthorities) {
    Sid sid;
    sid.authority = {0, 0, 0, 0, 0, authority};
    sid.subAuthorities = std::move(subAuthorities);
    return sid;
}

// Takes the SID by value, so the caller's SID keeps its sub-authorities and the copy gets the
// relative id appended last.
Sid WithRid(Sid sid, std::uint32_t rid) {
    sid.subAuthorities.push_back(rid);
    return sid;
}

// Only the name and id are set; every other field keeps the default of host::User.
host::User NamedUser(const WString& name, std::uint32_t rid) {
    host::User user;
    user.name = name;
    user.userId = rid;
    return user;
}

// Parses under the fixed name "hosts/bad.json" so that every message begins with it. Any other
// exception is returned with a "(foreign error)" marker, and success returns "(no error)". Both
// therefore fail a prefix comparison visibly instead of crashing the test.
std::string ErrorOf(const std::string& text) {
    try {
        host::ParseHostDescription(text, "hosts/bad.json");
    } catch (const HostDescriptionError& error) {
        return error.what();
    } catch (const std::exception& error) {
        return std::string("(foreign error) ") + error.what();
    }
    return "(no error)";
}

// Descriptions and the demo build in-memory stores; the tests read their records.
MemoryAccountDatabase& AccountsOf(host::Host& h, const WString& server) {
    host::Server* found = h.findServer(server);
    if (found == nullptr) {
        throw std::runtime_error("no such server");
    }
    // The cast requires the server's accounts to be a MemoryAccountDatabase. Callers pass only
    // servers described without a directory.
    return static_cast<MemoryAccountDatabase&>(*found->accounts);
}

// --- MemoryAccountDatabase ---

TEST(MemoryAccountDatabase, NameLookupsIgnoreTheCaseOfAsciiLettersOnly) {
    MemoryAccountDatabase db(u"KAISHA", SidOf(5, {21, 1, 2, 3}));
    ASSERT_TRUE(db.addUser(NamedUser(u"tanaka", 1104)));
    // U+00E4 lies outside ASCII, so its case is never folded.
    ASSERT_TRUE(db.addUser(NamedUser(u"\u00e4rger", 1105))); // ärger

    ASSERT_NE(db.findUser(u"TaNaKa"), nullptr);
    EXPECT_EQ(db.findUser(u"TaNaKa")->name, u"tanaka");
    EXPECT_EQ(db.findUser(u"\uff54\uff41\uff4e\uff41\uff4b\uff41"), nullptr); // full-width
    // U+00C4 does not match U+00E4, because only ASCII letters fold.
    EXPECT_EQ(db.findUser(u"\u00c4RGER"), nullptr);                           // Ä is not folded
    // A trailing blank is part of the name.
    EXPECT_EQ(db.findUser(u"tanaka "), nullptr);

    // addUser returns false for a name that differs only in ASCII case from an existing one.
    EXPECT_FALSE(db.addUser(NamedUser(u"TANAKA", 1106)));
    // "ÄRGER" counts as a new name, because its first letter does not fold to ä.
    EXPECT_TRUE(db.addUser(NamedUser(u"\u00c4RGER", 1107)));

    host::GlobalGroup group;
    group.name = u"Sales";
    ASSERT_TRUE(db.addGlobalGroup(group));
    // Global and local groups refuse a second group of the same name in the same way users do.
    EXPECT_FALSE(db.addGlobalGroup(group));
    EXPECT_NE(db.findGlobalGroup(u"SALES"), nullptr);
    host::LocalGroup local;
    local.name = u"Users";
    ASSERT_TRUE(db.addLocalGroup(local));
    EXPECT_FALSE(db.addLocalGroup(local));
    EXPECT_NE(db.findLocalGroup(u"users"), nullptr);
}

TEST(MemoryAccountDatabase, DeletingKeepsTheOrderAndTheTerminalSettingsOfTheOthers) {
    MemoryAccountDatabase db(u"KAISHA", SidOf(5, {21, 1, 2, 3}));
    // Twenty thousand users make it likely that any stale position-based lookup left by a deletion
    // shows up.
    for (std::uint32_t i = 0; i < 20000; ++i) {
        const std::string digits = std::to_string(i);
        ASSERT_TRUE(
            db.addUser(NamedUser(u"user" + WString(digits.begin(), digits.end()), 1000 + i)));
    }
    // Sets text[0] on the last user, the field that a terminal's "initialProgram" fills (see the
    // repeated-field test). After the deletion the setting must still belong to that user.
    db.terminal(u"user19999")->text[0] = u"last.exe";

    // Deletion ignores ASCII case; a second deletion of the same user returns false.
    EXPECT_TRUE(db.deleteUser(u"USER5"));
    EXPECT_FALSE(db.deleteUser(u"user5"));
    EXPECT_EQ(db.findUser(u"user5"), nullptr);
    EXPECT_EQ(db.terminal(u"user5"), nullptr);

    // Positions after the deleted one moved; the lookups must follow.
    const auto names = db.userNames();
    ASSERT_EQ(names.size(), 19999u);
    EXPECT_EQ(names[4], u"user4");
    // Order is kept: user6 moves up into the deleted user's place.
    EXPECT_EQ(names[5], u"user6");
    ASSERT_NE(db.findUser(u"user19999"), nullptr);
    // The last user keeps its id, 1000 + 19999 = 20999, after the positions shift.
    EXPECT_EQ(db.findUser(u"user19999")->userId, 20999u);
    EXPECT_EQ(db.terminal(u"user19999")->text[0], u"last.exe");
    // user6 shows an empty setting, so no setting slid onto a neighbour when the positions moved.
    EXPECT_EQ(db.terminal(u"user6")->text[0], u"");
}

TEST(MemoryAccountDatabase, DeletingAnAccountRemovesItFromTheGroupsOfItsDatabase) {
    const Sid domain = SidOf(5, {21, 1, 2, 3});
    MemoryAccountDatabase db(u"KAISHA", domain);
    db.addUser(NamedUser(u"tanaka", 1104));
    db.addUser(NamedUser(u"suzuki", 1105));
    host::GlobalGroup sales;
    sales.name = u"Sales";
    sales.groupId = 1200;
    sales.members = {u"tanaka", u"suzuki"};
    db.addGlobalGroup(sales);
    host::LocalGroup users;
    users.name = u"Users";
    // Local members are held by SID: tanaka under RID 1104, Sales under RID 1200, and S-1-5-11,
    // which belongs to no database.
    users.members = {
        {WithRid(domain, 1104), SidUse::User, u"KAISHA\\tanaka"},
        {WithRid(domain, 1200), SidUse::Group, u"KAISHA\\Sales"},
        {SidOf(5, {11}), SidUse::WellKnownGroup, u"NT AUTHORITY\\Authenticated Users"}};
    db.addLocalGroup(users);

    // Deleting a user also removes it from global groups, which list members by name.
    ASSERT_TRUE(db.deleteUser(u"Tanaka"));
    EXPECT_EQ(db.findGlobalGroup(u"Sales")->members, std::vector<WString>{u"suzuki"});
    // Deleting the group removes its SID from local groups. tanaka's entry was already gone with
    // the user, so only the well-known member remains.
    ASSERT_TRUE(db.deleteGlobalGroup(u"sales"));
    const auto& left = db.findLocalGroup(u"Users")->members;
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].domainAndName, u"NT AUTHORITY\\Authenticated Users");

    EXPECT_TRUE(db.deleteLocalGroup(u"USERS"));
    EXPECT_TRUE(db.localGroupNames().empty());
    // Deleting the same local group again returns false.
    EXPECT_FALSE(db.deleteLocalGroup(u"Users"));
}

TEST(MemoryAccountDatabase, AnAccountRenamedThroughItsRecordIsFoundByItsNewName) {
    MemoryAccountDatabase db(u"KAISHA", SidOf(5, {21, 1, 2, 3}));
    db.addUser(NamedUser(u"tanaka", 1104));
    db.addUser(NamedUser(u"suzuki", 1105));
    // Renaming through the returned pointer changes the stored record. Lookups then follow the new
    // name: the old name becomes free, and the new one blocks case-variant duplicates.
    db.findUser(u"tanaka")->name = u"takeda";

    EXPECT_EQ(db.findUser(u"tanaka"), nullptr);
    ASSERT_NE(db.findUser(u"TAKEDA"), nullptr);
    EXPECT_EQ(db.findUser(u"takeda")->userId, 1104u);
    EXPECT_TRUE(db.addUser(NamedUser(u"tanaka", 1106)));
    EXPECT_FALSE(db.addUser(NamedUser(u"Takeda", 1107)));
}

// --- host descriptions ---

TEST(HostDescription, TheExampleFileLoadsWithItsAccountsInServerOrder) {
    // The path is relative to the tests folder, where the tests run.
    const auto h = host::LoadHostDescription(kRepo + "/hosts/example.json");

    EXPECT_EQ(h->machine.computerName, u"WS01");
    EXPECT_EQ(h->machine.family, host::OsFamily::NT);
    EXPECT_TRUE(h->machine.domainMember);
    EXPECT_EQ(h->machine.domainName, u"EXAMPLE");
    EXPECT_EQ(h->machine.dcName, u"EXDC");
    EXPECT_FALSE(h->libraries.empty()); // the standard ones, as none were described

    const MemoryAccountDatabase& dc = AccountsOf(*h, u"EXDC");
    const Sid domain = SidOf(5, {21, 3623811015u, 3361044348u, 30300820u});
    EXPECT_EQ(dc.domainName(), u"EXAMPLE");
    EXPECT_EQ(dc.domainSid(), domain);
    // Users come out in the order of the file, not sorted.
    EXPECT_EQ(dc.userNames(),
              (std::vector<WString>{u"Administrator", u"Guest", u"aoki", u"ueda mika", u"endo"}));
    EXPECT_EQ(h->findServer(u"EXDC")->ipcCredentials.at(u"Administrator"), u"secret");

    const host::User* aoki = dc.findUser(u"aoki");
    ASSERT_NE(aoki, nullptr);
    EXPECT_EQ(aoki->fullName, u"青木 隆");
    EXPECT_EQ(aoki->comment, u"営業部 課長");
    EXPECT_EQ(aoki->flags, 0x0201u); // the default
    EXPECT_EQ(dc.findUser(u"Administrator")->flags, 0x10201u);
    // Bit 0x0002 is the bit that the demo test's disabled helper reads.
    EXPECT_EQ(dc.findUser(u"endo")->flags & 0x0002u, 0x0002u);
    // Without a userId: one more than the highest so far.
    EXPECT_EQ(dc.findUser(u"ueda mika")->userId, 1105u);
    EXPECT_EQ(dc.findGlobalGroup(u"ソフト開発")->groupId, 1201u);
    EXPECT_TRUE(dc.findGlobalGroup(u"ソフト開発")->members.empty());
    EXPECT_EQ(dc.findGlobalGroup(u"営業部")->members,
              (std::vector<WString>{u"aoki", u"ueda mika"}));

    auto& writable = AccountsOf(*h, u"EXDC");
    EXPECT_EQ(writable.terminal(u"aoki")->number[3], 1u);
    EXPECT_EQ(writable.terminal(u"aoki")->text[17], u"H:");

    // Members resolve to SIDs of the domain with a use each: the group under RID 1200, a user
    // under 1106, and RID 1099 as a DeletedAccount.
    const auto& members = dc.findLocalGroup(u"共有フォルダ利用者")->members;
    ASSERT_EQ(members.size(), 3u);
    EXPECT_EQ(members[0].domainAndName, u"EXAMPLE\\営業部");
    EXPECT_EQ(members[0].use, SidUse::Group);
    EXPECT_EQ(members[0].sid, WithRid(domain, 1200));
    EXPECT_EQ(members[1].use, SidUse::User);
    EXPECT_EQ(members[1].sid, WithRid(domain, 1106));
    EXPECT_EQ(members[2].use, SidUse::DeletedAccount);
    EXPECT_EQ(members[2].sid, WithRid(domain, 1099));
    EXPECT_EQ(dc.findLocalGroup(u"Users")->members[1].sid, SidOf(5, {11}));

    // The workstation's own groups hold members of the domain.
    const auto& admins = AccountsOf(*h, u"WS01").findLocalGroup(u"Administrators")->members;
    ASSERT_EQ(admins.size(), 2u);
    EXPECT_EQ(admins[0].sid, SidOf(5, {21, 1111111111u, 2222222222u, 3333333333u, 500}));
    EXPECT_EQ(admins[1].sid, WithRid(domain, 512));
}

TEST(HostDescription, GivenLibrariesFaultsAndWideCharactersAreTakenAsWritten) {
    const auto h = host::ParseHostDescription(R"({
        "machine": {"family": "Windows95", "major": 4, "minor": 10, "domainMember": false},
        "servers": [{"name": "pc", "domainSid": "S-1-5-21-1-2-3",
                     "users": [{"name": "yoshino", "fullName": "𠮷野 家", "logonHours": null}],
                     "localGroups": [{"name": "Everyone's", "members": ["Everyone",
                                      "BUILTIN\\Administrators"]}]}],
        "libraries": [{"name": "radmin32.dll", "exports": ["NetUserEnum"]}],
        "faults": [{"entry": "NetUserEnum", "status": "0x8007000E", "server": "pc", "times": 2}]
    })",
                                              "inline.json");
    EXPECT_EQ(h->machine.family, host::OsFamily::Windows95);
    EXPECT_FALSE(h->machine.domainMember);
    ASSERT_EQ(h->libraries.size(), 1u);
    EXPECT_EQ(h->libraries[0].name, "radmin32.dll");
    EXPECT_EQ(h->libraries[0].exports, std::set<std::string>{"NetUserEnum"});
    ASSERT_EQ(h->faults.size(), 1u);
    // The status is given as a "0x" hex string and read as a 32-bit number.
    EXPECT_EQ(h->faults[0].status, 0x8007000Eu);
    EXPECT_EQ(h->faults[0].server, WString(u"pc"));
    // The fault names no user, so its user field has no value.
    EXPECT_FALSE(h->faults[0].user.has_value());
    EXPECT_EQ(h->faults[0].times, 2);

    // The server is described as "pc" but found as "PC", so findServer ignores ASCII case.
    const MemoryAccountDatabase& pc = AccountsOf(*h, u"PC");
    // Without a "domain" field, the database's domain name is the server's own name.
    EXPECT_EQ(pc.domainName(), u"pc");
    const host::User* user = pc.findUser(u"yoshino");
    ASSERT_NE(user, nullptr);
    // The first character lies outside the BMP and is held as a surrogate pair in the UTF-16
    // WString.
    EXPECT_EQ(user->fullName, u"\U00020BB7野 家");
    EXPECT_FALSE(user->logonHours.has_value());
    // The first user on a server with no other ids and no userId of its own gets 1000.
    EXPECT_EQ(user->userId, 1000u);
    const auto& members = pc.findLocalGroup(u"Everyone's")->members;
    ASSERT_EQ(members.size(), 2u);
    // "Everyone" resolves to the well-known SID S-1-1-0, and "BUILTIN\\Administrators" resolves to
    // the alias S-1-5-32-544.
    EXPECT_EQ(members[0].sid, SidOf(1, {0}));
    EXPECT_EQ(members[0].use, SidUse::WellKnownGroup);
    EXPECT_EQ(members[1].sid, SidOf(5, {32, 544}));
    EXPECT_EQ(members[1].use, SidUse::Alias);
    EXPECT_EQ(members[1].domainAndName, u"BUILTIN\\Administrators");
}

// One refused description. Only the start of what() is compared, with message, so the tail of an
// error may change freely.
struct BadDescription {
    const char* label;
    std::string text;
    std::string message; // what() starts with this
};

TEST(HostDescription, AMalformedDescriptionIsRefusedWithItsFileAndProblem) {
    // An unclosed server object that each case completes with its own lists and closing brackets.
    const std::string server =
        R"({"servers": [{"name": "DC", "domain": "K", "domainSid": "S-1-5-21-1-2-3", )";
    const BadDescription cases[] = {
        {"syntax", "{\n  \"servers\": [\n    {,\n",
         "hosts/bad.json: line 3, column 6: JSON syntax error: "},
        {"empty text", "", "hosts/bad.json: line 1, column 1: JSON syntax error: "},
        {"not an object", "[]",
         "hosts/bad.json: the description must be a JSON object, not an array"},
        {"wrong type", R"({"machine": {"major": "ten"}})",
         "hosts/bad.json: machine: \"major\" must be a whole number from 0 to 4294967295 (or "
         "\"0x\" and up to 8 hex digits), not \"ten\""},
        {"object for a number", R"({"machine": {"major": {}}})",
         "hosts/bad.json: machine: \"major\" must be a whole number from 0 to 4294967295, not an "
         "object"},
        {"negative number", server + R"("users": [{"name": "a", "flags": -1}]}]})",
         "hosts/bad.json: servers[0].users[0]: \"flags\" must be a whole number from 0 to "
         "4294967295, not -1"},
        {"bad hex", server + R"("users": [{"name": "a", "flags": "0x1G"}]}]})",
         "hosts/bad.json: servers[0].users[0]: \"flags\" must be a whole number"},
        {"unknown family", R"({"machine": {"family": "Windows98"}})",
         "hosts/bad.json: machine: \"family\" must be \"NT\" or \"Windows95\", not \"Windows98\""},
        {"missing name", server + R"("users": [{"name": "a"}, {"fullName": "b"}]}]})",
         "hosts/bad.json: servers[0].users[1]: \"name\" is missing"},
        {"misspelt field", server + R"("users": [{"name": "a", "fullname": "b"}]}]})",
         "hosts/bad.json: servers[0].users[0]: unknown field \"fullname\""},
        {"name twice", server + R"("users": [{"name": "tanaka"}, {"name": "TANAKA"}]}]})",
         "hosts/bad.json: servers[0].users[1]: a user named \"TANAKA\" is already in this "
         "database"},
        {"rid twice", server + R"("users": [{"name": "a"}], "globalGroups": [{"name": "g",
         "groupId": 1000}]}]})",
         "hosts/bad.json: servers[0].globalGroups[0]: \"groupId\" 1000 is already used in this "
         "server's database"},
        {"missing sid", R"({"servers": [{"name": "DC"}]})",
         "hosts/bad.json: servers[0]: \"domainSid\" is missing"},
        {"malformed sid", R"({"servers": [{"name": "DC", "domainSid": "S-1-5-21-x"}]})",
         "hosts/bad.json: servers[0]: \"domainSid\" is not a SID in text form"},
        {"server twice", R"({"servers": [{"name": "DC", "domainSid": "S-1-5-21-1"},
         {"name": "dc", "domainSid": "S-1-5-21-2"}]})",
         "hosts/bad.json: servers[1]: a server named \"dc\" is described twice"},
        {"global member unknown",
         server + R"("globalGroups": [{"name": "g", "members": ["x"]}]}]})",
         "hosts/bad.json: servers[0].globalGroups[0].members[0]: no user named \"x\" in this "
         "server's database"},
        {"member of unknown domain", server + R"("localGroups": [{"name": "l", "members":
         ["OTHER\\x"]}]}]})",
         "hosts/bad.json: servers[0].localGroups[0].members[0]: cannot resolve the member "
         "\"OTHER\\x\": no described server holds the domain \"OTHER\""},
        {"unknown member of a domain", server + R"("localGroups": [{"name": "l", "members":
         ["K\\nobody"]}]}]})",
         "hosts/bad.json: servers[0].localGroups[0].members[0]: cannot resolve the member "
         "\"K\\nobody\": K has no user or global group of that name"},
        {"member with the wrong use", server + R"("users": [{"name": "a"}], "localGroups":
         [{"name": "l", "members": [{"name": "K\\a", "use": "Group"}]}]}]})",
         "hosts/bad.json: servers[0].localGroups[0].members[0]: cannot resolve the member "
         "\"K\\a\": K has no global group of that name"},
        {"unknown use", server + R"("localGroups": [{"name": "l", "members": [{"name": "K\\a",
         "use": "Person"}]}]}]})",
         "hosts/bad.json: servers[0].localGroups[0].members[0]: \"use\" must be one of"},
        {"bad terminal setting", server + R"("users": [{"name": "a", "terminal":
         {"initialProgram": 1}}]}]})",
         "hosts/bad.json: servers[0].users[0].terminal: \"initialProgram\" must be a string, not "
         "1"},
        {"fault without status", R"({"faults": [{"entry": "NetUserEnum"}]})",
         "hosts/bad.json: faults[0]: \"status\" is missing"},
        {"invalid UTF-8 byte", "{\n \"machine\": {\"computerName\": \"PC\xff\"}}",
         "hosts/bad.json: line 2, column 33: the text is not valid UTF-8 (byte 0xFF)"},
        {"overlong UTF-8", "{\"machine\": {\"domainName\": \"\xc0\xaf\"}}",
         "hosts/bad.json: line 1, column 29: the text is not valid UTF-8 (byte 0xC0)"},
        {"UTF-8 surrogate", "{\"machine\": {\"domainName\": \"\xed\xa0\x80\"}}",
         "hosts/bad.json: line 1, column 29: the text is not valid UTF-8 (byte 0xED)"},
        {"cut UTF-8 sequence", "{\"machine\": {\"domainName\": \"\xe6\x97",
         "hosts/bad.json: line 1, column 29: the text is not valid UTF-8 (byte 0xE6)"},
        {"number beyond a double", "{\"machine\": {\n  \"major\": 1e400}}",
         "hosts/bad.json: line 2, column 12: JSON number out of range: 1e400"},
        {"times beyond an int", R"({"faults": [{"entry": "NetUserEnum", "status": 5,
         "times": 18446744073709551615}]})",
         "hosts/bad.json: faults[0]: \"times\" must be a whole number from -2147483648 to "
         "2147483647 (negative: every call), not 18446744073709551615"},
        {"times just beyond an int", R"({"faults": [{"entry": "NetUserEnum", "status": 5,
         "times": 2147483648}]})",
         "hosts/bad.json: faults[0]: \"times\" must be a whole number"},
        {"member of another kind", server + R"("localGroups": [{"name": "l", "members":
         [["K\\a"]]}]}]})",
         "hosts/bad.json: servers[0].localGroups[0].members[0]: a member must be a name "
         "(DOMAIN\\name) or an object, not an array"},
        {"member name of another kind", server + R"("localGroups": [{"name": "l", "members":
         [{"name": {"name": "K\\a"}}]}]}]})",
         "hosts/bad.json: servers[0].localGroups[0].members[0]: \"name\" must be a string, not "
         "an object"},
        {"directory with accounts",
         R"({"servers": [{"name": "DC", "directory": {"uri": "ldap://dc"}, "users": []}]})",
         "hosts/bad.json: servers[0]: a server whose accounts are a directory's takes no "
         "\"users\""},
        {"directory without a URI",
         R"({"servers": [{"name": "DC", "directory": {"baseDn": "DC=x"}}]})",
         "hosts/bad.json: servers[0].directory: \"uri\" is missing"},
        {"directory of another scheme",
         R"({"servers": [{"name": "DC", "directory": {"uri": "http://dc"}}]})",
         "hosts/bad.json: servers[0].directory: \"uri\" must begin with ldap:// or ldaps://, not "
         "\"http://dc\""},
        {"directory with a password bind",
         R"({"servers": [{"name": "DC", "directory": {"uri": "ldap://dc", "bind": "simple"}}]})",
         "hosts/bad.json: servers[0].directory: \"bind\" must be \"kerberos\" or \"anonymous\", "
         "not \"simple\""},
        {"directory without time to read",
         R"({"servers": [{"name": "DC", "directory": {"uri": "ldap://dc", "deadline": 0}}]})",
         "hosts/bad.json: servers[0].directory: \"deadline\" must be from 1 to 86400 seconds, not "
         "0"},
    };
    // substr on a shorter error yields the whole error, which then fails to equal the longer
    // message.
    for (const auto& c : cases) {
        const std::string error = ErrorOf(c.text);
        EXPECT_EQ(error.substr(0, c.message.size()), c.message) << c.label;
    }
}

// A server's users are read as the parser meets them, but their errors still come in the order
// of the whole description: syntax first, then the machine, the server's own fields, and within
// a user its unknown fields, its name and then its other fields by name.
TEST(HostDescription, AUsersErrorIsReportedOnlyWhenNothingBeforeItIsWrong) {
    const std::string server =
        R"({"servers": [{"name": "DC", "domain": "K", "domainSid": "S-1-5-21-1-2-3", )";
    const std::string at = "hosts/bad.json: servers[0].users[0]: ";
    // In the first case the bad flags come first in the text, yet the later stray comma wins. The
    // server prefix is 74 bytes, so the comma after "faults": [ falls at column 114.
    const BadDescription cases[] = {
        {"syntax after a bad user", server + R"("users": [{"flags": -1}]}], "faults": [,]})",
         "hosts/bad.json: line 1, column 114: JSON syntax error: "},
        {"machine after a bad user",
         server + R"("users": [{"flags": -1}]}], "machine": {"major": "ten"}})",
         "hosts/bad.json: machine: \"major\" must be a whole number"},
        {"server's SID after its bad user",
         R"({"servers": [{"name": "DC", "users": [{"flags": -1}], "domainSid": "S-x"}]})",
         "hosts/bad.json: servers[0]: \"domainSid\" is not a SID in text form"},
        {"unknown fields by name", server + R"("users": [{"name": 5, "zone": 1, "area": 2}]}]})",
         at + "unknown field \"area\""},
        {"name before other fields", server + R"("users": [{"comment": 1, "name": 5}]}]})",
         at + "\"name\" must be a string, not 5"},
        {"fields by name", server + R"("users": [{"name": "a", "priv": -1, "comment": 5}]}]})",
         at + "\"comment\" must be a string, not 5"},
        {"the last of a repeated field counts",
         server + R"("users": [{"name": "a", "flags": 5, "flags": "0xZ"}]}]})",
         at + "\"flags\" must be a whole number from 0 to 4294967295 (or \"0x\" and up to 8 hex "
              "digits), not \"0xZ\""},
        {"repeated name", server + R"("users": [{"name": "a", "name": null}]}]})",
         at + "\"name\" must be a string, not null"},
        {"empty name before other fields", server + R"("users": [{"comment": 1, "name": ""}]}]})",
         at + "\"name\" is empty"},
        {"number beyond 32 bits", server + R"("users": [{"name": "a", "codePage": 4294967296}]}]})",
         at + "\"codePage\" must be a whole number from 0 to 4294967295, not 4294967296"},
        {"hex beyond 32 bits", server + R"("users": [{"name": "a", "priv": "0x100000000"}]}]})",
         at + "\"priv\" must be a whole number"},
        {"fraction", server + R"("users": [{"name": "a", "userId": 1.5}]}]})",
         at + "\"userId\" must be a whole number from 0 to 4294967295, not 1.5"},
        {"text of another kind", server + R"("users": [{"name": "a", "params": ["x"]}]}]})",
         at + "\"params\" must be a string, not an array"},
        {"short logon hours", server + R"("users": [{"name": "a", "logonHours": [255]}]}]})",
         at + "\"logonHours\" must be null or an array of 21 numbers from 0 to 255"},
        {"user id taken by hex", server + R"("users": [{"name": "a", "userId": 7},
         {"name": "b", "userId": "0x7"}]}]})",
         "hosts/bad.json: servers[0].users[1]: \"userId\" 7 is already used in this server's "
         "database"},
        {"user of another kind", server + R"("users": [{"name": "a"}, "b"]}]})",
         "hosts/bad.json: servers[0].users[1]: expected an object, found a string"},
        {"user that is an array", server + R"("users": [[{"name": "a"}]]}]})",
         at + "expected an object, found an array"},
        {"users of another kind", server + R"("users": {"name": "a"}}]})",
         "hosts/bad.json: servers[0]: \"users\" must be an array, not an object"},
        {"users replaced by another kind", server + R"("users": [{"name": "a"}], "users": 5}]})",
         "hosts/bad.json: servers[0]: \"users\" must be an array, not 5"},
        {"second server's user", server + R"("users": [{"name": "a"}]}, {"name": "WS",
         "domainSid": "S-1-5-21-4", "users": [{"name": "a", "flags": true}]}]})",
         "hosts/bad.json: servers[1].users[0]: \"flags\" must be a whole number from 0 to "
         "4294967295, not a boolean"},
    };
    for (const auto& c : cases) {
        const std::string error = ErrorOf(c.text);
        EXPECT_EQ(error.substr(0, c.message.size()), c.message) << c.label << ": " << error;
    }
}

// A field or list given twice counts with its last value, whatever the first one was.
TEST(HostDescription, TheLastOfARepeatedUserFieldOrListCounts) {
    // Twenty-one numbers from 0 to 255, as logonHours requires.
    const std::string hours = "[1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, "
                              "19, 20, 255]";
    // Each field given twice counts with its last value. The GONE server list is replaced, and so
    // is the first users list with its invalid flags. "0X1f" is accepted as hex 31. The second
    // terminal object replaces the first one, whose initialProgram is not a string.
    const auto h = host::ParseHostDescription(
        R"({"servers": [{"name": "GONE", "domainSid": "S-1-5-21-9"}],
            "servers": [{"name": "DC", "domainSid": "S-1-5-21-1-2-3",
                         "users": [{"name": "gone", "flags": -1}],
                         "users": [{"name": 5, "name": "a", "flags": -1, "flags": "0X1f",
                                    "logonServer": "\\\\S", "logonServer": 7,
                                    "logonServer": "\\\\T", "userId": 9, "userId": 4294967295,
                                    "logonHours": null, "logonHours": )" +
            hours + R"(, "terminal": {"initialProgram": 1}, "terminal":
                                    {"initialProgram": "run.exe"}, "comment": "x",
                                    "fullName": "藤 一", "comment": ""},
                                   {"name": "b", "userId": 3}]}]})",
        "inline.json");
    EXPECT_EQ(h->findServer(u"GONE"), nullptr);
    MemoryAccountDatabase& dc = AccountsOf(*h, u"DC");
    EXPECT_EQ(dc.userNames(), (std::vector<WString>{u"a", u"b"}));
    const host::User* a = dc.findUser(u"a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->flags, 0x1Fu);
    EXPECT_EQ(a->logonServer, u"\\\\T");
    // 4294967295, the largest 32-bit value, is accepted as a user id.
    EXPECT_EQ(a->userId, 4294967295u);
    EXPECT_EQ(a->fullName, u"藤 一");
    EXPECT_EQ(a->comment, u"");
    ASSERT_TRUE(a->logonHours.has_value());
    EXPECT_EQ((*a->logonHours)[0], 1);
    EXPECT_EQ((*a->logonHours)[20], 255);
    EXPECT_EQ(dc.terminal(u"a")->text[0], u"run.exe");
    const host::User* b = dc.findUser(u"b");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->userId, 3u);
    EXPECT_EQ(b->flags, 0x0201u); // the defaults of a user that names none
    EXPECT_EQ(b->logonServer, u"\\\\*");
}

// The library's parser reads what the quick reader leaves to it, such as a byte order mark; the
// users come out the same.
TEST(HostDescription, ADescriptionAfterAByteOrderMarkLoadsTheSame) {
    // Opened in binary so the bytes reach the parser unchanged.
    std::ifstream file(kRepo + "/hosts/example.json", std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(text.empty());
    const auto plain = host::ParseHostDescription(text, "example.json");
    // The prefix EF BB BF is the UTF-8 byte order mark.
    const auto marked = host::ParseHostDescription("\xEF\xBB\xBF" + text, "example.json");
    const MemoryAccountDatabase& a = AccountsOf(*plain, u"EXDC");
    const MemoryAccountDatabase& b = AccountsOf(*marked, u"EXDC");
    ASSERT_EQ(a.userNames(), b.userNames());
    for (const WString& name : a.userNames()) {
        const host::User* x = a.findUser(name);
        const host::User* y = b.findUser(name);
        // std::tie compares the five fields together, including the optional logonHours.
        EXPECT_EQ(std::tie(x->fullName, x->comment, x->flags, x->userId, x->logonHours),
                  std::tie(y->fullName, y->comment, y->flags, y->userId, y->logonHours));
    }
    EXPECT_EQ(b.findGlobalGroup(u"営業部")->members, (std::vector<WString>{u"aoki", u"ueda mika"}));
    EXPECT_EQ(AccountsOf(*marked, u"EXDC").terminal(u"aoki")->text[17], u"H:");
}

// A domain controller may be a real directory beside simulated servers; nothing is read from it
// while the description loads.
TEST(HostDescription, AServerMayBeADirectoryWhoseCaFileLiesBesideTheDescription) {
    const auto h = host::ParseHostDescription(
        R"({"machine": {"domainName": "EXAMPLE", "dcName": "DC1"},
            "servers": [{"name": "DC1", "directory": {"uri": "ldaps://dc1.example.test",
                         "baseDn": "DC=example,DC=test", "caFile": "certs/ca.pem"}},
                        {"name": "WORKSTATION", "domainSid": "S-1-5-21-1-2-3"}]})",
        "hosts/site.json");
    // Parsing only records the directory's options; the test needs no server at that URI.
    const auto* directory =
        dynamic_cast<const host::LdapAccountDatabase*>(h->findServer(u"DC1")->accounts.get());
    ASSERT_NE(directory, nullptr);
    EXPECT_EQ(directory->options().uri, "ldaps://dc1.example.test");
    EXPECT_EQ(directory->options().baseDn, "DC=example,DC=test");
    // A relative caFile is resolved against the description's folder: "hosts/site.json" plus
    // "certs/ca.pem" gives "hosts/certs/ca.pem".
    EXPECT_EQ(directory->options().caFile, "hosts/certs/ca.pem");
    EXPECT_TRUE(directory->readOnly());
    EXPECT_FALSE(directory->options().anonymous); // the user's Kerberos ticket
    // Without a "deadline", the action deadline is host::kActionDeadline.
    EXPECT_EQ(directory->options().actionDeadline, host::kActionDeadline);

    // "bind": "anonymous" sets anonymous. "timeout" and "deadline" are seconds that become
    // operationTimeout and actionDeadline.
    const auto anonymous = host::ParseHostDescription(
        R"({"servers": [{"name": "DC1", "directory": {"uri": "ldap://127.0.0.1:3890",
                         "bind": "anonymous", "timeout": 2, "deadline": 5}}]})",
        "hosts/test.json");
    const auto& options =
        dynamic_cast<const host::LdapAccountDatabase&>(*anonymous->findServer(u"DC1")->accounts)
            .options();
    EXPECT_TRUE(options.anonymous);
    EXPECT_EQ(options.operationTimeout, std::chrono::seconds(2));
    EXPECT_EQ(options.actionDeadline, std::chrono::seconds(5));
    // A server without a directory still gets an in-memory database, even beside a directory
    // server.
    EXPECT_NE(
        dynamic_cast<const MemoryAccountDatabase*>(h->findServer(u"WORKSTATION")->accounts.get()),
        nullptr);
}

// 200,000 levels of a member's "name" object: once enough to overflow the stack of a loader
// that copied or walked the value recursively.
TEST(HostDescription, NestingDeeperThanTheLimitIsRefusedWithItsPosition) {
    const std::string server =
        R"({"servers": [{"name": "DC", "domain": "K", "domainSid": "S-1-5-21-1-2-3", )"
        R"("localGroups": [{"name": "l", "members": [)";
    constexpr std::size_t depth = 200000;
    std::string text = server;
    for (std::size_t i = 0; i < depth; ++i)
        text += R"({"name": )";
    text += R"("K\\a")";
    // Each level is closed, so the only fault in the text is the depth.
    text += std::string(depth, '}') + "]}]}]}";
    const std::string error = ErrorOf(text);
    // Level 65 is the 59th "{" of the member: the top level, servers, the server, localGroups,
    // the group and members are the first six.
    const std::size_t column = server.size() + 58 * std::strlen(R"({"name": )") + 1;
    // The whole error is compared, so the message must name exactly the first byte past the limit.
    EXPECT_EQ(error, "hosts/bad.json: line 1, column " + std::to_string(column) +
                         ": JSON nested deeper than 64 levels");

    // At the limit the description loads as far as its content allows.
    std::string deepest = R"({"machine": )";
    // The top-level object is level 1, and the loop adds 63 arrays for levels 2 to 64. The parser
    // accepts this depth and fails only on the content, because machine must be an object.
    for (int level = 2; level <= 64; ++level)
        deepest += "[";
    deepest += std::string(63, ']') + "}";
    EXPECT_EQ(ErrorOf(deepest), "hosts/bad.json: machine: expected an object, found an array");
}

TEST(HostDescription, AFileThatCannotBeReadIsNamedWithTheReason) {
    const std::string missing = kRepo + "/hosts/no-such-host.json";
    try {
        host::LoadHostDescription(missing);
        ADD_FAILURE() << "no error";
    } catch (const HostDescriptionError& error) {
        // The reason in parentheses is the system's text for the failed open.
        EXPECT_EQ(std::string(error.what()),
                  missing + ": cannot open the file (No such file or directory)");
    }

    const auto path = std::filesystem::temp_directory_path() / "ugl-host-description-test.json";
    {
        // The inner scope closes the stream, so the bytes are written before the load reads the
        // file.
        std::ofstream file(path, std::ios::binary);
        file << "{\"machine\": {\"computerName\": \"\x83\x5c\"}}"; // Shift-JIS, not UTF-8
    }
    try {
        host::LoadHostDescription(path.string());
        ADD_FAILURE() << "no error";
    } catch (const HostDescriptionError& error) {
        // In `{"machine": {"computerName": "` the quote is column 30, so the first non-UTF-8 byte
        // is column 31.
        EXPECT_EQ(std::string(error.what()),
                  path.string() + ": line 1, column 31: the text is not valid UTF-8 (byte 0x83)");
    }
    std::filesystem::remove(path);
}

// --- the demo host ---

class DemoHost : public ::testing::Test {
  protected:
    // Each test gets a fresh demo host, so changes made in one test never reach another. domain is
    // initialised after demo because members initialise in declaration order.
    std::unique_ptr<host::Host> demo = host::MakeDemoHost();
    MemoryAccountDatabase& domain = AccountsOf(*demo, u"DC01");
    const Sid domainSid = SidOf(5, {21, 1004336348u, 1177238915u, 682003330u});
};

TEST_F(DemoHost, IsAWorkstationOfTheKaishaDomain) {
    EXPECT_EQ(demo->machine.computerName, u"PC-SOUMU01");
    // The demo machine declares ANSI code page 932.
    EXPECT_EQ(demo->machine.ansiCodePage, 932u);
    EXPECT_TRUE(demo->machine.domainMember);
    EXPECT_EQ(demo->machine.domainName, u"KAISHA");
    EXPECT_EQ(demo->machine.dcName, u"DC01");
    EXPECT_EQ(domain.domainName(), u"KAISHA");
    EXPECT_EQ(domain.domainSid(), domainSid);
    EXPECT_FALSE(demo->libraries.empty());
    // The workstation's own database takes the computer name as its domain name.
    EXPECT_EQ(AccountsOf(*demo, u"PC-SOUMU01").domainName(), u"PC-SOUMU01");
}

TEST_F(DemoHost, HoldsTheAccountsTheListsMustHandle) {
    const auto disabled = [&](const WString& name) {
        // An account counts as disabled when bit 0x0002 of its flags is set.
        return (domain.findUser(name)->flags & 0x0002u) != 0;
    };
    EXPECT_EQ(domain.findUser(u"Administrator")->userId, 500u);
    EXPECT_FALSE(disabled(u"Administrator"));
    EXPECT_EQ(domain.findUser(u"Guest")->userId, 501u);
    EXPECT_TRUE(disabled(u"Guest"));
    EXPECT_TRUE(disabled(u"sakamoto"));
    EXPECT_FALSE(disabled(u"tanaka"));
    // The workstation's local Guest is disabled too, not only the domain's.
    EXPECT_TRUE(AccountsOf(*demo, u"PC-SOUMU01").findUser(u"Guest")->flags & 0x0002u);

    const host::User* blank = domain.findUser(u"yamada taro");
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(blank->fullName, u"山田 太郎");

    EXPECT_NE(domain.findGlobalGroup(u"ソフト開発"), nullptr);
    // Empty groups are kept in the demo data, both global and local.
    EXPECT_TRUE(domain.findGlobalGroup(u"旧システム保守")->members.empty());
    EXPECT_TRUE(domain.findLocalGroup(u"Print Operators")->members.empty());

    const auto& fileUsers = domain.findLocalGroup(u"ファイルサーバ利用者")->members;
    ASSERT_EQ(fileUsers.size(), 2u);
    EXPECT_EQ(fileUsers[0].domainAndName, u"KAISHA\\営業部");
    EXPECT_EQ(fileUsers[0].use, SidUse::Group);
    EXPECT_EQ(fileUsers[0].sid, WithRid(domainSid, 1200));
    EXPECT_EQ(fileUsers[1].domainAndName, u"KAISHA\\yamada taro");
    EXPECT_EQ(fileUsers[1].use, SidUse::User);

    const auto& admins = domain.findLocalGroup(u"Administrators")->members;
    ASSERT_EQ(admins.size(), 2u);
    EXPECT_EQ(admins[0].sid, WithRid(domainSid, 500));
    EXPECT_EQ(admins[1].domainAndName, u"KAISHA\\Domain Admins");
    EXPECT_EQ(admins[1].sid, WithRid(domainSid, 512));
}

// Hand-built data can drift; every reference in it must name a real account.
TEST_F(DemoHost, EveryMemberNamesAnExistingAccountWithItsSid) {
    // Every demo server is cast to a memory database, so the demo must hold no directory server.
    for (const auto& [key, server] : demo->servers) {
        const auto& db = static_cast<const MemoryAccountDatabase&>(*server.accounts);
        for (const WString& groupName : db.globalGroupNames()) {
            for (const WString& member : db.findGlobalGroup(groupName)->members) {
                EXPECT_NE(db.findUser(member), nullptr) << "a member of a global group";
            }
        }
        for (const WString& groupName : db.localGroupNames()) {
            for (const LocalGroupMember& member : db.findLocalGroup(groupName)->members) {
                // Each local member must be written as DOMAIN\name. The part before the first
                // backslash names the database that owns the account.
                const auto slash = member.domainAndName.find(u'\\');
                ASSERT_NE(slash, WString::npos);
                const WString domainName = member.domainAndName.substr(0, slash);
                const WString account = member.domainAndName.substr(slash + 1);
                const MemoryAccountDatabase& owner = domainName == u"KAISHA" ? domain : db;
                // The owner's name must equal the prefix, so a member of any third domain fails
                // here.
                ASSERT_EQ(owner.domainName(), domainName);
                // A User member's RID is its userId, and any other use is read as a global group's
                // groupId. This holds only while the demo's local members are users or global
                // groups.
                const std::uint32_t rid = member.use == SidUse::User
                                              ? owner.findUser(account)->userId
                                              : owner.findGlobalGroup(account)->groupId;
                // The member's SID must be the owner's domain SID with that RID appended.
                EXPECT_EQ(member.sid, WithRid(owner.domainSid(), rid));
            }
        }
    }
    for (const WString& name : domain.userNames()) {
        const auto& members = domain.findGlobalGroup(u"Domain Users")->members;
        const bool listed = std::find(members.begin(), members.end(), name) != members.end();
        // A domain user is listed in Domain Users exactly when its primary group id is 513.
        EXPECT_EQ(listed, domain.findUser(name)->primaryGroupId == 513u);
    }
}

} // namespace
