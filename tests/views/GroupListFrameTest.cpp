// The group view: the filtered group list, the details of the focused group, and what a
// failure leaves behind.

#include "ViewTestSupport.h"

#include "platform/win/Narrow.h"
#include "views/AnsiText.h"
#include "views/GroupListFrameUnit.h"
#include "views/TreeList.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace viewtest;

namespace {

// Fixture giving each test a fresh TGroupListFrame over the host prepared by ViewTest. The view is
// destroyed before ViewTest::TearDown runs, so whatever the base teardown checks sees the frame
// already gone.
class GroupView : public ViewTest {
  protected:
    void SetUp() override {
        ViewTest::SetUp();
        view = std::make_unique<TGroupListFrame>();
    }
    void TearDown() override {
        view.reset();
        ViewTest::TearDown();
    }
    // Column reads one column of a list, by the frame's column constant, as narrowed strings, so
    // comparisons need Narrow or N on the expected side.
    std::vector<std::string> Groups() const {
        return Column(view->TreeList, TGroupListFrame::TreeListGroupID);
    }
    std::vector<std::string> Kinds() const {
        return Column(view->TreeList, TGroupListFrame::TreeListGroupType);
    }
    std::vector<std::string> Members() const {
        return Column(view->UserList, TGroupListFrame::UserListUser);
    }
    std::vector<std::string> FullNames() const {
        return Column(view->UserList, TGroupListFrame::UserListFullName);
    }
    // Index of the first row whose group column equals the name, or -1 when no row does.
    int RowOf(const std::string& group) const {
        const auto groups = Groups();
        const auto it = std::find(groups.begin(), groups.end(), group);
        return it == groups.end() ? -1 : static_cast<int>(it - groups.begin());
    }
    // Focuses a row as a click would.
    void Focus(const std::string& group) {
        const int row = RowOf(group);
        // An ASSERT inside a void helper returns only from Focus, so a missing row stops the focus
        // but not the calling test.
        ASSERT_GE(row, 0) << group;
        QTreeWidgetItem* item = view->TreeList->Row(row);
        // The current item is set inside Deliver, so the focus change reaches the view through the
        // same path the other simulated input in these tests takes.
        Deliver([this, item] { view->TreeList->setCurrentItem(item); });
    }
    // Narrows each UTF-8 literal so a whole expected list can be compared with column text;
    // Narrowed below does the same for a vector.
    static std::vector<std::string> N(std::initializer_list<const char*> utf8) {
        std::vector<std::string> out;
        for (const char* text : utf8)
            out.push_back(Narrow(text));
        return out;
    }

    std::unique_ptr<TGroupListFrame> view;
};

// Read order of the demo domain: these 11 global groups, then the 7 local groups below, 18 rows in
// all, which is what the counts 11, 7 and 18 in the tests rely on.
const std::vector<std::string> kDomainGlobals = {
    "Domain Admins", "Domain Users", "Domain Guests",  "営業部",        "総務部",        "経理部",
    "ソフト開発",    "人事部",       "情報システム部", "プロジェクトA", "旧システム保守"};
const std::vector<std::string> kDomainLocals = {
    "Administrators",       "Users",           "Guests", "Print Operators", "Backup Operators",
    "ファイルサーバ利用者", "リモート接続許可"};

std::vector<std::string> Narrowed(const std::vector<std::string>& utf8) {
    std::vector<std::string> out;
    for (const std::string& text : utf8)
        out.push_back(Narrow(text));
    return out;
}

} // namespace

// Before any fill both kind boxes are checked, the two check boxes below are clear, and the detail
// label and description are empty.
TEST_F(GroupView, IsBuiltAsItsResourceSaysAndShowsNoDetailsBeforeAFill) {
    EXPECT_EQ(view->StatusLabel->text(), QStringLiteral("ドメインのグループ情報を取得中"));
    EXPECT_EQ(view->GroupBox1->title(), QStringLiteral("絞込み条件"));
    EXPECT_EQ(view->ReQueryButton->text(), QStringLiteral("絞込み"));
    EXPECT_TRUE(view->GlobalGroupCheckBox->isChecked());
    EXPECT_TRUE(view->LocalGroupCheckBox->isChecked());
    EXPECT_EQ(view->MakeMatrixButton->text(), QStringLiteral("グループメンバ対応表作成"));
    EXPECT_FALSE(view->OnlySelectedCheckBox->isChecked());
    EXPECT_FALSE(view->ExcludeUserCheckBox->isChecked());
    EXPECT_EQ(view->SaveDialog1.FileName, QStringLiteral("groupmember.csv"));
    EXPECT_EQ(view->SaveDialog1.DefaultExt, QStringLiteral("csv"));
    EXPECT_EQ(view->TreeList->headerItem()->text(0), QStringLiteral("タイプ"));
    EXPECT_EQ(view->TreeList->headerItem()->text(1), QStringLiteral("グループ"));
    EXPECT_EQ(view->TreeList->columnWidth(0), 135);
    EXPECT_EQ(view->TreeList->columnWidth(1), 239);
    EXPECT_EQ(view->UserList->headerItem()->text(0), QStringLiteral("メンバ"));
    EXPECT_EQ(view->UserList->headerItem()->text(1), QStringLiteral("フルネーム"));
    for (const TTreeList* list : {view->TreeList, view->UserList}) {
        EXPECT_EQ(list->editTriggers(), QAbstractItemView::NoEditTriggers);
        EXPECT_EQ(list->selectionMode(), QAbstractItemView::ExtendedSelection);
    }
    EXPECT_TRUE(view->GroupNameLabel->text().isEmpty());
    EXPECT_TRUE(view->CommentMemo->toPlainText().isEmpty());
}

// A fill with an empty user name and password reads the domain with both kind boxes on.
TEST_F(GroupView, ListsGlobalGroupsThenLocalGroupsAndShowsTheFirstOnesDetails) {
    view->FillGroupList("KAISHA", "", "", nullptr);

    std::vector<std::string> expected = Narrowed(kDomainGlobals);
    const auto locals = Narrowed(kDomainLocals);
    expected.insert(expected.end(), locals.begin(), locals.end());
    EXPECT_EQ(Groups(), expected);
    const auto kinds = Kinds();
    // The first 11 rows must all be global and the remaining 7 all local, so the two kinds are not
    // interleaved.
    EXPECT_EQ(std::count(kinds.begin(), kinds.begin() + 11, Narrow("グローバル")), 11);
    EXPECT_EQ(std::count(kinds.begin() + 11, kinds.end(), Narrow("ローカル")), 7);
    EXPECT_EQ(view->StatusLabel->text(), QStringLiteral("ドメイン(KAISHA)のグループ一覧"));

    // No click needed: the first row is focused and its details shown.
    EXPECT_EQ(view->TreeList->currentItem(), view->TreeList->Row(0));
    EXPECT_EQ(view->GroupNameLabel->text(), QStringLiteral("Domain Admins"));
    EXPECT_EQ(view->CommentMemo->toPlainText(), QStringLiteral("ドメインの管理者"));
    EXPECT_EQ(Members(), (std::vector<std::string>{"Administrator", "yamashita"}));
    EXPECT_EQ(FullNames(), (std::vector<std::string>{"", Narrow("山下 浩二")}));
    // The fill leaves no override cursor set and no buffer outstanding, checked here mid-test
    // rather than only at teardown.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(H().buffers().outstanding(), 0u);
}

// Case-sensitive, unchanged (a leading blank counts), and only whole characters match: the
// second byte of a double-byte character is no letter.
TEST_F(GroupView, KeywordKeepsTheGroupsWhoseNameContainsItExactly) {
    struct Case {
        const char* keyword;
        std::vector<std::string> groups;
    };
    // The empty keyword keeps all 18 groups in read order; the other rows show case sensitivity, a
    // kept leading blank and double-byte matching.
    const Case cases[] = {
        {"",
         [] {
             auto all = kDomainGlobals;
             all.insert(all.end(), kDomainLocals.begin(), kDomainLocals.end());
             return all;
         }()},
        {"admin", {}},
        {"Admin", {"Domain Admins", "Administrators"}},
        {" Users", {"Domain Users"}},
        {"Users", {"Domain Users", "Users"}},
        {"部", {"営業部", "総務部", "経理部", "人事部", "情報システム部"}},
        {"ソ", {"ソフト開発"}},
        {"g", {}},  // ト and ジ end in the byte of "g" in code page 932
        {"\\", {}}, // ソ ends in 0x5C
    };
    // One fill, then each keyword is applied by a press of the button, which reads the lists anew
    // every time.
    view->FillGroupList("KAISHA", "", "", nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyword);
        view->KeywordEdit->setText(QString::fromUtf8(c.keyword));
        Press(view->ReQueryButton);
        // The streamed message is evaluated only when the assertion fails, that is when errors is
        // non-empty, so front() is never called on an empty vector.
        ASSERT_TRUE(errors.empty()) << errors.front();
        EXPECT_EQ(Groups(), Narrowed(c.groups));
    }
}

// Enter in the keyword box is a press of 絞込み: same filter, same handling of a failure.
TEST_F(GroupView, EnterInTheKeywordBoxFiltersAsTheButtonDoes) {
    // Sends a Return key press straight to the keyword edit rather than clicking the button.
    const auto pressEnter = [this] {
        Deliver([this] {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QCoreApplication::sendEvent(view->KeywordEdit, &press);
        });
    };
    view->FillGroupList("KAISHA", "", "", nullptr);
    view->KeywordEdit->setText(QStringLiteral("Admin"));
    // The call log is cleared so the count below holds only the calls of this press.
    H().clearCalls();
    pressEnter();
    ASSERT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(Groups(), (std::vector<std::string>{"Domain Admins", "Administrators"}));
    EXPECT_EQ(CallsTo("NetGroupEnum").size(), 1u); // read anew, as the button does

    // The next NetGroupEnum fails once with status 5; the reported message must start with "5: "
    // (rfind at position 0 tests a prefix) and the wait cursor must be gone.
    H().faults.push_back(Once(Fails("NetGroupEnum", 5)));
    pressEnter();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("5: ", 0), 0u) << errors[0];
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(GroupView, KindBoxesChooseWhichListsAreReadAndAnEmptyResultKeepsTheDetails) {
    view->FillGroupList("KAISHA", "", "", nullptr);
    // A global group is focused first so the later details can be seen to come from a different
    // fill.
    Focus(Narrow("ソフト開発"));

    view->LocalGroupCheckBox->setChecked(false);
    Press(view->ReQueryButton);
    EXPECT_EQ(Groups(), Narrowed(kDomainGlobals));

    view->GlobalGroupCheckBox->setChecked(false);
    view->LocalGroupCheckBox->setChecked(true);
    Press(view->ReQueryButton);
    EXPECT_EQ(Groups(), Narrowed(kDomainLocals));

    // With both boxes off nothing is read: the list is empty, yet the status label still names the
    // target ".".
    view->LocalGroupCheckBox->setChecked(false);
    view->FillGroupList(".", "", "", nullptr);
    EXPECT_TRUE(Groups().empty());
    EXPECT_EQ(view->StatusLabel->text(), QStringLiteral("ドメイン(.)のグループ一覧"));
    // The details still show the last focused group, the first local group of the fill before.
    EXPECT_EQ(view->GroupNameLabel->text(), QStringLiteral("Administrators"));
    EXPECT_EQ(Members(), N({"KAISHA\\Administrator", "KAISHA\\Domain Admins"}));
    EXPECT_TRUE(errors.empty());
}

// The counts: groups shown, of how many read while the keyword hides some; members of the
// focused group. The kind boxes choose what is read, so they narrow the total too.
TEST_F(GroupView, CountsSayHowManyGroupsAreShownOfHowManyAndHowManyMembers) {
    // The count labels stay empty until the first fill.
    EXPECT_TRUE(view->GroupCountLabel->text().isEmpty());
    EXPECT_TRUE(view->MemberCountLabel->text().isEmpty());
    view->FillGroupList("KAISHA", "", "", nullptr);
    EXPECT_EQ(view->GroupCountLabel->text(), QStringLiteral("グループ 18 件"));
    EXPECT_EQ(view->MemberCountLabel->text(), QStringLiteral("メンバ 2 件")); // Domain Admins

    struct Case {
        const char* keyword;
        bool locals;
        const char16_t* count;
    };
    // With a keyword the label reads "全 total 件中 shown 件", without one just the total. The five
    // groups containing 部 are all global, so turning locals off lowers the total from 18 to 11 but
    // keeps 5 shown; "zzz" shows 0 of 18.
    for (const Case& c :
         {Case{"部", true, u"グループ 全 18 件中 5 件"}, Case{"", false, u"グループ 11 件"},
          Case{"部", false, u"グループ 全 11 件中 5 件"},
          Case{"zzz", true, u"グループ 全 18 件中 0 件"}}) {
        SCOPED_TRACE(c.keyword);
        view->KeywordEdit->setText(QString::fromUtf8(c.keyword));
        view->LocalGroupCheckBox->setChecked(c.locals);
        Press(view->ReQueryButton);
        EXPECT_EQ(view->GroupCountLabel->text(), QString::fromStdU16String(c.count));
    }
}

// A sorted group list stays sorted through a new fill, whose first row shown gets the focus.
TEST_F(GroupView, AFillOfASortedListFocusesTheFirstRowShown) {
    // The view is shown and its events processed before the header is clicked, so the click acts
    // on a laid-out, visible header.
    view->resize(800, 400);
    view->show();
    QCoreApplication::processEvents();
    view->FillGroupList("KAISHA", "", "", nullptr);
    ClickHeader(view->TreeList, TGroupListFrame::TreeListGroupID);
    EXPECT_EQ(Groups().front(), "Administrators");
    EXPECT_EQ(Groups().back(), Narrow("総務部")); // kanji by reading: 総 (ソウ) last

    // After the re-query the sort order still holds, the first sorted row is focused, and the
    // member count matches the rows shown.
    Press(view->ReQueryButton);
    EXPECT_EQ(Groups().front(), "Administrators");
    EXPECT_EQ(view->TreeList->currentItem(), view->TreeList->Row(0));
    EXPECT_EQ(view->GroupNameLabel->text(), QStringLiteral("Administrators"));
    EXPECT_EQ(view->MemberCountLabel->text(),
              QStringLiteral("メンバ %1 件").arg(view->UserList->RowCount()));
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(GroupView, AGlobalGroupShowsPlainMemberNamesWithTheirFullNames) {
    view->FillGroupList("KAISHA", "", "", nullptr);
    Focus(Narrow("ソフト開発"));

    EXPECT_EQ(view->GroupNameLabel->text(), QStringLiteral("ソフト開発"));
    EXPECT_EQ(view->CommentMemo->toPlainText(), QStringLiteral("ソフトウェア開発部の社員"));
    // Members of a global group keep the order the server gives them, and each full name stands
    // beside its member.
    EXPECT_EQ(Members(), (std::vector<std::string>{"inoue", "kimura", "hayashi", "shimizu",
                                                   "yamazaki", "mori", "hasegawa", "sato"}));
    EXPECT_EQ(FullNames(), N({"井上 直樹", "木村 亮", "林 明美", "清水 悠斗", "山崎 彩", "森 達也",
                              "長谷川 純", "佐藤 美穂"}));

    // A group without members still shows its description.
    Focus(Narrow("旧システム保守"));
    EXPECT_EQ(view->CommentMemo->toPlainText(),
              QStringLiteral("旧システムの保守担当 (現在メンバーなし)"));
    EXPECT_TRUE(Members().empty());
    ASSERT_TRUE(errors.empty()) << errors.front();
}

// Local groups list their members qualified by domain, sorted, and the full name is asked
// for under that qualified name.
TEST_F(GroupView, ALocalGroupShowsQualifiedMembersAndLooksTheirFullNamesUpUnderThem) {
    view->FillGroupList("KAISHA", "", "", nullptr);
    // The log is cleared after the fill so only the focus's lookups are counted; argument 1 of
    // NetUserGetInfo is the name asked for.
    H().clearCalls();
    Focus(Narrow("ファイルサーバ利用者"));

    ASSERT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(view->CommentMemo->toPlainText(),
              QStringLiteral("ファイルサーバの共有フォルダを利用できます"));
    EXPECT_EQ(Members(), N({"KAISHA\\yamada taro", "KAISHA\\営業部"}));
    std::vector<std::string> asked;
    for (const auto& args : CallsTo("NetUserGetInfo"))
        asked.push_back(args.at(1));
    EXPECT_EQ(asked, (std::vector<std::string>{"KAISHA\\yamada taro", "KAISHA\\営業部"}));
    EXPECT_EQ(FullNames(),
              (std::vector<std::string>{"", ""})); // the server knows no such account names

    // On the local computer a domain group appears under its domain.
    view->FillGroupList(".", "", "", nullptr);
    Focus("Users");
    EXPECT_EQ(Members(), N({"KAISHA\\Domain Users", "PC-SOUMU01\\soumu01"}));
}

TEST_F(GroupView, AFailureMidFillKeepsTheRowsSoFarAndReattachesTheDetails) {
    view->FillGroupList("KAISHA", "", "", nullptr);
    Focus(Narrow("営業部"));
    // The local enumeration fails once after the global one has already filled its 11 rows.
    H().faults.push_back(Once(Fails("NetLocalGroupEnum", 5)));

    Press(view->ReQueryButton);

    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("5: ", 0), 0u) << errors[0];
    EXPECT_EQ(Groups(), Narrowed(kDomainGlobals));
    // No row is current after the failure, while the detail label keeps the group focused before
    // the press.
    EXPECT_EQ(view->TreeList->currentItem(), nullptr);
    EXPECT_EQ(view->GroupNameLabel->text(), QStringLiteral("営業部"));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // The handler is back: focusing a row shows its details.
    Focus(Narrow("人事部"));
    EXPECT_EQ(view->GroupNameLabel->text(), QStringLiteral("人事部"));
    EXPECT_EQ(Members(), (std::vector<std::string>{"abe", "ikeda", "hashimoto", "murakami"}));
    EXPECT_EQ(errors.size(), 1u);
}

TEST_F(GroupView, AFailureWhileShowingDetailsReachesTheDefaultHandlerAndTheViewGoesOn) {
    view->FillGroupList("KAISHA", "", "", nullptr);
    // The fault hits NetGroupGetUsers only for one group, so the next focus reads normally.
    H().faults.push_back(ForGroup(Fails("NetGroupGetUsers", 5), u"総務部"));

    Focus(Narrow("総務部"));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("5: ", 0), 0u) << errors[0];
    // The group name is shown before the members are read, so it survives the failure while the
    // member list stays empty.
    EXPECT_EQ(view->GroupNameLabel->text(), QStringLiteral("総務部"));
    EXPECT_TRUE(Members().empty());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    Focus(Narrow("経理部"));
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(Members(),
              (std::vector<std::string>{"yoshida", "yamaguchi", "matsumoto", "goto", "kikuchi"}));
}

// Members added and removed while the details are read: each enumeration of 経理部 finds a new
// member in front, and the one added two enumerations before gone again.
TEST_F(GroupView, MembersChangingWhileTheDetailsAreReadLeaveEveryOtherMemberListedOnce) {
    view->FillGroupList("KAISHA", "", "", nullptr);
    int round = 0;
    // The hook runs before each net call. On each NetGroupGetUsers it counts a round, removes the
    // member named two rounds earlier and puts a new one in front. Round 1 inserts new1, and the
    // name removed there matches no member.
    H().beforeNetCall = [&round](host::Host& on, const std::string& entry) {
        if (entry != "NetGroupGetUsers")
            return;
        std::vector<host::WString>& members =
            MemoryStore(on.findServer(u"DC01")).findGlobalGroup(u"経理部")->members;
        ++round;
        // Builds u"new" plus one digit character, so it holds for n from 0 to 9.
        const auto number = [](int n) { return host::WString(u"new") + char16_t(u'0' + n); };
        std::erase(members, number(round - 2));
        members.insert(members.begin(), number(round));
    };
    H().clearCalls();

    Focus(Narrow("経理部"));

    ASSERT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(Members(), (std::vector<std::string>{"new1", "yoshida", "yamaguchi", "matsumoto",
                                                   "goto", "kikuchi"}));
    EXPECT_EQ(FullNames()[0], "");
    EXPECT_EQ(FullNames()[1], Narrow("吉田 拓也"));
    // One enumeration and one name lookup for each of the 6 members listed, new1 included, whose
    // full name comes back empty.
    EXPECT_EQ(CallsTo("NetGroupGetUsers").size(), 1u);
    EXPECT_EQ(CallsTo("NetUserGetInfo").size(), 6u);
}

TEST_F(GroupView, AFillWithoutAUserNameKeepsTheCredentialsSetBefore) {
    // The second fill passes an empty user name, and both account managers still carry the first
    // fill's name and password, with domain "." and an empty machine name.
    view->FillGroupList(".", "operator", "secret", nullptr);
    view->FillGroupList(".", "", "", nullptr);
    for (TNTUserMan* man : {view->NTUserMan.get(), view->UserMan2.get()}) {
        EXPECT_EQ(man->LogonAs()->UserName, "operator");
        EXPECT_EQ(man->LogonAs()->Password, "secret");
        EXPECT_EQ(man->DomainName(), ".");
        EXPECT_EQ(man->MachineName(), "");
    }
}

// A member the system cannot name shows as its SID alone: one of a domain nobody knows (the
// directory gives it with an empty domain) and a deleted account (no name at all).
TEST_F(GroupView, AMemberTheSystemCannotNameShowsAsItsSidText) {
    // A host built from scratch: computer PC1 with one user and one local group holding an
    // unknown-domain SID named only by a backslash and its SID text, a deleted account with an
    // empty name, and that user.
    auto h = std::make_unique<host::Host>();
    h->machine.computerName = u"PC1";
    h->addStandardLibraries();
    // Revision 1, authority 5 and sub-authorities 21, 7, 8, 9 give the text S-1-5-21-7-8-9-1999
    // once RID 1999 is added to the deleted account's SID.
    const host::Sid computerSid{1, {0, 0, 0, 0, 0, 5}, {21, 7, 8, 9}};
    auto store = std::make_unique<host::MemoryAccountDatabase>(u"PC1", computerSid);
    host::User user;
    user.name = u"kanri";
    user.fullName = u"管理 者";
    user.userId = 1000;
    store->addUser(user);
    host::LocalGroup group;
    group.name = u"Administrators";
    const host::Sid foreign{1, {0, 0, 0, 0, 0, 5}, {21, 1111111111, 2222222222, 3333333333, 1105}};
    const host::Sid deleted{1, {0, 0, 0, 0, 0, 5}, {21, 7, 8, 9, 1999}};
    group.members = {
        {foreign, host::SidUse::Unknown, u"\\S-1-5-21-1111111111-2222222222-3333333333-1105"},
        {deleted, host::SidUse::DeletedAccount, u""},
        {host::ChildSid(computerSid, 1000), host::SidUse::User, u"PC1\\kanri"}};
    store->addLocalGroup(group);
    h->addServer(u"PC1", std::move(store));
    Install(std::move(h));

    // Global groups are turned off so only the local enumeration of PC1 runs.
    view->GlobalGroupCheckBox->setChecked(false);
    view->FillGroupList(".", "", "", nullptr);
    ASSERT_TRUE(errors.empty()) << errors.front();
    // The order matches sorting the names the directory gave: the empty name first, then
    // PC1\kanri, then the one starting with a backslash, which sorts after P.
    EXPECT_EQ(Members(),
              (std::vector<std::string>{"S-1-5-21-7-8-9-1999", "PC1\\kanri",
                                        "S-1-5-21-1111111111-2222222222-3333333333-1105"}));
    EXPECT_EQ(FullNames(), (std::vector<std::string>{"", "", ""}));
}
