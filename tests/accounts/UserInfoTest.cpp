// The selected user's record and terminal-services settings.

#include "AccountsFixture.h"

#include <algorithm>
#include <array>
#include <functional>

namespace {

using UserRecord = AccountsTest;
using TerminalSettings = AccountsTest;

// Collects the level argument, the third recorded argument, of every NetUserGetInfo call since
// calls were last cleared. This lets a test check which record levels were fetched and in what
// order.
std::vector<std::string> GetInfoLevels()
{
    std::vector<std::string> levels;
    for (const auto& args : AccountsTest::CallsOf("NetUserGetInfo")) levels.push_back(args.at(2));
    return levels;
}

// Selects the user on a manager bound to the domain controller, then clears the call log. A test's
// counts then start after the selection and cover only the reads it makes itself.
std::unique_ptr<TNTUserMan> ManagerFor(const char* User)
{
    auto manager = ManagerOnDc();
    manager->SetUserName(User);
    AccountsTest::H().clearCalls();
    return manager;
}

// Each getter triggers at most one fetch of the level that holds its field. FullName and Comment
// fetch level 10, the logon fields add level 11, and Options, UserID and PrimaryGroupID add level
// 3.
TEST_F(UserRecord, FetchesEachLevelLazilyAndOnce)
{
    auto manager = ManagerFor("tanaka");
    TUserInfo* info = manager->UserInfo();
    const host::User& account = *Dc().findUser(u"tanaka");

    EXPECT_EQ(account.fullName, Utf16(info->FullName()));
    EXPECT_EQ(account.comment, Utf16(info->Comment()));
    // Both reads are served by a single level-10 fetch, so the comment costs no second call.
    EXPECT_EQ(std::vector<std::string>{"10"}, GetInfoLevels());

    // Seconds since 1970 as days since 1899-12-30, no time zone.
    EXPECT_DOUBLE_EQ(account.lastLogon / 86400.0 + 25569.0, info->LastLogon());
    EXPECT_EQ(static_cast<int>(account.numLogons), info->LogonCount());
    EXPECT_EQ(USR_PRIV_USER, info->Privilege());
    EXPECT_EQ(u"\\\\*", Utf16(info->LogonServer()));
    // LastLogon caused the level-11 fetch, and the next four getters reuse it. Level 3 has not
    // been touched yet, which Loaded3 confirms.
    EXPECT_EQ((std::vector<std::string>{"10", "11"}), GetInfoLevels());
    EXPECT_TRUE(info->Loaded11);
    EXPECT_FALSE(info->Loaded3);

    TUserFlags options = info->Options();
    EXPECT_TRUE(options.Contains(F_SCRIPT));
    EXPECT_FALSE(options.Contains(F_ACCOUNTDISABLE));
    EXPECT_EQ(account.userId, info->UserID());
    EXPECT_EQ(513u, info->PrimaryGroupID());
    // Reading FullName again after level 3 is loaded makes no further call; the level list below
    // ends at "3".
    EXPECT_EQ(account.fullName, Utf16(info->FullName()));
    EXPECT_EQ((std::vector<std::string>{"10", "11", "3"}), GetInfoLevels());
    // The first argument of the first fetch names the selected server in UNC form.
    EXPECT_EQ("\\\\DC01", CallsOf("NetUserGetInfo")[0][0]);

    // The local computer is named by a null server argument.
    manager->SetMachineName("");
    manager->SetUserName("soumu01");
    // The full name holds non-ASCII characters and must come back unchanged after the round trip
    // through Utf16.
    EXPECT_EQ(u"総務部 共用", Utf16(manager->UserInfo()->FullName()));
}

// Code page 932 would give U+00A5 back as a backslash and U+203E as a tilde. A listed name
// holding one must not select, look up or delete the account whose name it would become.
TEST_F(UserRecord, ANameThatCannotBeConvertedExactlyIsNeverTakenForAnother)
{
    // Runs the same checks on an NT-family host and on a Windows 95-family host, each installed
    // fresh.
    for (const host::OsFamily family : {host::OsFamily::NT, host::OsFamily::Windows95}) {
        SCOPED_TRACE(family == host::OsFamily::NT ? "NT" : "95 family");
        auto demo = host::MakeDemoHost();
        demo->machine.family = family;
        demo->addStandardLibraries();
        Install(std::move(demo));
        host::User yen;
        yen.name = u"KAISHA\u00A5Administrator";
        yen.userId = 5001;
        host::User tilde;
        tilde.name = u"sato~";
        tilde.fullName = u"another account";
        tilde.userId = 5002;
        host::User overline = yen;
        overline.name = u"sato\u203E";
        overline.userId = 5003;
        ASSERT_TRUE(Dc().addUser(yen) && Dc().addUser(tilde) && Dc().addUser(overline));
        // A plain "Administrator" account exists, so a lossy conversion of the yen name would land
        // on a real account.
        ASSERT_NE(Dc().findUser(u"Administrator"), nullptr);

        auto manager = ManagerOnDc();
        const std::vector<std::string> names = Lines(manager->Users());
        const std::vector<host::WString> held = Dc().userNames();
        ASSERT_EQ(names.size(), held.size());
        // The names as the list delivers them, at the places of the two accounts.
        const auto listed = [&](const host::WString& name) {
            // Assumes Users() lists accounts in the order of Dc().userNames(). The listed string
            // is read at the same position as the wide name.
            return names[static_cast<std::size_t>(std::find(held.begin(), held.end(), name) - held.begin())];
        };
        const std::string yenName = listed(u"KAISHA\u00A5Administrator");
        const std::string overlineName = listed(u"sato\u203E");

        manager->SetUserName(yenName);
        // The listed form of the yen name selects nothing. An empty SID text shows the lookup did
        // not resolve to another account.
        EXPECT_EQ(UserSidText(manager->UserInfo()), "") << yenName;
        manager->SetUserName(overlineName);
        // The overline name must not read the record of "sato~", whose full name is "another
        // account".
        EXPECT_EQ(manager->UserInfo()->FullName(), "") << overlineName;
        EXPECT_EQ(UserSidText(manager->UserInfo()), "");

        const int overlineIndex = manager->Users()->IndexOf(overlineName);
        // Deleting by the listed overline name raises rather than removing an account. The two
        // lookups that follow show that both "sato~" and the overline account are still held.
        EXPECT_THROW(manager->Users()->Delete(overlineIndex), ENTException);
        EXPECT_NE(Dc().findUser(u"sato~"), nullptr);
        EXPECT_NE(Dc().findUser(u"sato\u203E"), nullptr);
    }
}

// Input methods type these where code page 932 holds a look-alike. A full name, a
// description or a group comment is only shown and written out, so it takes the system's
// best fit; a name that would read back as another account's stays "?".
TEST_F(UserRecord, DisplayTextsTakeTheSystemsBestFitWhileNamesStayExact) {
    // One input character per case, with the bytes its best fit should produce and the character
    // those bytes decode to.
    struct Case {
        char16_t typed;
        const char* bytes;
        char16_t readBack; // what the bytes are in code page 932
    };
    const Case cases[] = {
        {u'\u301C', "\x81\x60", u'\uFF5E'}, // wave dash
        {u'\u2212', "\x81\x7C", u'\uFF0D'}, // minus sign
        {u'\u2016', "\x81\x61", u'\u2225'}, // double vertical line
        {u'\u00A2', "\x81\x91", u'\uFFE0'}, // cent sign
        {u'\u00A3', "\x81\x92", u'\uFFE1'}, // pound sign
        {u'\u00AC', "\x81\xCA", u'\uFFE2'}, // not sign
        {u'\u2014', "\x81\x5C", u'\u2015'}, // em dash
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        Install(host::MakeDemoHost());
        host::User user;
        user.name = u"best";
        user.fullName = u"10" + host::WString(1, c.typed) + u"12\u6642"; // 10〜12時
        user.comment = host::WString(1, c.typed);
        user.userId = 5001;
        host::User named = user;
        // A second account whose name holds the typed character. Its name must be listed without a
        // best fit.
        named.name = host::WString(u"n") + c.typed;
        named.userId = 5002;
        host::GlobalGroup group;
        group.name = u"team";
        group.comment = user.comment;
        ASSERT_TRUE(Dc().addUser(user) && Dc().addUser(named) && Dc().addGlobalGroup(group));

        auto manager = ManagerFor("best");
        // The full name keeps its digits and ideograph, and only the typed character is replaced
        // by the case's bytes.
        EXPECT_EQ(manager->UserInfo()->FullName(), std::string("10") + c.bytes + "12\x8E\x9E");
        EXPECT_EQ(manager->UserInfo()->Comment(), c.bytes);
        manager->SetGlobalGroupName("team");
        EXPECT_EQ(manager->GlobalGroupComment(), c.bytes);

        // The bytes read back as the code page's own character, which converts exactly.
        char16_t back[2] = {};
        // The two bytes form one double-byte character, so exactly one UTF-16 unit comes back.
        ASSERT_EQ(MultiByteToWideChar(932, 0, c.bytes, 2, back, 2), 1);
        EXPECT_EQ(back[0], c.readBack);
        char again[2] = {};
        BOOL usedDefault = TRUE;
        // With best fit disabled, usedDefault staying false and the same two bytes coming back
        // show that readBack converts exactly.
        EXPECT_EQ(WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, back, 1, again, 2, nullptr,
                                      &usedDefault),
                  2);
        EXPECT_EQ(std::string(again, 2), c.bytes);
        EXPECT_FALSE(usedDefault);

        // The account whose name holds the character is listed as "n?" and found by no name.
        const std::vector<std::string> names = Lines(manager->Users());
        EXPECT_NE(std::find(names.begin(), names.end(), "n?"), names.end());
        // No listed name may start with "n" followed by the byte "\x81". That byte would show a
        // best-fitted account name.
        EXPECT_EQ(std::count_if(names.begin(), names.end(),
                                [](const std::string& n) { return n.rfind("n\x81", 0) == 0; }),
                  0);
    }
}

TEST_F(UserRecord, ConvertsFlagsPrivilegeAndTimesOnReading)
{
    auto manager = ManagerFor("Guest");
    TUserInfo* info = manager->UserInfo();
    // Guest's flags map one-for-one onto the TUserFlags members, and its privilege maps to
    // USR_PRIV_GUEST.
    EXPECT_EQ((TUserFlags{F_SCRIPT, F_ACCOUNTDISABLE, F_PASSWD_NOTREQD}), info->Options());
    EXPECT_EQ(USR_PRIV_GUEST, info->Privilege());
    EXPECT_DOUBLE_EQ(25569.0, info->LastLogon());  // 0 seconds: 1970-01-01
    // An account that never expires reads as -1. A MaxStorage of -1 is likewise passed through
    // unchanged.
    EXPECT_DOUBLE_EQ(-1.0, info->AccountExpires());
    EXPECT_EQ(-1, info->MaxStorage());

    // Reselecting on the same manager reuses the same TUserInfo object, so the earlier info
    // pointer now reads Administrator.
    manager->SetUserName("Administrator");
    EXPECT_TRUE(info->Options().Contains(F_DONT_EXPIRE_PASSWD));
    EXPECT_EQ(USR_PRIV_ADMIN, info->Privilege());

    Dc().findUser(u"suzuki")->authFlags = 0x1F;
    Dc().findUser(u"suzuki")->passwordAge = 2 * 86400;
    manager->SetUserName("suzuki");
    EXPECT_EQ((TOperatorFlags{OP_PRINT, OP_COMM, OP_SERVER, OP_ACCOUNTS}), info->OperatorRights());
    // A password age of 2 * 86400 seconds gives PasswordDate = Now - 2 days. The one-hour
    // tolerance covers the time the test takes to run.
    EXPECT_NEAR(Now() - 2.0, info->PasswordDate(), 1.0 / 24);

    // UF_SCRIPT (1), UF_ACCOUNTDISABLE (2) and UF_DONT_EXPIRE_PASSWD (0x10000) combine to 0x10003.
    EXPECT_EQ(0x10003u, UserFlagsToUf({F_SCRIPT, F_ACCOUNTDISABLE, F_DONT_EXPIRE_PASSWD}));
    // The unknown privilege has no system value and converts to all bits set. In the other
    // direction, 3 is none of the three USER_PRIV values, so it reads as unknown.
    EXPECT_EQ(0xFFFFFFFFu, UserPrivToPriv(USR_PRIV_UNKNOWN));
    EXPECT_EQ(USR_PRIV_UNKNOWN, UserPrivFromPriv(3));
}

TEST_F(UserRecord, SetsTheMarksAlsoAfterAFailedFetch)
{
    // The name resolves to no user record, so the fetch fails. FullName and Comment read empty,
    // yet level 10 is still marked loaded and was fetched only once.
    auto manager = ManagerFor("KAISHA\\Domain Users");  // a member name, not an account
    TUserInfo* info = manager->UserInfo();
    EXPECT_EQ("", info->FullName());
    EXPECT_EQ("", info->Comment());
    EXPECT_TRUE(info->Loaded10);
    EXPECT_EQ(1u, H().countCalls("NetUserGetInfo"));

    // With every fetch denied, the getters below return defaults. Only one more NetUserGetInfo
    // call is made, and all three marks end up set.
    Fail("NetUserGetInfo", ERROR_ACCESS_DENIED);
    manager->SetUserName("tanaka");
    EXPECT_EQ(TUserFlags{}, info->Options());
    EXPECT_DOUBLE_EQ(-1.0, info->AccountExpires());
    EXPECT_EQ(-1, info->BadPasswordCount());
    EXPECT_EQ("", info->FullName());
    EXPECT_TRUE(info->Loaded3 && info->Loaded10 && info->Loaded11);
    EXPECT_EQ(2u, H().countCalls("NetUserGetInfo"));

    // Only a new selection tries again.
    H().faults.clear();
    // Selecting another user clears the marks. Switching back then refetches and succeeds now that
    // the fault is cleared.
    manager->SetUserName("suzuki");
    manager->SetUserName("tanaka");
    EXPECT_FALSE(info->FullName().empty());
}

TEST_F(UserRecord, OptionsFetchesLevel3AndForcesANewSidLookup)
{
    auto manager = ManagerFor("tanaka");
    TUserInfo* info = manager->UserInfo();
    (void)info->FullName();
    // The SID is looked up by account name, and the lookup also yields the domain. The lookup
    // count is saved so the cache can be checked.
    ASSERT_NE(nullptr, info->GetSid());
    EXPECT_EQ("KAISHA", info->Domain());
    AnsiString sidText = UserSidText(info);
    EXPECT_EQ("S-1-5-21-1004336348-1177238915-682003330-1105", sidText);
    std::size_t lookups = H().countCalls("LookupAccountNameA");
    ASSERT_GT(lookups, 0u);
    (void)info->GetSid();
    EXPECT_EQ(lookups, H().countCalls("LookupAccountNameA"));

    (void)info->Options();
    EXPECT_FALSE(info->SidLookupFailed);
    EXPECT_EQ(sidText, UserSidText(info));
    EXPECT_GT(H().countCalls("LookupAccountNameA"), lookups);

    // An unknown account gives a null SID and sets SidLookupFailed. Domain and SID text then read
    // empty.
    manager->SetUserName("nobody");
    EXPECT_EQ(nullptr, info->GetSid());
    EXPECT_TRUE(info->SidLookupFailed);
    EXPECT_EQ("", info->Domain());
    EXPECT_EQ("", UserSidText(info));
}

TEST_F(UserRecord, ABlankUserNameReadsDefaultsAndWritesNothing)
{
    // A name of only spaces counts as blank. Reads return the defaults without fetching, and no
    // level is marked loaded.
    auto manager = ManagerFor("  ");
    TUserInfo* info = manager->UserInfo();
    EXPECT_EQ("", info->FullName());
    EXPECT_EQ(TUserFlags{}, info->Options());
    EXPECT_DOUBLE_EQ(-1.0, info->AccountExpires());
    EXPECT_EQ(USR_PRIV_UNKNOWN, info->Privilege());
    EXPECT_EQ("", info->Domain());
    EXPECT_EQ(nullptr, info->GetSid());
    EXPECT_FALSE(info->Loaded3 || info->Loaded10 || info->Loaded11);

    // Every setter returns without a call for a blank name; the full name still reads empty
    // afterwards.
    info->SetFullName("x");
    info->SetCodePage(932);
    info->SetPassword("secret");
    info->SetPrivilege(USR_PRIV_ADMIN);
    EXPECT_EQ("", info->FullName());
    // No record is read or written; only the SID look-up asks, once.
    EXPECT_EQ(0u, H().countCalls("NetUserGetInfo") + H().countCalls("NetUserSetInfo"));
    EXPECT_EQ(1u, H().countCalls("LookupAccountNameA"));

    // PasswordExpired has no blank-name test: the system refuses.
    EXPECT_THROW(info->SetPasswordExpired(true), ENTException);
    // The single NetUserGetInfo call is the one SetPasswordExpired makes before the system refuses
    // the blank name.
    EXPECT_EQ(1u, H().countCalls("NetUserGetInfo"));
}

TEST_F(UserRecord, WritesCompareWithTheCacheFirst)
{
    auto manager = ManagerFor("tanaka");
    TUserInfo* info = manager->UserInfo();
    // Nothing fetched yet: the empty cache equals the empty value, whatever the account holds.
    info->SetComment("");
    info->SetWorkstations("");
    info->SetOptions({});
    EXPECT_EQ(0u, H().countCalls("NetUserSetInfo"));

    // Each case names the setter, the NetUserSetInfo level it must use, and a check on the stored
    // account.
    struct Case {
        const char* what;
        std::function<void()> write;
        const char* level;
        std::function<bool(const host::User&)> holds;
    };
    const Case cases[] = {
        {"FullName", [&] { info->SetFullName("Tanaka K."); }, "1011",
         [](const host::User& u) { return u.fullName == u"Tanaka K."; }},
        {"Comment", [&] { info->SetComment("sales"); }, "1007",
         [](const host::User& u) { return u.comment == u"sales"; }},
        {"HomeDir", [&] { info->SetHomeDir("\\\\fs\\home"); }, "1006",
         [](const host::User& u) { return u.homeDir == u"\\\\fs\\home"; }},
        {"HomeDirDrive", [&] { info->SetHomeDirDrive("H:"); }, "1053",
         [](const host::User& u) { return u.homeDirDrive == u"H:"; }},
        {"ScriptPath", [&] { info->SetScriptPath("logon.cmd"); }, "1009",
         [](const host::User& u) { return u.scriptPath == u"logon.cmd"; }},
        {"Profile", [&] { info->SetProfile("\\\\fs\\p"); }, "1052",
         [](const host::User& u) { return u.profile == u"\\\\fs\\p"; }},
        {"Workstations", [&] { info->SetWorkstations("PC1,PC2"); }, "1014",
         [](const host::User& u) { return u.workstations == u"PC1,PC2"; }},
        {"Options", [&] { info->SetOptions({F_SCRIPT, F_ACCOUNTDISABLE}); }, "1008",
         [](const host::User& u) { return (u.flags & 0xFFFF) == (UF_SCRIPT | UF_ACCOUNTDISABLE | 0x0200); }},
        {"CountryCode", [&] { info->SetCountryCode(81); }, "1024",
         [](const host::User& u) { return u.countryCode == 81; }},
        {"CodePage", [&] { info->SetCodePage(932); }, "1025", [](const host::User& u) { return u.codePage == 932; }},
        {"PrimaryGroupID", [&] { info->SetPrimaryGroupID(1200); }, "1051",
         [](const host::User& u) { return u.primaryGroupId == 1200; }},
        {"Password", [&] { info->SetPassword("n3w"); }, "1003",
         [](const host::User& u) { return u.password == u"n3w"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        H().clearCalls();
        c.write();
        auto sets = CallsOf("NetUserSetInfo");
        ASSERT_EQ(1u, sets.size());
        // The arguments are the server, the user name and the single-field level, so each setter
        // writes only its own field.
        EXPECT_EQ((std::vector<std::string>{"\\\\DC01", "tanaka", c.level}), sets[0]);
        EXPECT_TRUE(c.holds(*Dc().findUser(u"tanaka")));
        // The cache holds the written value: writing it again makes no call, except for the
        // password, which is always written.
        c.write();
        EXPECT_EQ(std::string(c.what) == "Password" ? 2u : 1u, H().countCalls("NetUserSetInfo"));
    }
}

TEST_F(UserRecord, AccountExpiresMinusOneMeansNever)
{
    auto manager = ManagerFor("tanaka");
    TUserInfo* info = manager->UserInfo();
    // A -1 read here comes from the account's stored acctExpires, so the reselect at the end shows
    // the round trip.
    ASSERT_DOUBLE_EQ(-1.0, info->AccountExpires());

    TDateTime end = EncodeDate(2030, 3, 31) + 0.5;
    info->SetAccountExpires(end);
    // The date converts as (TDateTime - 25569) * 86400 seconds. Noon adds the half day, giving
    // 22004.5 days after 1970 = 1901188800.
    EXPECT_EQ(1901188800u, Dc().findUser(u"tanaka")->acctExpires);  // 2030-03-31 12:00:00
    EXPECT_EQ("1017", CallsOf("NetUserSetInfo")[0][2]);
    info->SetAccountExpires(-1.0);
    // Writing -1 stores the all-ones "never" value. Because the cache now holds -1, and differs
    // from the cached end date, a second call is made.
    EXPECT_EQ(0xFFFFFFFFu, Dc().findUser(u"tanaka")->acctExpires);
    EXPECT_EQ(2u, H().countCalls("NetUserSetInfo"));

    // Selecting away and back forces a fresh read, which turns the stored all-ones value back into
    // -1.
    manager->SetUserName("suzuki");
    manager->SetUserName("tanaka");
    EXPECT_DOUBLE_EQ(-1.0, info->AccountExpires());
}

TEST_F(UserRecord, AFailedWriteRaisesAndKeepsTheCache)
{
    auto manager = ManagerFor("tanaka");
    TUserInfo* info = manager->UserInfo();
    AnsiString before = info->FullName();
    Fail("NetUserSetInfo", ERROR_ACCESS_DENIED);
    try {
        info->SetFullName("changed");
        FAIL() << "no exception";
    } catch (const ENTException& e) {
        EXPECT_EQ(static_cast<int>(ERROR_ACCESS_DENIED), e.ErrorCode);
    }
    // The failed write leaves the cached value in place, so FullName still returns the value read
    // before.
    EXPECT_EQ(before, info->FullName());
    // The refused write leaves PasswordExpired reading false; the cache is not updated on failure.
    EXPECT_THROW(info->SetPasswordExpired(true), ENTException);
    EXPECT_FALSE(info->PasswordExpired());

    // A value too long for the call buffer is refused, not cut.
    H().faults.clear();
    H().clearCalls();
    // A 256-character comment is refused before any NetUserSetInfo call, rather than being
    // truncated.
    EXPECT_THROW(info->SetComment(std::string(256, 'c')), ENTException);
    EXPECT_EQ(0u, H().countCalls("NetUserSetInfo"));
}

TEST_F(UserRecord, PasswordExpiredAndPrivilegeRewriteTheWholeRecord)
{
    auto manager = ManagerFor("tanaka");
    TUserInfo* info = manager->UserInfo();
    // The flag is changed by fetching the whole level-3 record and writing it back at level 3.
    info->SetPasswordExpired(true);
    EXPECT_EQ(1u, Dc().findUser(u"tanaka")->passwordExpired);
    EXPECT_EQ((std::vector<std::string>{"3"}), GetInfoLevels());
    EXPECT_EQ("3", CallsOf("NetUserSetInfo").at(0).at(2));
    EXPECT_TRUE(info->PasswordExpired());  // a level-3 fetch reads it back

    info->SetPrivilege(USR_PRIV_ADMIN);
    EXPECT_EQ(USER_PRIV_ADMIN, Dc().findUser(u"tanaka")->priv);
    EXPECT_EQ(USR_PRIV_ADMIN, info->Privilege());
    H().clearCalls();
    // Writing the privilege that is already cached makes no call at all.
    info->SetPrivilege(USR_PRIV_ADMIN);
    EXPECT_TRUE(H().calls().empty());
    // The unknown privilege has no system value. It is refused before any fetch or write.
    EXPECT_THROW(info->SetPrivilege(USR_PRIV_UNKNOWN), ENTException);
    EXPECT_TRUE(H().calls().empty());
}

TEST_F(UserRecord, ThePasswordAsksFirstWhileDesigned)
{
    auto manager = ManagerFor("tanaka");
    manager->SetDesigning(true);
    // While designing, the password write first asks for confirmation. Cancel stops it before any
    // NetUserSetInfo call.
    AnswerQuestionsWith(IDCANCEL);
    manager->UserInfo()->SetPassword("n3w");
    ASSERT_EQ(1u, Questions.size());
    // A recorded question reads text, caption and message-box flags joined by "|".
    EXPECT_EQ("Are you sure to change password ?|Design time warning|" + std::to_string(MB_OKCANCEL | MB_ICONSTOP),
              Questions[0]);
    EXPECT_EQ(0u, H().countCalls("NetUserSetInfo"));

    AnswerQuestionsWith(IDOK);
    manager->UserInfo()->SetPassword("n3w");
    EXPECT_EQ(u"n3w", Dc().findUser(u"tanaka")->password);
}

TEST_F(UserRecord, LogonHoursHoldTheAccountsArray)
{
    Dc().findUser(u"suzuki")->logonHours->fill(0x0F);
    Dc().findUser(u"tanaka")->logonHours.reset();
    auto manager = ManagerFor("suzuki");
    TLogonHours* hours = manager->UserInfo()->LogonHours();
    // Days are indexed from Sunday at 0 to Saturday at 6.
    EXPECT_EQ(0, hours->Sun()->DayIndex);
    EXPECT_EQ(1, hours->Mon()->DayIndex);
    EXPECT_EQ(6, hours->Sat()->DayIndex);
    // 21 bytes hold one bit for each of the 7 * 24 = 168 hours of a week.
    std::array<BYTE, 21> expected;
    expected.fill(0x0F);
    EXPECT_EQ(expected, hours->HoursData);

    // No array from the account: every hour allowed.
    manager->SetUserName("tanaka");
    expected.fill(0xFF);
    EXPECT_EQ(expected, manager->UserInfo()->LogonHours()->HoursData);
}

TEST_F(UserRecord, AFreshRecordHoldsZeroedLogonHours)
{
    TNTUserMan manager(nullptr);
    // A manager with no owner and no selection reads an all-zero hours array without querying
    // anything.
    EXPECT_EQ((std::array<BYTE, 21>{}), manager.UserInfo()->LogonHours()->HoursData);
    EXPECT_TRUE(H().calls().empty());
}

TEST_F(TerminalSettings, QueryEachSettingOnceForTheSelectedUser)
{
    auto manager = ManagerFor("tanaka");
    TNTUserTerminalInfo* ts = manager->UserTerminalInfo();
    EXPECT_EQ("C:\\Program Files\\Eigyo\\eigyo.exe", ts->InitialProgram());
    EXPECT_EQ(30u * 60000u, ts->TimeLimitIdle());
    EXPECT_TRUE(ts->AllowLogon());
    EXPECT_FALSE(ts->InheritInitialProgram());
    EXPECT_EQ("H:", ts->HomeDirDrive());
    // Five different settings cost one WTSQueryUserConfigW each. Every buffer returned is freed,
    // so the two counts match.
    EXPECT_EQ(5u, H().countCalls("WTSQueryUserConfigW"));
    // The first query asks the selected server about the selected user, with the setting index as
    // its third argument.
    EXPECT_EQ((std::vector<std::string>{"\\\\DC01", "tanaka", "0"}), CallsOf("WTSQueryUserConfigW")[0]);
    EXPECT_EQ(H().countCalls("WTSQueryUserConfigW"), H().countCalls("WTSFreeMemory"));

    (void)ts->InitialProgram();
    (void)ts->TimeLimitIdle();
    // Repeated reads are served from the cache; no new queries are made.
    EXPECT_EQ(5u, H().countCalls("WTSQueryUserConfigW"));

    // Another user is queried afresh; the local computer is named by its name.
    manager->SetMachineName("");
    manager->SetUserName("soumu01");
    EXPECT_EQ(0u, ts->ShadowMode());
    EXPECT_EQ("PC-SOUMU01", CallsOf("WTSQueryUserConfigW").back()[0]);
}

TEST_F(TerminalSettings, ABlankUserNameReadsResetValuesWithoutAQuery)
{
    // A blank name skips the query entirely and reads reset values.
    auto manager = ManagerFor(" ");
    TNTUserTerminalInfo* ts = manager->UserTerminalInfo();
    EXPECT_EQ("", ts->WorkingDirectory());
    EXPECT_EQ(0u, ts->ReconnectMode());
    EXPECT_FALSE(ts->PreserveDriveMapping());
    EXPECT_EQ(0u, H().countCalls("WTSQueryUserConfigW"));
}

TEST_F(TerminalSettings, NoBufferReturnedReadsAsEmptyValues)
{
    // The query is made to succeed with no buffer returned. Each setting then reads empty or zero,
    // and its mark is still set.
    Fail("WTSQueryUserConfigW", 0);
    auto manager = ManagerFor("tanaka");
    TNTUserTerminalInfo* ts = manager->UserTerminalInfo();
    EXPECT_EQ("", ts->InitialProgram());
    EXPECT_EQ(0u, ts->TimeLimitIdle());
    EXPECT_FALSE(ts->AllowLogon());
    H().faults.clear();
    EXPECT_EQ("", ts->InitialProgram());  // the mark is set: no new query
    // Three settings were queried once each; the repeated InitialProgram after the fault is
    // cleared adds no query.
    EXPECT_EQ(3u, H().countCalls("WTSQueryUserConfigW"));
}

TEST_F(TerminalSettings, AFailedQueryRaisesAtRunTimeOnly)
{
    Fail("WTSQueryUserConfigW", ERROR_ACCESS_DENIED);
    auto manager = ManagerFor("tanaka");
    try {
        // At run time a failed query raises with the system error code.
        manager->UserTerminalInfo()->InitialProgram();
        FAIL() << "no exception";
    } catch (const ENTException& e) {
        EXPECT_EQ(static_cast<int>(ERROR_ACCESS_DENIED), e.ErrorCode);
    }
    manager->SetDesigning(true);
    // While designing, the failed query reads as empty instead of raising. That empty value is
    // stored, so clearing the fault does not bring a new query.
    EXPECT_EQ("", manager->UserTerminalInfo()->InitialProgram());
    H().faults.clear();
    EXPECT_EQ("", manager->UserTerminalInfo()->InitialProgram());  // stored while designed
}

TEST_F(TerminalSettings, WritesReachTheTargetAndTheCache)
{
    auto manager = ManagerFor("ishikawa");
    TNTUserTerminalInfo* ts = manager->UserTerminalInfo();
    ts->SetInitialProgram("C:\\tools\\run.exe");
    ts->SetTimeLimitIdle(5000);
    ts->SetAllowLogon(false);
    // Each setter wrote its own text or number slot in the user's terminal configuration, one
    // WTSSetUserConfigW per setter.
    const host::TerminalConfig& config = *Dc().terminal(u"ishikawa");
    EXPECT_EQ(u"C:\\tools\\run.exe", config.text[WTSUserConfigInitialProgram]);
    EXPECT_EQ(5000u, config.number[WTSUserConfigTimeoutSettingsIdle]);
    EXPECT_EQ(0u, config.number[WTSUserConfigfAllowLogonTerminalServer]);
    EXPECT_EQ(3u, H().countCalls("WTSSetUserConfigW"));

    // The write leaves the mark alone: the first read still asks the target.
    EXPECT_EQ("C:\\tools\\run.exe", ts->InitialProgram());
    EXPECT_EQ(1u, H().countCalls("WTSQueryUserConfigW"));

    Fail("WTSSetUserConfigW", ERROR_ACCESS_DENIED);
    // A denied write raises instead of failing silently.
    EXPECT_THROW(ts->SetCallBackPhone("0123"), ENTException);
}

}  // namespace
