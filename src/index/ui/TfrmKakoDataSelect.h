#pragma once
// The past-data selection ("過去データの選択"): pages of one-month, three-month and one-year
// periods (index/PastPeriods.h), each a two-column grid. "取得実行" returns the active page's unit
// and the selected row's period; "キャンセル" returns nothing.
#include "index/PastPeriods.h"

#include <QDialog>

#include <optional>
#include <string>

class QTabWidget;
class QTableWidget;

namespace varnello {

class Prompter;

class TfrmKakoDataSelect : public QDialog {
    Q_OBJECT
public:
    // firstMonth "yyyymm", column4 (carried along), code of the kind; today fixes the lists.
    TfrmKakoDataSelect(const std::string& firstMonth, const std::string& column4, const std::string& code,
                       const Date& today, Prompter& prompter, QWidget* parent = nullptr);

    // The chosen period after "取得実行".
    const std::optional<PastPeriod>& Result() const { return m_result; }
    QTabWidget* Pages() const { return m_pages; }
    void Execute();

private:
    QTableWidget* AddPage(const PastPeriodPage& page, const char* tabName, const char* gridName,
                          const QString& caption);
    PastPeriodLists m_lists;
    Prompter& m_prompter;
    QTabWidget* m_pages = nullptr;
    std::optional<PastPeriod> m_result;
};

} // namespace varnello
