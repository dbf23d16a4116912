#include "views/TreeList.h"

#include "views/AnsiText.h"

#include "CsvUtil/CsvUtil.h"
#include "membership/MatrixCells.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QToolTip>

#include <algorithm>
#include <cstdint>

namespace {

// A row of either list keeps its cells itself: the narrow bytes it was given (read back as
// Qt::UserRole) and the text each shows (Qt::DisplayRole), converted once. The item's own
// storage grows a list per cell and per role; here it only holds the other roles (colours).
class TCellRow : public QTreeWidgetItem {
  public:
    explicit TCellRow(std::vector<AnsiString> cells)
        : cells_(std::move(cells)), texts_(cells_.size()) {
        for (std::size_t i = 0; i < cells_.size(); ++i)
            texts_[i] = AnsiToQString(cells_[i]);
        SizeColumns(static_cast<int>(cells_.size()));
    }

    const AnsiString& Cell(int column) const {
        static const AnsiString none;
        return column >= 0 && column < static_cast<int>(cells_.size())
                   ? cells_[static_cast<std::size_t>(column)]
                   : none;
    }
    void SetCell(int column, const AnsiString& text) {
        if (column < 0)
            return;
        Widen(column);
        cells_[static_cast<std::size_t>(column)] = text;
        texts_[static_cast<std::size_t>(column)] = AnsiToQString(text);
        emitDataChanged();
    }

    QVariant data(int column, int role) const override {
        if (role == Qt::DisplayRole || role == Qt::EditRole) {
            if (column < 0 || column >= static_cast<int>(texts_.size()))
                return {};
            return texts_[static_cast<std::size_t>(column)];
        }
        if (role == Qt::UserRole) {
            const AnsiString& cell = Cell(column);
            return QByteArray(cell.data(), static_cast<qsizetype>(cell.size()));
        }
        return QTreeWidgetItem::data(column, role);
    }
    void setData(int column, int role, const QVariant& value) override {
        if (column < 0)
            return;
        if (role == Qt::DisplayRole || role == Qt::EditRole) {
            Widen(column);
            texts_[static_cast<std::size_t>(column)] = value.toString();
        } else if (role == Qt::UserRole) {
            Widen(column);
            const QByteArray bytes = value.toByteArray();
            cells_[static_cast<std::size_t>(column)].assign(bytes.constData(),
                                                            static_cast<std::size_t>(bytes.size()));
        } else {
            QTreeWidgetItem::setData(column, role, value);
            return;
        }
        emitDataChanged();
    }

  private:
    // The item counts its columns by its own per-column lists, and a change is announced for
    // that many columns: one entry of a role nobody reads, in the last column, sizes them.
    static constexpr int kColumnCountRole = Qt::UserRole + 1;
    void SizeColumns(int count) {
        if (count > columnCount())
            QTreeWidgetItem::setData(count - 1, kColumnCountRole, QVariant());
    }
    void Widen(int column) {
        if (column < static_cast<int>(cells_.size()))
            return;
        cells_.resize(static_cast<std::size_t>(column) + 1);
        texts_.resize(static_cast<std::size_t>(column) + 1);
        SizeColumns(column + 1);
    }

    std::vector<AnsiString> cells_;
    std::vector<QString> texts_;
};

// A row compares through its list, which knows how each column sorts.
class TRow : public TCellRow {
  public:
    using TCellRow::TCellRow;
    bool operator<(const QTreeWidgetItem& other) const override {
        const auto* list = static_cast<const TTreeList*>(treeWidget());
        return list->RowLess(*this, other, list->SortColumn().value_or(0));
    }
};

// The user interface is Japanese: under the C locale, which orders text by code point
// (katakana after every hiragana, kanji by number), Japanese names sort as in Japan.
QLocale CollationLocale() {
    const QLocale locale;
    return locale.language() == QLocale::C ? QLocale(QLocale::Japanese, QLocale::Japan) : locale;
}

// The numbers of a SID's text form ("S-1-5-21-...-1105"); nothing for any other text.
std::optional<std::vector<std::uint64_t>> SidNumbers(const QString& text) {
    if (!text.startsWith(QLatin1String("S-")))
        return std::nullopt;
    std::vector<std::uint64_t> numbers;
    for (const QStringView part : QStringView(text).mid(2).split(u'-')) {
        bool ok = false;
        // The identifier authority is written in hexadecimal when it is large.
        const std::uint64_t n =
            part.startsWith(u"0x") ? part.mid(2).toULongLong(&ok, 16) : part.toULongLong(&ok, 10);
        if (!ok)
            return std::nullopt;
        numbers.push_back(n);
    }
    return numbers;
}

} // namespace

TTreeList::TTreeList(std::vector<Column> columns, QWidget* parent)
    : QTreeWidget(parent), columns_(std::move(columns)), collator_(CollationLocale()) {
    collator_.setNumericMode(true);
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

    header()->setSectionsClickable(true);
    connect(header(), &QHeaderView::sectionClicked, this, &TTreeList::HeaderClicked);

    copyAction_ = new QAction(QStringLiteral("コピー"), this);
    copyAction_->setShortcut(QKeySequence::Copy);
    copyAction_->setShortcutContext(Qt::WidgetShortcut);
    connect(copyAction_, &QAction::triggered, this, &TTreeList::CopySelectedRows);
    addAction(copyAction_);
    setContextMenuPolicy(Qt::ActionsContextMenu);

    connect(model(), &QAbstractItemModel::rowsInserted, this, &TTreeList::RowsChanged);
    connect(model(), &QAbstractItemModel::rowsRemoved, this, &TTreeList::RowsChanged);
    connect(model(), &QAbstractItemModel::modelReset, this, &TTreeList::RowsChanged);
}

// The base class empties the model after this part is gone: nobody hears of it.
TTreeList::~TTreeList() {
    disconnect(model(), nullptr, this, nullptr);
}

QTreeWidgetItem* TTreeList::AddRow(std::vector<AnsiString> cells) {
    auto* row = new TRow(std::move(cells));
    if (batching_)
        pending_.append(row);
    else if (sortColumn_)
        insertTopLevelItem(SortedPosition(*row), row);
    else
        addTopLevelItem(row);
    return row;
}

int TTreeList::SortedPosition(const QTreeWidgetItem& row) const {
    const int column = *sortColumn_;
    const auto before = [&](const QTreeWidgetItem& a, const QTreeWidgetItem& b) {
        return sortOrder_ == Qt::AscendingOrder ? RowLess(a, b, column) : RowLess(b, a, column);
    };
    int low = 0, high = topLevelItemCount();
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (before(row, *topLevelItem(middle)))
            high = middle;
        else
            low = middle + 1;
    }
    return low;
}

void TTreeList::ShowColumn(int column, bool shown) {
    if (isColumnHidden(column) != shown)
        return;
    fitting_ = true; // hiding resizes the section: no drag of the user's
    setColumnHidden(column, !shown);
    fitting_ = false;
    if (!userSized_ && isVisible()) // a list not yet shown is fitted when it is
        FitColumns();
}

void TTreeList::HeaderClicked(int column) {
    const bool again = sortColumn_ == column && sortOrder_ == Qt::AscendingOrder;
    SortByColumn(column, again ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void TTreeList::SortByColumn(int column, Qt::SortOrder order) {
    sortColumn_ = column;
    sortOrder_ = order;
    header()->setSortIndicatorShown(true);
    // A stable sort: rows with equal cells keep the order they had.
    sortItems(column, order);
}

bool TTreeList::RowLess(const QTreeWidgetItem& a, const QTreeWidgetItem& b, int column) const {
    const QString left = a.text(column);
    const QString right = b.text(column);
    if (column < static_cast<int>(columns_.size()) &&
        columns_[static_cast<std::size_t>(column)].Sort == TSortKind::Sid) {
        const auto l = SidNumbers(left);
        const auto r = SidNumbers(right);
        if (l && r)
            return *l < *r;
        if (l || r)
            return r.has_value(); // an empty or unreadable cell before every SID
    }
    return collator_.compare(left, right) < 0;
}

QString TTreeList::SelectedRowsText() const {
    std::vector<int> shown; // columns in the order the header shows them
    for (int visual = 0; visual < header()->count(); ++visual) {
        const int column = header()->logicalIndex(visual);
        if (!isColumnHidden(column))
            shown.push_back(column);
    }
    if (shown.empty())
        return {};
    // Each line is built in the narrow code page, cell by cell as the text export does, so a
    // pasted cell reads as a saved one does.
    const auto endLine = [](AnsiString& text) { text.back() = '\n'; };
    AnsiString text;
    bool any = false;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = topLevelItem(i);
        if (!row->isSelected())
            continue;
        if (!any) {
            for (const int column : shown)
                AppendCsvField(text, QStringToAnsi(headerItem()->text(column)), '"', '\t');
            endLine(text);
            any = true;
        }
        for (const int column : shown)
            AppendCsvField(text, SpreadsheetTextCell(CellText(row, column)), '"', '\t');
        endLine(text);
    }
    return any ? AnsiToQString(text) : QString();
}

void TTreeList::CopySelectedRows() const {
    const QString text = SelectedRowsText();
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

void TTreeList::keyPressEvent(QKeyEvent* event) {
    // The item view's own Ctrl+C copies one cell; the whole rows are meant.
    if (event == QKeySequence::Copy) {
        CopySelectedRows();
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

QTreeWidgetItem* TTreeList::AddChildRow(QTreeWidgetItem* Parent, std::vector<AnsiString> cells) {
    auto* row = new TCellRow(std::move(cells));
    Parent->addChild(row);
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
    if (list_.sortColumn_ && !rows.isEmpty())
        list_.SortByColumn(*list_.sortColumn_, list_.sortOrder_);
}

void TTreeList::SetCellText(QTreeWidgetItem* row, int column, const AnsiString& text) {
    if (auto* cells = dynamic_cast<TCellRow*>(row)) {
        cells->SetCell(column, text);
        return;
    }
    row->setData(column, Qt::UserRole,
                 QByteArray(text.data(), static_cast<qsizetype>(text.size())));
    row->setText(column, AnsiToQString(text));
}

AnsiString TTreeList::CellText(const QTreeWidgetItem* row, int column) {
    if (const auto* cells = dynamic_cast<const TCellRow*>(row))
        return cells->Cell(column);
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
    std::vector<int> shown; // the columns not hidden
    for (int i = 0; i < static_cast<int>(columns_.size()); ++i)
        if (!isColumnHidden(i))
            shown.push_back(i);
    if (available <= 0 || shown.empty())
        return;
    const auto design = [&](int i) { return columns_[static_cast<std::size_t>(i)].Width; };
    std::vector<int> widths(columns_.size(), 0);
    std::vector<bool> floored(columns_.size(), false);
    // Columns whose share falls below their floor get the floor; the rest share what is left.
    for (bool changed = true; changed;) {
        changed = false;
        int rest = available, designed = 0;
        for (const int i : shown) {
            if (floored[static_cast<std::size_t>(i)])
                rest -= MinWidth(i);
            else
                designed += design(i);
        }
        rest = std::max(rest, 0);
        for (const int i : shown) {
            const auto k = static_cast<std::size_t>(i);
            if (floored[k]) {
                widths[k] = MinWidth(i);
                continue;
            }
            widths[k] = designed > 0 ? design(i) * rest / designed : 0;
            if (widths[k] < MinWidth(i)) {
                floored[k] = true;
                changed = true;
            }
        }
    }
    int used = 0;
    for (std::size_t n = 0; n + 1 < shown.size(); ++n)
        used += widths[static_cast<std::size_t>(shown[n])];
    const int last = shown.back();
    widths[static_cast<std::size_t>(last)] = std::max(available - used, MinWidth(last));
    fitting_ = true;
    for (const int i : shown)
        setColumnWidth(i, widths[static_cast<std::size_t>(i)]);
    fitting_ = false;
}
