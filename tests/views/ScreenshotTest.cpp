// Pictures of the three tabs on the demo host, for the documentation. Runs only when
// UGL_SCREENSHOT_DIR names the folder to write them to (best under a real X server, e.g.
// xvfb-run with QT_QPA_PLATFORM=xcb).

#include "ViewTestSupport.h"

#include "app/MainFormUnit.h"
#include "platform/win/Narrow.h"
#include "views/GroupListFrameUnit.h"
#include "views/TreeList.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>

#include <cstdlib>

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
    form.PageControl->setCurrentWidget(form.GroupListTabSheet);
    // A department with members shows more than the first group does.
    TTreeList* groups = form.FGroupListFrame->TreeList;
    for (int i = 0; i < groups->RowCount(); ++i)
        if (TTreeList::CellText(groups->Row(i), TGroupListFrame::TreeListGroupID) ==
            Narrow("ソフト開発"))
            groups->setCurrentItem(groups->Row(i));
    ASSERT_EQ(form.FGroupListFrame->GroupNameLabel->text(), QStringLiteral("ソフト開発"));
    save("screenshot-groups.png");
}
