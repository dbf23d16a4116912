// The program speaks Japanese, so Qt's own dialogs and buttons must too.

#include "ViewTestSupport.h"

#include <QDialogButtonBox>
#include <QPushButton>

using namespace viewtest;

TEST(Application, LoadsQtsJapaneseTextsForTheStandardDialogsAndButtons) {
    // ASSERT rather than EXPECT: without Qt's translation loaded, every check below would fail for
    // that one reason, so the test stops here.
    ASSERT_TRUE(App().QtTranslationLoaded());
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"),
              QStringLiteral("キャンセル"));
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "All Files (*)"),
              QStringLiteral("すべてのファイル(*)"));

    // A real button box checks that the translation reaches Qt's own widgets, not only direct
    // translate() lookups.
    QDialogButtonBox buttons(QDialogButtonBox::Save | QDialogButtonBox::Cancel);
    EXPECT_TRUE(
        buttons.button(QDialogButtonBox::Cancel)->text().contains(QStringLiteral("キャンセル")));
}
