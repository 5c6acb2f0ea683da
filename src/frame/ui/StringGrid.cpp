/*
 * Implements StringGrid on QTableWidget by mapping the screens' row numbers onto Qt rows: with
 * fixed rows, grid row 0 lives in the horizontal header and grid row r is Qt row r - 1, so public
 * methods convert through QtRow, GridRow and IsTitleRow. Cells are items created on demand by
 * EnsureItem, whose flags ApplyItemFlags derives from fixedness, check box and editability. Extra
 * item roles mark HTML cells, the last reported check state and sort keys, and a delegate paints
 * HTML cells and fixed backgrounds. m_updating is set around programmatic changes so that
 * itemChanged reports CheckBoxClick only for user clicks.
 */
#include "frame/ui/StringGrid.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QTextDocumentFragment>

#include <algorithm>
#include <numeric>
#include <vector>

namespace varnello {

namespace {

// Set on the cells the program fills with its own markup (SetHtmlCell); every other cell is text.
constexpr int HtmlRole = Qt::UserRole + 3;
// The check state last reported, so a change of the text does not count as a click.
constexpr int LastCheckRole = Qt::UserRole + 2;

// True only after SetHtmlCell; SetCell clears it, so plain text is never rendered as markup.
bool IsHtml(const QModelIndex& index) {
    return index.data(HtmlRole).toBool();
}

// Draws fixed cells like titles and HTML cells as formatted text.
class StringGridDelegate : public QStyledItemDelegate {
public:
    explicit StringGridDelegate(StringGrid* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The delegate gets Qt rows; adding one when a title row exists turns them into grid rows.
        // Example: with FixedRows 2, Qt row 0 is grid row 1, which is fixed, so it gets the button
        // background.
        const int row = index.row() + (m_grid->FixedRows() > 0 ? 1 : 0);
        // The fill is skipped when the cell has its own background, so SetCellColor wins over the
        // fixed look.
        if (m_grid->IsFixedCell(index.column(), row) && !index.data(Qt::BackgroundRole).isValid())
            painter->fillRect(option.rect, option.palette.button());
        const QString text = index.data(Qt::DisplayRole).toString();
        if (!IsHtml(index)) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        // For HTML the style draws frame, background and selection with the text blanked, then a
        // QTextDocument draws the markup on top.
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        opt.text.clear();
        QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
        QTextDocument doc;
        doc.setDefaultFont(opt.font);
        doc.setDocumentMargin(2);
        doc.setHtml(text);
        const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget);
        // The cell's width is the page width, so centred and right-aligned paragraphs line up
        // in the cell.
        doc.setTextWidth(textRect.width());
        painter->save();
        // Vertically centred like the plain cells.
        const int dy = std::max(0, (textRect.height() - static_cast<int>(doc.size().height())) / 2);
        painter->translate(textRect.topLeft() + QPoint(0, dy));
        // The clip is in translated coordinates, so it starts at -dy to cover exactly the text
        // rect.
        painter->setClipRect(QRect(0, -dy, textRect.width(), textRect.height()));
        QAbstractTextDocumentLayout::PaintContext ctx;
        // Selected cells use the highlighted text colour so the default text stays readable on the
        // selection.
        if (opt.state & QStyle::State_Selected)
            ctx.palette.setColor(QPalette::Text, opt.palette.color(QPalette::HighlightedText));
        doc.documentLayout()->draw(painter, ctx);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QString text = index.data(Qt::DisplayRole).toString();
        if (!IsHtml(index)) return QStyledItemDelegate::sizeHint(option, index);
        // Same font and 2 px margin as paint, so the size hint measures what is drawn; idealWidth
        // is the width the laid-out text uses.
        QTextDocument doc;
        doc.setDefaultFont(option.font);
        doc.setDocumentMargin(2);
        doc.setHtml(text);
        return QSize(static_cast<int>(doc.idealWidth()), static_cast<int>(doc.size().height()));
    }

private:
    StringGrid* m_grid;
};

} // namespace

StringGrid::StringGrid(QWidget* parent) : QTableWidget(parent) {
    setItemDelegate(new StringGridDelegate(this));
    // The horizontal header stays hidden until SetFixedRows makes row 0 a title row; its sections
    // are clickable for sorting on title click.
    verticalHeader()->hide();
    horizontalHeader()->hide();
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setWordWrap(false);

    // Qt reports (row, column) in Qt rows; the signals carry (column, grid row).
    connect(this, &QTableWidget::cellClicked, this, [this](int r, int c) { Q_EMIT CellClick(c, GridRow(r)); });
    connect(this, &QTableWidget::cellDoubleClicked, this, [this](int r, int c) { Q_EMIT CellDblClick(c, GridRow(r)); });
    // itemChanged fires on any data change. Only user-checkable items outside m_updating count,
    // and only when the check state differs from LastCheckRole, so a new text or colour on a
    // checked cell does not emit. Writing LastCheckRole fires itemChanged again, hence the
    // m_updating guard around it.
    connect(this, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (m_updating || !(item->flags() & Qt::ItemIsUserCheckable)) return;
        const bool checked = item->checkState() == Qt::Checked;
        const QVariant last = item->data(LastCheckRole);
        if (last.isValid() && last.toBool() == checked) return;
        m_updating = true;
        item->setData(LastCheckRole, checked);
        m_updating = false;
        Q_EMIT CheckBoxClick(item->column(), GridRow(item->row()), checked);
    });
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int col) {
        if (!m_sortOnTitleClick) return;
        // A second click on the column last sorted ascending sorts it descending; any other click
        // sorts ascending.
        const Qt::SortOrder order =
            col == m_lastSortCol && m_lastSortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
        SortByColumn(col, order);
    });
}

void StringGrid::SetColCount(int n) {
    setColumnCount(std::max(0, n));
    for (int c = 0; c < columnCount(); ++c) {
        // Every column gets a header item, so the title row always has an item to read and write.
        if (!horizontalHeaderItem(c)) setHorizontalHeaderItem(c, new QTableWidgetItem(QString()));
    }
    // New cells have no items yet: they get their flags when they are first written.
}

void StringGrid::SetRowCount(int n) {
    // n counts the title row, which is not a table row. Example: one fixed row and SetRowCount(10)
    // gives 9 Qt rows.
    setRowCount(std::max(0, n - TitleRows()));
}

int StringGrid::RowCount() const {
    return rowCount() + TitleRows();
}

void StringGrid::SetFixedRows(int n) {
    // The total is read before m_fixedRows changes so the grid keeps its row count.
    const int total = RowCount();
    const bool hadTitle = TitleRows() > 0;
    // The title row moves between the header and the first table row.
    QStringList firstRow;
    // When the title row appears or disappears, row 0's texts are read under the old layout; only
    // texts move, not colours or check boxes. Example: no fixed rows, 5 rows, SetFixedRows(1): row
    // 0 is saved, Qt row 0 is removed, and the texts go to the header, leaving 5 rows.
    if (hadTitle != (n > 0)) firstRow = RowCells(0);
    // Losing the title row inserts an empty Qt row 0 to receive the header texts.
    if (hadTitle && n <= 0) insertRow(0);
    if (!hadTitle && n > 0 && rowCount() > 0) removeRow(0);
    m_fixedRows = std::max(0, n);
    horizontalHeader()->setVisible(m_fixedRows > 0);
    // Written after m_fixedRows changes, so row 0 now addresses the header or Qt row 0 under the
    // new layout.
    if (!firstRow.isEmpty()) SetRowCells(0, firstRow);
    SetRowCount(std::max(total, m_fixedRows));
    UpdateFixedLook();
}

void StringGrid::SetFixedCols(int n) {
    m_fixedCols = std::max(0, n);
    UpdateFixedLook();
}

bool StringGrid::IsFixedCell(int col, int row) const {
    // A cell is fixed when it lies in a fixed row or in a fixed column.
    return row < m_fixedRows || col < m_fixedCols;
}

QTableWidgetItem* StringGrid::ItemAt(int col, int row) const {
    // Returns null out of range, or when the cell was never written; the title row maps to the
    // header item.
    if (col < 0 || col >= columnCount() || row < 0 || row >= RowCount()) return nullptr;
    if (IsTitleRow(row)) return horizontalHeaderItem(col);
    return item(QtRow(row), col);
}

QTableWidgetItem* StringGrid::EnsureItem(int col, int row) {
    // Grows the grid to reach the cell; negative coordinates give null.
    if (col < 0 || row < 0) return nullptr;
    if (col >= columnCount()) SetColCount(col + 1);
    if (row >= RowCount()) SetRowCount(row + 1);
    if (IsTitleRow(row)) {
        QTableWidgetItem* h = horizontalHeaderItem(col);
        if (!h) {
            h = new QTableWidgetItem(QString());
            setHorizontalHeaderItem(col, h);
        }
        return h;
    }
    QTableWidgetItem* it = item(QtRow(row), col);
    if (!it) {
        it = new QTableWidgetItem(QString());
        ApplyItemFlags(it, col, row);
        setItem(QtRow(row), col, it);
    }
    return it;
}

void StringGrid::ApplyItemFlags(QTableWidgetItem* it, int col, int row) const {
    // Only cells given a check box are checkable (a new table item would be by default).
    Qt::ItemFlags flags = Qt::ItemIsEnabled;
    if (it->data(Qt::CheckStateRole).isValid()) flags |= Qt::ItemIsUserCheckable;
    if (!IsFixedCell(col, row)) {
        flags |= Qt::ItemIsSelectable;
        if (m_editable) flags |= Qt::ItemIsEditable;
    }
    // Set only when they differ, because setFlags fires itemChanged.
    if (it->flags() != flags) it->setFlags(flags);
}

void StringGrid::UpdateFixedLook() {
    // The previous m_updating is restored rather than cleared, since callers may already be inside
    // an update. Header items are left as they are.
    const bool was = m_updating;
    m_updating = true;
    for (int r = 0; r < rowCount(); ++r)
        for (int c = 0; c < columnCount(); ++c)
            if (QTableWidgetItem* it = item(r, c)) ApplyItemFlags(it, c, GridRow(r));
    m_updating = was;
    viewport()->update();
}

QString StringGrid::Cell(int col, int row) const {
    const QTableWidgetItem* it = ItemAt(col, row);
    return it ? it->text() : QString();
}

void StringGrid::SetCell(int col, int row, const QString& text) {
    QTableWidgetItem* it = EnsureItem(col, row);
    if (!it) return;
    const bool was = m_updating;
    m_updating = true;
    // Clearing HtmlRole turns a former HTML cell back into plain text.
    it->setData(HtmlRole, QVariant());
    it->setText(text);
    m_updating = was;
}

void StringGrid::SetHtmlCell(int col, int row, const QString& html) {
    // On the title row the markup is reduced to its plain text.
    if (IsTitleRow(row)) { // the header draws text only
        SetCell(col, row, QTextDocumentFragment::fromHtml(html).toPlainText());
        return;
    }
    QTableWidgetItem* it = EnsureItem(col, row);
    if (!it) return;
    const bool was = m_updating;
    m_updating = true;
    it->setText(html);
    it->setData(HtmlRole, true);
    m_updating = was;
}

QStringList StringGrid::RowCells(int row) const {
    QStringList cells;
    for (int c = 0; c < columnCount(); ++c)
        cells << Cell(c, row);
    return cells;
}

void StringGrid::SetRowCells(int row, const QStringList& cells) {
    for (int c = 0; c < cells.size(); ++c)
        SetCell(c, row, cells[c]);
}

void StringGrid::ClearCells() {
    const bool was = m_updating;
    m_updating = true;
    // Items are taken and deleted with all their roles; header items are replaced. Row and column
    // counts are kept.
    clearSpans();
    for (int r = 0; r < rowCount(); ++r)
        for (int c = 0; c < columnCount(); ++c)
            delete takeItem(r, c);
    for (int c = 0; c < columnCount(); ++c)
        setHorizontalHeaderItem(c, new QTableWidgetItem(QString()));
    m_updating = was;
}

void StringGrid::ClearBody(int bodyRows) {
    // Qt index of the first row below the fixed rows. Example: with 3 fixed rows the title is in
    // the header, Qt rows 0 and 1 are fixed, and firstBody is 2.
    const int firstBody = m_fixedRows - TitleRows();
    for (int r = firstBody; r < rowCount(); ++r)
        for (int c = 0; c < columnCount(); ++c)
            if (rowSpan(r, c) > 1 || columnSpan(r, c) > 1) setSpan(r, c, 1, 1);
    // Shrinking to the fixed rows deletes the body items; growing again adds empty rows.
    setRowCount(firstBody);
    setRowCount(firstBody + std::max(0, bodyRows));
}

bool StringGrid::IsHtmlCell(int col, int row) const {
    const QTableWidgetItem* it = ItemAt(col, row);
    return it && it->data(HtmlRole).toBool();
}

void StringGrid::SetColWidth(int col, int width) {
    if (col < 0 || col >= columnCount()) return;
    // A width of 0 or less hides the column, and ColWidth then reports 0; out-of-range columns are
    // ignored.
    if (width <= 0) {
        setColumnHidden(col, true);
        return;
    }
    setColumnHidden(col, false);
    setColumnWidth(col, width);
}

int StringGrid::ColWidth(int col) const {
    return isColumnHidden(col) ? 0 : columnWidth(col);
}

void StringGrid::UnHideColumn(int col, int width) {
    // A non-positive width shows the column at 64 px.
    SetColWidth(col, width > 0 ? width : 64);
}

void StringGrid::SetRowHeightOf(int row, int height) {
    if (IsTitleRow(row)) {
        // The title row's height is the header's fixed height; rows past the end are ignored.
        horizontalHeader()->setFixedHeight(height);
        return;
    }
    if (row < RowCount()) setRowHeight(QtRow(row), height);
}

void StringGrid::AddCheckBox(int col, int row, bool checked) {
    // The title row cannot hold a check box. LastCheckRole is set inside m_updating, so the
    // initial state emits no CheckBoxClick.
    if (IsTitleRow(row)) return;
    QTableWidgetItem* it = EnsureItem(col, row);
    const bool was = m_updating;
    m_updating = true;
    it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
    it->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    it->setData(LastCheckRole, checked);
    m_updating = was;
}

void StringGrid::RemoveCheckBox(int col, int row) {
    QTableWidgetItem* it = IsTitleRow(row) ? nullptr : ItemAt(col, row);
    if (!it) return;
    const bool was = m_updating;
    m_updating = true;
    it->setFlags(it->flags() & ~Qt::ItemIsUserCheckable);
    // Once the check state data is cleared, ApplyItemFlags keeps the item non-checkable.
    it->setData(Qt::CheckStateRole, QVariant());
    it->setData(LastCheckRole, QVariant());
    m_updating = was;
}

bool StringGrid::HasCheckBox(int col, int row) const {
    const QTableWidgetItem* it = IsTitleRow(row) ? nullptr : ItemAt(col, row);
    return it && (it->flags() & Qt::ItemIsUserCheckable);
}

bool StringGrid::IsChecked(int col, int row) const {
    return HasCheckBox(col, row) && ItemAt(col, row)->checkState() == Qt::Checked;
}

void StringGrid::SetChecked(int col, int row, bool checked) {
    if (!HasCheckBox(col, row)) return;
    QTableWidgetItem* it = ItemAt(col, row);
    const bool was = m_updating;
    m_updating = true;
    it->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    it->setData(LastCheckRole, checked);
    m_updating = was;
}

void StringGrid::MergeCells(int col, int row, int colSpan, int rowSpan) {
    // Rejects the title row, spans below 1 and a 1x1 span, then grows the grid. Example: one fixed
    // row and MergeCells(2, 3, 2, 1) gives setSpan(Qt row 2, column 2, 1 row, 2 columns).
    if (IsTitleRow(row) || colSpan < 1 || rowSpan < 1 || (colSpan == 1 && rowSpan == 1)) return;
    if (col + colSpan > columnCount()) SetColCount(col + colSpan);
    if (row + rowSpan > RowCount()) SetRowCount(row + rowSpan);
    setSpan(QtRow(row), col, rowSpan, colSpan);
}

void StringGrid::SplitCells(int col, int row) {
    if (IsMergedCell(col, row)) setSpan(QtRow(row), col, 1, 1);
}

bool StringGrid::IsMergedCell(int col, int row) const {
    if (IsTitleRow(row) || row >= RowCount() || col >= columnCount()) return false;
    return rowSpan(QtRow(row), col) > 1 || columnSpan(QtRow(row), col) > 1;
}

void StringGrid::SetCellColor(int col, int row, const QColor& color) {
    if (QTableWidgetItem* it = EnsureItem(col, row)) it->setBackground(color);
}

QColor StringGrid::CellColor(int col, int row) const {
    const QTableWidgetItem* it = ItemAt(col, row);
    if (!it) return {};
    const QVariant v = it->data(Qt::BackgroundRole);
    return v.isValid() ? v.value<QBrush>().color() : QColor();
}

void StringGrid::SetFontColor(int col, int row, const QColor& color) {
    if (QTableWidgetItem* it = EnsureItem(col, row)) it->setForeground(color);
}

void StringGrid::SetAlignment(int col, int row, Qt::Alignment alignment) {
    if (QTableWidgetItem* it = EnsureItem(col, row)) it->setTextAlignment(alignment);
}

void StringGrid::SetBold(int col, int row, bool bold) {
    if (QTableWidgetItem* it = EnsureItem(col, row)) {
        QFont f = it->font();
        f.setBold(bold);
        it->setFont(f);
    }
}

void StringGrid::SetSortKey(int col, int row, const QVariant& key) {
    if (IsTitleRow(row)) return;
    if (QTableWidgetItem* it = EnsureItem(col, row)) it->setData(SortKeyRole, key);
}

QVariant StringGrid::SortKey(int col, int row) const {
    const QTableWidgetItem* it = IsTitleRow(row) ? nullptr : ItemAt(col, row);
    return it ? it->data(SortKeyRole) : QVariant();
}

bool StringGrid::Compare(const QVariant& a, const QVariant& b) const {
    // If both trimmed texts parse as doubles they compare by value; otherwise the untrimmed
    // strings compare. Example: "10" vs " 9" compares as 9 < 10, while "10" vs "9a" compares as
    // strings, and "10" comes first.
    bool okA = false, okB = false;
    const double da = a.toString().trimmed().toDouble(&okA);
    const double db = b.toString().trimmed().toDouble(&okB);
    if (okA && okB) return da < db;
    return QString::compare(a.toString(), b.toString()) < 0;
}

void StringGrid::SortByColumn(int col, Qt::SortOrder order) {
    if (col < 0 || col >= columnCount()) return;
    // A cell's sort key wins; without one its text is compared.
    auto key = [&](int row) {
        const QVariant k = SortKey(col, row);
        return k.isValid() ? k : QVariant(Cell(col, row));
    };
    // Descending swaps the arguments instead of negating, so rows that compare equal keep their
    // order in both directions.
    if (order == Qt::AscendingOrder)
        SortRows([&](int a, int b) { return Compare(key(a), key(b)); });
    else
        SortRows([&](int a, int b) { return Compare(key(b), key(a)); });
    m_lastSortCol = col;
    m_lastSortOrder = order;
}

void StringGrid::SortRows(const std::function<bool(int rowA, int rowB)>& less) {
    // Sorts a permutation of body indices first, so less sees row numbers of the grid before any
    // item moves.
    const int firstBody = m_fixedRows - TitleRows(); // first table row below the fixed rows
    const int n = rowCount() - firstBody;
    if (n < 2) return;
    std::vector<int> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return less(GridRow(firstBody + a), GridRow(firstBody + b)); });

    // All body items are taken out with their heights and hidden states, and any merges are split
    // first because cells change rows.
    const bool was = m_updating;
    m_updating = true;
    const int cols = columnCount();
    std::vector<std::vector<QTableWidgetItem*>> rows(static_cast<size_t>(n));
    std::vector<int> heights(static_cast<size_t>(n));
    std::vector<bool> hidden(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const int r = firstBody + i;
        for (int c = 0; c < cols; ++c)
            if (rowSpan(r, c) > 1 || columnSpan(r, c) > 1) setSpan(r, c, 1, 1);
        rows[i].resize(static_cast<size_t>(cols));
        for (int c = 0; c < cols; ++c)
            rows[i][c] = takeItem(r, c);
        heights[i] = rowHeight(r);
        hidden[i] = isRowHidden(r);
    }
    // order[i] is the old index placed at position i. Example: order [2, 0, 1] puts the old third
    // body row first, with its height and hidden state.
    for (int i = 0; i < n; ++i) {
        const int r = firstBody + i;
        const auto from = static_cast<size_t>(order[i]);
        for (int c = 0; c < cols; ++c)
            if (rows[from][c]) setItem(r, c, rows[from][c]);
        setRowHeight(r, heights[from]);
        setRowHidden(r, hidden[from]);
    }
    m_updating = was;
}

void StringGrid::SetSortOnTitleClick(bool on) {
    m_sortOnTitleClick = on;
}

void StringGrid::SetEditable(bool on) {
    // UpdateFixedLook reapplies the flags of existing items; fixed cells stay non-editable.
    m_editable = on;
    setEditTriggers(on ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                             QAbstractItemView::AnyKeyPressed
                       : QAbstractItemView::NoEditTriggers);
    UpdateFixedLook();
}

void StringGrid::SetRowSelect(bool on) {
    setSelectionBehavior(on ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
}

int StringGrid::Row() const {
    // Returns -1 when there is no current cell, otherwise the grid row number.
    return currentRow() < 0 ? -1 : GridRow(currentRow());
}

void StringGrid::SetRow(int row) {
    // Fixed rows and rows past the end are ignored; the column is kept but is at least the first
    // non-fixed column, which also covers having no current column.
    if (row < m_fixedRows || row >= RowCount()) return;
    setCurrentCell(QtRow(row), std::max(currentColumn(), m_fixedCols));
}

} // namespace varnello
