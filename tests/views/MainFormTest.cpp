// The main window: start-up on and off a domain, and the fetch button that creates, docks and
// fills the two views.

#include "ViewTestSupport.h"

#include "app/MainFormUnit.h"
#include "platform/host/DemoHost.h"
#include "platform/win/Narrow.h"
#include "views/AnsiText.h"
#include "views/GroupListFrameUnit.h"
#include "views/TreeList.h"
#include "views/UserListFrameUnit.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>

using namespace viewtest;

namespace {

// Remembers every top-level window that was shown while it lives.
class ShowWatcher : public QObject {
  public:
    // Installs itself as an application-wide event filter, so it sees Show events of every object.
    // The destructor removes the filter again, so the watcher records only while it is in scope.
    ShowWatcher() { App().installEventFilter(this); }
    ~ShowWatcher() override { App().removeEventFilter(this); }
    std::vector<QString> shown;

  protected:
    // Records the object name of each top-level widget that receives a Show event. Returning false
    // lets the event go on to its target, so watching never stops a window from showing.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow())
            shown.push_back(watched->objectName());
        return false;
    }
};

// Exact, linear match over a column's cells. An empty column gives false.
bool Has(const std::vector<std::string>& cells, const std::string& value) {
    return std::find(cells.begin(), cells.end(), value) != cells.end();
}

// Each test starts with a new window whose FormCreate has already run. TearDown destroys that
// window before the base fixture's own teardown runs.
class MainForm : public ViewTest {
  protected:
    void SetUp() override {
        ViewTest::SetUp();
        form = std::make_unique<TForm1>();
        form->FormCreate();
    }
    void TearDown() override {
        form.reset();
        ViewTest::TearDown();
    }
    // Sets the target text before pressing, so the press works on that text, just as a user would
    // type and then click.
    void Fetch(const QString& domain) {
        form->DomainNameEdit->setText(domain);
        Press(form->UserListButton);
    }
    std::unique_ptr<TForm1> form;
};

} // namespace

TEST_F(MainForm, StartsWithTheDomainsNetBiosNameAndOnlyTheInputTab) {
    EXPECT_EQ(form->DomainNameEdit->text(), QStringLiteral("KAISHA"));
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("User Group 一覧表"));
    EXPECT_EQ(form->PageControl->currentWidget(), form->ElTabSheet1);
    EXPECT_TRUE(form->PageControl->isTabVisible(0));
    // The two list tabs stay hidden and disabled until a fetch creates their views.
    for (int tab : {1, 2}) {
        EXPECT_FALSE(form->PageControl->isTabVisible(tab)) << tab;
        EXPECT_FALSE(form->PageControl->isTabEnabled(tab)) << tab;
    }
    EXPECT_EQ(form->PageControl->tabText(1), QStringLiteral("ユーザ一覧"));
    EXPECT_EQ(form->PageControl->tabText(2), QStringLiteral("グループ一覧"));
    EXPECT_TRUE(form->GroupBox1->isHidden());
    EXPECT_EQ(form->FUserListFrame, nullptr);
    EXPECT_EQ(form->FGroupListFrame, nullptr);
}

// Every failure of the domain discovery means the same to the user.
TEST_F(MainForm, OffADomainShowsTheStartUpMessageAndEndsWithoutShowingTheWindow) {
    // Each case pairs a label with a change applied to a new demo host before it is installed.
    struct Case {
        const char* what;
        std::function<void(host::Host&)> breakHost;
    };
    const Case cases[] = {
        {"not a domain member",
         [](host::Host& h) {
             h.machine.domainMember = false;
             h.machine.dcName.clear();
         }},
        {"controller refuses the policy query",
         [](host::Host& h) { h.faults.push_back(Fails("LsaOpenPolicy", 0xC0000022)); }},
        {"no network library",
         [](host::Host& h) {
             // Drops the network library from the host's list, so discovery cannot load it.
             std::erase_if(h.libraries,
                           [](const host::Library& l) { return l.name == "netapi32.dll"; });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto broken = host::MakeDemoHost();
        c.breakHost(*broken);
        Install(std::move(broken));
        // Clears the captured messages and the terminated flag for each case. The watcher is built
        // per case, so its list covers only this run.
        messages.clear();
        App().ResetTerminated();
        ShowWatcher watcher;
        // Should the loop start after all, this ends it rather than the test hanging.
        QTimer::singleShot(3000, &App(), &QCoreApplication::quit);

        // Runs start-up on the broken host; the case passes only if one message is recorded, the
        // application is terminated, and no top-level window is shown.
        RunMainForm(App());

        EXPECT_EQ(messages, std::vector<QString>{QStringLiteral("ドメイン環境でしか動きません")});
        EXPECT_TRUE(App().Terminated());
        EXPECT_TRUE(watcher.shown.empty());
    }
}

// A controller whose directory cannot be read: every question fails with one status.
class UnreadableDirectory : public host::MemoryAccountDatabase {
  public:
    // Passes the name KAISHA and an empty Sid to the base database and keeps the status for every
    // failure.
    explicit UnreadableDirectory(std::uint32_t status)
        : MemoryAccountDatabase(u"KAISHA", host::Sid{}), status_(status) {}
    // Every name query throws with the stored status and a detail text. The test expects that text
    // to reach messageDetails unchanged.
    host::WString domainName() const override {
        throw host::StoreError(status_, "ldap://dc01.kaisha.test: the cause");
    }

  private:
    std::uint32_t status_;
};

// Whatever way the domain's directory fails, the window says why, with what the store said,
// and ends with the directory's status, not with the one of a computer in no domain.
TEST_F(MainForm, ADirectoryThatCannotBeReadIsNamedWithItsCause) {
    const QString noAnswer =
        QStringLiteral("No domain controller answers, or it stopped answering.");
    const QString refused = QStringLiteral("The domain controller refused the logon.");
    // Statuses map many to one: two pairs of statuses share a text. Each case checks only the text
    // shown, not the status number itself.
    const std::pair<std::uint32_t, QString> cases[] = {
        {1244, QStringLiteral("The domain's directory needs a Kerberos ticket to be read, and "
                              "there is none: log on with kinit first.")},
        {1722, noAnswer},
        {58, noAnswer},
        {1326, refused},
        {1331, refused},
        {0x80090325u, QStringLiteral("The domain controller's certificate is not trusted.")},
    };
    for (const auto& [status, text] : cases) {
        SCOPED_TRACE(status);
        auto broken = host::MakeDemoHost();
        // Swaps only DC01's account database, so the rest of the demo host still answers and only
        // directory reads fail.
        broken->findServer(u"DC01")->accounts = std::make_unique<UnreadableDirectory>(status);
        Install(std::move(broken));
        messages.clear();
        messageDetails.clear();
        App().ResetTerminated();
        QTimer::singleShot(3000, &App(), &QCoreApplication::quit);

        RunMainForm(App());

        EXPECT_EQ(messages, std::vector<QString>{text});
        EXPECT_EQ(messageDetails, std::vector<QString>{"ldap://dc01.kaisha.test: the cause"});
        EXPECT_TRUE(App().Terminated());
        // The exit status is 6 in every case, whatever status the store threw.
        EXPECT_EQ(App().TerminateStatus(), 6);
    }
}

TEST_F(MainForm, FirstPressCreatesAndDocksBothViewsAndASecondPressReusesThem) {
    Fetch(QStringLiteral("."));
    ASSERT_TRUE(errors.empty()) << errors.front();
    TUserListFrame* users = form->FUserListFrame;
    TGroupListFrame* groups = form->FGroupListFrame;
    ASSERT_NE(users, nullptr);
    ASSERT_NE(groups, nullptr);
    // Both views are docked into their own tab sheets, not into the window itself.
    EXPECT_EQ(users->parentWidget(), form->UserListTabSheet);
    EXPECT_EQ(groups->parentWidget(), form->GroupListTabSheet);
    for (int tab : {1, 2}) {
        EXPECT_TRUE(form->PageControl->isTabVisible(tab)) << tab;
        EXPECT_TRUE(form->PageControl->isTabEnabled(tab)) << tab;
    }
    // After a fetch, the user list tab is current.
    EXPECT_EQ(form->PageControl->currentWidget(), form->UserListTabSheet);
    const int userRows = users->TreeList->RowCount();
    const int groupRows = groups->TreeList->RowCount();
    EXPECT_GT(userRows, 0);
    EXPECT_GT(groupRows, 0);

    // The view fills its tab.
    form->resize(760, 479);
    // Showing the window and processing events lets the layout run before the frame's size is
    // compared with its tab.
    form->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(users->size(), form->UserListTabSheet->size());

    // Moving to the group tab first shows that a second press brings the user tab back.
    form->PageControl->setCurrentWidget(form->GroupListTabSheet);
    Fetch(QStringLiteral("."));
    EXPECT_EQ(form->FUserListFrame, users);
    EXPECT_EQ(form->FGroupListFrame, groups);
    // Exactly one frame of each kind, so a second press reuses the views instead of adding more.
    EXPECT_EQ(form->UserListTabSheet->findChildren<TUserListFrame*>().size(), 1);
    EXPECT_EQ(form->GroupListTabSheet->findChildren<TGroupListFrame*>().size(), 1);
    EXPECT_EQ(users->TreeList->RowCount(), userRows);
    EXPECT_EQ(groups->TreeList->RowCount(), groupRows);
    EXPECT_EQ(form->PageControl->currentWidget(), form->UserListTabSheet);
}

// Only "." itself is the local computer; every other text, blanks included, names the
// controller of this computer's domain and is shown as typed.
TEST_F(MainForm, OnlyTheExactFullStopTargetsTheLocalComputer) {
    struct Case {
        QString text;
        std::string server;     // first argument of the enumerations
        std::string listedUser; // an account only that server has
        std::string absentUser;
    };
    // Only an exact "." gives an empty server argument. A leading or trailing blank, an empty
    // text, or any other name sends every enumeration to \\DC01.
    const Case cases[] = {
        {QStringLiteral("."), "", "soumu01", "yamamoto"},
        {QStringLiteral(" ."), "\\\\DC01", "yamamoto", "soumu01"},
        {QStringLiteral(". "), "\\\\DC01", "yamamoto", "soumu01"},
        {QStringLiteral(""), "\\\\DC01", "yamamoto", "soumu01"},
        {QStringLiteral("よその会社"), "\\\\DC01", "yamamoto", "soumu01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // Clears the recorded calls, so CallsTo sees only this fetch's calls.
        H().clearCalls();
        Fetch(c.text);
        ASSERT_TRUE(errors.empty()) << errors.front();

        const auto* users = form->FUserListFrame->TreeList;
        EXPECT_TRUE(Has(Column(users, TUserListFrame::TreeListUserID), c.listedUser));
        EXPECT_FALSE(Has(Column(users, TUserListFrame::TreeListUserID), c.absentUser));
        // The domain column holds the typed text converted to ANSI, blanks kept. For example, " ."
        // stays " .", not ".".
        const std::string domain = QStringToAnsi(c.text);
        for (const std::string& cell : Column(users, TUserListFrame::TreeListDomain))
            EXPECT_EQ(cell, domain);
        EXPECT_EQ(form->FUserListFrame->StatusLabel->text(),
                  QStringLiteral("ドメイン(") + c.text + QStringLiteral(")のユーザ一覧を取得中"));
        EXPECT_EQ(form->FGroupListFrame->StatusLabel->text(),
                  QStringLiteral("ドメイン(") + c.text + QStringLiteral(")のグループ一覧"));
        // Each enumeration is called at least once, and every call's first argument is the
        // expected server.
        for (const char* entry : {"NetUserEnum", "NetGroupEnum", "NetLocalGroupEnum"}) {
            const auto calls = CallsTo(entry);
            ASSERT_FALSE(calls.empty()) << entry;
            for (const auto& args : calls)
                EXPECT_EQ(args.at(0), c.server) << entry;
        }
        // The hidden credential fields are empty, so no connection is ever made.
        EXPECT_EQ(H().countCalls("WNetAddConnection2A"), 0u);
    }
}

TEST_F(MainForm, AFailedUserFillReachesTheDefaultHandlerAndLeavesTheGroupViewUncreated) {
    // The fault fires only on the first NetUserEnum call, with status 5, so the second fetch
    // succeeds.
    H().faults.push_back(Once(Fails("NetUserEnum", 5)));
    Fetch(QStringLiteral("KAISHA"));

    ASSERT_EQ(errors.size(), 1u);
    // The default handler's text begins with the status, for example "5: ".
    EXPECT_EQ(errors[0].rfind("5: ", 0), 0u) << errors[0];
    ASSERT_NE(form->FUserListFrame, nullptr);
    EXPECT_EQ(form->FUserListFrame->TreeList->RowCount(), 0);
    EXPECT_EQ(form->FUserListFrame->StatusLabel->text(),
              QStringLiteral("ドメイン(KAISHA)のユーザ一覧を取得できませんでした"));
    EXPECT_TRUE(form->PageControl->isTabVisible(1));
    EXPECT_EQ(form->PageControl->currentWidget(), form->UserListTabSheet);
    // The failed user fill stops the fetch before the group view is created, so its tab stays
    // hidden.
    EXPECT_EQ(form->FGroupListFrame, nullptr);
    EXPECT_FALSE(form->PageControl->isTabVisible(2));
    // The busy cursor is restored even though the fill failed.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // The program goes on: the next press works, and its status line is the fill's own.
    Fetch(QStringLiteral("KAISHA"));
    // Still one error, because the one-time fault has been used up.
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_GT(form->FUserListFrame->TreeList->RowCount(), 0);
    EXPECT_EQ(form->FUserListFrame->StatusLabel->text(),
              QStringLiteral("ドメイン(KAISHA)のユーザ一覧を取得中"));
    ASSERT_NE(form->FGroupListFrame, nullptr);
    EXPECT_GT(form->FGroupListFrame->TreeList->RowCount(), 0);
}
