// The list control both views fill: rows added in a batch count at once and all reach the
// list when the batch ends, also when an exception ends it; sorting by a header; copying rows.

#include "ViewTestSupport.h"

#include "views/AnsiText.h"
#include "views/TreeList.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QToolTip>

#include <functional>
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

// A hidden column takes no share of the width, and showing it again is no drag of the user's.
TEST(TreeList, AHiddenColumnTakesNoShareOfTheWidth) {
    TTreeList list(
        {{QStringLiteral("a"), 100}, {QStringLiteral("b"), 300}, {QStringLiteral("c"), 100}});
    list.ShowColumn(2, false);
    ShowAt(list, 400);
    const int width = list.viewport()->width();
    EXPECT_NEAR(list.columnWidth(0), width / 4, 1);
    EXPECT_EQ(list.columnWidth(0) + list.columnWidth(1), width);

    list.ShowColumn(2, true);
    EXPECT_NEAR(list.columnWidth(0), width / 5, 1);
    EXPECT_EQ(list.columnWidth(0) + list.columnWidth(1) + list.columnWidth(2), width);
    EXPECT_FALSE(list.UserSizedColumns());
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

namespace {

std::vector<std::string> Cells(const TTreeList& list, int column) {
    std::vector<std::string> cells;
    for (int i = 0; i < list.RowCount(); ++i)
        cells.push_back(TTreeList::CellText(list.Row(i), column));
    return cells;
}

std::vector<std::string> Utf8(std::initializer_list<const char*> texts) {
    std::vector<std::string> out;
    for (const char* t : texts)
        out.push_back(QStringToAnsi(QString::fromUtf8(t)));
    return out;
}

} // namespace

// Names sort as a Japanese reader expects, not by code point: katakana among hiragana by
// reading, kanji by their reading order (加 before 佐, though its number is larger), numbers
// in names by value. SIDs sort by their numbers, an empty cell first.
TEST(TreeList, AHeaderClickSortsByCollationOrSidNumbersAndASecondClickReverses) {
    TTreeList list({{QStringLiteral("name"), 200},
                    {QStringLiteral("SID"), 200, QString(), TTreeList::TSortKind::Sid}});
    const std::vector<std::pair<const char*, const char*>> rows = {
        {"うえだ", "S-1-5-21-10-20-30-1105"},
        {"佐藤", "S-1-5-32-544"},
        {"アベ", ""},
        {"user10", "S-1-5-21-10-20-30-500"},
        {"加藤", "S-1-5-21-10-20-30-1000"},
        {"いとう", "S-1-5-21-10-20-9-2000"},
        {"user9", "S-1-5-21-10-20-30-99999"},
        {"伊藤", "S-1-5-18"}};
    for (const auto& [name, sid] : rows)
        list.AddRow({QStringToAnsi(QString::fromUtf8(name)), sid});
    ShowAt(list, 500);

    const auto fillOrder = Cells(list, 0);
    EXPECT_FALSE(list.SortColumn());
    EXPECT_FALSE(list.header()->isSortIndicatorShown());

    const auto byName =
        Utf8({"user9", "user10", "アベ", "いとう", "うえだ", "伊藤", "加藤", "佐藤"});
    ClickHeader(&list, 0);
    EXPECT_EQ(Cells(list, 0), byName);
    EXPECT_TRUE(list.header()->isSortIndicatorShown());
    ClickHeader(&list, 0);
    EXPECT_EQ(Cells(list, 0), std::vector<std::string>(byName.rbegin(), byName.rend()));
    ClickHeader(&list, 0);
    EXPECT_EQ(Cells(list, 0), byName);

    ClickHeader(&list, 1);
    EXPECT_EQ(list.SortColumn(), 1);
    EXPECT_EQ(list.SortOrder(), Qt::AscendingOrder);
    EXPECT_EQ(Cells(list, 1), (std::vector<std::string>{
                                  "", "S-1-5-18", "S-1-5-21-10-20-9-2000", "S-1-5-21-10-20-30-500",
                                  "S-1-5-21-10-20-30-1000", "S-1-5-21-10-20-30-1105",
                                  "S-1-5-21-10-20-30-99999", "S-1-5-32-544"}));
    EXPECT_NE(fillOrder, Cells(list, 0));
}

// Sorting by kind after sorting by name leaves each kind in name order; rows added to a sorted
// list, one by one or in a batch, take their place; clearing the list keeps the sort.
TEST(TreeList, ASortIsStableAndHoldsForRowsAddedLater) {
    TTreeList list({{QStringLiteral("kind"), 100}, {QStringLiteral("name"), 200}});
    list.AddRow({"L", "c"});
    list.AddRow({"G", "b"});
    list.AddRow({"L", "a"});
    list.AddRow({"G", "d"});
    list.SortByColumn(1, Qt::AscendingOrder);
    list.SortByColumn(0, Qt::AscendingOrder);
    EXPECT_EQ(Cells(list, 1), (std::vector<std::string>{"b", "d", "a", "c"}));

    list.AddRow({"G", "c"});
    {
        TTreeList::TRowBatch batch(list);
        list.AddRow({"A", "z"});
        list.AddRow({"L", "b"});
    }
    EXPECT_EQ(Cells(list, 0), (std::vector<std::string>{"A", "G", "G", "G", "L", "L", "L"}));
    EXPECT_EQ(Cells(list, 1), (std::vector<std::string>{"z", "b", "d", "c", "a", "c", "b"}));

    list.SortByColumn(1, Qt::DescendingOrder);
    list.clear();
    for (const char* name : {"b", "c", "a"})
        list.AddRow({"G", name});
    EXPECT_EQ(Cells(list, 1), (std::vector<std::string>{"c", "b", "a"}));
}

// A cell gives back the bytes it was given, also where the text it shows would turn into other
// bytes (code page 932 has two codes for ≒), in a row, in a child row and in a cell set
// later, whatever the sort did to the rows.
TEST(TreeList, ACellGivesBackItsOwnBytesNotThoseOfItsShownText) {
    const AnsiString nec = "\x87\x90"; // ≒ among the NEC special characters
    ASSERT_NE(QStringToAnsi(AnsiToQString(nec)), nec) << "no longer a one-way code";
    TTreeList list({{QStringLiteral("a"), 50}, {QStringLiteral("b"), 50}});
    list.AddRow({"2", "x" + nec});
    QTreeWidgetItem* row = list.AddRow({"1", nec});
    QTreeWidgetItem* child = TTreeList::AddChildRow(row, {nec + "y", "z"});
    TTreeList::SetCellText(row, 2, nec);
    list.SortByColumn(0, Qt::AscendingOrder);

    EXPECT_EQ(list.Row(0), row);
    EXPECT_EQ(TTreeList::CellText(row, 1), nec);
    EXPECT_EQ(row->text(1), QStringLiteral("≒"));
    EXPECT_EQ(TTreeList::CellText(row, 2), nec);
    EXPECT_EQ(row->data(1, Qt::UserRole).toByteArray(), QByteArray(nec.c_str()));
    EXPECT_EQ(TTreeList::CellText(child, 0), nec + "y");
    EXPECT_EQ(TTreeList::CellText(list.Row(1), 1), "x" + nec);
    EXPECT_EQ(TTreeList::CellText(list.Row(1), 5), ""); // a column the row never had
}

// The selected rows, in the order shown and with the captions first, go to the clipboard as
// tab-separated lines: by Ctrl+C and by the context menu. A cell holding a tab or a line break
// stays one cell, and one that a spreadsheet would take for a formula is pasted as text.
TEST(TreeList, CopyPutsTheSelectedRowsWithTheCaptionsOnTheClipboard) {
    TTreeList list({{QStringLiteral("ユーザID"), 100}, {QStringLiteral("説明"), 200}});
    list.AddRow({"suzuki", QStringToAnsi(QStringLiteral("営業部"))});
    list.AddRow({"tabby", "a\tb\r\nc"});
    list.AddRow({"ito", "=1+1"});
    list.AddRow({"abe", ""});
    ShowAt(list, 300);
    ASSERT_EQ(list.selectionMode(), QAbstractItemView::ExtendedSelection);
    list.SortByColumn(0, Qt::AscendingOrder); // abe, ito, suzuki, tabby
    for (const int i : {3, 0, 2})
        list.Row(i)->setSelected(true);
    const QString expected = QStringLiteral("ユーザID\t説明\n"
                                            "abe\t\n"
                                            "suzuki\t営業部\n"
                                            "tabby\t\"a\tb\nc\"\n");

    QGuiApplication::clipboard()->clear();
    QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
    QCoreApplication::sendEvent(&list, &copy);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), expected);

    list.Row(1)->setSelected(true);
    QGuiApplication::clipboard()->clear();
    ASSERT_TRUE(list.actions().contains(list.CopyAction()));
    EXPECT_EQ(list.contextMenuPolicy(), Qt::ActionsContextMenu);
    EXPECT_EQ(list.CopyAction()->text(), QStringLiteral("コピー"));
    EXPECT_EQ(list.CopyAction()->shortcut(), QKeySequence(QKeySequence::Copy));
    list.CopyAction()->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("ユーザID\t説明\nabe\t\nito\t'=1+1\nsuzuki\t営業部\n"
                             "tabby\t\"a\tb\nc\"\n"));

    // Nothing selected: the clipboard keeps what it had.
    list.clearSelection();
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    list.CopyAction()->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
}

// Whatever the user drags (a divider, the last column's own edge, a column to another place)
// and whichever columns are hidden, the shown columns fill the list after the window widens.
TEST(TreeList, TheLastColumnFillsTheListAfterAnyDragAndResize) {
    struct Case {
        const char* what;
        std::function<void(TTreeList&)> drag;
    };
    const Case cases[] = {
        {"a divider", [](TTreeList& l) { l.header()->resizeSection(0, 250); }},
        {"the last column's edge", [](TTreeList& l) { l.header()->resizeSection(2, 40); }},
        {"a column moved to the end", [](TTreeList& l) { l.header()->moveSection(0, 2); }},
        {"a column moved, then a divider",
         [](TTreeList& l) {
             l.header()->moveSection(2, 0);
             l.header()->resizeSection(1, 120);
         }},
        {"the last column hidden, then a divider",
         [](TTreeList& l) {
             l.ShowColumn(2, false);
             l.header()->resizeSection(0, 150);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TTreeList list(
            {{QStringLiteral("a"), 100}, {QStringLiteral("b"), 300}, {QStringLiteral("c"), 100}});
        ShowAt(list, 500);
        c.drag(list);
        for (int width : {800, 450, 900, 1000}) {
            ShowAt(list, width);
            int shown = 0;
            for (int i = 0; i < 3; ++i)
                if (!list.isColumnHidden(i))
                    shown += list.columnWidth(i);
            // Narrower than the columns the user widened, the list scrolls; never a blank strip.
            EXPECT_GE(shown, list.viewport()->width()) << "at " << width;
            if (width >= 800) {
                EXPECT_EQ(shown, list.viewport()->width()) << "at " << width;
            }
        }
    }
}
