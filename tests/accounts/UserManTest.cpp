// The account manager's lists, selection and group details as they reach the target.

#include "AccountsFixture.h"

#include <algorithm>
#include <functional>

namespace {

using ApiLists = AccountsTest;
using Selection = AccountsTest;
using GroupDetails = AccountsTest;

// False when the group is absent, so a deleted group also reads as "not a member".
bool InGlobalGroup(const char16_t* Group, const char16_t* User)
{
    const auto* g = AccountsTest::Dc().findGlobalGroup(Group);
    return g && std::find(g->members.begin(), g->members.end(), User) != g->members.end();
}

// Local members are matched by their "DOMAIN\\name" form.
bool InLocalGroup(const char16_t* Group, const char16_t* DomainAndName)
{
    const auto* g = AccountsTest::Dc().findLocalGroup(Group);
    return g && std::any_of(g->members.begin(), g->members.end(),
                            [&](const host::LocalGroupMember& m) { return m.domainAndName == DomainAndName; });
}

// The group must exist, because the result of findLocalGroup is dereferenced directly.
std::size_t LocalGroupSize(const char16_t* Group) { return AccountsTest::Dc().findLocalGroup(Group)->members.size(); }

// Records a test failure when the name is absent, but still returns -1 to the caller.
int IndexIn(TStrings* List, const char* Name)
{
    int index = List->IndexOf(Name);
    EXPECT_NE(-1, index) << Name;
    return index;
}

// Callers pass .get() within a single statement. The temporary list lives until the end of that
// full expression, so the pointer stays valid for the call.
std::unique_ptr<TStringList> ListOf(std::initializer_list<const char*> Names)
{
    auto list = std::make_unique<TStringList>();
    for (const char* n : Names) list->Add(n);
    return list;
}

TEST_F(ApiLists, EveryWriteReachesTheTarget)
{
    // Each case names the action, the one entry point it must call exactly once, and checks on the
    // target afterwards.
    struct Case {
        const char* what;
        std::function<void(TNTUserMan&)> act;
        const char* entry;
        std::function<void(TNTUserMan&)> verify;
    };
    const Case cases[] = {
        {"Users.Add", [](TNTUserMan& m) { m.Users()->Add("newbie"); }, "NetUserAdd",
         [](TNTUserMan& m) {
             // A user added by name alone gets default values: the name as password and comment,
             // user privilege and a one-backslash script path, written at level 1.
             const host::User* u = Dc().findUser(u"newbie");
             ASSERT_NE(nullptr, u);
             EXPECT_EQ(u"newbie", u->password);
             EXPECT_EQ(u"newbie", u->comment);
             EXPECT_EQ(USER_PRIV_USER, u->priv);
             EXPECT_EQ(u"\\", u->scriptPath);
             EXPECT_EQ(UF_SCRIPT | UF_DONT_EXPIRE_PASSWD, u->flags & (UF_SCRIPT | UF_DONT_EXPIRE_PASSWD));
             EXPECT_EQ("1", CallsOf("NetUserAdd")[0][2]);
             TStrings* users = m.Users();
             // The new name is appended at the end of the list.
             EXPECT_EQ("newbie", users->Get(users->Count() - 1));
         }},
        {"Users.Delete", [](TNTUserMan& m) { m.Users()->Delete(IndexIn(m.Users(), "kato")); }, "NetUserDel",
         [](TNTUserMan&) { EXPECT_EQ(nullptr, Dc().findUser(u"kato")); }},
        {"Users written",
         [](TNTUserMan& m) {
             // Writing the whole list compares it with the current one. It deletes kato and adds
             // newbie, one call each.
             TStringList wanted;
             wanted.Assign(m.Users());
             wanted.Delete(wanted.IndexOf("kato"));
             wanted.Add("newbie");
             m.SetUsers(&wanted);
         },
         "NetUserDel",
         [](TNTUserMan&) {
             EXPECT_EQ(nullptr, Dc().findUser(u"kato"));
             EXPECT_NE(nullptr, Dc().findUser(u"newbie"));
             EXPECT_EQ(1u, H().countCalls("NetUserAdd"));
         }},
        {"GlobalGroups.Add", [](TNTUserMan& m) { m.GlobalGroups()->Add("Testers"); }, "NetGroupAdd",
         [](TNTUserMan&) { EXPECT_NE(nullptr, Dc().findGlobalGroup(u"Testers")); }},
        {"GlobalGroups.Delete",
         [](TNTUserMan& m) { m.GlobalGroups()->Delete(IndexIn(m.GlobalGroups(), "Domain Guests")); },
         "NetGroupDel", [](TNTUserMan&) { EXPECT_EQ(nullptr, Dc().findGlobalGroup(u"Domain Guests")); }},
        {"LocalGroups.Add", [](TNTUserMan& m) { m.LocalGroups()->Add("Testers"); }, "NetLocalGroupAdd",
         [](TNTUserMan&) { EXPECT_NE(nullptr, Dc().findLocalGroup(u"Testers")); }},
        {"LocalGroups.Delete",
         [](TNTUserMan& m) { m.LocalGroups()->Delete(IndexIn(m.LocalGroups(), "Print Operators")); },
         "NetLocalGroupDel", [](TNTUserMan&) { EXPECT_EQ(nullptr, Dc().findLocalGroup(u"Print Operators")); }},
        {"GlobalGroupMembers.Add",
         [](TNTUserMan& m) {
             m.SetGlobalGroupName("Domain Admins");
             m.GlobalGroupMembers()->Add("tanaka");
         },
         "NetGroupAddUser", [](TNTUserMan&) { EXPECT_TRUE(InGlobalGroup(u"Domain Admins", u"tanaka")); }},
        {"GlobalGroupMembers.Delete",
         [](TNTUserMan& m) {
             m.SetGlobalGroupName("Domain Admins");
             m.GlobalGroupMembers()->Delete(IndexIn(m.GlobalGroupMembers(), "yamashita"));
         },
         "NetGroupDelUser",
         [](TNTUserMan&) {
             EXPECT_FALSE(InGlobalGroup(u"Domain Admins", u"yamashita"));
             EXPECT_TRUE(InGlobalGroup(u"Domain Admins", u"Administrator"));
         }},
        {"GlobalGroupMembers.Clear",
         [](TNTUserMan& m) {
             m.SetGlobalGroupName("Domain Admins");
             m.GlobalGroupMembers()->Clear();
         },
         "NetGroupSetUsers",
         [](TNTUserMan& m) {
             EXPECT_TRUE(Dc().findGlobalGroup(u"Domain Admins")->members.empty());
             // Clearing is done as one NetGroupSetUsers with a member count of "0".
             EXPECT_EQ("0", CallsOf("NetGroupSetUsers")[0][3]);
             EXPECT_EQ(0, m.GlobalGroupMembers()->Count());
         }},
        {"GlobalGroupMembers written",
         [](TNTUserMan& m) {
             m.SetGlobalGroupName("Domain Admins");
             m.SetGlobalGroupMembers(ListOf({"tanaka", "suzuki"}).get());
         },
         "NetGroupSetUsers",
         [](TNTUserMan& m) {
             EXPECT_EQ((std::vector<host::WString>{u"tanaka", u"suzuki"}),
                       Dc().findGlobalGroup(u"Domain Admins")->members);
             H().clearCalls();
             EXPECT_EQ((std::vector<std::string>{"tanaka", "suzuki"}),
                       Lines(dynamic_cast<TStrings*>(m.GlobalGroupMembers())));
         }},
        {"LocalGroupMembers.Add",
         [](TNTUserMan& m) {
             m.SetLocalGroupName("Print Operators");
             m.LocalGroupMembers()->Add("KAISHA\\tanaka");
         },
         "NetLocalGroupAddMembers",
         [](TNTUserMan&) {
             EXPECT_TRUE(InLocalGroup(u"Print Operators", u"KAISHA\\tanaka"));
             // Local members are added at level 3, by domain-qualified name, with a count of one.
             EXPECT_EQ((std::vector<std::string>{"\\\\DC01", "Print Operators", "3", "1"}),
                       CallsOf("NetLocalGroupAddMembers")[0]);
         }},
        {"LocalGroupMembers.Delete",
         [](TNTUserMan& m) {
             m.SetLocalGroupName("Administrators");
             m.LocalGroupMembers()->Delete(IndexIn(m.LocalGroupMembers(), "KAISHA\\Administrator"));
         },
         "NetLocalGroupDelMembers",
         [](TNTUserMan&) {
             EXPECT_FALSE(InLocalGroup(u"Administrators", u"KAISHA\\Administrator"));
             EXPECT_EQ(1u, LocalGroupSize(u"Administrators"));
         }},
        {"LocalGroupMembers.Clear",
         [](TNTUserMan& m) {
             m.SetLocalGroupName("Administrators");
             m.LocalGroupMembers()->Clear();
         },
         "NetLocalGroupSetMembers", [](TNTUserMan&) { EXPECT_EQ(0u, LocalGroupSize(u"Administrators")); }},
        {"LocalGroupMembers written",
         [](TNTUserMan& m) {
             m.SetLocalGroupName("Administrators");
             m.SetLocalGroupMembers(ListOf({"KAISHA\\tanaka", "KAISHA\\Domain Admins"}).get());
         },
         "NetLocalGroupSetMembers",
         [](TNTUserMan&) {
             EXPECT_EQ(2u, LocalGroupSize(u"Administrators"));
             EXPECT_TRUE(InLocalGroup(u"Administrators", u"KAISHA\\tanaka"));
             EXPECT_EQ("3", CallsOf("NetLocalGroupSetMembers")[0][2]);
         }},
        {"MemberOfGlob.Add",
         [](TNTUserMan& m) {
             m.SetUserName("tanaka");
             m.MemberOfGlob()->Add("Domain Admins");
         },
         "NetGroupAddUser", [](TNTUserMan&) { EXPECT_TRUE(InGlobalGroup(u"Domain Admins", u"tanaka")); }},
        {"MemberOfGlob.Delete",
         [](TNTUserMan& m) {
             m.SetUserName("tanaka");
             m.MemberOfGlob()->Delete(IndexIn(m.MemberOfGlob(), "Domain Users"));
         },
         "NetGroupDelUser", [](TNTUserMan&) { EXPECT_FALSE(InGlobalGroup(u"Domain Users", u"tanaka")); }},
        {"MemberOfGlob written",
         [](TNTUserMan& m) {
             m.SetUserName("Administrator");
             // Administrator is kept in Domain Users and dropped from Domain Admins. Because the
             // account is already in Domain Users, no add call is made.
             m.SetMemberOfGlob(ListOf({"Domain Users"}).get());
         },
         "NetGroupDelUser",
         [](TNTUserMan& m) {
             EXPECT_FALSE(InGlobalGroup(u"Domain Admins", u"Administrator"));
             EXPECT_TRUE(InGlobalGroup(u"Domain Users", u"Administrator"));
             EXPECT_EQ(std::vector<std::string>{"Domain Users"}, Lines(m.MemberOfGlob()));
             EXPECT_EQ(0u, H().countCalls("NetGroupAddUser"));
         }},
        {"MemberOfLocal.Add",
         [](TNTUserMan& m) {
             m.SetUserName("tanaka");
             m.MemberOfLocal()->Add("Print Operators");
         },
         "NetLocalGroupAddMembers",
         [](TNTUserMan&) {
             EXPECT_TRUE(InLocalGroup(u"Print Operators", u"KAISHA\\tanaka"));
             // Adding the selected user to a local group uses level 0 and stores the member as
             // "KAISHA\\tanaka".
             EXPECT_EQ("0", CallsOf("NetLocalGroupAddMembers")[0][2]);
         }},
        {"MemberOfLocal.Delete",
         [](TNTUserMan& m) {
             m.SetUserName("Administrator");
             m.MemberOfLocal()->Delete(IndexIn(m.MemberOfLocal(), "Administrators"));
         },
         "NetLocalGroupDelMembers",
         [](TNTUserMan&) { EXPECT_FALSE(InLocalGroup(u"Administrators", u"KAISHA\\Administrator")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case runs on a fresh host so earlier changes cannot affect it.
        Install(host::MakeDemoHost());
        auto manager = ManagerOnDc();
        c.act(*manager);
        EXPECT_EQ(1u, H().countCalls(c.entry));
        c.verify(*manager);
        // Every buffer the entry points handed out has been freed.
        EXPECT_EQ(0u, H().buffers().outstanding());
    }
}

TEST_F(ApiLists, DeleteActsOnTheIthNameOfAFreshEnumeration)
{
    auto manager = ManagerOnDc();
    TStrings* users = manager->Users();
    ASSERT_EQ("Administrator", users->Get(0));
    ASSERT_EQ("Guest", users->Get(1));
    // Someone else removes the first account in the meantime.
    Dc().deleteUser(u"Administrator");
    H().clearCalls();

    // Delete re-enumerates the users and removes whatever now stands at index 0, here Guest, not
    // the stale entry.
    users->Delete(0);
    EXPECT_EQ(1u, H().countCalls("NetUserEnum"));
    EXPECT_EQ((std::vector<std::string>{"\\\\DC01", "Guest"}), CallsOf("NetUserDel").at(0));
    // The list now mirrors the target as it was before the deletion.
    EXPECT_EQ("Guest", users->Get(0));

    // An index past the end raises EListError.
    EXPECT_THROW(users->Delete(users->Count() + 5), EListError);
}

TEST_F(ApiLists, AFailingWriteRaisesAndLeavesTheListAsItWas)
{
    auto manager = ManagerOnDc();
    TStrings* users = manager->Users();
    auto before = Lines(users);
    try {
        users->Add("tanaka");
        FAIL() << "no exception";
    } catch (const ENTException& e) {
        // Adding an existing user raises NERR_UserExists, and the list keeps its earlier contents.
        EXPECT_EQ(static_cast<int>(NERR_UserExists), e.ErrorCode);
    }
    EXPECT_EQ(before, Lines(users));

    Fail("NetGroupSetUsers", ERROR_ACCESS_DENIED);
    manager->SetGlobalGroupName("Domain Admins");
    TStrings* members = manager->GlobalGroupMembers();
    auto membersBefore = Lines(members);
    // A denied replacement raises. The list and the group's two members stay as they were.
    EXPECT_THROW(members->Assign(ListOf({"tanaka"}).get()), ENTException);
    EXPECT_EQ(membersBefore, Lines(members));
    EXPECT_EQ(2u, Dc().findGlobalGroup(u"Domain Admins")->members.size());
}

TEST_F(ApiLists, LocalOnlyConfinesChangesToTheStrings)
{
    auto manager = ManagerOnDc();
    auto* users = dynamic_cast<TApiList*>(manager->Users());
    ASSERT_NE(nullptr, users);
    int count = users->Count();
    H().clearCalls();

    // While LocalOnly is set, Add and Delete change only the strings and make no call on the
    // target.
    users->LocalOnly = true;
    users->Add("only-here");
    users->Delete(0);
    users->LocalOnly = false;
    EXPECT_EQ(count + 1, users->Count());
    EXPECT_EQ("only-here", users->Get(count));
    EXPECT_TRUE(H().calls().empty());
    EXPECT_EQ(nullptr, Dc().findUser(u"only-here"));

    // A source that is not a string list is ignored.
    TLogonAs notAList;
    // Assigning from a non-list source changes nothing and calls nothing.
    users->Assign(&notAList);
    EXPECT_EQ(count + 1, users->Count());
    EXPECT_TRUE(H().calls().empty());
}

TEST_F(ApiLists, TheDesignTimeQuestionGuardsAMembershipWrite)
{
    TComponent form(nullptr);
    // The manager inherits design mode from its owner form.
    form.SetDesigning(true);
    auto manager = ManagerOnDc(&form);
    manager->SetGlobalGroupName("Domain Admins");
    manager->SetLocalGroupName("Administrators");
    auto wanted = ListOf({"tanaka"});

    // Both membership replacements ask first. Cancel stops both before any call, and the group
    // keeps its two members.
    AnswerQuestionsWith(IDCANCEL);
    manager->SetGlobalGroupMembers(wanted.get());
    manager->SetLocalGroupMembers(ListOf({"KAISHA\\tanaka"}).get());
    ASSERT_EQ(2u, Questions.size());
    EXPECT_EQ("Are you sure to replace membership ?|Design time warning|" + std::to_string(MB_OKCANCEL | MB_ICONSTOP),
              Questions[0]);
    EXPECT_EQ(0u, H().countCalls("NetGroupSetUsers"));
    EXPECT_EQ(0u, H().countCalls("NetLocalGroupSetMembers"));
    EXPECT_EQ(2u, Dc().findGlobalGroup(u"Domain Admins")->members.size());

    AnswerQuestionsWith(IDOK);
    manager->SetGlobalGroupMembers(wanted.get());
    EXPECT_EQ(std::vector<host::WString>{u"tanaka"}, Dc().findGlobalGroup(u"Domain Admins")->members);

    // Assign on the list object never asks.
    Questions.clear();
    // Assigning on the list object never asks, even while designing, and replaces the members.
    manager->GlobalGroupMembers()->Assign(ListOf({"suzuki"}).get());
    EXPECT_TRUE(Questions.empty());
    EXPECT_EQ(std::vector<host::WString>{u"suzuki"}, Dc().findGlobalGroup(u"Domain Admins")->members);
}

TEST_F(ApiLists, MembershipReadsFollowTheBlankNameAndQuietRules)
{
    auto manager = ManagerOnDc();
    manager->SetUserName("tanaka");
    TStrings* groups = manager->MemberOfGlob();
    auto tanakas = Lines(groups);
    EXPECT_NE(-1, groups->IndexOf("Domain Users"));
    // Direct memberships only: "Users" holds tanaka through Domain Users.
    TStrings* local = manager->MemberOfLocal();
    ASSERT_EQ(1, local->Count());
    EXPECT_EQ(u"リモート接続許可", Utf16(local->Get(0)));
    // The fourth argument, 0, asks for direct memberships only.
    EXPECT_EQ("0", CallsOf("NetUserGetLocalGroups").at(0).at(3));
    (void)manager->UserInfo()->FullName();
    ASSERT_TRUE(manager->UserInfo()->Loaded10);

    // A blank user: the list stays, the record forgets, no call.
    manager->SetUserName(" ");
    H().clearCalls();
    EXPECT_EQ(tanakas, Lines(manager->MemberOfGlob()));
    EXPECT_EQ(0u, H().countCalls("NetUserGetGroups"));
    try {
        manager->MemberOfLocal();
        FAIL() << "no exception";
    } catch (const ENTException& e) {
        EXPECT_EQ(static_cast<int>(NERR_UserNotFound), e.ErrorCode);
    }

    // An unknown user raises at run time and reads as empty while designed.
    manager->SetUserName("nobody");
    EXPECT_THROW(manager->MemberOfGlob(), ENTException);
    // While designing, reads for an unknown user return empty lists instead of raising.
    manager->SetDesigning(true);
    EXPECT_EQ(0, manager->MemberOfGlob()->Count());
    EXPECT_EQ(0, manager->MemberOfLocal()->Count());
}

TEST_F(Selection, SelectingTheSameUserKeepsTheRecordAndAnotherForgetsIt)
{
    auto manager = ManagerOnDc();
    manager->SetUserName("tanaka");
    AnsiString fullName = manager->UserInfo()->FullName();
    ASSERT_FALSE(fullName.empty());
    H().clearCalls();

    // Reselecting the same name keeps the loaded record and makes no call.
    manager->SetUserName("tanaka");
    EXPECT_EQ(fullName, manager->UserInfo()->FullName());
    EXPECT_TRUE(H().calls().empty());

    // Selecting another user clears the marks, so the next read fetches once.
    manager->SetUserName("suzuki");
    EXPECT_FALSE(manager->UserInfo()->Loaded10);
    EXPECT_NE(fullName, manager->UserInfo()->FullName());
    EXPECT_EQ(1u, H().countCalls("NetUserGetInfo"));

    manager->SetUserName("");
    EXPECT_FALSE(manager->UserInfo()->Loaded10);
}

TEST_F(Selection, ANewTargetEmptiesTheSelectionWithoutACall)
{
    auto manager = ManagerOnDc();
    manager->SetUserName("tanaka");
    manager->SetLocalGroupName("Administrators");
    manager->SetGlobalGroupName("Domain Users");
    (void)manager->UserInfo()->Comment();
    H().clearCalls();

    // A new target clears all three selections. The only call made is GetComputerNameA.
    manager->SetMachineName("");
    EXPECT_EQ("", manager->UserName());
    EXPECT_EQ("", manager->LocalGroupName());
    EXPECT_EQ("", manager->GlobalGroupName());
    EXPECT_FALSE(manager->UserInfo()->Loaded10);
    for (const auto& call : H().calls()) EXPECT_EQ("GetComputerNameA", call.entry);
}

TEST_F(GroupDetails, CommentsAndIdentifierOfTheSelectedGroups)
{
    auto manager = ManagerOnDc();
    H().clearCalls();
    // With no group selected the identifier reads 0 and no call is made.
    EXPECT_EQ(0u, manager->GlobalGroupId());
    EXPECT_TRUE(H().calls().empty());

    manager->SetGlobalGroupName("Domain Users");
    manager->SetLocalGroupName("Administrators");
    EXPECT_EQ(513u, manager->GlobalGroupId());
    EXPECT_EQ(u"すべてのドメイン ユーザー", Utf16(manager->GlobalGroupComment()));
    EXPECT_EQ(Dc().findLocalGroup(u"Administrators")->comment, Utf16(manager->LocalGroupComment()));

    manager->SetGlobalGroupComment("all of us");
    manager->SetLocalGroupComment("the admins");
    EXPECT_EQ(u"all of us", Dc().findGlobalGroup(u"Domain Users")->comment);
    EXPECT_EQ(u"the admins", Dc().findLocalGroup(u"Administrators")->comment);
    // The group comment is written at level 1002.
    EXPECT_EQ("1002", CallsOf("NetGroupSetInfo")[0][2]);

    manager->SetGlobalGroupName("missing");
    manager->SetLocalGroupName("missing");
    // Missing groups raise on read and on write at run time.
    EXPECT_THROW(manager->GlobalGroupComment(), ENTException);
    EXPECT_THROW(manager->LocalGroupComment(), ENTException);
    EXPECT_THROW(manager->GlobalGroupId(), ENTException);
    EXPECT_THROW(manager->SetGlobalGroupComment("x"), ENTException);

    // While designed the reads give empty values; the writes still raise.
    manager->SetDesigning(true);
    EXPECT_EQ("", manager->GlobalGroupComment());
    EXPECT_EQ("", manager->LocalGroupComment());
    EXPECT_EQ(0u, manager->GlobalGroupId());
    EXPECT_THROW(manager->SetLocalGroupComment("x"), ENTException);
}

}  // namespace
