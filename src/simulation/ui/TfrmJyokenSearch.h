#pragma once
// The race condition search screen ("レース検索"): race, payout and index conditions on past
// races of one index kind. The form's entries are checked and compiled by the core (RaceSearch);
// the search runs on a worker thread with a progress bar and a stop button, and the races found
// go to the race list's search mode. The conditions are kept in the section "KensakuJyoken".
#include "frame/ui/BackgroundTask.h"
#include "simulation/RaceSearch.h"

#include <QWidget>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;

namespace varnello {

class Prompter;
class TfraRaceConditions;
class TConfig;
class TSisu;

struct RaceSearchScreenContext {
    TConfig* config = nullptr;
    TSisu* sisu = nullptr;
    Prompter* prompter = nullptr;
    // Shows the races found in the race list's search mode (side, kind position, lines).
    std::function<void(Side, int, const std::vector<std::string>&)> showResults;
};

class TfrmJyokenSearch : public QWidget {
    Q_OBJECT
public:
    explicit TfrmJyokenSearch(RaceSearchScreenContext context, QWidget* parent = nullptr);
    ~TfrmJyokenSearch() override;

    RaceSearchForm Form() const;
    void btnRaceIchiranClick();
    void btnStopClick() { m_task.Cancel(); }
    void btnAllClearClick();
    void btnCloseClick();
    bool IsRunning() const { return m_task.Running(); }
    const RaceSearchStatus& LastStatus() const { return m_status; }

    void LoadSettings();
    void SaveSettings() const;

Q_SIGNALS:
    void SearchFinished();

protected:
    void closeEvent(QCloseEvent* event) override;

public:
    TfraRaceConditions* fraRace = nullptr; // "レース条件"; the pointers below to its controls are its own
    QComboBox *cmbTozai = nullptr, *cmbJyoName = nullptr, *cmbTrack = nullptr, *cmbBabaJyotai = nullptr,
              *cboShisuKubun = nullptr;
    QLineEdit *edtYear1 = nullptr, *edtMonth1 = nullptr, *edtDay1 = nullptr, *edtYear2 = nullptr, *edtMonth2 = nullptr,
              *edtDay2 = nullptr;
    QCheckBox *chkDate = nullptr, *chkRaceNum = nullptr, *chkTosu = nullptr, *chkKyori = nullptr,
              *chkRaceName = nullptr;
    QLineEdit *edtRaceNum1 = nullptr, *edtRaceNum2 = nullptr, *edtTosu1 = nullptr, *edtTosu2 = nullptr,
              *edtKyori1 = nullptr, *edtKyori2 = nullptr, *edtRaceName = nullptr;
    std::array<QLineEdit*, 8> edtHaito1{}, edtHaito2{};
    std::array<QCheckBox*, 8> chkHaito{};
    std::array<QCheckBox*, 9> chkRank1{}, chkRank2{}, chkRankSa1{}, chkRankSa2{};
    std::array<QLineEdit*, 9> edtRank{}, edtSisu1{}, edtSisu2{}, edtRankSa1{}, edtRankSa2{}, edtSisuSa1{}, edtSisuSa2{};
    QTabWidget* pagKensaku = nullptr;
    QPushButton *btnRaceIchiran = nullptr, *btnStop = nullptr, *btnAllClear = nullptr, *btnClose = nullptr;
    QProgressBar* prgSearch = nullptr;
    QLabel* lblFound = nullptr;

private:
    void TozaiChanged();
    // The control of a field a refused check names, and focusing it on its page.
    QWidget* FieldWidget(const ConditionFieldRef& field) const;
    void FocusField(const ConditionFieldRef& field);
    void Finished(RaceSearchStatus status, std::vector<std::string> lines);
    // Stops a search under way and waits for it; its races are not shown.
    void StopSearch();
    // The buttons and the pointer of a screen that does not search.
    void ShowIdle();

    RaceSearchScreenContext m_ctx;
    BackgroundTask m_task{this};
    RaceSearchStatus m_status;
    Side m_runSide = Side::JRA;
    int m_runKind = -1;
};

} // namespace varnello
