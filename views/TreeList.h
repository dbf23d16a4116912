#pragma once
// The multi-column list of both views: read-only, flat, whole rows, multiple selection. The
// columns share the list width in proportion to their design widths until the user drags one;
// from then on the user's widths stay and the last column takes up what is left. A cell that
// is cut shows its whole text on hover. Every cell keeps the narrow text it was given, so
// reading a cell back returns the same bytes.
//
// Rows stay in the order they were added until the user clicks a column header: then they
// are sorted by that column, and a second click on the same header reverses the order. Rows
// with equal cells keep their order, and rows added later take their place in the sort.
// Ctrl+C and the context menu's "コピー" copy the selected rows as tab-separated text.

#include "platform/rtl/SysUtils.h"

#include <QCollator>
#include <QTreeWidget>

#include <optional>
#include <utility>
#include <vector>

class QAction;

class TTreeList : public QTreeWidget {
    Q_OBJECT
  public:
    // How a column's cells compare when the list is sorted by it.
    enum class TSortKind {
        Text, // by the collation of the user's locale, digits as numbers
        Sid,  // security identifiers: part by part, as numbers
    };
    struct Column {
        QString Caption;
        int Width; // design width in pixels
        // The column is never fitted narrower than this text (e.g. a whole SID); empty: no floor.
        QString MinText = {};
        TSortKind Sort = TSortKind::Text;
    };

    TTreeList(std::vector<Column> columns, QWidget* parent = nullptr);
    ~TTreeList() override;

    // Appends a row at the end with the given cells (narrow texts, one per column).
    QTreeWidgetItem* AddRow(std::vector<AnsiString> cells);
    // Appends a child row under Parent; rows with children can be expanded.
    static QTreeWidgetItem* AddChildRow(QTreeWidgetItem* Parent, std::vector<AnsiString> cells);

    static void SetCellText(QTreeWidgetItem* row, int column, const AnsiString& text);
    static AnsiString CellText(const QTreeWidgetItem* row, int column);

    // Rows appended while a batch is open reach the list when it closes, all at once (also
    // when an exception ends the fill): one notification of the list's model instead of one per
    // row. They count as rows from the start.
    class TRowBatch {
      public:
        explicit TRowBatch(TTreeList& List);
        TRowBatch(const TRowBatch&) = delete;
        TRowBatch& operator=(const TRowBatch&) = delete;
        ~TRowBatch();

      private:
        TTreeList& list_;
    };

    // The whole text of a cell that its column cuts; empty when the cell shows all of it.
    QString CutCellText(const QModelIndex& index) const;
    // Whether the user has sized a column by dragging (the list no longer refits them).
    bool UserSizedColumns() const { return userSized_; }

    int RowCount() const { return topLevelItemCount() + static_cast<int>(pending_.size()); }
    // The row shown at index, top to bottom.
    QTreeWidgetItem* Row(int index) const;

    // Shows or hides a column; the shown columns share the width as before.
    void ShowColumn(int column, bool shown);

    // Sorts by a column as a click on its header does (order: ascending, then reversed).
    void SortByColumn(int column, Qt::SortOrder order);
    // The column the rows are sorted by; none while they are in the order they were added.
    std::optional<int> SortColumn() const { return sortColumn_; }
    Qt::SortOrder SortOrder() const { return sortOrder_; }
    // Whether row a comes before row b when sorted ascending by column.
    bool RowLess(const QTreeWidgetItem& a, const QTreeWidgetItem& b, int column) const;

    // The captions and then every selected row, top to bottom, as tab-separated lines; the
    // cells as the text export writes them. Empty when no row is selected.
    QString SelectedRowsText() const;
    void CopySelectedRows() const;
    QAction* CopyAction() const { return copyAction_; }

  signals:
    // Rows were added or removed (a batch reports once, when it closes).
    void RowsChanged();

  protected:
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void FitColumns();
    int MinWidth(int column) const;
    void HeaderClicked(int column);
    // Where a new row goes in the sorted list: after every row that does not sort after it.
    int SortedPosition(const QTreeWidgetItem& row) const;

    std::vector<Column> columns_;
    QCollator collator_;
    std::optional<int> sortColumn_;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    QAction* copyAction_ = nullptr;
    QList<QTreeWidgetItem*> pending_;
    bool batching_ = false;
    bool fitting_ = false;
    bool userSized_ = false;
};
