// The target, the IPC$ connection, loading from a form resource, the paging enumerations and
// the shared conversions.

#include "AccountsFixture.h"

#include "platform/host/AccountDatabase.h"
#include "platform/host/memory/MemoryAccountDatabase.h"

#include <cstdio>

namespace {

using Connection = AccountsTest;
using Enumerations = AccountsTest;

TEST_F(Connection, LoadingAFormResourceMakesNoCallToAnyTarget)
{
    TNTUserMan manager(nullptr);
    manager.BeginLoading();
    manager.SetMachineName("\\\\DC01");
    manager.SetDomainName("KAISHA");
    manager.SetUserName("Administrator");
    manager.SetGlobalGroupName("Domain Users");
    manager.Loaded();

    // Loading from a form resource may only ask for the computer name; any other logged entry
    // fails here.
    for (const auto& call : H().calls()) EXPECT_EQ("GetComputerNameA", call.entry);
    EXPECT_EQ("Administrator", manager.UserName());
    EXPECT_EQ("Domain Users", manager.GlobalGroupName());
    EXPECT_EQ("KAISHA", manager.DomainName());
    EXPECT_TRUE(manager.CanRaiseErrors());

    // The first run-time target drops the stored selection.
    manager.SetMachineName("");
    EXPECT_EQ("", manager.UserName());
    EXPECT_EQ("", manager.GlobalGroupName());
}

TEST_F(Connection, LoadedConnectsWhenTheFormStoresCredentials)
{
    TNTUserMan manager(nullptr);
    manager.BeginLoading();
    // Credentials and target set during loading only take effect at Loaded, which makes the single
    // connection attempt.
    manager.LogonAs()->UserName = "Administrator";
    manager.LogonAs()->Password = "Kaisha#2024";
    manager.SetMachineName("\\\\DC01");
    EXPECT_EQ(0u, H().countCalls("WNetAddConnection2A"));
    manager.Loaded();
    EXPECT_EQ(1u, H().countCalls("WNetAddConnection2A"));
    EXPECT_EQ(1u, H().connections.count(u"\\\\DC01\\IPC$"));
}

TEST_F(Connection, ConnectsOnlyForARemoteTargetWithCredentials)
{
    struct Case {
        const char* what;
        const char* user;
        const char* password;
        const char* machine;
        std::size_t attempts;
        const char* loggedUser;
    };
    // Blank-only credentials count as none, and a password alone is enough with an empty user
    // name. The bare local name and the empty name make no attempt, while the local name with
    // leading backslashes does.
    const Case cases[] = {
        {"no credentials", "", "", "\\\\DC01", 0, nullptr},
        {"blank credentials", "  ", " ", "\\\\DC01", 0, nullptr},
        {"user and password", "Administrator", "Kaisha#2024", "\\\\DC01", 1, "Administrator"},
        {"a password alone", "", "secret", "\\\\DC01", 1, ""},
        {"the bare local name", "Administrator", "x", "PC-SOUMU01", 0, nullptr},
        {"the local name with backslashes", "Administrator", "x", "\\\\PC-SOUMU01", 1, "Administrator"},
        {"the local computer", "Administrator", "x", "", 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh demo host for each case starts with no connections and an empty call log.
        Install(host::MakeDemoHost());
        TNTUserMan manager(nullptr);
        manager.LogonAs()->UserName = c.user;
        manager.LogonAs()->Password = c.password;
        manager.SetMachineName(c.machine);
        auto attempts = CallsOf("WNetAddConnection2A");
        ASSERT_EQ(c.attempts, attempts.size());
        if (c.attempts) {
            EXPECT_EQ(std::string(c.machine) + "\\IPC$", attempts[0][0]);
            EXPECT_EQ(c.loggedUser, attempts[0][1]);
            // The logged arguments are the IPC$ remote name, the user name, and "0" in the third
            // place.
            EXPECT_EQ("0", attempts[0][2]);
        }
        EXPECT_EQ(c.attempts != 0, manager.NeedsConnection(c.machine));
    }
}

TEST_F(Connection, ChangingTheTargetLeavesTheOldConnectionFirst)
{
    auto manager = std::make_unique<TNTUserMan>(nullptr);
    manager->LogonAs()->UserName = "Administrator";
    manager->LogonAs()->Password = "Kaisha#2024";
    manager->SetMachineName("\\\\DC01");
    ASSERT_EQ(1u, H().connections.size());
    H().clearCalls();

    manager->SetMachineName("");
    // Moving to the local computer cancels the old IPC$ connection with "0" for both flags and
    // attempts no new one.
    EXPECT_EQ((std::vector<std::vector<std::string>>{{"\\\\DC01\\IPC$", "0", "0"}}), CallsOf("WNetCancelConnection2A"));
    EXPECT_EQ(0u, H().countCalls("WNetAddConnection2A"));
    EXPECT_TRUE(H().connections.empty());

    // The component leaves a connection it made in place when it goes.
    manager->SetMachineName("\\\\DC01");
    // Destroying the component leaves its connection in place.
    manager.reset();
    EXPECT_EQ(1u, H().connections.size());
}

TEST_F(Connection, ACredentialConflictLeadsToOneCancelAndOneMoreAttempt)
{
    H().connections[u"\\\\DC01\\IPC$"] = u"someone";
    TNTUserMan manager(nullptr);
    manager.LogonAs()->UserName = "Administrator";
    manager.LogonAs()->Password = "Kaisha#2024";
    manager.SetMachineName("\\\\DC01");
    // The seeded connection under another user makes the first attempt conflict. That gives one
    // cancel and a second attempt, which succeeds: two adds and one cancel.
    EXPECT_EQ(2u, H().countCalls("WNetAddConnection2A"));
    EXPECT_EQ(1u, H().countCalls("WNetCancelConnection2A"));
    EXPECT_EQ(u"Administrator", H().connections[u"\\\\DC01\\IPC$"]);

    // A conflict that persists is not retried again; the status is the result.
    H().clearCalls();
    // With Times left at -1, every attempt fails. ConnectIPC retries once after its cancel and
    // then returns the status.
    Fail("WNetAddConnection2A", ERROR_SESSION_CREDENTIAL_CONFLICT);
    EXPECT_EQ(static_cast<int>(ERROR_SESSION_CREDENTIAL_CONFLICT), manager.ConnectIPC("\\\\DC01"));
    EXPECT_EQ(2u, H().countCalls("WNetAddConnection2A"));
    EXPECT_EQ(1u, H().countCalls("WNetCancelConnection2A"));
}

TEST_F(Connection, SettingTheSameTargetChangesNothing)
{
    TNTUserMan manager(nullptr);
    manager.LogonAs()->UserName = "Administrator";
    manager.LogonAs()->Password = "Kaisha#2024";
    manager.SetMachineName("\\\\DC01");
    manager.SetUserName("tanaka");
    manager.SetGlobalGroupName("Domain Users");
    H().clearCalls();

    manager.SetMachineName("\\\\DC01");
    // Setting the same spelling again logs no call at all.
    EXPECT_TRUE(H().calls().empty());
    EXPECT_EQ("tanaka", manager.UserName());
    EXPECT_EQ("Domain Users", manager.GlobalGroupName());

    // Letter case counts: another spelling is another target.
    manager.SetMachineName("\\\\dc01");
    // A different case is a different target: the old connection is cancelled, a new one is made,
    // and the selections are cleared.
    EXPECT_EQ(1u, H().countCalls("WNetCancelConnection2A"));
    EXPECT_EQ(1u, H().countCalls("WNetAddConnection2A"));
    EXPECT_EQ("", manager.UserName());
}

TEST_F(Connection, ARefusedConnectionIsSilent)
{
    TNTUserMan manager(nullptr);
    manager.LogonAs()->UserName = "Administrator";
    manager.LogonAs()->Password = "wrong";
    // A failed logon raises nothing from the setter; ConnectIPC returns the status and no
    // connection is recorded.
    EXPECT_NO_THROW(manager.SetMachineName("\\\\DC01"));
    EXPECT_EQ(static_cast<int>(ERROR_LOGON_FAILURE), manager.ConnectIPC("\\\\DC01"));
    EXPECT_TRUE(H().connections.empty());
}

TEST_F(Connection, DomainNameIsOnlyStored)
{
    TNTUserMan manager(nullptr);
    manager.SetDomainName("OTHER");
    EXPECT_EQ("OTHER", manager.DomainName());
    EXPECT_TRUE(H().calls().empty());
}

TEST(Conversions, UnixTimesAndDateTimesConvertBothWays)
{
    // Serial 25569 is Unix time zero and a day is 1.0, so 43200 seconds add 0.5.
    EXPECT_DOUBLE_EQ(25569.0, UnixTimeToDateTime(0));
    EXPECT_DOUBLE_EQ(25570.0, UnixTimeToDateTime(86400));
    EXPECT_DOUBLE_EQ(25569.5, UnixTimeToDateTime(43200));
    EXPECT_EQ(12 * 3600, DateTimeToUnixTime(25569.5));
    EXPECT_EQ(0, DateTimeToUnixTime(25569.0));
    // Milliseconds are dropped.
    EXPECT_EQ(86400 + 3661, DateTimeToUnixTime(25570.0 + (3661.4 / 86400.0)));
    const std::uint32_t recent = 1711929600u + 3607u;
    // A round trip of a current-sized Unix time keeps the exact second.
    EXPECT_EQ(static_cast<std::int32_t>(recent), DateTimeToUnixTime(UnixTimeToDateTime(recent)));
}

TEST(Conversions, AccountKindsAndSidUsesGiveTheirMasks)
{
    // The expected bits are 0x01 for the temporary duplicate, 0x02 normal, 0x08 interdomain trust,
    // 0x10 workstation trust and 0x20 server trust. An empty set gives 0.
    EXPECT_EQ(0u, UserKindFilter({}));
    EXPECT_EQ(0x02u, UserKindFilter({akNormal}));
    EXPECT_EQ(0x01u + 0x02u + 0x08u + 0x10u + 0x20u,
              UserKindFilter({akTempDuplicate, akNormal, akInterdomainTrust, akWorkstationTrust, akServerTrust}));
    EXPECT_EQ(0x18u, UserKindFilter({akInterdomainTrust, akWorkstationTrust}));

    const std::pair<DWORD, DWORD> uses[] = {{1, 0x01}, {2, 0x02}, {3, 0x04}, {4, 0x08}, {5, 0x10},
                                            {6, 0x20}, {7, 0x40}, {8, 0x80}, {0, 0x80}, {9, 0x80}};
    // Uses 1 to 8 map to 1 << (use - 1), and 0 and 9 fall back to 0x80, the same as 8.
    for (auto [use, mask] : uses) EXPECT_EQ(mask, SidUseMask(static_cast<SID_NAME_USE>(use))) << use;
}

// A server BIG holding `Users` users with long names and one global group holding them all.
std::unique_ptr<host::Host> HostWithBigServer(int Users, std::uint32_t Overstate = 0)
{
    auto h = host::MakeDemoHost();
    auto db = std::make_unique<host::MemoryAccountDatabase>(u"BIG", host::Sid{1, {0, 0, 0, 0, 0, 5}, {21, 7, 7, 7}});
    host::GlobalGroup all{u"All", u"", 1300, 7, {}};
    for (int i = 0; i < Users; ++i) {
        char name[80];
        // Each name is 54 characters long, so a buffer page holds few of them.
        std::snprintf(name, sizeof name, "user%04d-with-a-name-long-enough-to-need-several-pages", i);
        host::User u;
        u.name = Ascii16(name);
        u.userId = 2000 + static_cast<std::uint32_t>(i);
        db->addUser(u);
        all.members.push_back(u.name);
    }
    db->addGlobalGroup(all);
    // overstateTotalBy makes the server report more entries in total than it holds.
    h->addServer(u"BIG", std::move(db)).overstateTotalBy = Overstate;
    return h;
}

TEST_F(Enumerations, PageThroughAThousandUsersAndMembers)
{
    Install(HostWithBigServer(1000));
    TNTUserMan manager(nullptr);
    manager.SetMachineName("\\\\BIG");
    H().clearCalls();

    auto users = Lines(manager.Users());
    ASSERT_EQ(1000u, users.size());
    EXPECT_EQ("user0000-with-a-name-long-enough-to-need-several-pages", users.front());
    EXPECT_EQ("user0999-with-a-name-long-enough-to-need-several-pages", users.back());
    auto pages = CallsOf("NetUserEnum");
    ASSERT_GT(pages.size(), 1u);
    // The third logged argument is the resume handle.
    EXPECT_EQ("0", pages[0][2]);  // the first call starts at resume handle 0
    // The family is asked for the server name and once per page, not once per name.
    EXPECT_LE(H().countCalls("GetVersionExA"), pages.size() + 2);

    manager.SetGlobalGroupName("All");
    auto members = Lines(manager.GlobalGroupMembers());
    EXPECT_EQ(users, members);
    // More than five member pages show that the group members are paged as well.
    EXPECT_GT(H().countCalls("NetGroupGetUsers"), 5u);
}

TEST_F(Enumerations, EndWhenAServerOverstatesItsTotal)
{
    // The total is overstated by 50, so paging must end when the data runs out rather than wait
    // for 350; the call bounds catch a loop that keeps asking.
    Install(HostWithBigServer(300, 50));
    TNTUserMan manager(nullptr);
    manager.SetMachineName("\\\\BIG");
    manager.SetGlobalGroupName("All");

    EXPECT_EQ(300, manager.Users()->Count());
    EXPECT_EQ(300, manager.GlobalGroupMembers()->Count());
    EXPECT_LT(H().countCalls("NetUserEnum"), 10u);
    EXPECT_LT(H().countCalls("NetGroupGetUsers"), 30u);
}

TEST_F(Enumerations, ListLocalGroupMembersSortedWithoutRegardToCaseAndOnce)
{
    host::LocalGroup group{u"Mixed", u"", {}};
    const host::Sid sid{1, {0, 0, 0, 0, 0, 5}, {21, 1, 2, 3}};
    auto member = [&](std::uint32_t rid, host::SidUse use, const char16_t* name) {
        host::Sid s = sid;
        s.subAuthorities.push_back(rid);
        group.members.push_back({s, use, name});
    };
    member(1, host::SidUse::User, u"KAISHA\\zeta");
    member(2, host::SidUse::Group, u"KAISHA\\Beta");
    member(3, host::SidUse::User, u"KAISHA\\alpha");
    member(2, host::SidUse::Group, u"KAISHA\\Beta");
    member(4, host::SidUse::Alias, u"BUILTIN\\Gamma");
    member(3, host::SidUse::User, u"KAISHA\\ALPHA");
    // The group lists six entries: Beta appears twice with one SID, and alpha appears in two
    // spellings with one SID.
    Dc().addLocalGroup(group);

    auto manager = ManagerOnDc();
    manager->SetLocalGroupName("Mixed");
    EXPECT_EQ((std::vector<std::string>{"BUILTIN\\Gamma", "KAISHA\\alpha", "KAISHA\\Beta", "KAISHA\\zeta"}),
              Lines(manager->LocalGroupMembers()));
    // The third logged argument is the information level, 2.
    EXPECT_EQ("2", CallsOf("NetLocalGroupGetMembers").at(0)[2]);

    auto usersOnly = manager->EnumLocalGroupMembers("\\\\DC01", "Mixed", SidUseMask(SidTypeUser));
    // The user mask drops the group and the alias and keeps only the two users.
    EXPECT_EQ((std::vector<std::string>{"KAISHA\\alpha", "KAISHA\\zeta"}), Lines(usersOnly.get()));

    manager->SetLocalGroupName("Print Operators");
    EXPECT_EQ(0, manager->LocalGroupMembers()->Count());
}

TEST_F(Enumerations, OnThe95FamilyLocalListsStayAsTheyWereWithoutACall)
{
    auto h = host::MakeDemoHost();
    // On the 95 family the local-group lists, comment and setters make no call and stay empty; the
    // loop below checks this.
    h->machine.family = host::OsFamily::Windows95;
    h->machine.majorVersion = 4;
    h->addStandardLibraries();
    Install(std::move(h));

    auto manager = ManagerOnDc();
    manager->SetUserName("tanaka");
    manager->SetLocalGroupName("Administrators");
    EXPECT_EQ(0, manager->LocalGroups()->Count());
    EXPECT_EQ(0, manager->LocalGroupMembers()->Count());
    EXPECT_EQ(0, manager->MemberOfLocal()->Count());
    EXPECT_EQ("", manager->LocalGroupComment());
    EXPECT_EQ(0, manager->EnumLocalGroups("\\\\DC01")->Count());
    TStringList wanted;
    wanted.Add("KAISHA\\tanaka");
    manager->SetLocalGroupMembers(&wanted);
    manager->SetLocalGroups(&wanted);
    for (const auto& call : H().calls()) {
        EXPECT_EQ(std::string::npos, call.entry.find("NetLocalGroup")) << call.entry;
        EXPECT_NE("NetUserGetLocalGroupsA", call.entry);
    }

    // The other lists go through the ANSI functions of the 95 family.
    EXPECT_EQ("Administrator", manager->Users()->Get(0));
    // Users comes from a single call to the ANSI NetUserEnumA.
    EXPECT_EQ(1u, H().countCalls("NetUserEnumA"));
    EXPECT_NE(-1, manager->MemberOfGlob()->IndexOf("Domain Users"));
}

TEST_F(Enumerations, RaiseAtRunTimeAndEndQuietlyWhileDesignedOrLoading)
{
    Fail("NetUserEnum", ERROR_ACCESS_DENIED);
    Fail("NetGroupEnum", ERROR_ACCESS_DENIED);
    auto manager = ManagerOnDc();
    try {
        manager->Users();
        FAIL() << "no exception";
    } catch (const ENTException& e) {
        // At run time a failed enumeration raises ENTException carrying the status as ErrorCode.
        EXPECT_EQ(static_cast<int>(ERROR_ACCESS_DENIED), e.ErrorCode);
    }

    manager->SetDesigning(true);
    // While designed, or between BeginLoading and Loaded, errors are not raised and the
    // enumerations return empty lists.
    EXPECT_FALSE(manager->CanRaiseErrors());
    EXPECT_EQ(0, manager->Users()->Count());
    EXPECT_EQ(0, manager->GlobalGroups()->Count());
    manager->SetDesigning(false);

    manager->BeginLoading();
    EXPECT_FALSE(manager->CanRaiseErrors());
    EXPECT_EQ(0, manager->EnumGlobalGroups("\\\\DC01")->Count());
}

TEST_F(Enumerations, AFailedReadKeepsTheListsPreviousLines)
{
    auto manager = ManagerOnDc();
    // The list is a TApiList. A failed refresh keeps its previous lines and leaves LocalOnly
    // clear.
    auto* list = dynamic_cast<TApiList*>(manager->GlobalGroups());
    ASSERT_NE(nullptr, list);
    auto before = Lines(list);
    ASSERT_FALSE(before.empty());
    Fail("NetGroupEnum", RPC_S_SERVER_UNAVAILABLE);
    EXPECT_THROW(manager->GlobalGroups(), ENTException);
    EXPECT_EQ(before, Lines(list));
    EXPECT_FALSE(list->LocalOnly);
}

TEST_F(Enumerations, HandleTheEndOfDataStatusAsTheEnd)
{
    // ERROR_HANDLE_EOF ends the enumeration like a normal end, with an empty list and no
    // exception.
    Fail("NetGroupEnum", ERROR_HANDLE_EOF);
    auto manager = ManagerOnDc();
    EXPECT_EQ(0, manager->GlobalGroups()->Count());
}

TEST_F(Enumerations, RefuseANameLongerThan255CharactersBeforeAnyCall)
{
    // A cut name could name another account: 255 "a" exists, 300 "a" must not reach it.
    host::GlobalGroup trap{Ascii16(std::string(255, 'a')), u"", 1400, 7, {u"tanaka"}};
    // The trap group's name is exactly 255 characters, which is still accepted.
    Dc().addGlobalGroup(trap);
    auto manager = ManagerOnDc();
    manager->SetGlobalGroupName(std::string(255, 'a'));
    EXPECT_EQ(std::vector<std::string>{"tanaka"}, Lines(manager->GlobalGroupMembers()));
    H().clearCalls();

    manager->SetGlobalGroupName(std::string(300, 'a'));
    try {
        manager->GlobalGroupMembers();
        FAIL() << "no exception";
    } catch (const ENTException& e) {
        EXPECT_EQ(static_cast<int>(ERROR_INVALID_PARAMETER), e.ErrorCode);
        // The message begins with "87: ", the decimal value of ERROR_INVALID_PARAMETER.
        EXPECT_EQ(0u, e.Message.find("87: "));
    }
    EXPECT_THROW(manager->GlobalGroupMembers()->Add("tanaka"), ENTException);
    // Adding a member and adding a 256-character user fail the same way, so none of the three
    // entry points below is ever called.
    EXPECT_THROW(manager->Users()->Add(std::string(256, 'b')), ENTException);
    EXPECT_EQ(0u, H().countCalls("NetGroupGetUsers"));
    EXPECT_EQ(0u, H().countCalls("NetGroupAddUser"));
    EXPECT_EQ(0u, H().countCalls("NetUserAdd"));

    // While designed the read ends quietly, as for a failed call.
    manager->SetDesigning(true);
    // While designed, the too-long name makes the read end quietly, still without a call.
    EXPECT_NO_THROW(manager->GlobalGroupMembers());
    EXPECT_EQ(0u, H().countCalls("NetGroupGetUsers"));
}

}  // namespace
