#pragma once
// The list-screen layer: the core returns a list's rows as plain structs; RowTableModel shows them
// in a QTableView and RowSortProxy sorts them.
//
// A list names its columns with an enum whose values are the list's own column numbers (the
// numbers a grid of the screen would address). Columns that only carry data (keys, file names,
// flags) are not columns here: they stay fields of the row struct and the enum skips their
// numbers, so the mapping stays visible. The model shows the columns in the order they are given;
// SectionOf / ColumnAt translate between view sections and enum values.
//
// Each column says how a row reads in it: its text, an optional sort key (compared instead of the
// text: numbers by value, texts by code points), an alignment, optionally a check box (read and
// written through the row, or through the row's position where the rows belong to a core list),
// optionally an edit hook (the cell is editable; the hook applies or refuses a typed value) and
// optional looks (colours, font, tool tip) per role.
//
// The rows are the model's own (SetRows), or a core list's vector shown as it is (the constructor
// with the rows): the list keeps its rules, the model reads it, Reset() after the list replaced
// its rows and Refresh() after it changed values.
//
// Example:
//     enum class Col { Name = 1, Rate = 3 };           // column 2 is a hidden file name
//     using Column = RowColumn<PatternListRow, Col>;
//     RowTableModel<PatternListRow, Col> model({
//         Column(Col::Name, QStringLiteral("名前"), [](const PatternListRow& r) { return Utf8(r.name); }),
//         Column(Col::Rate, QStringLiteral("回収率"), [](const PatternListRow& r) { return Utf8(r.returnRateText); })
//             .SortBy([](const PatternListRow& r) { return QVariant(qlonglong(r.returnRate)); })
//             .Align(Qt::AlignRight | Qt::AlignVCenter),
//     });
//     model.SetRows(PatternListRows(patterns));
//     RowSortProxy proxy; proxy.setSourceModel(&model); view->setModel(&proxy);
//     ... model.RowAt(proxy.mapToSource(view->currentIndex()).row()) is the row under the cursor.
//
// Texts are UTF-8 QStrings (QString::fromStdString of the core's UTF-8 texts).
#include <QAbstractTableModel>
#include <QSortFilterProxyModel>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace varnello {

// Role under which RowTableModel offers each cell's sort key; RowSortProxy sorts by it.
constexpr int kSortKeyRole = Qt::UserRole + 1;

// One column of a RowTableModel: its enum value, title and text, and optionally a sort key, an
// alignment, a check box and looks, set by chained calls.
template <typename Row, typename Column> class RowColumn {
public:
    using TextFn = std::function<QString(const Row&)>;
    using KeyFn = std::function<QVariant(const Row&)>;
    using CheckedFn = std::function<std::optional<bool>(const Row&)>;
    using SetCheckedFn = std::function<void(Row&, bool)>;
    using LooksFn = std::function<QVariant(const Row&, int role)>;
    using SetCheckedAtFn = std::function<void(int row, bool)>;
    using EditFn = std::function<bool(int row, const QVariant& value)>;

    RowColumn(Column column, QString title, TextFn text)
        : column(column), title(std::move(title)), text(std::move(text)) {}
    // The column of row numbers ("1", "2", ... in the model's order).
    static RowColumn Numbered(Column column, QString title) {
        RowColumn c(column, std::move(title), {});
        c.rowNumber = true;
        return c;
    }
    // The key compared when sorting (the text when not given).
    RowColumn&& SortBy(KeyFn key) && {
        sortKey = std::move(key);
        return std::move(*this);
    }
    RowColumn&& Align(Qt::Alignment a) && {
        alignment = a;
        return std::move(*this);
    }
    // A check box: its state (nullopt: none in this row), and how a click changes the row (none:
    // read only).
    RowColumn&& CheckBox(CheckedFn get, SetCheckedFn set = {}) && {
        checked = std::move(get);
        setChecked = std::move(set);
        return std::move(*this);
    }
    // A check box whose click goes to the owner of the rows, by row position.
    RowColumn&& CheckBoxAt(CheckedFn get, SetCheckedAtFn set) && {
        checked = std::move(get);
        setCheckedAt = std::move(set);
        return std::move(*this);
    }
    // An editable cell: edit(row, typed value) applies it (true) or refuses it (false, the cell
    // keeps its value).
    RowColumn&& Edit(EditFn fn) && {
        edit = std::move(fn);
        return std::move(*this);
    }
    // Further roles (Qt::BackgroundRole, Qt::ForegroundRole, Qt::FontRole, Qt::ToolTipRole).
    RowColumn&& Looks(LooksFn fn) && {
        looks = std::move(fn);
        return std::move(*this);
    }

    Column column;
    QString title;
    TextFn text;
    KeyFn sortKey;
    Qt::Alignment alignment{Qt::AlignLeft | Qt::AlignVCenter};
    CheckedFn checked;
    SetCheckedFn setChecked;
    SetCheckedAtFn setCheckedAt;
    EditFn edit;
    LooksFn looks;
    bool rowNumber = false;
};

template <typename Row, typename Column> class RowTableModel : public QAbstractTableModel {
public:
    using ColumnSpec = RowColumn<Row, Column>;

    explicit RowTableModel(std::vector<ColumnSpec> columns, QObject* parent = nullptr)
        : QAbstractTableModel(parent), m_columns(std::move(columns)) {}
    // Shows rows that belong to a core list (which must outlive the model); SetRows and UpdateRow
    // are not for this model, the list changes its rows and calls Reset() or Refresh().
    RowTableModel(std::vector<ColumnSpec> columns, const std::vector<Row>& listRows, QObject* parent = nullptr)
        : QAbstractTableModel(parent), m_columns(std::move(columns)), m_list(&listRows) {}

    void SetRows(std::vector<Row> rows) {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
    }
    const std::vector<Row>& Rows() const { return m_list ? *m_list : m_rows; }
    const Row& RowAt(int row) const { return Rows().at(static_cast<size_t>(row)); }
    // Changes one row in place and repaints it.
    template <typename Fn> void UpdateRow(int row, Fn&& change) {
        change(m_rows.at(static_cast<size_t>(row)));
        Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1));
    }
    // The rows were replaced (added, removed, reordered).
    void Reset() {
        beginResetModel();
        endResetModel();
    }
    // Values of the rows changed: every cell repaints.
    void Refresh() {
        if (rowCount() > 0) Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    }
    // Further roles of the header (Qt::FontRole, Qt::TextAlignmentRole ...), the same for every
    // section.
    void SetHeaderLooks(std::function<QVariant(int role)> looks) { m_headerLooks = std::move(looks); }

    // The view section of a column, -1 when the model does not show it.
    int SectionOf(Column column) const {
        for (size_t i = 0; i < m_columns.size(); ++i)
            if (m_columns[i].column == column) return static_cast<int>(i);
        return -1;
    }
    Column ColumnAt(int section) const { return m_columns.at(static_cast<size_t>(section)).column; }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(Rows().size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
    }

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override {
        if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
        const ColumnSpec& spec = m_columns[static_cast<size_t>(index.column())];
        const Row& row = Rows()[static_cast<size_t>(index.row())];
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            if (spec.rowNumber) return QString::number(index.row() + 1);
            return spec.text ? spec.text(row) : QString();
        case kSortKeyRole:
            if (spec.rowNumber) return index.row();
            if (spec.sortKey) return spec.sortKey(row);
            return spec.text ? spec.text(row) : QString();
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(static_cast<int>(spec.alignment));
        case Qt::CheckStateRole: {
            if (!spec.checked) return {};
            const std::optional<bool> on = spec.checked(row);
            if (!on) return {};
            return static_cast<int>(*on ? Qt::Checked : Qt::Unchecked);
        }
        default:
            return spec.looks ? spec.looks(row, role) : QVariant();
        }
    }

    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override {
        if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return false;
        const ColumnSpec& spec = m_columns[static_cast<size_t>(index.column())];
        if (role == Qt::EditRole && spec.edit) {
            if (!spec.edit(index.row(), value)) return false;
            // A changed value may change other cells of the row (totals).
            Q_EMIT dataChanged(this->index(index.row(), 0), this->index(index.row(), columnCount() - 1));
            return true;
        }
        if (role != Qt::CheckStateRole) return false;
        const bool on = value.toInt() == Qt::Checked;
        if (spec.setCheckedAt) {
            spec.setCheckedAt(index.row(), on);
        } else if (spec.setChecked && !m_list) {
            spec.setChecked(m_rows[static_cast<size_t>(index.row())], on);
        } else {
            return false;
        }
        Q_EMIT dataChanged(index, index, {Qt::CheckStateRole});
        return true;
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override {
        Qt::ItemFlags f = QAbstractTableModel::flags(index);
        if (index.isValid() && index.column() < columnCount()) {
            const ColumnSpec& spec = m_columns[static_cast<size_t>(index.column())];
            if (spec.setCheckedAt || (spec.setChecked && !m_list)) f |= Qt::ItemIsUserCheckable;
            if (spec.edit) f |= Qt::ItemIsEditable;
        }
        return f;
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override {
        if (orientation == Qt::Horizontal && section >= 0 && section < columnCount()) {
            if (role == Qt::DisplayRole) return m_columns[static_cast<size_t>(section)].title;
            if (m_headerLooks) {
                QVariant v = m_headerLooks(role);
                if (v.isValid()) return v;
            }
        }
        return QAbstractTableModel::headerData(section, orientation, role);
    }

private:
    std::vector<ColumnSpec> m_columns;
    std::vector<Row> m_rows;
    const std::vector<Row>* m_list = nullptr; // the core list's rows, when the model shows those
    std::function<QVariant(int role)> m_headerLooks;
};

// Sorts by kSortKeyRole: numbers by value, texts by code points; equal keys keep the model's
// order. A caller's comparison of source rows replaces the key comparison where given.
class RowSortProxy : public QSortFilterProxyModel {
public:
    explicit RowSortProxy(QObject* parent = nullptr) : QSortFilterProxyModel(parent) {
        setSortRole(kSortKeyRole);
        setSortCaseSensitivity(Qt::CaseSensitive);
        setSortLocaleAware(false);
    }
    // less(sourceRowA, sourceRowB, column section); empty restores the key comparison.
    void SetRowLess(std::function<bool(int, int, int)> less) {
        m_less = std::move(less);
        invalidate();
    }

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override {
        if (m_less) return m_less(left.row(), right.row(), left.column());
        return QSortFilterProxyModel::lessThan(left, right);
    }

private:
    std::function<bool(int, int, int)> m_less;
};

} // namespace varnello
