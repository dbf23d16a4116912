// The group-membership matrix: which rows and columns the file gets, which cells are marked,
// how hostile names are kept from being read as formulas, and what a failure leaves behind.

#include "ViewTestSupport.h"
#include "support/CsvCells.h"
#include "support/FileSizeLimit.h"

#include "app/HeadlessExport.h"
#include "membership/Matrix.h"
#include "membership/MatrixCells.h"
#include "platform/host/DemoHost.h"
#include "platform/win/Narrow.h"
#include "platform/win/Shell32.h"
#include "views/AnsiText.h"
#include "views/FileEncodingBox.h"
#include "views/GroupListFrameUnit.h"
#include "views/TreeList.h"
#include "views/UserListFrameUnit.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

using namespace viewtest;

namespace {

struct GroupDef {
    std::u16string name;
    std::vector<std::u16string> members; // plain names; local groups qualify them with CORP
};

struct UserDef {
    std::u16string name;
    std::u16string fullName;
};

// WS01 in the domain CORP, whose controller DC1 holds the given accounts.
std::unique_ptr<host::Host> MakeHost(const std::vector<UserDef>& users,
                                     const std::vector<GroupDef>& globals,
                                     const std::vector<GroupDef>& locals) {
    auto h = std::make_unique<host::Host>();
    h->machine.computerName = u"WS01";
    h->machine.domainName = u"CORP";
    h->machine.dcName = u"DC1";
    h->addStandardLibraries();
    const host::Sid domainSid{1, {0, 0, 0, 0, 0, 5}, {21, 100, 200, 300}};
    auto dc = std::make_unique<host::MemoryAccountDatabase>(u"CORP", domainSid);
    std::uint32_t rid = 1000;
    for (const UserDef& u : users) {
        host::User user;
        user.name = u.name;
        user.fullName = u.fullName;
        user.userId = rid++;
        dc->addUser(user);
    }
    for (const GroupDef& g : globals) {
        host::GlobalGroup group;
        group.name = g.name;
        group.groupId = rid++;
        group.members = g.members;
        dc->addGlobalGroup(group);
    }
    for (const GroupDef& g : locals) {
        host::LocalGroup group;
        group.name = g.name;
        for (const std::u16string& name : g.members) {
            host::LocalGroupMember member;
            member.domainAndName = u"CORP\\" + name;
            member.sid = domainSid;
            if (const host::User* user = dc->findUser(name)) {
                member.sid.subAuthorities.push_back(user->userId);
            } else {
                member.sid.subAuthorities.push_back(dc->findGlobalGroup(name)->groupId);
                member.use = host::SidUse::Group;
            }
            group.members.push_back(member);
        }
        dc->addLocalGroup(group);
    }
    h->addServer(u"DC1", std::move(dc));
    h->addServer(u"WS01", std::make_unique<host::MemoryAccountDatabase>(
                              u"WS01", host::Sid{1, {0, 0, 0, 0, 0, 5}, {21, 7, 8, 9}}));
    return h;
}

// Two users and six groups. ソ ends in the byte 0x5C, so "CORP\ソフト開発" holds the bytes of
// a backslash followed by フト開発, the name of another group that nobody belongs to.
std::unique_ptr<host::Host> MakeOfficeHost() {
    return MakeHost({{u"suzuki", u"鈴木 花子"}, {u"tanaka", u"田中 健一"}},
                    {{u"営業部", {u"suzuki", u"tanaka"}},
                     {u"Admins", {u"tanaka"}},
                     {u"ソフト開発", {u"suzuki"}},
                     {u"フト開発", {}}},
                    {{u"Users", {u"営業部", u"suzuki"}}, {u"Remote", {u"ソフト開発"}}});
}

class MatrixExport : public ViewTest {
  protected:
    void SetUp() override {
        ViewTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        previousLauncher = SetProgramLauncher([this](const std::vector<std::string>& argv) {
            launched.push_back(argv);
            return opens;
        });
        users = std::make_unique<TUserListFrame>();
        view = std::make_unique<TGroupListFrame>();
    }
    void TearDown() override {
        view.reset();
        users.reset();
        SetProgramLauncher(previousLauncher);
        ViewTest::TearDown();
    }
    void Fill(std::unique_ptr<host::Host> h) {
        Install(std::move(h));
        users->FillUserList("CORP", "", "");
        view->FillGroupList("CORP", "", "", users.get());
    }
    // Exports to a file of the temporary folder and gives its bytes.
    std::string Export(const QString& name = QStringLiteral("matrix.csv")) {
        saveAnswer = dir.filePath(name);
        Press(view->MakeMatrixButton);
        return ReadFile(dir.filePath(name));
    }
    // Selects the rows in this order; the focused first row of a fill is selected too, so
    // the selection is cleared first.
    void Select(const std::vector<std::string>& groups) {
        view->TreeList->clearSelection();
        for (const std::string& group : groups)
            for (int i = 0; i < view->TreeList->RowCount(); ++i)
                if (TTreeList::CellText(view->TreeList->Row(i), TGroupListFrame::TreeListGroupID) ==
                    group)
                    view->TreeList->Row(i)->setSelected(true);
    }

    QTemporaryDir dir;
    ProgramLauncher previousLauncher;
    bool opens = true; // whether the desktop has a program for the file
    std::vector<std::vector<std::string>> launched;
    std::unique_ptr<TUserListFrame> users;
    std::unique_ptr<TGroupListFrame> view;
};

// DC1 of Domain, the domain of WS01, holds the users and one group whose member list is
// given as the system lists it: plain names for a global group, entries as they stand
// (DOMAIN\name) for a local group.
std::unique_ptr<host::Host> MakeListHost(const std::u16string& domain,
                                         const std::vector<std::u16string>& users, bool global,
                                         const std::vector<std::u16string>& members) {
    auto h = std::make_unique<host::Host>();
    h->machine.computerName = u"WS01";
    h->machine.domainName = domain;
    h->machine.dcName = u"DC1";
    h->addStandardLibraries();
    const host::Sid domainSid{1, {0, 0, 0, 0, 0, 5}, {21, 100, 200, 300}};
    auto dc = std::make_unique<host::MemoryAccountDatabase>(domain, domainSid);
    std::uint32_t rid = 1000;
    for (const std::u16string& name : users) {
        host::User user;
        user.name = name;
        user.fullName = u"氏名";
        user.userId = rid++;
        dc->addUser(user);
    }
    if (global) {
        host::GlobalGroup group;
        group.name = u"grp";
        group.groupId = rid++;
        group.members = members;
        dc->addGlobalGroup(group);
    } else {
        host::LocalGroup group;
        group.name = u"grp";
        for (const std::u16string& entry : members) {
            host::LocalGroupMember member;
            member.domainAndName = entry;
            member.sid = domainSid;
            member.sid.subAuthorities.push_back(rid++);
            group.members.push_back(member);
        }
        dc->addLocalGroup(group);
    }
    h->addServer(u"DC1", std::move(dc));
    h->addServer(u"WS01", std::make_unique<host::MemoryAccountDatabase>(
                              u"WS01", host::Sid{1, {0, 0, 0, 0, 0, 5}, {21, 7, 8, 9}}));
    return h;
}

// Which columns (by the group names of the caption row) each row of a matrix file marks,
// by the row's member cell.
std::map<std::string, std::set<std::string>> MarksOf(const std::string& file) {
    const auto rows = CsvCells(file);
    std::map<std::string, std::set<std::string>> marks;
    if (rows.size() < 2)
        return marks;
    for (std::size_t r = 2; r < rows.size(); ++r) {
        std::set<std::string>& marked = marks[rows[r][0]];
        for (std::size_t j = 2; j < rows[r].size() && j < rows[1].size(); ++j)
            if (rows[r][j] == Narrow("●"))
                marked.insert(rows[1][j]);
    }
    return marks;
}

// Narrow text with CR LF between the lines and none after the last.
std::string Lines(std::initializer_list<const char*> utf8) {
    std::string text;
    for (const char* line : utf8)
        text += (text.empty() ? "" : "\r\n") + Narrow(line);
    return text;
}

} // namespace

TEST_F(MatrixExport, AllGroupsGiveOneColumnAndOneRowEachThenTheUsersAndTheShellOpensTheFile) {
    Fill(MakeOfficeHost());

    EXPECT_EQ(Export(), Lines({
                            "Member,FullName,G0,G1,G2,G3,G4,G5",
                            "Member,FullName,営業部,Admins,ソフト開発,フト開発,Users,Remote",
                            // 営業部 is in Users, listed there as CORP\営業部.
                            "営業部,,,,,,●,",
                            // Admins is not its own member.
                            "Admins,,,,,,,",
                            "ソフト開発,,,,,,,●",
                            // The 0x5C inside ソ is no backslash: フト開発 is in no group.
                            "フト開発,,,,,,,",
                            "Users,,,,,,,",
                            "Remote,,,,,,,",
                            // suzuki is listed in Users as CORP\suzuki.
                            "suzuki,鈴木 花子,●,,●,,●,",
                            "tanaka,田中 健一,●,●,,,,",
                        }));
    EXPECT_TRUE(errors.empty()) << errors.front();
    ASSERT_EQ(saveRequests.size(), 1u);
    EXPECT_EQ(saveRequests[0].defaultExtension, QStringLiteral("csv"));
    EXPECT_EQ(QFileInfo(saveRequests[0].fileName).fileName(), QStringLiteral("groupmember.csv"));

    const std::string path = dir.filePath("matrix.csv").toStdString();
    EXPECT_EQ(CallsTo("ShellExecuteA"),
              (std::vector<std::vector<std::string>>{{"open", path, "", "", "0"}}));
    EXPECT_EQ(launched, (std::vector<std::vector<std::string>>{{"xdg-open", path}}));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // The name chosen last is proposed next; an existing file is replaced without a question.
    {
        QFile old(dir.filePath("old.csv"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(4000, 'x'));
    }
    view->OnlySelectedCheckBox->setChecked(true);
    Select({"Admins"});
    EXPECT_EQ(Export("old.csv"), Lines({"Member,FullName,G0", "User,FullName,Admins", "Admins,,",
                                        "suzuki,鈴木 花子,", "tanaka,田中 健一,●"}));
    ASSERT_EQ(saveRequests.size(), 2u);
    EXPECT_EQ(saveRequests[1].fileName, dir.filePath("matrix.csv"));
    EXPECT_TRUE(messages.empty());
}

TEST_F(MatrixExport, MarksARowWhereTheMemberListNamesThatVeryAccount) {
    // ソ and 表 end in the byte 0x5C; "x,y", a quote, a blank and a tab were quoted in a
    // joined member text.
    const std::vector<std::u16string> accounts = {u"tanaka", u"yamada taro", u"say \"hi\"", u"x,y",
                                                  u"a\tb",   u"ソフト",      u"フト",       u"表"};
    const std::set<std::string> tricky = {"tanaka", "yamada taro",    "say \"hi\"", "x,y",
                                          "a\tb",   Narrow("ソフト"), Narrow("表")};
    struct Case {
        const char* what;
        std::u16string domain;
        bool global;
        std::vector<std::u16string> members;
        std::set<std::string> marked;
    };
    const Case cases[] = {
        {"plain names of a global group",
         u"CORP",
         true,
         {u"tanaka", u"yamada taro", u"say \"hi\"", u"x,y", u"a\tb", u"ソフト", u"表"},
         tricky},
        {"qualified by the target's domain",
         u"CORP",
         false,
         {u"CORP\\tanaka", u"CORP\\yamada taro", u"CORP\\say \"hi\"", u"CORP\\x,y", u"CORP\\a\tb",
          u"CORP\\ソフト", u"CORP\\表"},
         tricky},
        {"qualified by another domain",
         u"CORP",
         false,
         {u"OTHER\\tanaka", u"CORPX\\yamada taro", u"\\x,y", u"表\\ソフト", u"CORP\\Tanaka"},
         {}},
        {"0x5C inside a name is no backslash",
         u"CORP",
         false,
         {u"CORP\\ソフト", u"CORP\\表フト"},
         {Narrow("ソフト")}},
        {"0x5C inside the domain's name",
         u"表計",
         false,
         {u"表計\\tanaka", u"表\\yamada taro", u"計\\x,y"},
         {"tanaka"}},
        {"a name the member's ends with",
         u"CORP",
         true,
         {u"ソフト", u"xtanaka", u"tanaka "},
         {Narrow("ソフト")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        errors.clear();
        Install(MakeListHost(c.domain, accounts, c.global, c.members));
        const AnsiString domain = QStringToAnsi(QString::fromStdU16String(c.domain));
        users->FillUserList(domain, "", "");
        view->FillGroupList(domain, "", "", users.get());
        H().clearCalls();

        auto marks = MarksOf(Export());
        EXPECT_TRUE(errors.empty()) << errors.front();
        std::set<std::string> marked;
        for (const std::u16string& user : accounts) {
            const std::string name = QStringToAnsi(QString::fromStdU16String(user));
            ASSERT_TRUE(marks.count(name)) << name;
            if (marks[name].count("grp"))
                marked.insert(name);
        }
        EXPECT_EQ(marked, c.marked);
        EXPECT_TRUE(marks["grp"].empty()); // the group is not its own member
        // The domain is asked only of a list with qualified members, and once.
        EXPECT_EQ(CallsTo("LsaQueryInformationPolicy").size(), c.global ? 0u : 1u);
    }
}

TEST_F(MatrixExport, OnlySelectedGroupsGoOutInSelectionOrderUnderACaptionStartingWithUser) {
    Fill(MakeOfficeHost());
    view->OnlySelectedCheckBox->setChecked(true);
    Select({Narrow("Users"), Narrow("営業部")});

    EXPECT_EQ(Export(), Lines({"Member,FullName,G0,G1", "User,FullName,Users,営業部", "Users,,,",
                               "営業部,,●,", "suzuki,鈴木 花子,●,●", "tanaka,田中 健一,,●"}));

    view->ExcludeUserCheckBox->setChecked(true);
    EXPECT_EQ(Export(), Lines({"Member,FullName,G0,G1", "User,FullName,Users,営業部", "Users,,,",
                               "営業部,,●,"}));
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// Sorted lists go out as shown: the columns and group rows in the group list's order, the
// user rows in the user list's.
TEST_F(MatrixExport, AllGroupsAndTheUsersGoOutInTheOrderTheListsShow) {
    Fill(MakeOfficeHost());
    for (QWidget* list : {static_cast<QWidget*>(view.get()), static_cast<QWidget*>(users.get())}) {
        list->resize(800, 400);
        list->show();
    }
    QCoreApplication::processEvents();
    ClickHeader(view->TreeList, TGroupListFrame::TreeListGroupID);
    ClickHeader(users->TreeList, TUserListFrame::TreeListFullName); // 田(デン) before 鈴(リン)

    EXPECT_EQ(Export(), Lines({"Member,FullName,G0,G1,G2,G3,G4,G5",
                               "Member,FullName,Admins,Remote,Users,ソフト開発,フト開発,営業部",
                               "Admins,,,,,,,", "Remote,,,,,,,", "Users,,,,,,,",
                               "ソフト開発,,,●,,,,", "フト開発,,,,,,,", "営業部,,,,●,,,",
                               "tanaka,田中 健一,●,,,,,●", "suzuki,鈴木 花子,,,●,●,,●"}));
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(MatrixExport, TheEncodingChosenBesideTheButtonWritesTheFile) {
    Fill(MakeOfficeHost());
    EXPECT_EQ(view->EncodingComboBox->Encoding(), TFileEncoding::Cp932);
    const std::string cp932 = Export("cp932.csv");
    ASSERT_NE(cp932.find(Narrow("営業部")), std::string::npos);
    view->EncodingComboBox->SetEncoding(TFileEncoding::Utf8Bom);
    EXPECT_EQ(Export("bom.csv"), "\xEF\xBB\xBF" + AnsiToQString(cp932).toUtf8().toStdString());
    view->EncodingComboBox->SetEncoding(TFileEncoding::Utf8);
    EXPECT_EQ(Export("utf8.csv"), AnsiToQString(cp932).toUtf8().toStdString());
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(MatrixExport, WithNoGroupToExportTheFileHasTwoColumnsAndACaptionOfASingleComma) {
    const std::string withUsers =
        Lines({"Member,FullName", ",", "suzuki,鈴木 花子", "tanaka,田中 健一"});
    struct Case {
        const char* what;
        bool onlySelected;
        bool listEmpty;
        bool excludeUsers;
        std::string expected;
    };
    const Case cases[] = {
        {"nothing selected", true, false, false, withUsers},
        {"empty group list", false, true, false, withUsers},
        {"empty group list, users excluded", false, true, true, Lines({"Member,FullName", ","})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fill(MakeOfficeHost());
        view->GlobalGroupCheckBox->setChecked(!c.listEmpty);
        view->LocalGroupCheckBox->setChecked(!c.listEmpty);
        view->ReQueryButtonClick();
        view->TreeList->clearSelection();
        view->OnlySelectedCheckBox->setChecked(c.onlySelected);
        view->ExcludeUserCheckBox->setChecked(c.excludeUsers);
        EXPECT_EQ(Export(), c.expected);
        EXPECT_TRUE(errors.empty()) << errors.front();
    }
}

TEST_F(MatrixExport, NamesThatASpreadsheetWouldTakeForFormulasAreWrittenAsText) {
    // Names a directory administrator could choose; the marks still follow the names
    // themselves.
    Fill(MakeHost({{u"-x", u"=HYPERLINK(\"http://e.example\",\"c\")"},
                   {u"@u", u"\tタブ"},
                   {u"plain", u"+81 3"}},
                  {{u"+grp", {u"-x", u"plain"}}, {u"a,b", {u"@u"}}}, {{u"=L", {u"+grp"}}}));

    const std::string file = Export();
    EXPECT_EQ(file, Lines({
                        "Member,FullName,G0,G1,G2",
                        "Member,FullName,'+grp,\"a,b\",'=L",
                        "'+grp,,,,●",
                        "\"a,b\",,,,",
                        "'=L,,,,",
                        "'-x,\"'=HYPERLINK(\"\"http://e.example\"\",\"\"c\"\")\",●,,",
                        "'@u,'\tタブ,,●,",
                        "plain,'+81 3,●,,",
                    }));
    EXPECT_TRUE(errors.empty()) << errors.front();

    // An independent reader gives back the cells as written.
    QProcess python;
    python.start("python3", {"-c",
                             "import csv, json, sys\n"
                             "with open(sys.argv[1], encoding='cp932', newline='') as f:\n"
                             "    print(json.dumps(list(csv.reader(f))))\n",
                             dir.filePath("matrix.csv")});
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QJsonArray rows = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
    const std::vector<std::vector<QString>> expected = {
        {"Member", "FullName", "G0", "G1", "G2"},
        {"Member", "FullName", "'+grp", "a,b", "'=L"},
        {"'+grp", "", "", "", "●"},
        {"a,b", "", "", "", ""},
        {"'=L", "", "", "", ""},
        {"'-x", "'=HYPERLINK(\"http://e.example\",\"c\")", "●", "", ""},
        {"'@u", "'\tタブ", "", "●", ""},
        {"plain", "'+81 3", "●", "", ""},
    };
    ASSERT_EQ(rows.size(), static_cast<qsizetype>(expected.size()));
    for (std::size_t r = 0; r < expected.size(); ++r) {
        std::vector<QString> cells;
        for (const QJsonValue& cell : rows[static_cast<qsizetype>(r)].toArray())
            cells.push_back(cell.toString());
        EXPECT_EQ(cells, expected[r]) << "row " << r;
    }
}

TEST(MatrixCells, OnlyTheLeadingCharactersThatStartAFormulaGetTheTextPrefix) {
    const std::pair<std::string, std::string> cases[] = {
        {"=1+2", "'=1+2"}, {"+1", "'+1"},   {"-1", "'-1"},  {"@A1", "'@A1"},
        {"\tx", "'\tx"},   {"\rx", "'\rx"}, {"", ""},       {"a=1", "a=1"},
        {" =1", " =1"},    {"'x", "'x"},    {"x-1", "x-1"}, {"\x81\x9C", "\x81\x9C"},
    };
    for (const auto& [value, cell] : cases)
        EXPECT_EQ(SpreadsheetTextCell(value), cell) << value;
}

TEST_F(MatrixExport, ExportsUpTo298GroupsAndRefusesMoreWithoutWritingOrOpening) {
    for (const int groups : {298, 299}) {
        SCOPED_TRACE(groups);
        std::vector<GroupDef> globals;
        for (int j = 0; j < groups; ++j)
            globals.push_back({u"g" + QString::number(j).toStdU16String(), {}});
        globals.back().members = {u"solo"}; // the last column is filled too
        Fill(MakeHost({{u"solo", u"一人"}}, globals, {}));
        errors.clear();
        launched.clear();
        H().clearCalls();

        const std::string file = Export();
        if (groups == 299) {
            EXPECT_EQ(errors,
                      std::vector<std::string>{Narrow("フィールド数は300個まで対応しています")});
            EXPECT_EQ(file, "<missing>");
            EXPECT_TRUE(CallsTo("ShellExecuteA").empty());
            EXPECT_TRUE(launched.empty());
            continue;
        }
        std::string header = "Member,FullName", caption = "Member,FullName", rows;
        for (int j = 0; j < groups; ++j) {
            header += ",G" + std::to_string(j);
            caption += ",g" + std::to_string(j);
            rows += "\r\ng" + std::to_string(j) + "," + std::string(groups, ',');
        }
        const std::string solo =
            "\r\nsolo," + Narrow("一人") + std::string(groups, ',') + Narrow("●");
        EXPECT_EQ(file, header + "\r\n" + caption + rows + solo);
        EXPECT_TRUE(errors.empty()) << errors.front();
        EXPECT_EQ(launched.size(), 1u);
        QFile::remove(dir.filePath("matrix.csv"));
    }
}

TEST_F(MatrixExport, AFailureShowsItsMessageAndNothingElseHappens) {
    Fill(MakeOfficeHost());

    // Cancelled: not even a member list is read.
    H().clearCalls();
    saveAnswer.reset();
    {
        InDirectory here(dir.path()); // where the proposed "groupmember.csv" would go
        Press(view->MakeMatrixButton);
    }
    EXPECT_TRUE(CallsTo("NetGroupGetUsers").empty());
    EXPECT_TRUE(CallsTo("ShellExecuteA").empty());
    EXPECT_TRUE(QDir(dir.path()).isEmpty());

    // A file that cannot be created, named as the user spelt it (in the system code page).
    const QString unwritable = dir.filePath("存在しない/対応表.csv");
    saveAnswer = unwritable;
    Press(view->MakeMatrixButton);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("Cannot create file \"" + QStringToAnsi(unwritable) + "\". ", 0), 0u)
        << errors[0];

    // A member list that cannot be read: an existing file is left as it was.
    {
        QFile old(dir.filePath("kept.csv"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("kept");
    }
    H().faults.push_back(ForGroup(Fails("NetLocalGroupGetMembers", 5), u"Remote"));
    EXPECT_EQ(Export("kept.csv"), "kept");
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[1].rfind("5: ", 0), 0u) << errors[1];

    EXPECT_TRUE(CallsTo("ShellExecuteA").empty());
    EXPECT_TRUE(launched.empty());
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(H().buffers().outstanding(), 0u);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(MatrixExport, OnTheDemoHostEveryMembershipTheGroupViewShowsIsMarked) {
    Install(host::MakeDemoHost());
    users->FillUserList("KAISHA", "", "");
    view->FillGroupList("KAISHA", "", "", users.get());
    H().clearCalls();

    auto marks = MarksOf(Export());
    EXPECT_TRUE(errors.empty()) << errors.front();
    const auto n = [](const char* utf8) { return Narrow(utf8); };
    EXPECT_TRUE(marks["Domain Admins"].count("Administrators"));
    EXPECT_TRUE(marks["Domain Users"].count("Users"));
    EXPECT_EQ(marks["yamada taro"],
              (std::set<std::string>{"Domain Users", n("営業部"), n("ファイルサーバ利用者")}));
    // The local groups that list users, each user under exactly those that list him.
    const std::set<std::string> locals = {"Administrators",
                                          "Users",
                                          "Guests",
                                          "Print Operators",
                                          "Backup Operators",
                                          n("ファイルサーバ利用者"),
                                          n("リモート接続許可")};
    const std::map<std::string, std::set<std::string>> listed = {
        {"Administrator", {"Administrators"}},
        {"backup", {"Backup Operators"}},
        {"yamada taro", {n("ファイルサーバ利用者")}},
        {"tanaka", {n("リモート接続許可")}},
    };
    for (const std::string& user : Column(users->TreeList, TUserListFrame::TreeListUserID)) {
        std::set<std::string> inLocal;
        for (const std::string& group : marks[user])
            if (locals.count(group))
                inLocal.insert(group);
        const auto expected = listed.find(user);
        EXPECT_EQ(inLocal, expected == listed.end() ? std::set<std::string>{} : expected->second)
            << user;
    }
    EXPECT_EQ(CallsTo("LsaQueryInformationPolicy"), (std::vector<std::vector<std::string>>{{"5"}}));
    EXPECT_EQ(H().buffers().outstanding(), 0u);

    // On the computer itself, its own name qualifies its accounts; the domain's are others.
    users->FillUserList(".", "", "");
    view->FillGroupList(".", "", "", users.get());
    marks = MarksOf(Export());
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(marks["Administrator"], std::set<std::string>{"Administrators"});
    EXPECT_EQ(marks["soumu01"], std::set<std::string>{"Users"});
}

// A Linux computer gives each user a group of the user's own name, which lists that user: the
// user's row is marked, not the group's.
TEST_F(MatrixExport, AGroupNamedLikeAUserMarksTheUsersRowOnly) {
    Fill(MakeHost({{u"alice", u"Alice"}}, {}, {{u"alice", {u"alice"}}, {u"sudo", {u"alice"}}}));
    EXPECT_EQ(Export(), Lines({"Member,FullName,G0,G1", "Member,FullName,alice,sudo", "alice,,,",
                               "sudo,,,", "alice,Alice,●,●"}));
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(MatrixExport, AFullNameOf2200BytesGoesOutWhole) {
    const std::u16string longName(1100, u'長'); // two bytes each in code page 932
    Fill(MakeHost({{u"long", longName}}, {{u"grp", {u"long"}}}, {}));
    const std::string fullName = QStringToAnsi(QString::fromStdU16String(longName));
    ASSERT_EQ(fullName.size(), 2200u);

    EXPECT_EQ(Export(), Lines({"Member,FullName,G0", "Member,FullName,grp", "grp,,"}) +
                            "\r\nlong," + fullName + "," + Narrow("●"));
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// A save that fails half-way leaves an existing file as it was and no new one; the shell is
// not asked to open anything and the message names the file and the system's reason.
TEST_F(MatrixExport, ASaveThatFailsHalfWayLeavesNoTruncatedFileAndOpensNothing) {
    Fill(MakeOfficeHost());
    const QString existing = dir.filePath("matrix.csv");
    {
        QFile old(existing);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the previous matrix");
    }
    for (const QString& path : {existing, dir.filePath("new.csv")}) {
        SCOPED_TRACE(path.toStdString());
        errors.clear();
        saveAnswer = path;
        {
            FileSizeLimit limit(40); // the field names fit, the caption row does not
            Press(view->MakeMatrixButton);
        }
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0], "Cannot write file \"" + path.toStdString() + "\". File too large");
    }
    EXPECT_EQ(ReadFile(existing), "the previous matrix");
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"matrix.csv"});
    EXPECT_TRUE(CallsTo("ShellExecuteA").empty());
    EXPECT_TRUE(launched.empty());
}

// Without a program for CSV files the user would see nothing happen; an opened file speaks
// for itself.
TEST_F(MatrixExport, AFileTheDesktopCannotOpenIsNamedInAMessageAndAnOpenedOneIsNot) {
    Fill(MakeOfficeHost());
    std::vector<bool> waitCursorDuringMessage;
    Dialogs::SetMessageHandler([&](QWidget*, const QString& text, const QString&) {
        messages.push_back(text);
        waitCursorDuringMessage.push_back(QApplication::overrideCursor() != nullptr);
    });
    for (const bool canOpen : {false, true}) {
        SCOPED_TRACE(canOpen);
        opens = canOpen;
        messages.clear();
        launched.clear();
        const std::string file = Export(QStringLiteral("表 %1.csv").arg(canOpen));
        EXPECT_NE(file, "<missing>");
        EXPECT_EQ(launched.size(), 1u);
        ASSERT_TRUE(errors.empty()) << errors.front();
        if (canOpen) {
            EXPECT_TRUE(messages.empty());
            continue;
        }
        EXPECT_EQ(messages,
                  std::vector<QString>{
                      QStringLiteral("グループメンバ対応表を保存しましたが、開けませんでした: ") +
                      dir.filePath(QStringLiteral("表 0.csv"))});
        EXPECT_EQ(waitCursorDuringMessage, std::vector<bool>{false});
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

namespace {

struct KindedMember {
    std::u16string name; // plain; qualified with the computer's name
    host::SidUse use;
};

// A Linux computer's own accounts as the system reports them: local groups only, each member
// with the SID use it was read with (a user, or a name that is no account). Users are given
// with their flags, so that some are not in the user view.
std::unique_ptr<host::Host>
MakeComputerHost(const std::vector<std::pair<std::u16string, std::uint32_t>>& users,
                 const std::vector<std::pair<std::u16string, std::vector<KindedMember>>>& locals) {
    auto h = std::make_unique<host::Host>();
    h->machine.computerName = u"LINUX1";
    h->addStandardLibraries();
    const host::Sid computerSid{1, {0, 0, 0, 0, 0, 5}, {21, 7, 8, 9}};
    auto store = std::make_unique<host::MemoryAccountDatabase>(u"LINUX1", computerSid);
    std::uint32_t rid = 1000;
    for (const auto& [name, flags] : users) {
        host::User user;
        user.name = name;
        user.fullName = name + u" 氏名";
        user.flags = flags;
        user.userId = rid++;
        store->addUser(user);
    }
    for (const auto& [name, members] : locals) {
        host::LocalGroup group;
        group.name = name;
        for (const KindedMember& m : members) {
            host::LocalGroupMember member;
            member.domainAndName = u"LINUX1\\" + m.name;
            member.use = m.use;
            member.sid = computerSid;
            member.sid.subAuthorities.push_back(rid++);
            group.members.push_back(member);
        }
        store->addLocalGroup(group);
    }
    h->addServer(u"LINUX1", std::move(store));
    return h;
}

} // namespace

// A member carries the kind it was read with and marks rows of that kind only: a group named
// like a user is never marked for the user's memberships, whether the user has a row (shown,
// or excluded), none (disabled, a system account), or is no account at all.
TEST_F(MatrixExport, AMemberMarksOnlyRowsOfItsOwnKind) {
    using host::SidUse;
    constexpr std::uint32_t normal = 0x0201, disabled = 0x0203, system = 0x0101;
    Install(MakeComputerHost(
        {{u"kiosk", normal}, {u"alice", normal}, {u"postgres", disabled}, {u"daemon", system}},
        {{u"kiosk", {{u"kiosk", SidUse::User}}},
         {u"postgres", {{u"postgres", SidUse::User}}},
         {u"daemon", {{u"daemon", SidUse::User}}},
         {u"ghost", {}},
         {u"staff",
          {{u"kiosk", SidUse::User},
           {u"postgres", SidUse::User},
           {u"ghost", SidUse::Unknown},
           {u"alice", SidUse::User}}}}));
    users->FillUserList(".", "", "");
    view->FillGroupList(".", "", "", users.get());
    using Marks = std::map<std::string, std::set<std::string>>;
    const Marks noGroupMarked = {
        {"kiosk", {}}, {"postgres", {}}, {"daemon", {}}, {"ghost", {}}, {"staff", {}}};
    struct Case {
        const char* what;
        bool excludeUsers;
        Marks expected;
    };
    Marks withUsers = noGroupMarked;
    // The personal group kiosk lists its user, as it should.
    withUsers["kiosk"] = {"kiosk", "staff"};
    withUsers["alice"] = {"staff"};
    const Case cases[] = {{"users shown", false, withUsers},
                          {"users excluded", true, noGroupMarked}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view->ExcludeUserCheckBox->setChecked(c.excludeUsers);
        auto marks = MarksOf(Export());
        EXPECT_TRUE(errors.empty()) << errors.front();
        // kiosk has two rows, the group's and the user's; MarksOf joins them by name. Only
        // kiosk and alice are in the user view.
        EXPECT_EQ(Column(users->TreeList, TUserListFrame::TreeListUserID),
                  (std::vector<std::string>{"kiosk", "alice"}));
        EXPECT_EQ(marks, c.expected);
    }
}

namespace {

// A and B hold each other (a cycle), L holds A: alice and bob reach L through A, and A and
// B each reach themselves through the other.
std::unique_ptr<host::Host> MakeNestedHost() {
    return MakeHost(
        {{u"alice", u"アリス"}, {u"bob", u"ボブ"}, {u"carol", u"キャロル"}, {u"dave", u"デイブ"}},
        {{u"A", {u"alice", u"B"}}, {u"B", {u"bob", u"A"}}, {u"C", {u"carol"}}},
        {{u"L", {u"A", u"dave"}}});
}

} // namespace

TEST_F(MatrixExport, NestedMembersAreMarkedIndirectOnlyWhenTheBoxIsTicked) {
    Fill(MakeNestedHost());
    const std::string direct =
        Lines({"Member,FullName,G0,G1,G2,G3", "Member,FullName,A,B,C,L", "A,,,●,,●", "B,,●,,,",
               "C,,,,,", "L,,,,,", "alice,アリス,●,,,", "bob,ボブ,,●,,", "carol,キャロル,,,●,",
               "dave,デイブ,,,,●"});
    EXPECT_EQ(Export(), direct);

    view->NestedMembersCheckBox->setChecked(true);
    H().clearCalls();
    EXPECT_EQ(Export(), Lines({"Member,FullName,G0,G1,G2,G3", "Member,FullName,A,B,C,L",
                               "A,,○,●,,●", "B,,●,○,,○", "C,,,,,", "L,,,,,", "alice,アリス,●,○,,○",
                               "bob,ボブ,○,●,,○", "carol,キャロル,,,●,", "dave,デイブ,,,,●"}));
    EXPECT_TRUE(errors.empty()) << errors.front();
    // Each member list once, the cycle included.
    EXPECT_EQ(CallsTo("NetGroupGetUsers").size(), 3u);
    EXPECT_EQ(CallsTo("NetLocalGroupGetMembers").size(), 1u);

    view->NestedMembersCheckBox->setChecked(false);
    EXPECT_EQ(Export(), direct);
}

// The export without a window writes both files from one read of each member list.
TEST_F(MatrixExport, BothFilesWithoutAWindowReadEachMemberListOnce) {
    Install(MakeNestedHost());
    for (const bool nested : {false, true}) {
        SCOPED_TRACE(nested);
        CommandLine line;
        line.target = "CORP";
        line.matrixFile = dir.filePath(QStringLiteral("matrix.csv")).toStdString();
        line.membershipsFile = dir.filePath(QStringLiteral("members.csv")).toStdString();
        line.effective = nested;
        H().clearCalls();
        ASSERT_EQ(RunHeadlessExport(line, stderr, false), kExitOk);
        EXPECT_EQ(CallsTo("NetGroupGetUsers").size(), 3u);
        EXPECT_EQ(CallsTo("NetLocalGroupGetMembers").size(), 1u);
        EXPECT_FALSE(ReadFile(dir.filePath(QStringLiteral("matrix.csv"))).empty());
        EXPECT_FALSE(ReadFile(dir.filePath(QStringLiteral("members.csv"))).empty());
    }
}

TEST_F(MatrixExport, OnTheDemoHostADomainAdminIsInEffectAnAdministrator) {
    Install(host::MakeDemoHost());
    users->FillUserList("KAISHA", "", "");
    view->FillGroupList("KAISHA", "", "", users.get());
    for (const bool nested : {false, true}) {
        SCOPED_TRACE(nested);
        view->NestedMembersCheckBox->setChecked(nested);
        const auto rows = CsvCells(Export());
        ASSERT_GT(rows.size(), 2u);
        const auto column = [&](const char* group) {
            const auto at = std::find(rows[1].begin(), rows[1].end(), Narrow(group));
            return static_cast<std::size_t>(at - rows[1].begin());
        };
        const auto cell = [&](const char* member, const char* group) -> std::string {
            for (const auto& row : rows)
                if (row[0] == Narrow(member))
                    return row.at(column(group));
            return "<no row>";
        };
        EXPECT_EQ(cell("yamashita", "Domain Admins"), Narrow("●"));
        EXPECT_EQ(cell("yamashita", "Administrators"), nested ? Narrow("○") : "");
        EXPECT_EQ(cell("Domain Admins", "Administrators"), Narrow("●"));
        EXPECT_EQ(cell("yamada taro", "Users"), nested ? Narrow("○") : "");
        EXPECT_TRUE(errors.empty()) << errors.front();
    }
}

TEST_F(MatrixExport, TheMembershipListGivesEveryGroupsMembersWithHowTheyBelongInAStableOrder) {
    // Through the model alone, as the export without a window writes it.
    Install(MakeNestedHost());
    TNTUserMan groupMan(nullptr), memberMan(nullptr);
    TGroupListModel model(groupMan, memberMan);
    const auto groups = model.ReadRows("CORP", "", "", true, true, "");
    TNTUserMan userMan(nullptr);
    const auto userRows = TUserListModel(userMan).ReadRows("CORP", "", "", true);
    EXPECT_EQ(MembershipListText(memberMan, groups, userRows),
              Lines({"Group,GroupKind,Member,MemberKind,FullName,How", "A,グローバル,A,group,,B",
                     "A,グローバル,B,group,,direct", "A,グローバル,alice,user,アリス,direct",
                     "A,グローバル,bob,user,ボブ,B", "B,グローバル,A,group,,direct",
                     "B,グローバル,B,group,,A", "B,グローバル,alice,user,アリス,A",
                     "B,グローバル,bob,user,ボブ,direct", "C,グローバル,carol,user,キャロル,direct",
                     "L,ローカル,B,group,,A", "L,ローカル,CORP\\A,group,,direct",
                     "L,ローカル,CORP\\dave,user,デイブ,direct", "L,ローカル,alice,user,アリス,A",
                     "L,ローカル,bob,user,ボブ,A > B"}));
    EXPECT_TRUE(errors.empty()) << errors.front();
    // Each list once for the whole file.
    EXPECT_EQ(CallsTo("NetGroupGetUsers").size(), 3u);
}

// The export's rows, read without SIDs, are the view's rows less the SID, and cost no look-up.
TEST_F(MatrixExport, UserRowsWithoutSidsAreTheSameRowsAndLookNothingUp) {
    Install(MakeNestedHost());
    TNTUserMan withMan(nullptr), withoutMan(nullptr);
    for (const bool skipDisabled : {true, false}) {
        const auto before = CallsTo("LookupAccountNameA").size();
        const auto without =
            TUserListModel(withoutMan).ReadRows("CORP", "", "", skipDisabled, false);
        EXPECT_EQ(CallsTo("LookupAccountNameA").size(), before);
        const auto with = TUserListModel(withMan).ReadRows("CORP", "", "", skipDisabled);
        EXPECT_GT(CallsTo("LookupAccountNameA").size(), before); // the calls are counted
        ASSERT_EQ(without.size(), with.size());
        ASSERT_FALSE(with.empty());
        for (std::size_t i = 0; i < with.size(); ++i) {
            EXPECT_FALSE(with[i].Sid.empty()) << with[i].UserId;
            EXPECT_TRUE(without[i].Sid.empty()) << without[i].UserId;
            EXPECT_EQ(std::tie(without[i].Domain, without[i].UserId, without[i].FullName,
                               without[i].Comment, without[i].Disabled),
                      std::tie(with[i].Domain, with[i].UserId, with[i].FullName, with[i].Comment,
                               with[i].Disabled));
        }
    }
}

// With the box ticked, a member that is a group shows its own members as child rows, each
// saying through which group it comes; a group already open above is not opened again.
TEST_F(MatrixExport, TheDetailsShowNestedMembersAsChildRowsWhenTheBoxIsTicked) {
    Fill(MakeNestedHost());
    QTreeWidgetItem* local = nullptr;
    for (int i = 0; i < view->TreeList->RowCount(); ++i)
        if (TTreeList::CellText(view->TreeList->Row(i), TGroupListFrame::TreeListGroupID) == "L")
            local = view->TreeList->Row(i);
    ASSERT_NE(local, nullptr);
    view->TreeList->setCurrentItem(local);
    EXPECT_TRUE(view->UserList->isColumnHidden(TGroupListFrame::UserListVia));
    EXPECT_EQ(view->UserList->RowCount(), 2);
    EXPECT_EQ(view->UserList->Row(0)->childCount(), 0);

    view->NestedMembersCheckBox->setChecked(true); // shows the focused group again
    ASSERT_TRUE(errors.empty()) << errors.front();
    EXPECT_FALSE(view->UserList->isColumnHidden(TGroupListFrame::UserListVia));
    // Each row as member, full name, how, then its children indented.
    std::vector<std::string> shown;
    std::function<void(const QTreeWidgetItem*, std::string)> walk = [&](const QTreeWidgetItem* row,
                                                                        std::string indent) {
        shown.push_back(indent + TTreeList::CellText(row, 0) + "|" + TTreeList::CellText(row, 1) +
                        "|" + TTreeList::CellText(row, 2));
        for (int c = 0; c < row->childCount(); ++c)
            walk(row->child(c), indent + "  ");
    };
    for (int i = 0; i < view->UserList->RowCount(); ++i)
        walk(view->UserList->Row(i), "");
    EXPECT_EQ(shown, (std::vector<std::string>{
                         Narrow("CORP\\A||直接"),
                         Narrow("  alice|アリス|A経由"),
                         Narrow("  B||A経由"),
                         Narrow("    bob|ボブ|B経由"),
                         Narrow("    A||B経由"), // A is open above: not again
                         Narrow("CORP\\dave||直接"),
                     }));
}
