// Pictures of the three tabs on the demo host, for the documentation. Runs only when
// UGL_SCREENSHOT_DIR names the folder to write them to (best under a real X server, e.g.
// xvfb-run with QT_QPA_PLATFORM=xcb).

#include "ViewTestSupport.h"

#include "app/FailureCause.h"
#include "app/MainFormUnit.h"
#include "app/TerminalText.h"
#include "platform/host/machine/ThisMachine.h"
#include "platform/win/Narrow.h"
#include "views/GroupListFrameUnit.h"
#include "views/TreeList.h"
#include "views/UserListFrameUnit.h"

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolTip>

#include <clocale>
#include <cstdlib>
#include <string>

using namespace viewtest;

TEST_F(ViewTest, ScreenshotsOfEachTabOnTheDemoHost) {
    const char* folder = std::getenv("UGL_SCREENSHOT_DIR");
    if (folder == nullptr)
        GTEST_SKIP() << "UGL_SCREENSHOT_DIR is not set";

    TForm1 form;
    form.FormCreate();
    form.show();
    QCoreApplication::processEvents();

    const auto save = [&](const char* name) {
        QCoreApplication::processEvents();
        const QPixmap picture = form.grab();
        ASSERT_FALSE(picture.isNull());
        EXPECT_TRUE(
            picture.save(QDir(QString::fromLocal8Bit(folder)).filePath(QString::fromLatin1(name))));
    };
    save("screenshot-domain.png");
    Press(form.UserListButton);
    ASSERT_TRUE(errors.empty()) << errors.front();
    save("screenshot-users.png");
    {
        // Hovering a cut description shows it whole. The tip is a window of its own, so the
        // picture is taken from the screen.
        TTreeList* users = form.FUserListFrame->TreeList;
        const QModelIndex cut = users->indexFromItem(users->Row(0), TUserListFrame::TreeListDesc);
        ASSERT_FALSE(users->CutCellText(cut).isEmpty());
        const QPoint at = users->visualRect(cut).center();
        QHelpEvent hover(QEvent::ToolTip, at, users->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(users->viewport(), &hover);
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
        const QRect window = form.frameGeometry();
        const QPixmap screen =
            form.screen()->grabWindow(0, window.x(), window.y(), window.width(), window.height());
        ASSERT_FALSE(screen.isNull());
        EXPECT_TRUE(screen.save(QDir(QString::fromLocal8Bit(folder))
                                    .filePath(QStringLiteral("screenshot-tooltip.png"))));
        QToolTip::hideText();
    }
    form.PageControl->setCurrentWidget(form.GroupListTabSheet);
    // A department with members shows more than the first group does.
    TTreeList* groups = form.FGroupListFrame->TreeList;
    for (int i = 0; i < groups->RowCount(); ++i)
        if (TTreeList::CellText(groups->Row(i), TGroupListFrame::TreeListGroupID) ==
            Narrow("ソフト開発"))
            groups->setCurrentItem(groups->Row(i));
    ASSERT_EQ(form.FGroupListFrame->GroupNameLabel->text(), QStringLiteral("ソフト開発"));
    save("screenshot-groups.png");

    // With 入れ子のメンバーも含める ticked, Administrators shows the members of the groups in it.
    form.FGroupListFrame->NestedMembersCheckBox->setChecked(true);
    for (int i = 0; i < groups->RowCount(); ++i)
        if (TTreeList::CellText(groups->Row(i), TGroupListFrame::TreeListGroupID) ==
            "Administrators")
            groups->setCurrentItem(groups->Row(i));
    ASSERT_EQ(form.FGroupListFrame->GroupNameLabel->text(), QStringLiteral("Administrators"));
    form.FGroupListFrame->UserList->expandAll();
    const QSize size = form.size();
    form.resize(size.width() + 260, size.height()); // room for the third column
    ASSERT_GT(form.FGroupListFrame->UserList->Row(1)->childCount(), 0);
    save("screenshot-nested-members.png");
    form.resize(size);
    form.FGroupListFrame->NestedMembersCheckBox->setChecked(false);

    // The matrix's save dialog as the button shows it the first time, in a home folder of
    // its own so that the picture shows no one's files.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    ASSERT_TRUE(QDir(home.path()).mkpath("Documents"));
    for (const char* name : {"Documents/userlist.txt", "Documents/2025年度 グループ一覧.csv"}) {
        QFile file(home.filePath(QString::fromUtf8(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QByteArray previousHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    const SaveDialogRequest request{form.FGroupListFrame->SaveDialog1.DefaultExt,
                                    form.FGroupListFrame->SaveDialog1.ProposedPath()};
    qputenv("HOME", previousHome);
    const std::unique_ptr<QFileDialog> dialog = Dialogs::MakeSaveFileDialog(&form, request);
    dialog->show();
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(); // the folder is listed in the background
    const QPixmap picture = dialog->grab();
    ASSERT_FALSE(picture.isNull());
    EXPECT_TRUE(picture.save(QDir(QString::fromLocal8Bit(folder))
                                 .filePath(QStringLiteral("screenshot-save-dialog.png"))));
}

// The user list with the disabled accounts, sorted by user id, rows chosen for copying and the
// context menu open; the group list narrowed by a keyword, sorted, with its count.
TEST_F(ViewTest, ScreenshotsOfSortedListsWithDisabledAccountsAndCounts) {
    const char* folder = std::getenv("UGL_SCREENSHOT_DIR");
    if (folder == nullptr)
        GTEST_SKIP() << "UGL_SCREENSHOT_DIR is not set";
    const QDir into(QString::fromLocal8Bit(folder));

    TForm1 form;
    form.FormCreate();
    form.show();
    Press(form.UserListButton);
    TUserListFrame* users = form.FUserListFrame;
    users->EnabledUserOnlyCheckBox->setChecked(false);
    Press(form.UserListButton);
    ASSERT_TRUE(errors.empty()) << errors.front();
    QCoreApplication::processEvents();
    ClickHeader(users->TreeList, TUserListFrame::TreeListUserID);
    int disabled = -1;
    for (int i = 0; i < users->TreeList->RowCount() && disabled < 0; ++i)
        if (TTreeList::CellText(users->TreeList->Row(i), TUserListFrame::TreeListDisabled) ==
            Narrow("無効"))
            disabled = i; // the first one
    ASSERT_GT(disabled, 0);
    users->TreeList->setFocus();
    // Rows below the greyed one, so that it shows as it does unselected.
    users->TreeList->setCurrentItem(users->TreeList->Row(disabled + 1));
    for (const int i : {disabled + 1, disabled + 2, disabled + 3})
        users->TreeList->Row(i)->setSelected(true);
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();

    // The menu is a window of its own and runs its own loop: the screen is taken from inside it.
    const QRect window = form.frameGeometry();
    bool taken = false;
    QTimer::singleShot(800, [&] {
        const QPixmap screen =
            form.screen()->grabWindow(0, window.x(), window.y(), window.width(), window.height());
        taken = screen.save(into.filePath(QStringLiteral("screenshot-users-sorted.png")));
        if (QWidget* menu = QApplication::activePopupWidget())
            menu->close();
    });
    const QRect row = users->TreeList->visualItemRect(users->TreeList->Row(disabled + 3));
    const QPoint at = row.center();
    QContextMenuEvent open(QContextMenuEvent::Mouse, at,
                           users->TreeList->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(users->TreeList->viewport(), &open);
    EXPECT_TRUE(taken);

    form.PageControl->setCurrentWidget(form.GroupListTabSheet);
    TGroupListFrame* groups = form.FGroupListFrame;
    groups->KeywordEdit->setText(QStringLiteral("部"));
    Press(groups->ReQueryButton);
    QCoreApplication::processEvents();
    ClickHeader(groups->TreeList, TGroupListFrame::TreeListGroupID);
    ASSERT_TRUE(groups->GroupCountLabel->text().contains(QStringLiteral("件中")));
    QCoreApplication::processEvents();
    EXPECT_TRUE(form.grab().save(into.filePath(QStringLiteral("screenshot-groups-filtered.png"))));
}

// The message of a computer in no domain as the window shows it at start, its detail (what
// this computer's smb.conf and krb5.conf hold) opened.
TEST_F(ViewTest, ScreenshotOfTheNoDomainMessageWithItsDetail) {
    const char* folder = std::getenv("UGL_SCREENSHOT_DIR");
    if (folder == nullptr || *folder == '\0')
        GTEST_SKIP() << "UGL_SCREENSHOT_DIR is not set";
    // This computer's code page follows the locale, as at the program's start.
    struct Locale {
        std::string previous = std::setlocale(LC_ALL, nullptr);
        ~Locale() { std::setlocale(LC_ALL, previous.c_str()); }
    } locale;
    ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
    // The detail in the language the program would speak here, as its window shows it.
    if (WantsJapaneseMessages(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"),
                              std::getenv("LANG"))) {
        ASSERT_TRUE(LoadTerminalTexts(QStringLiteral(UGL_TERMINAL_TEXTS)));
    }
    Install(host::machine::MakeThisMachineHost());
    if (H().machine.domainMember)
        GTEST_SKIP() << "this computer has joined a domain";
    const auto found = FindStartDomain();
    const auto* failure = std::get_if<TStartFailure>(&found);
    ASSERT_NE(failure, nullptr);
    ASSERT_FALSE(failure->detail.isEmpty());
    const std::unique_ptr<QMessageBox> box =
        Dialogs::MakeMessageBox(nullptr, failure->text, failure->detail);
    box->show();
    for (QAbstractButton* button : box->buttons())
        if (box->buttonRole(button) == QMessageBox::ActionRole)
            button->click(); // 詳細を表示...
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    const QPixmap picture = box->grab();
    ASSERT_FALSE(picture.isNull());
    EXPECT_TRUE(picture.save(
        QDir(QString::fromLocal8Bit(folder)).filePath(QStringLiteral("screenshot-no-domain.png"))));
}
