// The list control both views fill: rows added in a batch count at once and all reach the
// list when the batch ends, also when an exception ends it.

#include "ViewTestSupport.h"

#include "views/TreeList.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QToolTip>

#include <stdexcept>

using namespace viewtest;

TEST(TreeList, RowsOfABatchCountAtOnceAndStayWhenAnExceptionEndsIt) {
    TTreeList list({{QStringLiteral("a"), 10}, {QStringLiteral("b"), 10}});
    list.AddRow({"before", "0"});
    try {
        TTreeList::TRowBatch batch(list);
        list.AddRow({"one", "1"});
        list.AddRow({"two", "2"});
        EXPECT_EQ(list.RowCount(), 3);
        EXPECT_EQ(TTreeList::CellText(list.Row(2), 0), "two");
        throw std::runtime_error("fill ended");
    } catch (const std::runtime_error&) {
    }
    ASSERT_EQ(list.topLevelItemCount(), 3);
    EXPECT_EQ(TTreeList::CellText(list.topLevelItem(1), 0), "one");
    EXPECT_EQ(TTreeList::CellText(list.topLevelItem(2), 1), "2");

    list.AddRow({"after", "3"}); // outside a batch, straight into the list
    EXPECT_EQ(list.topLevelItemCount(), 4);
}

namespace {

// A list on screen at a given width, so that columns have their real widths.
void ShowAt(TTreeList& list, int width) {
    list.resize(width, 200);
    list.show();
    QCoreApplication::processEvents();
}

} // namespace

TEST(TreeList, ACutCellShowsItsWholeTextOnHoverAndAWholeOneShowsNothing) {
    TTreeList list({{QStringLiteral("a"), 50}, {QStringLiteral("b"), 250}});
    const QString whole = QStringLiteral("経理部の伝票承認を担当する社員のグループ");
    list.AddRow({"ok", "short"});
    list.AddRow({"x", "y"});
    list.Row(1)->setText(0, whole);
    ShowAt(list, 300);

    const QModelIndex cut = list.indexFromItem(list.Row(1), 0);
    EXPECT_EQ(list.CutCellText(cut), whole);
    EXPECT_EQ(list.CutCellText(list.indexFromItem(list.Row(0), 1)), QString());
    EXPECT_EQ(list.CutCellText(list.indexFromItem(list.Row(0), 0)), QString());

    // Hovering shows it as the tooltip.
    const QPoint at = list.visualRect(cut).center();
    QHelpEvent hover(QEvent::ToolTip, at, list.viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(list.viewport(), &hover);
    EXPECT_EQ(QToolTip::text(), whole);
    QToolTip::hideText();
}

TEST(TreeList, ColumnsShareTheWidthUntilTheUserWidensOneThenTheLastFillsTheRest) {
    TTreeList list({{QStringLiteral("a"), 100}, {QStringLiteral("b"), 300}});
    ShowAt(list, 400);
    const int width = list.viewport()->width();
    EXPECT_EQ(list.header()->sectionResizeMode(0), QHeaderView::Interactive);
    EXPECT_NEAR(list.columnWidth(0), width / 4, 1);
    EXPECT_EQ(list.columnWidth(0) + list.columnWidth(1), width);
    EXPECT_FALSE(list.UserSizedColumns());

    // A drag on the header's divider.
    list.header()->resizeSection(0, 250);
    EXPECT_TRUE(list.UserSizedColumns());
    ShowAt(list, 700);
    EXPECT_EQ(list.columnWidth(0), 250);
    EXPECT_EQ(list.columnWidth(0) + list.columnWidth(1), list.viewport()->width());
}

// An SID whose RID is cut cannot tell accounts apart.
TEST(TreeList, AColumnIsNeverFittedNarrowerThanItsFloorText) {
    const QString sid = QStringLiteral("S-1-5-21-4100000001-4100000002-4100000003-1105");
    for (const bool floor : {false, true}) {
        SCOPED_TRACE(floor);
        TTreeList list(
            {{QStringLiteral("name"), 300}, {QStringLiteral("SID"), 100, floor ? sid : QString()}});
        list.AddRow({"suzuki", sid.toStdString()});
        ShowAt(list, 420);
        EXPECT_EQ(list.CutCellText(list.indexFromItem(list.Row(0), 1)).isEmpty(), floor);
        EXPECT_EQ(list.columnWidth(0) + list.columnWidth(1), list.viewport()->width());
    }
}
