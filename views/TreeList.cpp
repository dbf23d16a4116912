#include "views/TreeList.h"

#include "views/AnsiText.h"

#include <QHeaderView>
#include <QResizeEvent>

TTreeList::TTreeList(std::vector<Column> columns, QWidget* parent)
    : QTreeWidget(parent), columns_(std::move(columns)) {
    setColumnCount(static_cast<int>(columns_.size()));
    QStringList captions;
    for (const Column& c : columns_)
        captions << c.Caption;
    setHeaderLabels(captions);
    for (int i = 0; i < static_cast<int>(columns_.size()); ++i)
        setColumnWidth(i, columns_[i].Width);
    header()->setStretchLastSection(false);

    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAlternatingRowColors(true);
}

QTreeWidgetItem* TTreeList::AddRow(const std::vector<AnsiString>& cells) {
    auto* row = new QTreeWidgetItem;
    for (int i = 0; i < static_cast<int>(cells.size()); ++i)
        SetCellText(row, i, cells[static_cast<std::size_t>(i)]);
    if (batching_)
        pending_.append(row);
    else
        addTopLevelItem(row);
    return row;
}

QTreeWidgetItem* TTreeList::Row(int index) const {
    const int shown = topLevelItemCount();
    if (index >= shown && index - shown < pending_.size())
        return pending_[index - shown];
    return topLevelItem(index);
}

TTreeList::TRowBatch::TRowBatch(TTreeList& List) : list_(List) {
    list_.batching_ = true;
}

TTreeList::TRowBatch::~TRowBatch() {
    list_.batching_ = false;
    QList<QTreeWidgetItem*> rows;
    rows.swap(list_.pending_);
    list_.addTopLevelItems(rows);
}

void TTreeList::SetCellText(QTreeWidgetItem* row, int column, const AnsiString& text) {
    row->setData(column, Qt::UserRole,
                 QByteArray(text.data(), static_cast<qsizetype>(text.size())));
    row->setText(column, AnsiToQString(text));
}

AnsiString TTreeList::CellText(const QTreeWidgetItem* row, int column) {
    const QByteArray bytes = row->data(column, Qt::UserRole).toByteArray();
    return AnsiString(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

void TTreeList::resizeEvent(QResizeEvent* event) {
    QTreeWidget::resizeEvent(event);
    FitColumns();
}

// Shares the visible width out in proportion to the design widths; the last column takes
// what rounding leaves over.
void TTreeList::FitColumns() {
    const int available = viewport()->width();
    int designed = 0;
    for (const Column& c : columns_)
        designed += c.Width;
    if (available <= 0 || designed <= 0)
        return;
    int used = 0;
    const int last = static_cast<int>(columns_.size()) - 1;
    for (int i = 0; i < last; ++i) {
        const int width = columns_[static_cast<std::size_t>(i)].Width * available / designed;
        setColumnWidth(i, width);
        used += width;
    }
    setColumnWidth(last, available - used);
}
