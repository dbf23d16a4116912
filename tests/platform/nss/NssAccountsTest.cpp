// The local computer's accounts, read through the real NSS functions from fixture files
// mounted over /etc.

#include "NamespaceFixture.h"

#include "platform/host/nss/LocaleText.h"
#include "platform/host/nss/NssAccounts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <grp.h>
#include <sched.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using host::nss::LocalAccounts;
using host::nss::LocalGroup;
using host::nss::LocalUser;
using host::nss::ReadLocalAccounts;
using host::nss::ReadOptions;

// UID range 2000..2999, deliberately not the defaults, so reading login.defs shows.
const char* kLoginDefs = "# fixture\nMAIL_DIR /var/mail\nUID_MIN\t\t\t 2000\nUID_MAX 2999\n";

// svc (1999) is just below the range, carol (2999) is at its upper edge and dave (3000) is just
// above it, so the bounds are tested as inclusive. Full names include empty, multi-field and
// multi-byte GECOS.
const char* kPasswd = "root:x:0:0:root:/root:/bin/bash\n"
                      "daemon:x:1:1:daemon:/usr/sbin:/usr/sbin/nologin\n"
                      "svc:x:1999:1999:Service account,,,:/var/lib/svc:/usr/sbin/nologin\n"
                      "alice:x:2000:2000:Alice Example,Room 1,555-0100,,:/home/alice:/bin/bash\n"
                      "bob:x:2001:100:\xE5\xB1\xB1\xE7\x94\xB0 \xE5\xA4\xAA\xE9\x83\x8E:/home/bob:/bin/bash\n"
                      "carol:x:2999:100::/home/carol:/bin/bash\n"
                      "dave:x:3000:100:Dave:/home/dave:/bin/bash\n"
                      "erin:x:2002:100:Erin:/home/erin:/bin/bash\n"
                      "frank:x:2003:100:Frank:/home/frank:/bin/bash\n"
                      "grace:x:2004:100:Grace:/home/grace:/bin/bash\n"
                      "heidi:x:2005:100:Heidi:/home/heidi:/bin/bash\n"
                      "ivan:x:2006:100:Ivan:/home/ivan:/bin/bash\n"
                      "judy:x:2007:100:Judy:/home/judy:/bin/bash\n"
                      "caf\xE9:x:2008:2008:Latin-1 name:/home/cafe:/bin/bash\n"
                      "kate:x:2009:100:Kate:/home/kate:/bin/bash\n"
                      "leo:x:2010:100:Leo:/home/leo:/bin/bash\n";

// users lists alice twice and also ghost, who has no passwd entry. cafe lists the Latin-1 name by
// its raw bytes.
const char* kGroup = "root:x:0:\n"
                     "daemon:x:1:\n"
                     "staff:x:50:carol,bob\n"
                     "users:x:100:alice,bob,alice,ghost\n"
                     "svc:x:1999:\n"
                     "alice:x:2000:\n"
                     "cafe:x:2008:caf\xE9\n";

// Day 20000 is 2024-10-04; the tests read with today = 20000.
const char* kShadow = "root:$6$salt$hash:19000:0:99999:7:::\n"
                      "alice:$6$salt$hash:19000:0:99999:7:::\n"
                      "bob::19000:0:99999:7:::\n"
                      "carol:$6$salt$hash:19000:0:99999:7::20001:\n"
                      "erin:!$6$salt$hash:19000:0:99999:7:::\n"
                      "frank:!:19000:0:99999:7:::\n"
                      "grace:*:19000:0:99999:7:::\n"
                      "heidi:$6$salt$hash:19000:0:99999:7::20000:\n"
                      "ivan:$6$salt$hash:19000:0:99999:7::1:\n"
                      "judy:$6$salt$hash:19000:0:99999:7::0:\n"
                      "caf\xE9:$6$salt$hash:19000:0:99999:7:::\n"
                      "kate:!!:19000:0:99999:7:::\n"
                      "leo:!*:19000:0:99999:7:::\n"
                      "erin:$6$salt$hash:19000:0:99999:7:::\n"; // a second entry does not count

// Mounts the fixture files in a private namespace and reads them with ReadLocalAccounts.
class LocalAccountsTest : public EtcNamespace {
  protected:
    // Tests can swap in their own passwd and group files, while shadow and login.defs stay the
    // fixtures above.
    void MountAccounts(const char* passwd = kPasswd, const char* group = kGroup)
    {
        ASSERT_NO_FATAL_FAILURE(MountEtcFile("passwd", passwd));
        ASSERT_NO_FATAL_FAILURE(MountEtcFile("group", group));
        ASSERT_NO_FATAL_FAILURE(MountEtcFile("shadow", kShadow, 0640));
        ASSERT_NO_FATAL_FAILURE(MountEtcFile("login.defs", kLoginDefs));
    }

    // A fixed today of 20000 makes the expiry cases deterministic. The charset decides how names
    // are decoded.
    static LocalAccounts Read(const std::string& charset = "UTF-8")
    {
        ReadOptions options;
        options.charset = charset;
        options.today = 20000;
        return ReadLocalAccounts(options);
    }

    // Searches by the raw bytes from NSS rather than the decoded name, so names that are invalid
    // in the charset can still be found.
    static const LocalUser* User(const LocalAccounts& accounts, const std::string& rawName)
    {
        for (const LocalUser& user : accounts.users) {
            if (user.rawName == rawName) return &user;
        }
        return nullptr;
    }

    static const LocalGroup* Group(const LocalAccounts& accounts, const std::string& rawName)
    {
        for (const LocalGroup& group : accounts.groups) {
            if (group.rawName == rawName) return &group;
        }
        return nullptr;
    }
};

TEST_F(LocalAccountsTest, NormalUsersAreTheLoginDefsRangePlusRoot)
{
    ASSERT_NO_FATAL_FAILURE(MountAccounts());
    LocalAccounts accounts = Read();
    std::vector<std::string> normal;
    for (const LocalUser& user : accounts.users) {
        // Only entries marked normal are collected; the order is that of the passwd file, root
        // first.
        if (user.normal) normal.push_back(user.rawName);
    }
    // carol (2999) is included and the Latin-1 user counts too. login.defs is read despite its
    // comment line, an unrelated key and a tab-and-space separator.
    EXPECT_EQ(normal, (std::vector<std::string>{"root", "alice", "bob", "carol", "erin", "frank",
                                                "grace", "heidi", "ivan", "judy", "caf\xE9", "kate",
                                                "leo"}));
    // Accounts outside the range are still read, just not marked normal.
    for (const char* system : {"daemon", "svc", "dave"}) {
        const LocalUser* user = User(accounts, system);
        ASSERT_NE(user, nullptr) << system;
        EXPECT_FALSE(user->normal) << system;
    }
}

TEST_F(LocalAccountsTest, FullNameIsTheFirstGecosField)
{
    ASSERT_NO_FATAL_FAILURE(MountAccounts());
    LocalAccounts accounts = Read();
    // The first comma ends the full name: "Alice Example,Room 1,555-0100,," gives "Alice Example".
    // carol's empty GECOS gives an empty name.
    EXPECT_EQ(User(accounts, "alice")->fullName, u"Alice Example");
    EXPECT_EQ(User(accounts, "bob")->fullName, u"山田 太郎");
    EXPECT_EQ(User(accounts, "carol")->fullName, u"");
    EXPECT_EQ(User(accounts, "alice")->uid, 2000u);
    EXPECT_EQ(User(accounts, "bob")->gid, 100u);
}

TEST_F(LocalAccountsTest, LockedAndExpiredShadowEntriesAreDisabled)
{
    ASSERT_NO_FATAL_FAILURE(MountAccounts());
    LocalAccounts accounts = Read();
    // The shadow file was readable here, which the disabled results depend on.
    EXPECT_TRUE(accounts.shadowRead);
    struct Case {
        const char* name;
        bool disabled;
        const char* why;
    };
    for (const Case& c : {
             Case{"root", false, "a password hash"},
             Case{"bob", false, "an empty password field"},
             Case{"carol", false, "expires tomorrow"},
             Case{"erin", true, "locked hash (usermod -L)"},
             Case{"frank", true, "a lone '!': locked, with no password behind the lock"},
             Case{"kate", true, "\"!!\": locked before a password was ever set"},
             Case{"grace", false, "a lone '*': no password, but not locked"},
             Case{"leo", true, "\"!*\": locked without a password"},
             Case{"heidi", true, "expires today"},
             Case{"ivan", true, "expired long ago"},
             Case{"judy", false, "expiry day 0 means never"},
             Case{"dave", false, "no shadow entry"},
         }) {
        // erin's second shadow line has an unlocked hash, yet she is expected disabled, so only
        // the first entry counts.
        const LocalUser* user = User(accounts, c.name);
        ASSERT_NE(user, nullptr) << c.name;
        EXPECT_EQ(user->disabled, c.disabled) << c.name << ": " << c.why;
    }
}

TEST_F(LocalAccountsTest, UnreadableShadowLeavesEveryAccountEnabled)
{
    ASSERT_NO_FATAL_FAILURE(MountAccounts());
    // Read as an ordinary user (also out of root's group), to whom /etc/shadow is closed.
    const gid_t rootGroup = 0;
    // Drops supplementary groups, then the effective group and user, in that order, because
    // changing groups and the effective GID needs rights that dropping the effective UID would
    // lose.
    ASSERT_EQ(setgroups(0, nullptr), 0) << std::strerror(errno);
    ASSERT_EQ(setegid(65534), 0) << std::strerror(errno);
    ASSERT_EQ(seteuid(65534), 0) << std::strerror(errno);
    LocalAccounts accounts;
    std::string error;
    // The exception is caught rather than asserted here, so the rights below are restored before
    // any ASSERT can return from the test.
    try {
        accounts = Read();
    } catch (const std::exception& e) {
        error = e.what();
    }
    // Restored in the reverse order: the effective UID first, since setting the effective GID and
    // the groups again needs root's rights.
    ASSERT_EQ(seteuid(0), 0) << std::strerror(errno);
    ASSERT_EQ(setegid(0), 0) << std::strerror(errno);
    ASSERT_EQ(setgroups(1, &rootGroup), 0) << std::strerror(errno);
    ASSERT_EQ(error, "");
    // Without shadow data no account is disabled, not even erin, whose first shadow entry is
    // locked.
    EXPECT_FALSE(accounts.shadowRead);
    ASSERT_NE(User(accounts, "erin"), nullptr);
    for (const LocalUser& user : accounts.users) EXPECT_FALSE(user.disabled) << user.rawName;
}

TEST_F(LocalAccountsTest, GroupMembersAreListedMembersThenPrimaryGroupUsersEachOnce)
{
    ASSERT_NO_FATAL_FAILURE(MountAccounts());
    LocalAccounts accounts = Read();
    auto names = [](const LocalGroup* group) {
        std::vector<std::string> out;
        for (const auto& member : group->members) out.push_back(member.rawName);
        return out;
    };
    ASSERT_NE(Group(accounts, "users"), nullptr);
    // alice's duplicate is dropped, and ghost keeps his listed place. Then come the users whose
    // primary GID is 100, in passwd order. bob, already listed, is not repeated.
    EXPECT_EQ(names(Group(accounts, "users")),
              (std::vector<std::string>{"alice", "bob", "ghost", "carol", "dave", "erin", "frank",
                                        "grace", "heidi", "ivan", "judy", "kate", "leo"}));
    // Groups nobody lists still get the users whose primary group they are, such as alice (GID
    // 2000) and root (GID 0).
    EXPECT_EQ(names(Group(accounts, "alice")), (std::vector<std::string>{"alice"}));
    EXPECT_EQ(names(Group(accounts, "staff")), (std::vector<std::string>{"carol", "bob"}));
    EXPECT_EQ(names(Group(accounts, "root")), (std::vector<std::string>{"root"}));

    const auto& members = Group(accounts, "users")->members;
    // bob resolves to UID 2001. ghost stays a member but is marked unknown.
    EXPECT_TRUE(members[1].known);
    EXPECT_EQ(members[1].uid, 2001u);
    EXPECT_FALSE(members[2].known) << "ghost has no passwd entry";
    EXPECT_EQ(Group(accounts, "users")->gid, 100u);
}

TEST_F(LocalAccountsTest, EntriesLargerThanTheFirstBufferAreReadWhole)
{
    // A group line of about 20 kB and a long GECOS field make NSS ask for a larger buffer.
    std::string passwd = "root:x:0:0:" + std::string(9000, 'R') + ",office:/root:/bin/bash\n";
    std::string group = "root:x:0:\nbig:x:500:";
    // Builds 2000 names, member0 to member1999, separated by commas.
    for (int i = 0; i < 2000; ++i) group += (i ? "," : "") + ("member" + std::to_string(i));
    group += "\nafter:x:501:root\n";
    ASSERT_NO_FATAL_FAILURE(MountAccounts(passwd.c_str(), group.c_str()));
    LocalAccounts accounts = Read();
    ASSERT_NE(User(accounts, "root"), nullptr);
    EXPECT_EQ(User(accounts, "root")->fullName, std::u16string(9000, u'R'));
    ASSERT_NE(Group(accounts, "big"), nullptr);
    const auto& members = Group(accounts, "big")->members;
    ASSERT_EQ(members.size(), 2000u);
    EXPECT_EQ(members.front().rawName, "member0");
    EXPECT_EQ(members.back().rawName, "member1999");
    // The check on "after" shows that enumeration carries on past the large entry.
    ASSERT_NE(Group(accounts, "after"), nullptr) << "the listing goes on after the large entry";
}

TEST_F(LocalAccountsTest, NameInvalidInTheCharsetStaysDistinctAndIsMarked)
{
    ASSERT_NO_FATAL_FAILURE(MountAccounts());
    LocalAccounts accounts = Read("UTF-8");
    const LocalUser* user = User(accounts, "caf\xE9");
    ASSERT_NE(user, nullptr);
    // The bytes are invalid in UTF-8, so the name is not exact. It decodes to neither "café" nor
    // plain "caf", so it cannot collide with either name.
    EXPECT_FALSE(user->exactName);
    EXPECT_NE(user->name, u"café");
    EXPECT_NE(user->name, u"caf");
    EXPECT_EQ(user->name.substr(0, 3), u"caf");
    EXPECT_EQ(user->uid, 2008u);
    // Listed as a member by the same bytes, it is still found as that user.
    const LocalGroup* group = Group(accounts, "cafe");
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->members.size(), 1u);
    // The same raw bytes in a member list decode to the same name and resolve to UID 2008.
    EXPECT_EQ(group->members[0].name, user->name);
    EXPECT_TRUE(group->members[0].known);
    EXPECT_EQ(group->members[0].uid, 2008u);
    EXPECT_TRUE(User(accounts, "alice")->exactName);
}

TEST_F(LocalAccountsTest, NamesDecodeWithTheGivenCharset)
{
    // ソン in Shift-JIS: the second byte of ソ is 0x5C, a backslash in ASCII.
    const std::string sjisName = "\x83\x5C\x83\x93";
    std::string passwd = "root:x:0:0:root:/root:/bin/bash\n" + sjisName + ":x:2100:100::/home/son:/bin/bash\n";
    ASSERT_NO_FATAL_FAILURE(MountAccounts(passwd.c_str()));

    // Decoded as CP932, the name is exact. The same bytes read as UTF-8 are not.
    LocalAccounts sjis = Read("CP932");
    ASSERT_NE(User(sjis, sjisName), nullptr);
    EXPECT_EQ(User(sjis, sjisName)->name, u"ソン");
    EXPECT_TRUE(User(sjis, sjisName)->exactName);

    LocalAccounts utf8 = Read("UTF-8");
    ASSERT_NE(User(utf8, sjisName), nullptr);
    EXPECT_FALSE(User(utf8, sjisName)->exactName);
}

// A Shift-JIS locale's lone 0x5C is the backslash of code page 932, not the C library's yen
// sign, which the program's code page could only write as "?".
TEST_F(LocalAccountsTest, AShiftJisLocaleReadsByte5CAsABackslash) {
    std::string passwd = "root:x:0:0:root:/root:/bin/bash\n"
                         "a\\b:x:2100:100:share\\docs \x95\x5C:/home/ab:/bin/bash\n";
    std::string group = "root:x:0:\nusers:x:100:a\\b\n";
    ASSERT_NO_FATAL_FAILURE(MountAccounts(passwd.c_str(), group.c_str()));
    // All three spellings of the charset must read a lone 0x5C as a backslash. SCOPED_TRACE labels
    // each failure with the charset that caused it.
    for (const char* charset : {"SHIFT_JIS", "SJIS", "CP932"}) {
        SCOPED_TRACE(charset);
        LocalAccounts accounts = Read(charset);
        const LocalUser* user = User(accounts, "a\\b");
        ASSERT_NE(user, nullptr);
        EXPECT_EQ(user->name, u"a\\b");
        EXPECT_TRUE(user->exactName);
        // The 0x5C inside a double-byte character in the full name stays part of that character;
        // only a lone 0x5C is a backslash.
        EXPECT_EQ(user->fullName, u"share\\docs \u8868");
        ASSERT_NE(Group(accounts, "users"), nullptr);
        ASSERT_EQ(Group(accounts, "users")->members.size(), 1u);
        EXPECT_EQ(Group(accounts, "users")->members[0].name, u"a\\b");
    }
}

TEST_F(LocalAccountsTest, ComputerNameIsTheUpperCasedFirstLabelOfTheHostName)
{
    // A private UTS namespace lets sethostname run without renaming the real host.
    ASSERT_EQ(unshare(CLONE_NEWUTS), 0) << std::strerror(errno);
    struct Case {
        std::string hostName;
        std::u16string computerName;
    };
    // Text after the first dot is dropped and the rest is upper-cased, then cut to 15 characters:
    // "a-rather-long-host-name" becomes "A-RATHER-LONG-H".
    for (const Case& c : {Case{"ws-01.example.test", u"WS-01"}, Case{"dc1", u"DC1"},
                          Case{"a-rather-long-host-name", u"A-RATHER-LONG-H"}}) {
        ASSERT_EQ(sethostname(c.hostName.c_str(), c.hostName.size()), 0) << std::strerror(errno);
        EXPECT_EQ(host::nss::LocalComputerName("UTF-8"), c.computerName) << c.hostName;
    }
}

// Plain ASCII names skip the converter; bytes that start a sequence of a stateful character
// set must not.
TEST(NameDecoder, SequencesOfAStatefulCharsetAreDecodedNotCopied)
{
    struct Case {
        const char* charset;
        std::string bytes;
        std::u16string name;
    };
    // ASCII input comes back unchanged. The "+...-" form of UTF-7 and the ESC sequences of
    // ISO-2022-JP must decode to their expected text rather than be copied byte for byte. Empty
    // input gives an empty name.
    for (const Case& c : {Case{"UTF-7", "alice", u"alice"}, Case{"UTF-7", "+AGE-", u"a"},
                          Case{"ISO-2022-JP", "bob", u"bob"},
                          Case{"ISO-2022-JP", "\x1b$B$\"\x1b(B", u"\u3042"},
                          Case{"UTF-8", "", u""}}) {
        EXPECT_EQ(host::nss::NameDecoder(c.charset)(c.bytes), c.name) << c.charset << " " << c.bytes;
    }
}

} // namespace
