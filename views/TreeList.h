#pragma once
// The multi-column list of both views: read-only, flat, whole rows, multiple selection, the
// columns sized to the list width in proportion to their design widths. Every cell keeps the
// narrow text it was given, so reading a cell back returns the same bytes.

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

    int RowCount() const { return topLevelItemCount() + static_cast<int>(pending_.size()); }
    QTreeWidgetItem* Row(int index) const;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void FitColumns();

    std::vector<Column> columns_;
    QList<QTreeWidgetItem*> pending_;
    bool batching_ = false;
};
