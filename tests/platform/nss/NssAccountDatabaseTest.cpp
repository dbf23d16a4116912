// The local computer's account database, read through the real NSS functions from fixture
// files mounted over /etc, and asked through the Windows entry points as the program asks.

#include "NamespaceFixture.h"

#include "platform/host/Host.h"
#include "support/Bind.h"
#include "platform/host/nss/NssAccountDatabase.h"
#include "platform/host/nss/NssAccounts.h"
#include "platform/win/EntryPoints.h"
#include "platform/win/Kernel32.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

// The UID range here decides which passwd entries count as normal users. For example, daemon (UID
// 1) and dave (UID 3000) fall outside 2000..2999 and are not listed, while root (UID 0) is still
// listed first by NetUserEnum below.
const char* kLoginDefs = "UID_MIN 2000\nUID_MAX 2999\n";

// Out of number order on purpose (bob before alice, users before staff): lists go by UID and
// GID. bob's full name is 山田 太郎 in UTF-8; "caf\xE9" is Latin-1, not valid UTF-8.
const char* kPasswd =
    "root:x:0:0:root:/root:/bin/bash\n"
    "daemon:x:1:1:daemon:/usr/sbin:/usr/sbin/nologin\n"
    "bob:x:2001:100:\xE5\xB1\xB1\xE7\x94\xB0 \xE5\xA4\xAA\xE9\x83\x8E:/home/bob:/bin/bash\n"
    "alice:x:2000:2000:Alice Example,Room 1,,:/home/alice:/bin/bash\n"
    "carol:x:2002:100:Carol:/home/carol:/bin/bash\n"
    "dave:x:3000:100:Dave:/home/dave:/bin/bash\n"
    "erin:x:2003:50:Erin:/home/erin:/bin/bash\n"
    "caf\xE9:x:2004:100:Latin-1 name:/home/cafe:/bin/bash\n";

// staff (GID 50) lists daemon, whose UID is below the range. users (GID 100) lists ghost, who has
// no passwd entry. Listings by GID put staff before users even though the file has users first.
const char* kGroup = "root:x:0:\n"
                     "daemon:x:1:\n"
                     "users:x:100:alice,ghost\n"
                     "staff:x:50:carol,daemon\n"
                     "alice:x:2000:\n";

// carol's hash starts with '!' and erin's expiry day is 1, below the store's today of 20000, so
// both come out disabled. daemon, dave and the Latin-1 user have no shadow line at all.
const char* kShadow = "root:$6$salt$hash:19000:0:99999:7:::\n"
                      "alice:$6$salt$hash:19000:0:99999:7:::\n"
                      "bob:$6$salt$hash:19000:0:99999:7:::\n"
                      "carol:!$6$salt$hash:19000:0:99999:7:::\n"
                      "erin:$6$salt$hash:19000:0:99999:7::1:\n";

// Splits the disabled bit from the other flag bits, so the first test can check each part on its
// own.
constexpr DWORD kDisabled = 0x0002;  // UF_ACCOUNTDISABLE

// Converts to narrow text so results compare against plain string literals and print readably in
// failure messages.
std::string Utf8(const std::u16string& text) { return host::ToUtf8(text); }

// Each test runs with the four fixture files mounted over /etc inside the namespace that
// EtcNamespace provides, so NSS reads them instead of the machine's own files.
class LocalStore : public EtcNamespace {
  protected:
    void SetUp() override
    {
        EtcNamespace::SetUp();
        // A fatal ASSERT inside the base SetUp only returns from that function. This check stops
        // the mounts from running when the namespace could not be set up.
        if (HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(MountEtcFile("passwd", kPasswd));
        ASSERT_NO_FATAL_FAILURE(MountEtcFile("group", kGroup));
        // shadow gets mode 0640, so only readers with the needed rights can open it.
        ASSERT_NO_FATAL_FAILURE(MountEtcFile("shadow", kShadow, 0640));
        ASSERT_NO_FATAL_FAILURE(MountEtcFile("login.defs", kLoginDefs));
        // Read once per test; InstallHost gives this name to the machine, and the tests compare
        // domain names and account prefixes against it.
        computer = host::nss::LocalComputerName("UTF-8");
    }
    void TearDown() override
    {
        // Removes the host a test installed, so no test inherits the previous one's host or buffer
        // counts.
        host::Host::install(nullptr);
        EtcNamespace::TearDown();
    }

    // Each call builds a separate database. The fixed today of 20000 makes shadow expiry days
    // compare the same way on every run.
    static std::unique_ptr<host::NssAccountDatabase> Store() {
        host::nss::ReadOptions options;
        options.charset = "UTF-8";
        options.today = 20000;
        return std::make_unique<host::NssAccountDatabase>(options);
    }

    // This computer, not a domain member, whose local server is the store; UTF-8 code page.
    void InstallHost()
    {
        auto h = std::make_unique<host::Host>();
        h->machine.computerName = computer;
        h->machine.domainMember = false;
        h->machine.ansiCodePage = 65001;
        h->addStandardLibraries();
        // Entry points called with a null server name reach the server registered under this
        // computer's name, which answers from a fresh Store.
        h->addServer(computer, Store());
        host::Host::install(std::move(h));
    }

    // (name, flags) of every user the local computer lists, paging in small pages.
    std::vector<std::pair<std::string, DWORD>> EnumUsers()
    {
        // Functions are bound by DLL and export name, the same path the program uses, so the test
        // goes through the Windows entry points rather than the store.
        auto enumUsers = Bind<PFN_NetUserEnum>("netapi32.dll", "NetUserEnum");
        auto freeBuffer = Bind<PFN_NetApiBufferFree>("netapi32.dll", "NetApiBufferFree");
        std::vector<std::pair<std::string, DWORD>> users;
        DWORD resume = 0;
        NET_API_STATUS status;
        do {
            LPBYTE buf = nullptr;
            DWORD read = 0, total = 0;
            // resume carries the position from one call to the next. ERROR_MORE_DATA means another
            // page follows, so the loop calls again until NERR_Success.
            status = enumUsers(nullptr, 1, FILTER_NORMAL_ACCOUNT, &buf, 100, &read, &total, &resume);
            EXPECT_TRUE(status == NERR_Success || status == ERROR_MORE_DATA) << status;
            auto entries = reinterpret_cast<USER_INFO_1*>(buf);
            for (DWORD i = 0; i < read; ++i) users.emplace_back(Utf8(entries[i].usri1_name), entries[i].usri1_flags);
            // Every page's buffer is freed, even one with no entries; ExpectAllReleased later
            // checks that none were left over.
            freeBuffer(buf);
        } while (status == ERROR_MORE_DATA);
        return users;
    }

    std::string SidText(PSID sid)
    {
        auto toText = Bind<PFN_ConvertSidToStringSidW>("advapi32.dll", "ConvertSidToStringSidW");
        LPWSTR text = nullptr;
        // Returns a marker instead of failing, so a bad SID shows up in the expectation that
        // compares it.
        if (!toText(sid, &text)) return "<invalid>";
        std::string out = Utf8(text);
        // The string from ConvertSidToStringSidW is released with LocalFree, not NetApiBufferFree.
        LocalFree(text);
        return out;
    }

    void ExpectAllReleased()
    {
        // Both counts must be zero: every buffer handed out was released, and none through the
        // wrong call.
        EXPECT_EQ(host::Host::current().buffers().outstanding(), 0u);
        EXPECT_EQ(host::Host::current().buffers().wrongReleases(), 0u);
    }

    std::u16string computer;
};

TEST_F(LocalStore, NetUserEnumListsTheNormalUsersByUidWithTheirDisabledFlags) {
    InstallHost();
    const auto users = EnumUsers();
    // daemon is below UID_MIN and dave above UID_MAX; the Latin-1 name is listed escaped.
    const std::vector<std::pair<std::string, bool>> expected{
        {"root", false}, {"alice", false}, {"bob", false}, {"carol", true}, {"erin", true}};
    // Five expected users plus one more: the Latin-1 name, whose UID 2004 is the highest in range,
    // so it comes last.
    ASSERT_EQ(users.size(), expected.size() + 1);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(users[i].first, expected[i].first);
        // carol (locked hash) and erin (expired) carry the disabled bit. root, alice and bob do
        // not.
        EXPECT_EQ((users[i].second & kDisabled) != 0, expected[i].second) << users[i].first;
        // Apart from the disabled bit, each normal user's flags must be exactly UF_SCRIPT |
        // UF_NORMAL_ACCOUNT.
        EXPECT_EQ(users[i].second & ~kDisabled, DWORD{UF_SCRIPT | UF_NORMAL_ACCOUNT}) << users[i].first;
    }
    EXPECT_NE(users.back().first, "caf\xE9");  // escaped, not the raw bytes nor a guess
    // The escaped name keeps its readable "caf" prefix.
    EXPECT_EQ(users.back().first.rfind("caf", 0), 0u);
    ExpectAllReleased();
}

TEST_F(LocalStore, NetUserGetInfoGivesTheFirstGecosFieldAsFullNameAndUnknownNamesAreNotFound)
{
    InstallHost();
    auto getInfo = Bind<PFN_NetUserGetInfo>("netapi32.dll", "NetUserGetInfo");
    auto freeBuffer = Bind<PFN_NetApiBufferFree>("netapi32.dll", "NetApiBufferFree");
    struct Case {
        const char16_t* name;
        const char16_t* fullName;
        DWORD uid, gid;
    };
    // BOB in upper case still finds bob, so user names match without regard to case. alice's full
    // name is cut at the first comma of "Alice Example,Room 1,,".
    for (const Case& c : {Case{u"alice", u"Alice Example", 2000, 2000}, Case{u"BOB", u"山田 太郎", 2001, 100}}) {
        LPBYTE buf = nullptr;
        // Level 11 carries the full name; level 3, asked for below, carries the user and primary
        // group IDs, which here equal the Unix UID and GID.
        ASSERT_EQ(getInfo(nullptr, c.name, 11, &buf), NERR_Success) << Utf8(c.name);
        auto info = reinterpret_cast<USER_INFO_11*>(buf);
        EXPECT_EQ(std::u16string(info->usri11_full_name), c.fullName);
        freeBuffer(buf);
        ASSERT_EQ(getInfo(nullptr, c.name, 3, &buf), NERR_Success);
        auto info3 = reinterpret_cast<USER_INFO_3*>(buf);
        EXPECT_EQ(info3->usri3_user_id, c.uid);
        EXPECT_EQ(info3->usri3_primary_group_id, c.gid);
        freeBuffer(buf);
    }
    // Neither the correctly spelled é nor a "?" substitute matches the stored Latin-1 bytes. A
    // failed call leaves the buffer null, so there is nothing to free.
    for (const char16_t* missing : {u"nobody-here", u"caf\u00E9", u"caf?"}) {
        LPBYTE buf = nullptr;
        EXPECT_EQ(getInfo(nullptr, missing, 11, &buf), NERR_UserNotFound) << Utf8(missing);
        EXPECT_EQ(buf, nullptr);
    }
    ExpectAllReleased();
}

TEST_F(LocalStore, LocalGroupsListTheirMembersAsComputerBackslashNameWithPrimaryGroupMembersAfter)
{
    InstallHost();
    auto enumGroups = Bind<PFN_NetLocalGroupEnum>("netapi32.dll", "NetLocalGroupEnum");
    auto getMembers = Bind<PFN_NetLocalGroupGetMembers>("netapi32.dll", "NetLocalGroupGetMembers");
    auto freeBuffer = Bind<PFN_NetApiBufferFree>("netapi32.dll", "NetApiBufferFree");

    LPBYTE buf = nullptr;
    DWORD read = 0, total = 0, resume = 0;
    // With MAX_PREFERRED_LENGTH one call returns every group, so the status is NERR_Success rather
    // than ERROR_MORE_DATA.
    ASSERT_EQ(enumGroups(nullptr, 0, &buf, MAX_PREFERRED_LENGTH, &read, &total, &resume), NERR_Success);
    std::vector<std::string> groups;
    for (DWORD i = 0; i < read; ++i) groups.push_back(Utf8(reinterpret_cast<LOCALGROUP_INFO_0*>(buf)[i].lgrpi0_name));
    freeBuffer(buf);
    // Ordered by GID (0, 1, 50, 100, 2000), not by the order of the group file.
    EXPECT_EQ(groups, (std::vector<std::string>{"root", "daemon", "staff", "users", "alice"}));

    // Every member name is prefixed with the computer name and a backslash.
    const std::string c = Utf8(computer) + "\\";
    struct Member {
        std::string name;
        std::string sid;
        SID_NAME_USE use;
    };
    auto membersOf = [&](const char16_t* group) {
        std::vector<Member> out;
        LPBYTE members = nullptr;
        DWORD n = 0, all = 0, r = 0;
        // Level 2 gives each member's qualified name, SID and SID use in one entry.
        EXPECT_EQ(getMembers(nullptr, group, 2, &members, MAX_PREFERRED_LENGTH, &n, &all, &r), NERR_Success);
        auto entries = reinterpret_cast<LOCALGROUP_MEMBERS_INFO_2*>(members);
        for (DWORD i = 0; i < n; ++i) {
            out.push_back({Utf8(entries[i].lgrmi2_domainandname), SidText(entries[i].lgrmi2_sid),
                           entries[i].lgrmi2_sidusage});
        }
        freeBuffer(members);
        return out;
    };

    // Listed members first (a user outside the UID range too), then the users whose primary
    // group it is, each once.
    auto staff = membersOf(u"staff");
    // carol and daemon come first in the file's order, then erin, whose primary GID is 50. User
    // SIDs take the form S-1-22-1-<UID>, so daemon is S-1-22-1-1.
    ASSERT_EQ(staff.size(), 3u);
    EXPECT_EQ(staff[0].name, c + "carol");
    EXPECT_EQ(staff[0].sid, "S-1-22-1-2002");
    EXPECT_EQ(staff[0].use, SidTypeUser);
    EXPECT_EQ(staff[1].name, c + "daemon");
    EXPECT_EQ(staff[1].sid, "S-1-22-1-1");
    EXPECT_EQ(staff[2].name, c + "erin");

    // ghost has no passwd entry: it stays listed, unknown, with a SID no account has.
    auto users = membersOf(u"USERS");
    std::vector<std::string> names;
    for (const Member& m : users) names.push_back(m.name);
    // Six members: alice and ghost from the file, then bob, carol and dave by primary GID 100 in
    // UID order. The sixth is the escaped Latin-1 user, so only the first five are compared by
    // name.
    ASSERT_EQ(names.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 5),
              (std::vector<std::string>{c + "alice", c + "ghost", c + "bob", c + "carol", c + "dave"}));
    EXPECT_EQ(users[1].use, SidTypeUnknown);
    // Only the S-1-22-3- prefix is fixed; the number after it is not predicted.
    EXPECT_EQ(users[1].sid.rfind("S-1-22-3-", 0), 0u) << users[1].sid;
    const auto* store = host::Host::current().localServer()->accounts.get();
    // Rebuilds ghost's SID from its text: revision 1, authority 22, subauthorities 3 and the
    // parsed number. substr(9) skips the nine characters of "S-1-22-3-".
    auto ghostSid = host::Sid{1, {0, 0, 0, 0, 0, 22}, {3, static_cast<std::uint32_t>(std::stoul(users[1].sid.substr(9)))}};
    // No account owns the SID, yet the store still reports users as a local group of it.
    EXPECT_FALSE(store->findSid(ghostSid));
    EXPECT_EQ(store->localGroupsOf({ghostSid}), std::vector<std::u16string>{u"users"});

    LPBYTE none = nullptr;
    // An unknown group gives NERR_GroupNotFound rather than an empty list.
    EXPECT_EQ(getMembers(nullptr, u"nogroup", 2, &none, MAX_PREFERRED_LENGTH, &read, &total, &resume),
              NERR_GroupNotFound);
    ExpectAllReleased();
}

TEST_F(LocalStore, NetUserGetLocalGroupsGivesTheGroupsThatListTheUserOrAreItsPrimaryGroup)
{
    InstallHost();
    auto localGroups = Bind<PFN_NetUserGetLocalGroups>("netapi32.dll", "NetUserGetLocalGroups");
    auto userGroups = Bind<PFN_NetUserGetGroups>("netapi32.dll", "NetUserGetGroups");
    auto freeBuffer = Bind<PFN_NetApiBufferFree>("netapi32.dll", "NetApiBufferFree");
    LPBYTE buf = nullptr;
    DWORD read = 0, total = 0;
    // Level 0 with no flags. alice is listed in users (GID 100), and alice (GID 2000) is her
    // primary group, which gives the expected order.
    ASSERT_EQ(localGroups(nullptr, u"alice", 0, 0, &buf, MAX_PREFERRED_LENGTH, &read, &total), NERR_Success);
    std::vector<std::string> names;
    for (DWORD i = 0; i < read; ++i) names.push_back(Utf8(reinterpret_cast<LOCALGROUP_USERS_INFO_0*>(buf)[i].lgrui0_name));
    freeBuffer(buf);
    EXPECT_EQ(names, (std::vector<std::string>{"users", "alice"}));

    // No global groups on a standalone computer, but the user exists.
    ASSERT_EQ(userGroups(nullptr, u"alice", 0, &buf, MAX_PREFERRED_LENGTH, &read, &total), NERR_Success);
    // An empty result still comes in a buffer that must be freed.
    EXPECT_EQ(read, 0u);
    freeBuffer(buf);
    // An unknown user fails outright, unlike alice's empty list of groups.
    EXPECT_EQ(userGroups(nullptr, u"nobody-here", 0, &buf, MAX_PREFERRED_LENGTH, &read, &total), NERR_UserNotFound);
    ExpectAllReleased();
}

TEST_F(LocalStore, LookupAccountNameGivesUnixSidsOfUsersAndGroupsUnderTheComputersName)
{
    InstallHost();
    auto lookup = Bind<PFN_LookupAccountNameA>("advapi32.dll", "LookupAccountNameA");
    struct Case {
        std::string name;
        const char* sid;
        SID_NAME_USE use;
    };
    const std::string qualified = Utf8(computer) + "\\Alice";
    // The qualified "COMPUTER\Alice", in another case, resolves like "alice". Groups use
    // subauthority 2 and come back as SidTypeAlias, for example STAFF as S-1-22-2-50. daemon is
    // found though it is outside the UID range.
    for (const Case& c : {Case{"alice", "S-1-22-1-2000", SidTypeUser}, Case{qualified, "S-1-22-1-2000", SidTypeUser},
                          Case{"STAFF", "S-1-22-2-50", SidTypeAlias}, Case{"daemon", "S-1-22-1-1", SidTypeUser}}) {
        // 64-byte buffers leave room for these SIDs and the computer name, so no call fails for
        // lack of space.
        std::vector<BYTE> sid(64);
        std::vector<char> domain(64);
        DWORD sidSize = 64, domainSize = 64;
        SID_NAME_USE use = SidTypeInvalid;
        ASSERT_TRUE(lookup(nullptr, c.name.c_str(), sid.data(), &sidSize, domain.data(), &domainSize, &use)) << c.name;
        EXPECT_EQ(SidText(sid.data()), c.sid) << c.name;
        EXPECT_EQ(use, c.use) << c.name;
        EXPECT_EQ(std::string(domain.data()), Utf8(computer));
    }
    // The Latin-1 name cannot be spelled in this code page: neither guess finds it.
    for (const char* name : {"caf\xC3\xA9", "caf?", "caf\xE9"}) {
        std::vector<BYTE> sid(64);
        std::vector<char> domain(64);
        DWORD sidSize = 64, domainSize = 64;
        SID_NAME_USE use;
        EXPECT_FALSE(lookup(nullptr, name, sid.data(), &sidSize, domain.data(), &domainSize, &use)) << name;
        EXPECT_EQ(GetLastError(), ERROR_NONE_MAPPED) << name;
    }
}

TEST_F(LocalStore, EveryWriteIsRefusedWithAccessDeniedAndChangesNothing)
{
    InstallHost();
    auto addUser = Bind<PFN_NetUserAdd>("netapi32.dll", "NetUserAdd");
    auto setInfo = Bind<PFN_NetUserSetInfo>("netapi32.dll", "NetUserSetInfo");
    auto delUser = Bind<PFN_NetUserDel>("netapi32.dll", "NetUserDel");
    auto addMembers = Bind<PFN_NetLocalGroupAddMembers>("netapi32.dll", "NetLocalGroupAddMembers");
    auto delGroup = Bind<PFN_NetLocalGroupDel>("netapi32.dll", "NetLocalGroupDel");

    USER_INFO_1 newUser{};
    newUser.usri1_name = const_cast<LPWSTR>(u"mallory");
    newUser.usri1_priv = USER_PRIV_USER;
    newUser.usri1_flags = UF_SCRIPT | UF_NORMAL_ACCOUNT;
    // Adding, changing or deleting users and changing groups all return ERROR_ACCESS_DENIED
    // through the entry points.
    EXPECT_EQ(addUser(nullptr, 1, reinterpret_cast<LPBYTE>(&newUser), nullptr), ERROR_ACCESS_DENIED);
    USER_INFO_1011 fullName{const_cast<LPWSTR>(u"Someone Else")};
    EXPECT_EQ(setInfo(nullptr, u"alice", 1011, reinterpret_cast<LPBYTE>(&fullName), nullptr), ERROR_ACCESS_DENIED);
    EXPECT_EQ(delUser(nullptr, u"alice"), ERROR_ACCESS_DENIED);
    LOCALGROUP_MEMBERS_INFO_3 member{const_cast<LPWSTR>(u"bob")};
    EXPECT_EQ(addMembers(nullptr, u"staff", 3, reinterpret_cast<LPBYTE>(&member), 1), ERROR_ACCESS_DENIED);
    EXPECT_EQ(delGroup(nullptr, u"staff"), ERROR_ACCESS_DENIED);

    // The store is then read directly, to show the refused calls left nothing behind.
    auto& store = *host::Host::current().localServer()->accounts;
    EXPECT_FALSE(store.findName(u"mallory"));
    ASSERT_TRUE(store.user(u"alice"));
    EXPECT_EQ(store.user(u"alice")->fullName, u"Alice Example");
    // staff still has its three members: carol, daemon and erin.
    EXPECT_EQ(store.localGroupMembers(u"staff")->size(), 3u);
    // The store's own write methods also refuse, by returning false.
    EXPECT_FALSE(store.addLocalGroup(host::LocalGroup{u"new", u"", {}}));
    EXPECT_FALSE(store.setTerminalConfig(u"alice", host::TerminalConfig{}));
    // Reading terminal settings gives a result for an existing user and none for an unknown one.
    EXPECT_TRUE(store.terminalConfig(u"alice"));
    EXPECT_FALSE(store.terminalConfig(u"nobody-here"));
}

TEST_F(LocalStore, ANewActionsEnumerationSeesAChangedPasswdFile) {
    InstallHost();
    ASSERT_EQ(EnumUsers().size(), 6u);
    ASSERT_NO_FATAL_FAILURE(MountEtcFile("passwd", std::string(kPasswd) + "frank:x:2100:100:Frank:/home/frank:/bin/sh\n"));
    // frank, with UID 2100 in range, is already in the file, but the listing stays at six because
    // the current action already read NSS.
    EXPECT_EQ(EnumUsers().size(), 6u); // the same action reads NSS once
    // Starting a new action makes the next listing read again, and frank comes last as the highest
    // UID.
    host::BeginSnapshot();
    const auto users = EnumUsers();
    ASSERT_EQ(users.size(), 7u);
    EXPECT_EQ(users.back().first, "frank");
}

// Every question of one action answers from one read of NSS, however many there are and
// however long they take; the next action reads again.
TEST_F(LocalStore, LookUpsReadNssOncePerAction) {
    // Uses a store with no installed host, to show its snapshot rules directly.
    auto store = Store();
    ASSERT_NO_FATAL_FAILURE(MountEtcFile("passwd", std::string(kPasswd) + "frank:x:2100:100:Frank:/home/frank:/bin/sh\n"));
    // frank is added after the current action began, so neither look-ups nor a new listing of the
    // same action see him.
    EXPECT_FALSE(store->user(u"frank"));
    store->beginUserListing();
    EXPECT_FALSE(store->findSid(host::Sid{1, {0, 0, 0, 0, 0, 22}, {1, 2100}}));
    // Once a new action starts, both the name look-up and the SID look-up (subauthorities 1 and
    // 2100) find him.
    host::BeginSnapshot();
    EXPECT_TRUE(store->user(u"frank"));
    EXPECT_EQ(store->findSid(host::Sid{1, {0, 0, 0, 0, 0, 22}, {1, 2100}})->name, u"frank");
}

// A listing pages through the snapshot it began with, even when look-ups of a later action
// see a newer one: positions under a resume handle never shift.
TEST_F(LocalStore, AListingKeepsItsSnapshotWhileLookUpsMoveOn)
{
    auto store = Store();
    // The listing takes the snapshot of this moment; userCount and userAt page through that one.
    store->beginUserListing();
    ASSERT_EQ(store->userCount(), 6u);
    // The test relies on this pointer staying valid for as long as the listing's snapshot lasts.
    const host::User* first = store->userAt(0);
    // The new passwd holds only zed, so the next action's look-ups lose alice.
    ASSERT_NO_FATAL_FAILURE(MountEtcFile("passwd", "zed:x:2500:100:Zed:/home/zed:/bin/sh\n"));
    host::BeginSnapshot();
    EXPECT_TRUE(store->user(u"zed"));
    EXPECT_FALSE(store->user(u"alice"));
    // The old listing still answers with its six users in UID order, root first and alice second.
    EXPECT_EQ(store->userCount(), 6u);
    EXPECT_EQ(first->name, u"root");
    EXPECT_EQ(store->userAt(1)->name, u"alice");
    // A new listing takes the current snapshot, which holds only zed.
    store->beginUserListing();
    ASSERT_EQ(store->userCount(), 1u);
    EXPECT_EQ(store->userAt(0)->name, u"zed");
}

TEST_F(LocalStore, NamesTheComputerFindsUnixSidsAndMatchesAnEscapedNameOnlyVerbatim)
{
    auto store = Store();
    // The store's domain is the computer itself; its domain SID is S-1-22-1 and it allows no
    // writes.
    EXPECT_EQ(store->domainName(), computer);
    EXPECT_EQ(store->domainSid(), (host::Sid{1, {0, 0, 0, 0, 0, 22}, {1}}));
    EXPECT_TRUE(store->readOnly());
    EXPECT_TRUE(store->globalGroups().empty());
    // An unknown user gives no group list at all, not an empty one.
    EXPECT_FALSE(store->groupsOfUser(u"nobody-here"));
    // A user and its own group share the name: the user answers.
    EXPECT_EQ(store->findName(u"alice")->use, host::SidUse::User);
    // Subauthority 2 with 2000 names the group alice, which answers as an alias.
    EXPECT_EQ(store->findSid(host::Sid{1, {0, 0, 0, 0, 0, 22}, {2, 2000}})->use, host::SidUse::Alias);
    // A SID under authority 5 is not one of this store's Unix SIDs, so it is not found.
    EXPECT_FALSE(store->findSid(host::Sid{1, {0, 0, 0, 0, 0, 5}, {21, 1, 2, 3, 2000}}));
    // A name kept with an escaped byte is found by that very text only, not even by its case
    // variant: it may stand for another name in the real character set.
    ASSERT_TRUE(store->user(u"caf\xDCE9"));
    // The escaped text finds the user with UID 2004. Its upper-case form below does not, while
    // ALICE still finds alice.
    EXPECT_EQ(store->user(u"caf\xDCE9")->userId, 2004u);
    EXPECT_FALSE(store->user(u"CAF\xDCE9"));
    EXPECT_TRUE(store->user(u"ALICE"));
}

} // namespace
