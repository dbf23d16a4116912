// The list control both views fill: rows added in a batch count at once and all reach the
// list when the batch ends, also when an exception ends it.

#include "ViewTestSupport.h"

#include "views/TreeList.h"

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
