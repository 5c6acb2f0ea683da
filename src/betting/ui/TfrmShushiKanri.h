#pragma once
// The betting history screen ("投票履歴"): files the vote logs, searches the history by race date
// (or with the "詳細" conditions: area, racecourse, bet type), and shows one row per race, the bets
// of the chosen race and the grand totals, with a profit curve (cumulative profit and return rate
// by race date) and the figures by bet type and by racecourse beside them.
//
// Filing, judging and totals are the core's (betting/ShushiKanri.h); the search runs on a worker
// thread with a progress text and a working "中止". Widgets carry the program's control names.
// Every message goes through the prompter.
#include "betting/ShushiKanri.h"
#include "frame/ui/BackgroundTask.h"

#include <QWidget>

#include <memory>
#include <thread>

class QCheckBox;
class QChartView;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSplitter;
class QTableView;

namespace varnello {

class Prompter;
class TConfig;
class TErrorLog;
template <typename Row, typename Column> class RowTableModel;

class TfrmShushiKanri : public QWidget {
    Q_OBJECT
public:
    // config, prompter: not owned, must outlive the screen; log may be null.
    TfrmShushiKanri(TConfig& config, Prompter& prompter, TErrorLog* log, QWidget* parent = nullptr);
    ~TfrmShushiKanri() override;

    void btnKensakuClick();
    void btnCancelClick();
    bool IsRunning() const { return m_task.Running(); }
    const HistoryResult& LastResult() const { return m_result; }
    // Shows the bets of a race row of the last result.
    void ShowRace(int row);
    // The bets shown in "詳細：" (display order).
    const std::vector<DetailBetInfo>& ShownBets() const { return m_shownBets; }
    // Sorts the shown bets again (the "買い目" header).
    void SortDetailAgain();

Q_SIGNALS:
    // The filing on open or a search ended (its results are shown).
    void WorkFinished();

public:
    // The saved window size (the MDI frame opens the screen at it).
    QSize sizeHint() const override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildUi();
    void ApplySearchMode();
    void FillCourses();
    void StartWork(bool search, HistoryQuery query);
    void OnFinished(FoldResult fold, HistoryResult result, bool search);
    void ShowCurve();
    void ShowBreakdowns();
    void SaveSettings();
    // Stops the work under way and waits for it; its results are not shown.
    void StopWork();
    void SetBusy(bool busy);

    TConfig& m_config;
    Prompter& m_prompter;
    TErrorLog* m_log;

    QRadioButton* m_radDate = nullptr;
    QRadioButton* m_radDetail = nullptr;
    QLineEdit *edtYear1 = nullptr, *edtMonth1 = nullptr, *edtDay1 = nullptr;
    QLineEdit *edtYear2 = nullptr, *edtMonth2 = nullptr, *edtDay2 = nullptr;
    QCheckBox* chkHaniShitei = nullptr;
    QWidget* m_secondDate = nullptr;
    QComboBox *cmbTohyoBasho = nullptr, *cmbJyoName = nullptr, *cmbShikibetsu = nullptr;
    QPushButton *btnKensaku = nullptr, *btnCancel = nullptr, *btnClose = nullptr;
    QLabel* lblStatus = nullptr;
    QSplitter* m_leftSplit = nullptr;
    QTableView *grdRace = nullptr, *grdDetail = nullptr, *grdGokei = nullptr;
    QTableView *grdByType = nullptr, *grdByCourse = nullptr;
    QChartView* chtProfit = nullptr;

    struct Models;
    std::unique_ptr<Models> m_models;

    HistoryResult m_result;
    bool m_opening = false; // the search of the first view runs
    std::vector<DetailBetInfo> m_shownBets;
    BackgroundTask m_task{this};
};

} // namespace varnello
