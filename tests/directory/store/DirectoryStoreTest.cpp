// The whole program's reading of a real domain: the directory store behind the Windows entry
// points, the views' fill, details and matrix against the throw-away domain controller that
// scripts/dc/with-dc.sh starts, compared with the test domain it loaded.

#include "views/ViewTestSupport.h"

#include "platform/host/HostDescription.h"
#include "platform/host/ldap/LdapAccountDatabase.h"
#include "platform/host/memory/MemoryAccountDatabase.h"
#include "platform/win/EntryPoints.h"
#include "platform/win/Kernel32.h"
#include "platform/win/Mpr.h"
#include "platform/win/Narrow.h"
#include "membership/Effective.h"
#include "membership/GroupRows.h"
#include "membership/UserRows.h"
#include "support/MatrixCheck.h"
#include "views/AnsiText.h"
#include "views/GroupListFrameUnit.h"
#include "views/TreeList.h"
#include "views/UserListFrameUnit.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace viewtest;

namespace {

std::string Variable(const char* name)
{
    // An unset variable reads as the empty string, which SetUp treats as missing.
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Names of the fixture (UTF-8) as the program holds them (code page 932).
std::set<std::string> NarrowSet(const std::set<std::string>& utf8)
{
    std::set<std::string> out;
    // Each UTF-8 name is converted to the bytes the program shows, so sets compare byte for byte
    // with the views' cells.
    for (const auto& name : utf8) out.insert(Narrow(name));
    return out;
}

class Directory : public ViewTest {
  protected:
    // SetUp stops at the first missing variable. Because GTEST_FAIL is fatal in SetUp, the test
    // body is skipped rather than run against no controller.
    void SetUp() override
    {
        ViewTest::SetUp();
        for (const char* name : {"UGL_DC_URI", "UGL_DC_CA_FILE", "UGL_DC_WRONG_CA_FILE", "KRB5CCNAME"}) {
            if (Variable(name).empty()) {
                GTEST_FAIL() << name << " is not set. The directory tests need the domain controller that "
                             << "scripts/dc/with-dc.sh starts: 'scripts/dc/with-dc.sh ctest --preset default "
                             << "-L directory'.";
            }
        }
        // The fixture path is relative, so the tests must run from the directory that holds
        // directory/test-domain.json.
        std::ifstream in("directory/test-domain.json");
        ASSERT_TRUE(in);
        domain = nlohmann::json::parse(in);
        // Each test starts with a host whose controller is checked against the right CA file.
        // Tests that need another host install their own over it.
        Install(MakeHost(Variable("UGL_DC_CA_FILE")));
    }

    // A member workstation of the test domain on a Japanese system; its controller is real.
    std::unique_ptr<host::Host> MakeHost(const std::string& caFile) const
    {
        auto h = std::make_unique<host::Host>();
        h->machine.computerName = u"WS01";
        h->machine.domainName = u"EXAMPLE";
        h->machine.dcName = u"DC1";
        // Code page 932 is why every expected name below goes through Narrow before it is
        // compared.
        h->machine.ansiCodePage = 932;
        h->addStandardLibraries();
        host::DirectoryOptions options;
        options.uri = Variable("UGL_DC_URI");
        options.caFile = caFile;
        h->addServer(u"DC1", std::make_unique<host::LdapAccountDatabase>(options));
        // WS01 is simulated with a domain SID of its own, so the workstation's accounts never pass
        // for the domain's.
        h->addServer(u"WS01", std::make_unique<host::MemoryAccountDatabase>(
                                  u"WS01", host::Sid{1, {0, 0, 0, 0, 0, 5}, {21, 7, 8, 9}}));
        return h;
    }

    // The enabled users the fixture loads, with the domain's own Administrator.
    std::set<std::string> EnabledUsers() const
    {
        std::set<std::string> names{"Administrator"};
        for (const auto& user : domain["users"]) {
            if (!user.value("disabled", false)) names.insert(user["name"].get<std::string>());
        }
        const auto& generated = domain["generatedUsers"];
        // Generated names are the prefix plus the number, zero-padded to digits places. With 4
        // digits, i = 7 gives prefix + "0007". The number must not be wider than digits, or the
        // unsigned width subtraction wraps.
        for (int i = 1; i <= generated["count"].get<int>(); ++i) {
            std::string number = std::to_string(i);
            number.insert(0, generated["digits"].get<std::size_t>() - number.size(), '0');
            names.insert(generated["prefix"].get<std::string>() + number);
        }
        return names;
    }

    QTreeWidgetItem* GroupRow(TGroupListFrame& view, const std::string& utf8) const
    {
        for (int i = 0; i < view.TreeList->RowCount(); ++i) {
            // Group cells hold code-page bytes, so the UTF-8 name is narrowed before the match.
            // The first matching row wins, and nullptr means no such group.
            if (TTreeList::CellText(view.TreeList->Row(i), TGroupListFrame::TreeListGroupID) == Narrow(utf8))
                return view.TreeList->Row(i);
        }
        return nullptr;
    }

    std::vector<std::string> MembersShown(TGroupListFrame& view, const std::string& group)
    {
        QTreeWidgetItem* row = GroupRow(view, group);
        // A missing group records a failure and yields an empty list, so the caller's checks still
        // run.
        EXPECT_NE(row, nullptr) << group;
        if (!row) return {};
        // The member column is read only after the group's row has been made current.
        Deliver([&] { view.TreeList->setCurrentItem(row); });
        return Column(view.UserList, TGroupListFrame::UserListUser);
    }

    // Both views filled for the domain, as one press of the fetch button leaves them.
    void Fill(TUserListFrame& users, TGroupListFrame& view)
    {
        users.FillUserList("EXAMPLE", "", "");
        // The group fill is handed the filled user view, so the user fill must come first.
        view.FillGroupList("EXAMPLE", "", "", &users);
        ASSERT_TRUE(errors.empty()) << errors.front();
    }

    nlohmann::json domain;
};

TEST_F(Directory, TheUserListShowsEveryEnabledUserOnceWithRecordAndSid)
{
    TUserListFrame users;
    users.FillUserList("EXAMPLE", "", "");
    ASSERT_TRUE(errors.empty()) << errors.front();

    const auto ids = Column(users.TreeList, TUserListFrame::TreeListUserID);
    EXPECT_EQ(std::multiset<std::string>(ids.begin(), ids.end()).size(), ids.size());
    // The ids must be exactly the enabled fixture users plus Administrator. A disabled user
    // showing up, or an enabled one missing, fails here.
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()), NarrowSet(EnabledUsers()));

    std::map<std::string, std::vector<std::string>> rows;
    for (int i = 0; i < users.TreeList->RowCount(); ++i) {
        auto row = Row(users.TreeList, i);
        rows[row[TUserListFrame::TreeListUserID]] = row;
    }
    // Only the domain part of the SID is checked, as a prefix: rfind at position 0 returns 0 only
    // when the cell starts with it.
    const std::string domainSid = "S-1-5-21-";
    std::set<std::string> sids;
    for (const auto& user : domain["users"]) {
        if (user.value("disabled", false)) continue;
        const auto& row = rows[Narrow(user["name"].get<std::string>())];
        // Operator[] makes an empty row for a name that was not listed, so a missing user fails on
        // this size check rather than on the cells.
        ASSERT_EQ(row.size(), 5u) << user["name"];
        EXPECT_EQ(row[TUserListFrame::TreeListDomain], "EXAMPLE");
        EXPECT_EQ(row[TUserListFrame::TreeListFullName], Narrow(user["displayName"].get<std::string>()));
        EXPECT_EQ(row[TUserListFrame::TreeListDesc], Narrow(user["description"].get<std::string>()));
        EXPECT_EQ(row[TUserListFrame::TreeListSID].rfind(domainSid, 0), 0u) << row[TUserListFrame::TreeListSID];
        sids.insert(row[TUserListFrame::TreeListSID]);
    }
    EXPECT_EQ(sids.size(), 8u);  // every enabled fixture user has a SID of its own
    EXPECT_EQ(H().buffers().outstanding(), 0u);
}

TEST_F(Directory, TheGroupViewListsBothKindsAndShowsRangedPrimaryAndForeignMembers)
{
    TUserListFrame users;
    TGroupListFrame view;
    ASSERT_NO_FATAL_FAILURE(Fill(users, view));

    std::map<std::string, std::string> kinds;
    for (int i = 0; i < view.TreeList->RowCount(); ++i) {
        kinds[TTreeList::CellText(view.TreeList->Row(i), TGroupListFrame::TreeListGroupID)] =
            TTreeList::CellText(view.TreeList->Row(i), TGroupListFrame::TreeListGroupType);
    }
    // Universal groups are expected to show as global, and only domain-local ones as local.
    const std::string global = Narrow("グローバル"), local = Narrow("ローカル");
    for (const auto& group : domain["groups"]) {
        EXPECT_EQ(kinds[Narrow(group["name"].get<std::string>())],
                  group["scope"] != "domainLocal" ? global : local) // universal: global
            << group["name"];
    }
    EXPECT_EQ(kinds["Domain Users"], global);
    EXPECT_EQ(kinds["Administrators"], local);
    EXPECT_EQ(kinds["Remote Desktop Users"], local);

    // More than 1,500 members come in ranges; every one is shown once.
    const auto everyone = MembersShown(view, "全社員");
    // Counting distinct names shows every generated member arrived once the ranges were joined. A
    // repeat would not change the set size, so it is not detected here.
    EXPECT_EQ(std::set<std::string>(everyone.begin(), everyone.end()).size(),
              domain["generatedUsers"]["count"].get<std::size_t>());
    // Users whose primary group it is belong to it though the group does not list them.
    const auto development = MembersShown(view, "開発部");
    EXPECT_EQ(std::set<std::string>(development.begin(), development.end()),
              NarrowSet({"kobayashi", "能登", "watanabe"}));
    // Domain Users lists nobody whose primary group it is, which is nearly everybody.
    const auto domainUsers = MembersShown(view, "Domain Users");
    const std::set<std::string> inDomainUsers(domainUsers.begin(), domainUsers.end());
    EXPECT_TRUE(inDomainUsers.count("yamada"));
    EXPECT_TRUE(inDomainUsers.count("staff1600"));
    // Equal sizes of list and set show that no member of Domain Users is listed twice.
    EXPECT_EQ(domainUsers.size(), inDomainUsers.size());
    EXPECT_TRUE(MembersShown(view, "空のグループ").empty());
    // A local group qualifies its members, a well-known one with its own authority.
    const auto readers = MembersShown(view, "文書閲覧者");
    EXPECT_EQ(std::set<std::string>(readers.begin(), readers.end()),
              NarrowSet({"EXAMPLE\\営業部", "EXAMPLE\\sato", "NT AUTHORITY\\Authenticated Users"}));
    const auto remote = MembersShown(view, "Remote Desktop Users");
    EXPECT_EQ(std::set<std::string>(remote.begin(), remote.end()), NarrowSet({"EXAMPLE\\sato", "EXAMPLE\\開発部"}));
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(H().buffers().outstanding(), 0u);
}

TEST_F(Directory, TheMatrixMarksTheMembershipsTheDirectoryHolds)
{
    TUserListFrame users;
    TGroupListFrame view;
    ASSERT_NO_FATAL_FAILURE(Fill(users, view));
    // With only-selected on, the matrix covers just the six groups selected below. GroupRow must
    // find each of them, or the dereference fails.
    view.OnlySelectedCheckBox->setChecked(true);
    view.TreeList->clearSelection();
    for (const char* name : {"営業部", "開発部", "ソフト表示班", "空のグループ", "文書閲覧者", "印刷担当"})
        GroupRow(view, name)->setSelected(true);

    QTemporaryDir folder;
    const QString path = folder.filePath("groupmember.csv");
    // The file read back below is the one at this path inside the temporary folder, which
    // QTemporaryDir removes when the test ends.
    saveAnswer = path;
    view.OpenAfterExport = false;
    Deliver([&] { view.MakeMatrixButtonClick(); });
    ASSERT_TRUE(errors.empty()) << errors.front();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();

    // Rows by their member cell, the columns each marks.
    std::map<std::string, std::set<std::string>> marks;
    std::vector<std::vector<std::string>> rows;
    for (const QByteArray& line : bytes.split('\n')) {
        std::vector<std::string> cells;
        // trimmed drops the carriage return of each line. The empty last piece after the final
        // newline becomes a row of one empty cell, which marks nothing.
        for (const QByteArray& cell : line.trimmed().split(',')) cells.emplace_back(cell.constData(), cell.size());
        rows.push_back(cells);
    }
    ASSERT_GT(rows.size(), 2u);
    // Rows 0 and 1 are headers. Row 1 names a group in each column from index 2 on, and cell 0 of
    // every later row names the member.
    for (std::size_t r = 2; r < rows.size(); ++r) {
        for (std::size_t j = 2; j < rows[r].size(); ++j) {
            // The mark is compared as code-page bytes, like the names.
            if (rows[r][j] == Narrow("●")) marks[rows[r][0]].insert(rows[1][j]);
        }
    }
    EXPECT_EQ(marks[Narrow("営業部")], NarrowSet({"文書閲覧者"}));
    EXPECT_EQ(marks["yamada"], NarrowSet({"営業部"}));
    EXPECT_EQ(marks["sato"], NarrowSet({"文書閲覧者"}));
    EXPECT_EQ(marks["kobayashi"], NarrowSet({"開発部", "印刷担当"}));
    EXPECT_EQ(marks[Narrow("能登")], NarrowSet({"開発部", "ソフト表示班"}));
    EXPECT_EQ(marks[Narrow("ソ表")], NarrowSet({"ソフト表示班", "印刷担当"}));
    EXPECT_EQ(marks["watanabe"], NarrowSet({"開発部"}));
    EXPECT_EQ(marks["ito"], NarrowSet({"ソフト表示班"}));
    // A disabled user gets no row of its own, though it may still be a member in the directory.
    EXPECT_FALSE(marks.count("tanaka"));  // disabled: no row of its own
}

TEST_F(Directory, AHostDescriptionPointsAtTheControllerBesideSimulatedServers)
{
    // Code page 65001 makes the program hold UTF-8, so the names below are compared without
    // Narrow.
    const std::string text = R"({"machine": {"computerName": "WS01", "domainName": "EXAMPLE", "dcName": "DC1",
                                             "ansiCodePage": 65001},
                                 "servers": [{"name": "DC1", "directory": {"uri": ")" +
                             Variable("UGL_DC_URI") + R"(", "caFile": ")" + Variable("UGL_DC_CA_FILE") + R"("}},
                                             {"name": "WS01", "domainSid": "S-1-5-21-7-8-9"}]})";
    // The description is parsed by the same reader that site files go through, and it places the
    // real controller beside a simulated WS01.
    Install(host::ParseHostDescription(text, "site.json"));
    TUserListFrame users;
    users.FillUserList("EXAMPLE", "", "");
    ASSERT_TRUE(errors.empty()) << errors.front();
    std::map<std::string, std::string> fullNames;
    for (int i = 0; i < users.TreeList->RowCount(); ++i) {
        const auto row = Row(users.TreeList, i);
        fullNames[row[TUserListFrame::TreeListUserID]] = row[TUserListFrame::TreeListFullName];
    }
    EXPECT_EQ(fullNames["yamada"], "山田 太郎");  // UTF-8 is this description's code page
    EXPECT_EQ(fullNames["能登"], "能登 表示");
    EXPECT_FALSE(fullNames.count("tanaka"));
}

TEST_F(Directory, TheStoreIsReadOnlyAndEscapesEveryFilterValue)
{
    HMODULE netapi = LoadLibraryA("netapi32.dll");
    auto userAdd = EntryAs<PFN_NetUserAdd>(GetProcAddress(netapi, "NetUserAdd"));
    auto groupDel = EntryAs<PFN_NetGroupDel>(GetProcAddress(netapi, "NetGroupDel"));
    USER_INFO_1 newbie{};
    newbie.usri1_name = const_cast<LPWSTR>(u"newbie");
    newbie.usri1_password = const_cast<LPWSTR>(u"Newbie#Pass10");
    newbie.usri1_priv = USER_PRIV_USER;
    // Both writes are refused, and the store lookups after them show the refusal changed nothing.
    EXPECT_EQ(userAdd(u"\\\\DC1", 1, reinterpret_cast<LPBYTE>(&newbie), nullptr), DWORD{ERROR_ACCESS_DENIED});
    EXPECT_EQ(groupDel(u"\\\\DC1", u"営業部"), DWORD{ERROR_ACCESS_DENIED});
    auto& store = *H().findServer(u"DC1")->accounts;
    EXPECT_FALSE(store.findName(u"newbie"));
    EXPECT_TRUE(store.findName(u"営業部"));

    // A name made of filter syntax finds nothing rather than everything.
    for (const char16_t* hostile : {u"*", u"*)(objectClass=*", u"yamada)(|(sAMAccountName=*", u"\\2a"}) {
        EXPECT_FALSE(store.findName(hostile)) << host::ToUtf8(hostile);
        EXPECT_FALSE(store.user(hostile)) << host::ToUtf8(hostile);
    }
    // Escaping leaves non-ASCII names intact: a real name still finds its own account.
    EXPECT_EQ(store.findName(u"ソ表")->name, u"ソ表");
}

// An IPC$ connection with credentials becomes a simple bind over TLS; its refusals come back
// as the statuses the account manager reports.
TEST_F(Directory, ConnectionsWithCredentialsBindOverTlsAndReportEachRefusal)
{
    struct Case {
        const char* what;
        std::string caFile;
        const char* user;
        const char* password;
        DWORD status;
    };
    // Each case states the exact status that WNetAddConnection2A must return for that credential
    // and CA file.
    const Case cases[] = {
        {"right password", Variable("UGL_DC_CA_FILE"), "sato", "Sato#Pass02", NO_ERROR},
        {"wrong password", Variable("UGL_DC_CA_FILE"), "sato", "wrong", ERROR_LOGON_FAILURE},
        {"disabled account", Variable("UGL_DC_CA_FILE"), "tanaka", "Tanaka#Pass04", ERROR_ACCOUNT_DISABLED},
        {"empty password", Variable("UGL_DC_CA_FILE"), "sato", "", ERROR_LOGON_FAILURE},
        {"untrusted certificate", Variable("UGL_DC_WRONG_CA_FILE"), "sato", "Sato#Pass02", 0x80090325u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case installs a fresh host built with its own CA file, so the untrusted case
        // verifies against UGL_DC_WRONG_CA_FILE.
        Install(MakeHost(c.caFile));
        NETRESOURCEA resource{};
        char remote[] = "\\\\DC1\\IPC$";
        resource.lpRemoteName = remote;
        EXPECT_EQ(WNetAddConnection2A(&resource, c.password, c.user, 0), c.status);
        // Only a successful connection is used for a lookup and then cancelled, and the cancel
        // must succeed as well.
        if (c.status == NO_ERROR) {
            EXPECT_TRUE(H().findServer(u"DC1")->accounts->findName(u"yamada"));
            EXPECT_EQ(WNetCancelConnection2A(remote, 0, FALSE), DWORD{NO_ERROR});
        }
    }
}

TEST_F(Directory, WithoutAKerberosTicketACallSaysTheUserIsNotAuthenticated)
{
    const std::string saved = Variable("KRB5CCNAME");
    QTemporaryDir folder;
    // FILE: names a cache path inside an empty temporary folder, so no ticket can be found there.
    const std::string empty = "FILE:" + folder.filePath("none").toStdString();
    setenv("KRB5CCNAME", empty.c_str(), 1);
    // The host is installed only after the variable points at the empty cache.
    Install(MakeHost(Variable("UGL_DC_CA_FILE")));
    HMODULE netapi = LoadLibraryA("netapi32.dll");
    auto userEnum = EntryAs<PFN_NetUserEnum>(GetProcAddress(netapi, "NetUserEnum"));
    LPBYTE buf = nullptr;
    DWORD read = 0, total = 0, resume = 0;
    EXPECT_EQ(userEnum(u"\\\\DC1", 0, FILTER_NORMAL_ACCOUNT, &buf, MAX_PREFERRED_LENGTH, &read, &total, &resume),
              DWORD{1244});
    // On failure the call must leave the buffer pointer null, so there is nothing to free.
    EXPECT_EQ(buf, nullptr);
    // SetUp made sure the variable was set, so this restores the real cache for the tests that
    // follow.
    setenv("KRB5CCNAME", saved.c_str(), 1);
}

}  // namespace

namespace {

// The lines of an ldapsearch of the test run's directory, with its Kerberos ticket; a value
// in base64 (not plain ASCII) decoded.
std::vector<std::pair<std::string, std::string>> Search(const std::string& filter, const char* attribute)
{
    // GSSAPI binds with the test run's Kerberos ticket. -LLL leaves out comments and the version
    // line, and ldif-wrap=no keeps each value on one line so the line loop below reads it whole.
    // stderr is dropped.
    const std::string command = "ldapsearch -N -Q -Y GSSAPI -LLL -o ldif-wrap=no -H '" + Variable("UGL_DC_URI") +
                                "' -b '" + Variable("UGL_DC_BASE_DN") + "' '" + filter + "' " + attribute +
                                " 2>/dev/null";
    std::vector<std::pair<std::string, std::string>> found;
    std::FILE* pipe = popen(command.c_str(), "r");
    // When the command cannot be started, the result is empty, and callers then fail on their
    // empty checks.
    if (!pipe) return found;
    char line[8192];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        const auto colon = text.find(':');
        if (colon == std::string::npos) continue;
        const std::string name = text.substr(0, colon);
        // In LDIF, "::" marks a base64 value and ": " a plain one. Lines with neither after the
        // first colon are skipped.
        if (text.compare(colon, 3, ":: ") == 0)
            found.emplace_back(name, QByteArray::fromBase64(QByteArray::fromStdString(text.substr(colon + 3))).toStdString());
        else if (text.compare(colon, 2, ": ") == 0)
            found.emplace_back(name, text.substr(colon + 2));
    }
    pclose(pipe);
    return found;
}

}  // namespace

// The effective members the walk gives are those the directory's own in-chain rule gives, plus
// the users whose primary group is the group or one in its chain (the rule does not follow
// primary groups; the program counts them as direct members): global in global, universal and
// global in domain-local, Domain Admins in the built-in Administrators, a cycle of two.
TEST_F(Directory, EffectiveMembersAreTheDirectorysInChainMembersWithPrimaryGroups)
{
    TNTUserMan groupMan(nullptr), memberMan(nullptr), userMan(nullptr);
    TGroupListModel model(groupMan, memberMan);
    const auto groups = model.ReadRows("EXAMPLE", "", "", true, true, "");
    ASSERT_TRUE(errors.empty()) << errors.front();
    TMembershipWalker walker(memberMan);
    // The five groups cover the chains named in the comment above: nesting, mixed scopes, a
    // built-in group and a cycle.
    for (const char* group : {"課長会", "循環A", "全社プロジェクト", "監査閲覧者", "Administrators"}) {
        SCOPED_TRACE(group);
        const auto row = std::find_if(groups.begin(), groups.end(),
                                      [&](const TGroupRow& g) { return g.Name == Narrow(group); });
        ASSERT_NE(row, groups.end());
        std::set<std::string> ours;
        for (const TReachedMember& reached : walker.Reach(*row)) {
            // Only accounts are compared; well-known and other members have no counterpart among
            // the accounts the directory query returns.
            if (reached.Member.Kind == TMemberKind::WellKnown || reached.Member.Kind == TMemberKind::Other) continue;
            std::string name = walker.AccountKey(reached.Member);
            // "BUILTIN\\" is 8 characters. Stripping it lets a built-in group's members compare
            // with bare sAMAccountName values.
            if (name.rfind("BUILTIN\\", 0) == 0) name = name.substr(8);
            ours.insert(name);
        }
        std::string dn;
        // Asking for attribute 1.1 returns no attributes, so the only line kept is the dn.
        for (const auto& [name, value] : Search(std::string("(sAMAccountName=") + group + ")", "1.1"))
            if (name == "dn") dn = value;
        ASSERT_FALSE(dn.empty());
        std::set<std::string> expected;
        for (const auto& [name, value] : Search("(memberOf:1.2.840.113556.1.4.1941:=" + dn + ")", "sAMAccountName"))
            if (name == "sAMAccountName") expected.insert(Narrow(value));
        ASSERT_FALSE(expected.empty());
        // The chain is the group plus every group the rule found. Any fixture user whose primary
        // group is in the chain is added; a user without primaryGroup counts under Domain Users.
        std::set<std::string> chain = expected;
        chain.insert(Narrow(group));
        for (const auto& user : domain["users"]) {
            const std::string primary = user.value("primaryGroup", std::string("Domain Users"));
            if (chain.count(Narrow(primary))) expected.insert(Narrow(user["name"].get<std::string>()));
        }
        // Both sides hold code-page names, since the group names and expected values were all
        // narrowed.
        EXPECT_EQ(ours, expected);
    }
}

namespace {

// Each group's direct members as the directory holds them: the accounts whose memberOf names
// the group, by kind, and the users whose primary group it is (by the RID of the group's SID).
matrixcheck::Memberships DirectoryMemberships()
{
    struct Entry {
        std::string dn, name, sid;
        bool group = false;
        std::vector<std::string> memberOf;
        std::string primaryGroupId;
    };
    std::vector<Entry> entries;
    for (const auto& [name, value] :
         Search("(|(objectClass=user)(objectClass=group))", "sAMAccountName objectClass memberOf primaryGroupID objectSid")) {
        // Every dn line starts a new entry, and the attribute lines after it fill that entry.
        // Lines before the first dn are dropped.
        if (name == "dn") entries.emplace_back().dn = value;
        if (entries.empty()) continue;
        Entry& e = entries.back();
        if (name == "sAMAccountName") e.name = Narrow(value);
        // objectClass has several values; any one equal to "group" marks the entry as a group.
        if (name == "objectClass" && value == "group") e.group = true;
        if (name == "memberOf") e.memberOf.push_back(value);
        if (name == "primaryGroupID") e.primaryGroupId = value;
        if (name == "objectSid") e.sid = value;
    }
    std::map<std::string, std::string> groupOfDn, groupOfRid;
    for (const Entry& e : entries) {
        // Only groups whose SID has at least the four bytes of a RID are indexed.
        if (!e.group || e.sid.size() < 4) continue;
        groupOfDn[e.dn] = e.name;
        // The RID is the SID's last four bytes, little-endian. For example, 4C 04 00 00 gives
        // 0x044C = 1100. Casting the top byte keeps the 24-bit shift from overflowing int.
        const auto* rid = reinterpret_cast<const unsigned char*>(e.sid.data() + e.sid.size() - 4);
        groupOfRid[std::to_string(rid[0] | rid[1] << 8 | rid[2] << 16 | static_cast<unsigned long>(rid[3]) << 24)] =
            e.name;
    }
    matrixcheck::Memberships members;
    for (const Entry& e : entries) {
        const auto kind = e.group ? matrixcheck::Kind::Group : matrixcheck::Kind::User;
        // at throws if a memberOf names a DN that is not among the groups read, which ends the
        // test with an error.
        for (const std::string& dn : e.memberOf) members[groupOfDn.at(dn)].insert({e.name, kind});
        // primaryGroupID is decimal text, matched against the RID keys. Entries without one match
        // nothing, because every key is a non-empty number.
        if (const auto primary = groupOfRid.find(e.primaryGroupId); primary != groupOfRid.end())
            members[primary->second].insert({e.name, kind});
    }
    return members;
}

}  // namespace

// Every group of the domain against every enabled user: nested groups, domain-local groups
// holding global ones, Domain Admins in the built-in Administrators, primary groups, ranged
// member lists, a disabled member and a well-known one.
TEST_F(Directory, EveryMarkOfTheWholeMatrixIsAMembershipOfTheRowsKindWithAndWithoutUsers)
{
    TNTUserMan groupMan(nullptr), memberMan(nullptr), userMan(nullptr);
    const auto target = matrixcheck::ReadTarget(groupMan, memberMan, userMan, "EXAMPLE");
    ASSERT_TRUE(errors.empty()) << errors.front();
    // More than 50 groups shows that the whole domain was read, not a partial answer.
    ASSERT_GT(target.groups.size(), 50u);

    const auto members = DirectoryMemberships();
    // The oracle holds the kinds of membership the matrix must tell apart.
    ASSERT_TRUE(members.at("Administrators").count({"Domain Admins", matrixcheck::Kind::Group}));
    ASSERT_TRUE(members.at(Narrow("開発部")).count({"watanabe", matrixcheck::Kind::User}));
    ASSERT_TRUE(members.at(Narrow("営業部")).count({"tanaka", matrixcheck::Kind::User}));
    const auto [withUsers, withoutUsers] = matrixcheck::ExpectBothMatricesExplained(memberMan, target, members);
    // For reading (in UTF-8): the matrix without the 1,600 generated users.
    std::string named;
    std::size_t from = 0;
    // Splits on CRLF and keeps a last line that has no CRLF. For "a\r\nb", end 1 gives "a" and
    // from 3; then find fails, end becomes 4 and gives "b"; from 6 ends the loop.
    for (std::size_t end; (end = withUsers.find("\r\n", from)) != std::string::npos || from < withUsers.size();
         from = end + 2) {
        if (end == std::string::npos) end = withUsers.size();
        const std::string line = withUsers.substr(from, end - from);
        // Lines starting with "staff" are the generated users' rows and are left out. The rest are
        // converted from the program's code page to UTF-8.
        if (line.rfind("staff", 0) != 0) named += AnsiToQString(line).toStdString() + "\n";
    }
    // RecordProperty stores the text with the test's result, where it can be read after the run.
    RecordProperty("matrix", named);
    EXPECT_TRUE(errors.empty()) << errors.front();
    // Nothing the reading took may still be outstanding once both matrices are built.
    EXPECT_EQ(H().buffers().outstanding(), 0u);
}
