#pragma once
// The multi-column list of both views: read-only, flat, whole rows, multiple selection. The
// columns share the list width in proportion to their design widths until the user drags one;
// from then on the user's widths stay and the last column takes up what is left. A cell that
// is cut shows its whole text on hover. Every cell keeps the narrow text it was given, so
// reading a cell back returns the same bytes.

#include "platform/rtl/SysUtils.h"

#include <QTreeWidget>

#include <utility>
#include <vector>

class TTreeList : public QTreeWidget {
    Q_OBJECT
  public:
    struct Column {
        QString Caption;
        int Width; // design width in pixels
        // The column is never fitted narrower than this text (e.g. a whole SID); empty: no floor.
        QString MinText = {};
    };

    TTreeList(std::vector<Column> columns, QWidget* parent = nullptr);

    // Appends a row at the end with the given cells (narrow texts, one per column).
    QTreeWidgetItem* AddRow(const std::vector<AnsiString>& cells);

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
    QTreeWidgetItem* Row(int index) const;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;

  private:
    void FitColumns();
    int MinWidth(int column) const;

    std::vector<Column> columns_;
    QList<QTreeWidgetItem*> pending_;
    bool batching_ = false;
    bool fitting_ = false;
    bool userSized_ = false;
};
