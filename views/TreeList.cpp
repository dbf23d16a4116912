#include "views/TreeList.h"

#include "views/AnsiText.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QResizeEvent>
#include <QToolTip>

#include <algorithm>

TTreeList::TTreeList(std::vector<Column> columns, QWidget* parent)
    : QTreeWidget(parent), columns_(std::move(columns)) {
    setColumnCount(static_cast<int>(columns_.size()));
    QStringList captions;
    for (const Column& c : columns_)
        captions << c.Caption;
    setHeaderLabels(captions);
    for (int i = 0; i < static_cast<int>(columns_.size()); ++i)
        setColumnWidth(i, columns_[i].Width);
    header()->setSectionResizeMode(QHeaderView::Interactive);
    header()->setStretchLastSection(false);
    // A drag by the user ends the proportional fit; the last column then fills the rest.
    connect(header(), &QHeaderView::sectionResized, this, [this] {
        if (fitting_ || userSized_)
            return;
        userSized_ = true;
        header()->setStretchLastSection(true);
    });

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
    if (!userSized_)
        FitColumns();
}

QString TTreeList::CutCellText(const QModelIndex& index) const {
    if (!index.isValid())
        return {};
    const QString text = index.data(Qt::DisplayRole).toString();
    if (text.isEmpty())
        return {};
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(index);
    const int needed = itemDelegateForIndex(index)->sizeHint(option, index).width();
    return needed > option.rect.width() ? text : QString();
}

bool TTreeList::viewportEvent(QEvent* event) {
    if (event->type() != QEvent::ToolTip)
        return QTreeWidget::viewportEvent(event);
    const auto* help = static_cast<QHelpEvent*>(event);
    const QString whole = CutCellText(indexAt(help->pos()));
    if (whole.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
    } else {
        QToolTip::showText(help->globalPos(), whole, viewport(), visualRect(indexAt(help->pos())));
    }
    return true;
}

int TTreeList::MinWidth(int column) const {
    const QString& text = columns_[static_cast<std::size_t>(column)].MinText;
    if (text.isEmpty())
        return 0;
    // The cell's own margins on both sides, as the item delegate lays text out.
    const int margin = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1);
    return fontMetrics().horizontalAdvance(text) + margin + 2;
}

// Shares the visible width out in proportion to the design widths, keeping each column at
// least as wide as its floor (the list scrolls sideways when the floors do not fit); the last
// column takes what rounding leaves over.
void TTreeList::FitColumns() {
    const int available = viewport()->width();
    if (available <= 0 || columns_.empty())
        return;
    const int count = static_cast<int>(columns_.size());
    std::vector<int> widths(columns_.size(), 0);
    std::vector<bool> floored(columns_.size(), false);
    // Columns whose share falls below their floor get the floor; the rest share what is left.
    for (bool changed = true; changed;) {
        changed = false;
        int rest = available, designed = 0;
        for (int i = 0; i < count; ++i) {
            if (floored[static_cast<std::size_t>(i)])
                rest -= MinWidth(i);
            else
                designed += columns_[static_cast<std::size_t>(i)].Width;
        }
        rest = std::max(rest, 0);
        for (int i = 0; i < count; ++i) {
            const auto k = static_cast<std::size_t>(i);
            if (floored[k]) {
                widths[k] = MinWidth(i);
                continue;
            }
            widths[k] = designed > 0 ? columns_[k].Width * rest / designed : 0;
            if (widths[k] < MinWidth(i)) {
                floored[k] = true;
                changed = true;
            }
        }
    }
    int used = 0;
    for (int i = 0; i + 1 < count; ++i)
        used += widths[static_cast<std::size_t>(i)];
    auto& last = widths.back();
    last = std::max(available - used, MinWidth(count - 1));
    fitting_ = true;
    for (int i = 0; i < count; ++i)
        setColumnWidth(i, widths[static_cast<std::size_t>(i)]);
    fitting_ = false;
}
