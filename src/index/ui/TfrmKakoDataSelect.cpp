/*
 * Offers past periods to fetch, one tab per unit (one month, three months, one year), built from
 * BuildPastPeriods for the first month, the kind's code and today. Each tab holds a one-column
 * table whose items carry the year and month in custom roles, while the table carries its unit as
 * a property. Execute, reached by "取得実行" or a double-click, reads the current visible tab's
 * selected row into m_result and accepts; "キャンセル" rejects and leaves m_result empty.
 */
#include "index/ui/TfrmKakoDataSelect.h"

#include "platform/Prompter.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace varnello {

namespace {
// Roles above Qt::UserRole, so the period numbers sit on each item beside its display text.
constexpr int kYearRole = Qt::UserRole + 1;
constexpr int kMonthRole = Qt::UserRole + 2;
} // namespace

// The second argument is unnamed and unused here. The lists are built in the initializer, before
// any page exists, so AddPage can read them.
TfrmKakoDataSelect::TfrmKakoDataSelect(const std::string& firstMonth, const std::string&, const std::string& code,
                                       const Date& today, Prompter& prompter, QWidget* parent)
    : QDialog(parent), m_lists(BuildPastPeriods(firstMonth, code, today)), m_prompter(prompter) {
    setObjectName(QStringLiteral("frmKakoDataSelect"));
    setWindowTitle(QStringLiteral("過去データの選択"));
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("pagSelect"));
    AddPage(m_lists.month, "tabMonth", "grdMonth", QStringLiteral("1ヶ月単位"));
    AddPage(m_lists.threeMonths, "tabThreeMonths", "grdThreeMonths", QStringLiteral("3ヶ月単位"));
    AddPage(m_lists.year, "tabYear", "grdYear", QStringLiteral("1年単位"));
    // Starts on the first visible tab; a page whose list is not shown is hidden and skipped.
    for (int i = 0; i < m_pages->count(); ++i) {
        if (m_pages->isTabVisible(i)) {
            m_pages->setCurrentIndex(i);
            break;
        }
    }

    auto* ok = new QPushButton(QStringLiteral("取得実行"), this);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(ok, &QPushButton::clicked, this, &TfrmKakoDataSelect::Execute);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* top = new QVBoxLayout(this);
    top->addWidget(m_pages);
    top->addLayout(buttons);
    resize(360, 380);
    // Any error from building the lists is warned about once, after the dialog is fully built.
    if (!m_lists.error.empty()) m_prompter.Warning(m_lists.error);
}

QTableWidget* TfrmKakoDataSelect::AddPage(const PastPeriodPage& page, const char* tabName, const char* gridName,
                                          const QString& caption) {
    // One column: the periods, across the whole page.
    auto* grid = new QTableWidget(static_cast<int>(page.rows.size()), 1);
    grid->setObjectName(QString::fromLatin1(gridName));
    grid->setProperty("unit", page.unit);
    grid->horizontalHeader()->hide();
    grid->verticalHeader()->hide();
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->horizontalHeader()->setStretchLastSection(true);
    for (int r = 0; r < static_cast<int>(page.rows.size()); ++r) {
        const PastPeriodRow& row = page.rows[static_cast<size_t>(r)];
        auto* item = new QTableWidgetItem(QString::fromStdString(row.text));
        item->setData(kYearRole, row.period.year);
        item->setData(kMonthRole, row.period.month);
        grid->setItem(r, 0, item);
    }
    // Preselecting the first row lets "取得実行" work without a click; an empty page has no current
    // row, so Execute warns instead.
    if (!page.rows.empty()) grid->selectRow(0);
    // Tab then moves focus out of the grid instead of from cell to cell.
    grid->setTabKeyNavigation(false);
    auto* tab = new QWidget;
    tab->setObjectName(QString::fromLatin1(tabName));
    auto* layout = new QVBoxLayout(tab);
    layout->addWidget(grid);
    const int index = m_pages->addTab(tab, caption);
    m_pages->setTabVisible(index, page.shown);
    // A double-click accepts the clicked row, as the button does.
    connect(grid, &QTableWidget::cellDoubleClicked, this, [this] { Execute(); });
    return grid;
}

void TfrmKakoDataSelect::Execute() {
    QWidget* tab = m_pages->currentWidget();
    auto* grid = tab ? tab->findChild<QTableWidget*>() : nullptr;
    // Does nothing if the current tab is hidden, which happens only when every page is hidden.
    if (!grid || !m_pages->isTabVisible(m_pages->currentIndex())) return;
    const int row = grid->currentRow();
    QTableWidgetItem* item = row >= 0 ? grid->item(row, 0) : nullptr;
    if (!item) {
        m_prompter.Warning("取得する期間を選択してください。");
        return;
    }
    m_result =
        PastPeriod{grid->property("unit").toInt(), item->data(kYearRole).toInt(), item->data(kMonthRole).toInt()};
    accept();
}

} // namespace varnello
