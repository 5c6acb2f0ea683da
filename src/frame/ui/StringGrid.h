#pragma once
// The string grid of the list screens. Cells are addressed as (column, row) with the numbers the
// screens use: fixed rows and fixed columns are counted, so with one fixed row the titles are row 0
// and the first data row is row 1. The first fixed row is the table's header (it stays in view
// while scrolling); further fixed rows and the fixed columns are drawn like titles and are not
// selectable. A cell's text is drawn as it is (data never becomes markup); only a cell the program
// fills with its own markup through SetHtmlCell is drawn as HTML. Cells may hold a check box,
// a sort key, colours and an alignment; cells may be merged; a column of width 0 is hidden. Rows
// below the fixed rows sort by column (sort keys first, numbers by value) or by a caller's compare.
// Texts are UTF-8 QStrings.
#include <QColor>
#include <QTableWidget>
#include <QVariant>

#include <functional>

namespace varnello {

class StringGrid : public QTableWidget {
    Q_OBJECT
public:
    // Item data role of a cell's sort key.
    static constexpr int SortKeyRole = Qt::UserRole + 1;

    explicit StringGrid(QWidget* parent = nullptr);

    // Size, counting fixed rows and columns.
    void SetColCount(int n);
    int ColCount() const { return columnCount(); }
    void SetRowCount(int n);
    int RowCount() const;
    void SetFixedRows(int n);
    int FixedRows() const { return m_fixedRows; }
    void SetFixedCols(int n);
    int FixedCols() const { return m_fixedCols; }

    QString Cell(int col, int row) const;
    void SetCell(int col, int row, const QString& text);
    // A cell drawn as HTML: html is the program's own markup, any data in it already escaped. On
    // the title row the markup's text is shown.
    void SetHtmlCell(int col, int row, const QString& html);
    // Every cell of a row, from column 0.
    QStringList RowCells(int row) const;
    void SetRowCells(int row, const QStringList& cells);
    // Empties every cell (titles included) and removes check boxes, keys, colours and merges.
    void ClearCells();
    // Empties the cells of the rows below the fixed rows and sets their number.
    void ClearBody(int bodyRows = 0);
    // Whether the cell is drawn as HTML (set by SetHtmlCell).
    bool IsHtmlCell(int col, int row) const;

    // Column widths in pixels; width 0 hides the column, any other width shows it again.
    void SetColWidth(int col, int width);
    int ColWidth(int col) const;
    void HideColumn(int col) { SetColWidth(col, 0); }
    void UnHideColumn(int col, int width);
    bool IsHiddenColumn(int col) const { return isColumnHidden(col); }
    void SetRowHeightOf(int row, int height);

    // Check boxes.
    void AddCheckBox(int col, int row, bool checked);
    void RemoveCheckBox(int col, int row);
    bool HasCheckBox(int col, int row) const;
    bool IsChecked(int col, int row) const;
    void SetChecked(int col, int row, bool checked);

    // Merged cells: the cell (col, row) covers colSpan columns and rowSpan rows. Not for the
    // title row.
    void MergeCells(int col, int row, int colSpan, int rowSpan);
    void SplitCells(int col, int row);
    bool IsMergedCell(int col, int row) const;

    // Looks of a cell.
    void SetCellColor(int col, int row, const QColor& color);
    QColor CellColor(int col, int row) const;
    void SetFontColor(int col, int row, const QColor& color);
    void SetAlignment(int col, int row, Qt::Alignment alignment);
    void SetBold(int col, int row, bool bold);

    // Sorting of the rows below the fixed rows. A cell's sort key, when set, is compared instead of
    // its text; two values that both read as numbers compare by value. Rows that compare equal keep
    // their order. Sorting splits merged cells of those rows.
    void SetSortKey(int col, int row, const QVariant& key);
    QVariant SortKey(int col, int row) const;
    void SortByColumn(int col, Qt::SortOrder order = Qt::AscendingOrder);
    // less(a, b) is given row numbers of the grid as it is before the sort.
    void SortRows(const std::function<bool(int rowA, int rowB)>& less);
    // Clicking a title sorts by its column (again: the other way round).
    void SetSortOnTitleClick(bool on);

    // Editing (off by default) and row selection.
    void SetEditable(bool on);
    void SetRowSelect(bool on);
    // The current cell in grid numbers (-1 when none).
    int Row() const;
    int Col() const { return currentColumn(); }
    void SetRow(int row);

    bool IsFixedCell(int col, int row) const;

Q_SIGNALS:
    void CellClick(int col, int row);
    void CellDblClick(int col, int row);
    void CheckBoxClick(int col, int row, bool checked);

private:
    int TitleRows() const { return m_fixedRows > 0 ? 1 : 0; }
    int QtRow(int row) const { return row - TitleRows(); }
    int GridRow(int qtRow) const { return qtRow + TitleRows(); }
    bool IsTitleRow(int row) const { return row < TitleRows(); }
    QTableWidgetItem* ItemAt(int col, int row) const;
    QTableWidgetItem* EnsureItem(int col, int row);
    void UpdateFixedLook();
    void ApplyItemFlags(QTableWidgetItem* item, int col, int row) const;
    bool Compare(const QVariant& a, const QVariant& b) const;

    int m_fixedRows = 0;
    int m_fixedCols = 0;
    bool m_editable = false;
    bool m_sortOnTitleClick = false;
    int m_lastSortCol = -1;
    Qt::SortOrder m_lastSortOrder = Qt::AscendingOrder;
    bool m_updating = false;
};

} // namespace varnello
