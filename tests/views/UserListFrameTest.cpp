// The user view: which accounts get a row and with what, and the tab-separated export.

#include "ViewTestSupport.h"
#include "support/FileSizeLimit.h"

#include "platform/rtl/Classes.h"
#include "platform/win/Narrow.h"
#include "views/AnsiText.h"
#include "views/FileEncodingBox.h"
#include "views/Settings.h"
#include "views/TreeList.h"
#include "views/UserListFrameUnit.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <optional>

using namespace viewtest;

namespace {

host::User Account(const char16_t* name, const char16_t* fullName, const char16_t* comment,
                   std::uint32_t rid, bool disabled = false) {
    host::User u;
    u.name = name;
    u.fullName = fullName;
    u.comment = comment;
    u.userId = rid;
    if (disabled)
        u.flags |= 0x0002;
    return u;
}

// WS01 in the domain CORP, whose controller DC1 has four accounts, one of them disabled, one
// whose texts hold a tab and a line break, one with a byte 0x5C inside a double-byte character.
std::unique_ptr<host::Host> MakeExportHost() {
    auto h = std::make_unique<host::Host>();
    h->machine.computerName = u"WS01";
    h->machine.domainName = u"CORP";
    h->machine.dcName = u"DC1";
    h->addStandardLibraries();
    auto dc = std::make_unique<host::MemoryAccountDatabase>(
        u"CORP", host::Sid{1, {0, 0, 0, 0, 0, 5}, {21, 100, 200, 300}});
    dc->addUser(Account(u"suzuki", u"鈴木 花子", u"営業部 課長", 1001));
    dc->addUser(Account(u"gone", u"退職者", u"", 1002, true));
    dc->addUser(Account(u"tabby", u"a\tb", u"1行目\r\n2行目", 1003));
    dc->addUser(Account(u"hyou", u"表計算", u"", 1004));
    h->addServer(u"DC1", std::move(dc));
    h->addServer(u"WS01", std::make_unique<host::MemoryAccountDatabase>(
                              u"WS01", host::Sid{1, {0, 0, 0, 0, 0, 5}, {21, 7, 8, 9}}));
    return h;
}

class UserView : public ViewTest {
  protected:
    void SetUp() override {
        ViewTest::SetUp();
        view = std::make_unique<TUserListFrame>();
    }
    void TearDown() override {
        view.reset();
        ViewTest::TearDown();
    }
    std::vector<std::string> UserIds() const {
        return Column(view->TreeList, TUserListFrame::TreeListUserID);
    }
    std::optional<std::vector<std::string>> RowOf(const std::string& user) const {
        for (int i = 0; i < view->TreeList->RowCount(); ++i) {
            auto row = Row(view->TreeList, i);
            if (row[TUserListFrame::TreeListUserID] == user)
                return row;
        }
        return std::nullopt;
    }
    bool Listed(const std::string& user) const {
        const auto ids = UserIds();
        return std::find(ids.begin(), ids.end(), user) != ids.end();
    }

    std::unique_ptr<TUserListFrame> view;
};

} // namespace

TEST_F(UserView, IsBuiltAsItsResourceSaysAndLoadingItReachesNoServer) {
    H().clearCalls();
    TUserListFrame fresh;
    for (const host::CallRecord& call : H().calls())
        EXPECT_EQ(call.entry, "GetComputerNameA");

    EXPECT_EQ(fresh.StatusLabel->text(), QStringLiteral("ドメインのユーザ情報を取得中"));
    EXPECT_EQ(fresh.EnabledUserOnlyCheckBox->text(),
              QStringLiteral("ログイン無効アカウントを含めない"));
    EXPECT_TRUE(fresh.EnabledUserOnlyCheckBox->isChecked());
    EXPECT_TRUE(fresh.EnabledUserOnlyCheckBox->isEnabled());
    EXPECT_EQ(fresh.XlsExportButton->text(), QStringLiteral("TXT出力"));
    const QStringList captions{QStringLiteral("ドメイン"),   QStringLiteral("ユーザID"),
                               QStringLiteral("フルネーム"), QStringLiteral("説明"),
                               QStringLiteral("SID"),        QStringLiteral("状態")};
    const int widths[] = {138, 126, 139, 186, 170};
    ASSERT_EQ(fresh.TreeList->columnCount(), 6);
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(fresh.TreeList->headerItem()->text(c), captions[c]);
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(fresh.TreeList->columnWidth(c), widths[c]);
    // The disabled accounts' column appears only when they are listed.
    EXPECT_TRUE(fresh.TreeList->isColumnHidden(TUserListFrame::TreeListDisabled));
    EXPECT_EQ(fresh.TreeList->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(fresh.TreeList->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(fresh.TreeList->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_FALSE(fresh.TreeList->rootIsDecorated());
}

TEST_F(UserView, ListsTheEnabledAccountsInServerOrderAndLeavesOutDisabledOnes) {
    struct Case {
        const char* domain;
        const char16_t* server;
    };
    for (const Case& c : {Case{"KAISHA", u"DC01"}, Case{".", u"PC-SOUMU01"}}) {
        SCOPED_TRACE(c.domain);
        view->FillUserList(c.domain, "", "");

        std::vector<std::string> expected;
        for (const host::WString& name : Accounts(c.server).userNames())
            if ((Accounts(c.server).findUser(name)->flags & 0x0002) == 0)
                expected.push_back(Narrow(QString::fromStdU16String(name).toStdString()));
        EXPECT_EQ(UserIds(), expected);
        EXPECT_FALSE(Listed("Guest"));
        for (const std::string& cell : Column(view->TreeList, TUserListFrame::TreeListDomain))
            EXPECT_EQ(cell, c.domain);
    }
    EXPECT_EQ(UserIds().size(), 2u); // the workstation: Administrator and soumu01

    view->FillUserList("KAISHA", "", "");
    EXPECT_FALSE(Listed("sakamoto"));
    const auto tanaka = RowOf("tanaka");
    ASSERT_TRUE(tanaka);
    EXPECT_EQ((*tanaka)[TUserListFrame::TreeListFullName], Narrow("田中 健一"));
    EXPECT_EQ((*tanaka)[TUserListFrame::TreeListDesc], Narrow("営業部 部長"));
    EXPECT_EQ((*tanaka)[TUserListFrame::TreeListSID],
              "S-1-5-21-1004336348-1177238915-682003330-1105");
    // A name with a blank is one row, shown as the server gave it.
    EXPECT_TRUE(Listed("yamada taro"));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// The record's reads never fail: an unreadable account is listed with empty texts and, as its
// flags are unknown, is not taken for a disabled one. A SID that cannot be found leaves the
// cell empty.
TEST_F(UserView, AnAccountWhoseRecordOrSidCannotBeReadStillGetsARow) {
    H().faults.push_back(ForUser(Fails("NetUserGetInfo", 5), u"tanaka"));
    H().faults.push_back(ForUser(Fails("NetUserGetInfo", 5), u"sakamoto"));
    H().faults.push_back(ForUser(Fails("LookupAccountNameA", 1332), u"ito"));

    view->FillUserList("KAISHA", "", "");

    ASSERT_TRUE(errors.empty());
    const auto tanaka = RowOf("tanaka");
    ASSERT_TRUE(tanaka);
    EXPECT_EQ((*tanaka)[TUserListFrame::TreeListFullName], "");
    EXPECT_EQ((*tanaka)[TUserListFrame::TreeListDesc], "");
    EXPECT_EQ((*tanaka)[TUserListFrame::TreeListSID],
              "S-1-5-21-1004336348-1177238915-682003330-1105");
    EXPECT_TRUE(Listed("sakamoto"));
    const auto ito = RowOf("ito");
    ASSERT_TRUE(ito);
    EXPECT_EQ((*ito)[TUserListFrame::TreeListFullName], Narrow("伊藤 大輔"));
    EXPECT_EQ((*ito)[TUserListFrame::TreeListSID], "");
    EXPECT_EQ(H().buffers().outstanding(), 0u);
}

TEST_F(UserView, AFailedEnumerationRaisesOutOfTheFillAndTheStatusLineSaysItFailed) {
    view->FillUserList("KAISHA", "", "");
    H().faults.push_back(Fails("NetUserEnum", 53));
    try {
        view->FillUserList("", "", "");
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message.rfind("53: ", 0), 0u) << e.Message;
    }
    EXPECT_EQ(view->TreeList->RowCount(), 0);
    EXPECT_EQ(view->StatusLabel->text(), QStringLiteral("ドメイン()のユーザ一覧を取得できませんでした"));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // No domain controller: the fill ends before any enumeration, with the same status line.
    H().faults.clear();
    H().faults.push_back(Fails("NetGetDCName", NERR_DCNotFound));
    EXPECT_THROW(view->FillUserList("KAISHA", "", ""), Exception);
    EXPECT_EQ(view->StatusLabel->text(),
              QStringLiteral("ドメイン(KAISHA)のユーザ一覧を取得できませんでした"));
}

// Another administrator at work: every enumeration of DC1's accounts finds a new account in
// front of the others, and the one added two enumerations before gone again.
void ChurnAccountsOnEveryEnumeration(host::Host& h) {
    auto round = std::make_shared<int>(0);
    h.beforeNetCall = [round](host::Host& on, const std::string& entry) {
        if (entry != "NetUserEnum")
            return;
        host::MemoryAccountDatabase& db = MemoryStore(on.findServer(u"DC1"));
        ++*round;
        const auto number = [](int n) { return host::WString(u"new") + char16_t(u'0' + n); };
        std::vector<host::User> rest;
        for (const host::WString& name : db.userNames())
            rest.push_back(*db.findUser(name));
        for (const host::User& u : rest)
            db.deleteUser(u.name);
        db.addUser(Account(number(*round).c_str(), u"臨時", u"", 5000 + *round));
        for (const host::User& u : rest)
            if (u.name != number(*round - 2))
                db.addUser(u);
    };
}

TEST_F(UserView, AccountsAddedAndRemovedDuringTheFillLeaveEveryOtherAccountListedOnce) {
    auto h = MakeExportHost();
    ChurnAccountsOnEveryEnumeration(*h);
    Install(std::move(h));

    view->FillUserList("CORP", "", "");

    ASSERT_TRUE(errors.empty());
    // One enumeration, walked: the account that was new then, and each enabled one once.
    EXPECT_EQ(UserIds(), (std::vector<std::string>{"new1", "suzuki", "tabby", "hyou"}));
    EXPECT_EQ(CallsTo("NetUserEnum").size(), 1u);
    EXPECT_EQ(CallsTo("NetUserGetInfo").size(), 5u); // every listed account, the disabled one too
    const auto suzuki = RowOf("suzuki");
    ASSERT_TRUE(suzuki);
    EXPECT_EQ((*suzuki)[TUserListFrame::TreeListFullName], Narrow("鈴木 花子"));
    EXPECT_EQ((*suzuki)[TUserListFrame::TreeListSID], "S-1-5-21-100-200-300-1001");
}

// An enumeration that fails on a later page ends the fill before any row: the names of the
// first page are never shown as if they were the whole list.
TEST_F(UserView, AnEnumerationFailingOnALaterPageRaisesWithoutRowsAndFreesItsPages) {
    auto h = MakeExportHost();
    host::AccountDatabase& dc = *h->findServer(u"DC1")->accounts;
    for (int i = 0; i < 3000; ++i) {
        const std::string name = "many" + std::to_string(i);
        dc.addUser(Account(host::WString(name.begin(), name.end()).c_str(), u"", u"",
                           10000 + static_cast<std::uint32_t>(i)));
    }
    h->beforeNetCall = [calls = 0](host::Host& on, const std::string& entry) mutable {
        if (entry == "NetUserEnum" && ++calls == 2)
            on.faults.push_back(Once(Fails("NetUserEnum", 1722)));
    };
    Install(std::move(h));

    try {
        view->FillUserList("CORP", "", "");
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message.rfind("1722: ", 0), 0u) << e.Message;
    }
    EXPECT_EQ(CallsTo("NetUserEnum").size(), 2u);
    EXPECT_EQ(view->TreeList->RowCount(), 0);
    EXPECT_TRUE(CallsTo("NetUserGetInfo").empty());
    EXPECT_EQ(H().buffers().outstanding(), 0u);
    EXPECT_EQ(view->StatusLabel->text(),
              QStringLiteral("ドメイン(CORP)のユーザ一覧を取得できませんでした"));
}

TEST_F(UserView, GetUserRowsAppendsEachRowsIdAndFullNameInListOrder) {
    TStringList ids, names;
    ids.Add("kept");
    names.Add("kept");
    view->GetUserRows(&ids, &names);
    EXPECT_EQ(ids.Count(), 1);
    EXPECT_EQ(names.Count(), 1);

    Install(MakeExportHost());
    view->FillUserList("CORP", "", "");
    view->GetUserRows(&ids, &names);
    EXPECT_EQ(ids.CommaText(), "kept,suzuki,tabby,hyou");
    ASSERT_EQ(names.Count(), 4);
    EXPECT_EQ(names[0], "kept");
    EXPECT_EQ(names[1], "\x97\xE9\x96\xD8\x20\x89\xD4\x8E\x71"); // 鈴木 花子 in code page 932
    EXPECT_EQ(names[2], "a\tb");
    EXPECT_EQ(names[3], "\x95\x5C\x8C\x76\x8E\x5A"); // 表計算
}

TEST_F(UserView, ExportWritesTheHeaderAndOneLinePerRowAsNarrowBytesEndingInCrLf) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Install(MakeExportHost());

    // Never filled: the header alone.
    saveAnswer = dir.filePath("empty.txt");
    Press(view->XlsExportButton);
    EXPECT_EQ(ReadFile(dir.filePath("empty.txt")), "User\tFullName\tComment\r\n");
    ASSERT_EQ(saveRequests.size(), 1u);
    EXPECT_EQ(QFileInfo(saveRequests[0].fileName).fileName(), QStringLiteral("userlist.txt"));
    EXPECT_EQ(saveRequests[0].defaultExtension, QStringLiteral("txt"));

    view->FillUserList("CORP", "", "");
    const QString path = dir.filePath("users.txt");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older and much longer file that must be replaced entirely");
    }
    saveAnswer = path;
    Press(view->XlsExportButton);

    ASSERT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(ReadFile(path), "User\tFullName\tComment\r\n"
                              "suzuki\t\x97\xE9\x96\xD8\x20\x89\xD4\x8E\x71\t\x89\x63\x8B\xC6\x95"
                              "\x94\x20\x89\xDB\x92\xB7\r\n"
                              "tabby\t\"a\tb\"\t\"1\x8D\x73\x96\xDA\n2\x8D\x73\x96\xDA\"\r\n"
                              "hyou\t\x95\x5C\x8C\x76\x8E\x5A\t\r\n");
    // The dialog proposes the name chosen last.
    EXPECT_EQ(saveRequests.back().fileName, dir.filePath("empty.txt"));
}

// The user sorts; the text export and the matrix's user rows take the rows as shown, a new
// fill keeps the sort, and the count beside the button follows the rows.
TEST_F(UserView, TheExportAndGetUserRowsFollowTheSortAndTheCountFollowsTheRows) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Install(MakeExportHost());
    view->resize(800, 300);
    view->show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(view->UserCountLabel->text().isEmpty());

    view->FillUserList("CORP", "", "");
    EXPECT_EQ(UserIds(), (std::vector<std::string>{"suzuki", "tabby", "hyou"})); // as read
    EXPECT_EQ(view->UserCountLabel->text(), QStringLiteral("ユーザ 3 件"));
    ClickHeader(view->TreeList, TUserListFrame::TreeListUserID);
    EXPECT_EQ(UserIds(), (std::vector<std::string>{"hyou", "suzuki", "tabby"}));
    ClickHeader(view->TreeList, TUserListFrame::TreeListSID);
    ClickHeader(view->TreeList, TUserListFrame::TreeListSID); // RIDs 1004, 1003, 1001
    EXPECT_EQ(UserIds(), (std::vector<std::string>{"hyou", "tabby", "suzuki"}));

    saveAnswer = dir.filePath("sorted.txt");
    Press(view->XlsExportButton);
    ASSERT_TRUE(errors.empty()) << errors.front();
    const std::string file = ReadFile(dir.filePath("sorted.txt"));
    const auto hyou = file.find("\r\nhyou\t");
    const auto tabby = file.find("\r\ntabby\t");
    const auto suzuki = file.find("\r\nsuzuki\t");
    EXPECT_TRUE(hyou < tabby && tabby < suzuki && suzuki != std::string::npos) << file;
    TStringList ids, names;
    view->GetUserRows(&ids, &names);
    EXPECT_EQ(ids.CommaText(), "hyou,tabby,suzuki");

    view->FillUserList("CORP", "", "");
    EXPECT_EQ(UserIds(), (std::vector<std::string>{"hyou", "tabby", "suzuki"}));
    EXPECT_EQ(view->UserCountLabel->text(), QStringLiteral("ユーザ 3 件"));
    H().faults.push_back(Fails("NetUserEnum", 53));
    EXPECT_THROW(view->FillUserList("CORP", "", ""), Exception);
    EXPECT_EQ(view->UserCountLabel->text(), QStringLiteral("ユーザ 0 件"));
}

// Cleared, the box lets the fill list disabled accounts too: greyed, "無効" in the last
// column, which the text file then gets as well. Ticked again, all is as before.
TEST_F(UserView, DisabledAccountsOnRequestAreGreyedAndMarkedInALastColumnThatTheFileGetsToo) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Install(MakeExportHost());
    view->EnabledUserOnlyCheckBox->setChecked(false);
    view->FillUserList("CORP", "", "");

    EXPECT_EQ(UserIds(), (std::vector<std::string>{"suzuki", "gone", "tabby", "hyou"}));
    EXPECT_FALSE(view->TreeList->isColumnHidden(TUserListFrame::TreeListDisabled));
    EXPECT_EQ(Column(view->TreeList, TUserListFrame::TreeListDisabled),
              (std::vector<std::string>{"", Narrow("無効"), "", ""}));
    const QColor grey = view->TreeList->palette().color(QPalette::Disabled, QPalette::Text);
    for (int i = 0; i < view->TreeList->RowCount(); ++i)
        for (const int c : {TUserListFrame::TreeListUserID, TUserListFrame::TreeListDisabled})
            EXPECT_EQ(view->TreeList->Row(i)->foreground(c).color() == grey, i == 1) << i;
    EXPECT_EQ(view->UserCountLabel->text(), QStringLiteral("ユーザ 4 件"));
    view->TreeList->Row(1)->setSelected(true);
    EXPECT_EQ(view->TreeList->SelectedRowsText(),
              QStringLiteral("ドメイン\tユーザID\tフルネーム\t説明\tSID\t状態\n"
                             "CORP\tgone\t退職者\t\tS-1-5-21-100-200-300-1002\t無効\n"));

    saveAnswer = dir.filePath("all.txt");
    Press(view->XlsExportButton);
    ASSERT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(ReadFile(dir.filePath("all.txt")),
              "User\tFullName\tComment\tDisabled\r\n"
              "suzuki\t\x97\xE9\x96\xD8\x20\x89\xD4\x8E\x71\t\x89\x63\x8B\xC6\x95"
              "\x94\x20\x89\xDB\x92\xB7\t\r\n" +
                  Narrow("gone\t退職者\t\t無効\r\n") +
                  "tabby\t\"a\tb\"\t\"1\x8D\x73\x96\xDA\n2\x8D\x73\x96\xDA\"\t\r\n"
                  "hyou\t\x95\x5C\x8C\x76\x8E\x5A\t\t\r\n");
    TStringList ids, names;
    view->GetUserRows(&ids, &names); // the matrix's user rows
    EXPECT_EQ(ids.CommaText(), "suzuki,gone,tabby,hyou");

    view->EnabledUserOnlyCheckBox->setChecked(true);
    view->FillUserList("CORP", "", "");
    EXPECT_EQ(UserIds(), (std::vector<std::string>{"suzuki", "tabby", "hyou"}));
    EXPECT_TRUE(view->TreeList->isColumnHidden(TUserListFrame::TreeListDisabled));
    Press(view->XlsExportButton);
    EXPECT_EQ(ReadFile(dir.filePath("all.txt")).rfind("User\tFullName\tComment\r\n", 0), 0u);
}

// The encoding beside the button starts at what the system's code page writes, writes the
// file in the one chosen, and is remembered for the next start. A text that code page 932
// cannot hold is refused by name instead of being written with a stand-in.
TEST_F(UserView, TheChosenEncodingWritesTheFileAndIsRemembered) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Install(MakeExportHost());
    view = std::make_unique<TUserListFrame>();
    EXPECT_EQ(view->EncodingComboBox->Encoding(), TFileEncoding::Cp932);
    view->FillUserList("CORP", "", "");
    saveAnswer = dir.filePath("cp932.txt");
    Press(view->XlsExportButton);
    const std::string cp932 = ReadFile(dir.filePath("cp932.txt"));
    EXPECT_NE(cp932.find("\x97\xE9\x96\xD8"), std::string::npos); // 鈴木

    view->EncodingComboBox->setCurrentIndex(
        view->EncodingComboBox->findText(QStringLiteral("UTF-8 (BOM付き)")));
    saveAnswer = dir.filePath("bom.txt");
    Press(view->XlsExportButton);
    ASSERT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(ReadFile(dir.filePath("bom.txt")),
              "\xEF\xBB\xBF" + AnsiToQString(cp932).toUtf8().toStdString());
    EXPECT_EQ(TUserListFrame().EncodingComboBox->Encoding(), TFileEncoding::Utf8Bom);

    // A computer whose code page is UTF-8 writes UTF-8 unless told otherwise.
    auto utf8 = MakeExportHost();
    utf8->machine.ansiCodePage = 65001;
    MemoryStore(utf8->findServer(u"DC1")).findUser(u"hyou")->fullName = u"𠮷野 家";
    Install(std::move(utf8));
    ProgramSettings().clear();
    view = std::make_unique<TUserListFrame>();
    EXPECT_EQ(view->EncodingComboBox->Encoding(), TFileEncoding::Utf8);
    view->FillUserList("CORP", "", "");
    saveAnswer = dir.filePath("utf8.txt");
    Press(view->XlsExportButton);
    EXPECT_NE(ReadFile(dir.filePath("utf8.txt")).find("hyou\t𠮷野 家\t"), std::string::npos);

    view->EncodingComboBox->SetEncoding(TFileEncoding::Cp932);
    saveAnswer = dir.filePath("refused.txt");
    Press(view->XlsExportButton);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("「𠮷」は CP932 で表せないため"), std::string::npos) << errors[0];
    EXPECT_EQ(ReadFile(dir.filePath("refused.txt")), "<missing>");
}

TEST_F(UserView, ACancelledExportWritesNothingAndAnUnwritableFileReachesTheDefaultHandler) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    view->FillUserList(".", "", "");

    saveAnswer.reset();
    {
        InDirectory here(dir.path()); // where the proposed "userlist.txt" would go
        Press(view->XlsExportButton);
    }
    EXPECT_EQ(saveRequests.size(), 1u);
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
    EXPECT_TRUE(errors.empty());

    saveAnswer = dir.filePath("no/such/folder/users.txt");
    Press(view->XlsExportButton);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("Cannot create file \"" +
                                  dir.filePath("no/such/folder/users.txt").toStdString() + "\". ",
                              0),
              0u)
        << errors[0];
    EXPECT_EQ(view->TreeList->RowCount(), 2);
}

// A spreadsheet reads the file as one cell per value: a value holding a tab, a line break or a
// double quote is quoted with inner quotes doubled (CR LF inside it becomes LF, as in the
// matrix), a value that a spreadsheet would take for a formula gets a leading single quote,
// and every other value keeps its bytes. Code page 932 second bytes never count: 0x40 '@' is
// one, and the bytes that cause quoting all lie below the second-byte range.
TEST_F(UserView, ExportKeepsEachValueOneCellAndWritesFormulasAsText) {
    struct Case {
        std::string value;
        std::string field;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"a\tb", "\"a\tb\""},
        {"1\r\n2", "\"1\n2\""},
        {"1\n2", "\"1\n2\""},
        {"1\r2", "\"1\r2\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"=1+2", "'=1+2"},
        {"+81 3", "'+81 3"},
        {"-x", "'-x"},
        {"@u", "'@u"},
        {"=HYPERLINK(\"h\")", "\"'=HYPERLINK(\"\"h\"\")\""},
        {"\tx", "\"'\tx\""},
        {"\rx", "\"'\rx\""},
        {"a=1", "a=1"},
        {" =1", " =1"},
        {"", ""},
        {"\x83\x40", "\x83\x40"},     // a double-byte character ending in 0x40
        {"\x83\x40=1", "\x83\x40=1"}, // starts with that character, not with '@'
        {"x\x83\x40", "x\x83\x40"},
        {"\x95\x5C\x8C\x76", "\x95\x5C\x8C\x76"}, // 0x5C second byte
        {"\x83\t", "\"\x83\t\""},                 // a lone lead byte does not hide the tab
        {"'x", "'x"},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::string expected = "User\tFullName\tComment\r\n";
    for (const Case& c : cases) {
        // The value as user id, full name and description at once; domain and SID stay out.
        view->TreeList->AddRow({"CORP", c.value, c.value, c.value, "S-1-5-21-1"});
        expected += c.field + '\t' + c.field + '\t' + c.field + "\r\n";
    }
    saveAnswer = dir.filePath("users.txt");
    Press(view->XlsExportButton);
    ASSERT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(ReadFile(dir.filePath("users.txt")), expected);
}

// A write that fails half-way (here: the file size limit) leaves an existing file as it was
// and no new one, and the message names the file and the system's reason.
TEST_F(UserView, AnExportThatFailsHalfWayLeavesNoTruncatedFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Install(MakeExportHost());
    view->FillUserList("CORP", "", "");
    const QString existing = dir.filePath("users.txt");
    {
        QFile old(existing);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the previous export");
    }
    for (const QString& path : {existing, dir.filePath("new.txt")}) {
        SCOPED_TRACE(path.toStdString());
        errors.clear();
        saveAnswer = path;
        {
            FileSizeLimit limit(30); // the header fits, the first row does not
            Press(view->XlsExportButton);
        }
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0], "Cannot write file \"" + path.toStdString() + "\". File too large");
    }
    EXPECT_EQ(ReadFile(existing), "the previous export");
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"users.txt"});

    // Without the limit the same export replaces the file completely.
    errors.clear();
    saveAnswer = existing;
    Press(view->XlsExportButton);
    ASSERT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(ReadFile(existing).rfind("User\tFullName\tComment\r\nsuzuki\t", 0), 0u);
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"users.txt"});
}

// A file saved under a bare name would land in whatever folder the program was started from.
TEST_F(UserView, TheSaveDialogFirstProposesTheDocumentsFolderOrHomeThenWhatWasChosen) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // Restores a variable however the test ends.
    struct Variable {
        const char* name;
        std::optional<QByteArray> previous;
        Variable(const char* n, const QString& value) : name(n) {
            if (qEnvironmentVariableIsSet(name))
                previous = qgetenv(name);
            qputenv(name, QFile::encodeName(value));
        }
        ~Variable() { previous ? qputenv(name, *previous) : qunsetenv(name); }
    };
    const Variable homeVariable("HOME", home.path());
    const Variable configVariable("XDG_CONFIG_HOME", home.filePath("config"));
    saveAnswer.reset();
    for (const bool documents : {false, true}) {
        SCOPED_TRACE(documents);
        if (documents) {
            ASSERT_TRUE(QDir(home.path()).mkdir("Documents"));
        }
        TUserListFrame fresh;
        saveRequests.clear();
        Press(fresh.XlsExportButton);
        ASSERT_EQ(saveRequests.size(), 1u);
        EXPECT_EQ(saveRequests[0].fileName,
                  home.filePath(documents ? "Documents/userlist.txt" : "userlist.txt"));
    }
}

TEST_F(UserView, EveryWholeSidIsReadableInAWindowOfTheDesignWidth) {
    TUserListFrame shown;
    shown.resize(760, 400);
    shown.show();
    shown.FillUserList("KAISHA", "", "");
    QCoreApplication::processEvents();
    ASSERT_TRUE(errors.empty()) << errors.front();
    ASSERT_GT(shown.TreeList->RowCount(), 0);
    for (int i = 0; i < shown.TreeList->RowCount(); ++i) {
        const QModelIndex sid =
            shown.TreeList->indexFromItem(shown.TreeList->Row(i), TUserListFrame::TreeListSID);
        EXPECT_FALSE(sid.data().toString().isEmpty());
        EXPECT_EQ(shown.TreeList->CutCellText(sid), QString())
            << sid.data().toString().toStdString();
    }
}
