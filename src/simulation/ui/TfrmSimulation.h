#pragma once
// The simulation screen ("馬券シミュレーション"): the user states a betting rule (race conditions,
// index conditions on three tabs, the bet on three tabs, stake, odds range), runs the backtest of
// the core (TSimulation) over it on a worker thread, reads the results per race, day or month with
// the totals and a profit curve, and saves the rule as a pattern or loads one.
//
// The screen fills a pattern (PatternRec) from its controls; the checks, the condition record and
// the run are the core's, so the screen and "varnello-cli simulate" give the same totals. The race
// conditions are the frame the search screen shows too (TfraRaceConditions); every other edit and
// box is bound once to its pattern field, its key of the section and the field identifier the
// core's checks name it by (BindFields), and filling, reading, saving, loading and focusing a
// refused field go through that table.
// Widgets carry the program's control names as object names. Every message goes through the
// prompter. The whole state is kept in the section "BakenSimulation" of Varnello.ini.
#include "frame/ui/BackgroundTask.h"
#include "index/Side.h"
#include "platform/DateTime.h"
#include "racelist/PatternFile.h"
#include "simulation/RaceConditions.h"
#include "simulation/TSimulation.h"
#include "simulation/ui/FormControls.h"

#include <QWidget>

#include <array>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSplitter;
class QStackedWidget;
class QTabWidget;
class QTableView;
class QTableWidget;
class QTimer;

class QChartView;

namespace varnello {

class ExceptionLog;
class Prompter;
class TConfig;
class TSisu;
class TfraChushutsuJoken;
class TfraRuleDiscovery;
class TfraRaceConditions;
template <typename Row, typename Column> class RowTableModel;
enum class SimulationResultColumn;
using SimulationResultModel = RowTableModel<SimulationRow, SimulationResultColumn>;

struct SimulationScreenContext {
    TConfig* config = nullptr;    // program folder, odds settings, Varnello.ini
    TSisu* sisu = nullptr;        // kind lists
    Prompter* prompter = nullptr; // every message and file dialog
    ExceptionLog* log = nullptr;  // may be null
    // Opens the race list of a day for a side with the given index kind code (may be empty).
    std::function<void(Side, const Date&, const std::string&)> openRaceList;
};

class TfrmSimulation : public QWidget {
    Q_OBJECT
public:
    explicit TfrmSimulation(SimulationScreenContext context, QWidget* parent = nullptr);
    ~TfrmSimulation() override;

    // The rule of the controls as a pattern (what "パターン保存" writes and a run simulates).
    PatternRec ToPattern() const;
    // Sets every control from a pattern; false (after the kind-code warning) when a kind is unknown.
    bool FromPattern(const PatternRec& rec);

    void btnSimulationClick();
    void btnCancelClick();
    void btnPatternLoadClick();
    void btnPatternSaveClick();
    void btnAllClearClick();
    void btnCloseClick();

    bool IsRunning() const { return m_task.Running(); }
    const SimulationResult& LastResult() const { return m_result; }
    Side RunSide() const;

    void LoadSettings();
    void SaveSettings() const;

Q_SIGNALS:
    void RunFinished();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // A condition tab: its kind and the rows of the index conditions.
    struct CondTab : IndexConditionRows {
        QComboBox* kind = nullptr;
    };
    struct BetTab {
        QComboBox* kind = nullptr;
        QRadioButton *radRank = nullptr, *radSisu = nullptr, *radParcent = nullptr;
        QStackedWidget* stack = nullptr;
        QTableWidget* grdMark = nullptr;
        std::array<QLineEdit*, 3> sisu1{}, sisu2{}, parcent{};
        std::array<QCheckBox*, 3> sisuChk{};
        std::array<QLabel*, 3> rangeLabel{};
        std::array<QWidget*, 3> rangeRow{};
        QLineEdit* yuko = nullptr;
        std::array<std::pair<QPushButton*, QPushButton*>, 3> rowButtons{}; // "全通り", "クリア"
        std::array<int, 3> limits{};
    };

    void BuildUi();
    void BindFields();
    // The three condition groups in one row (wide windows) or the bet below the other two.
    void ArrangeConditions(bool oneRow);
    QWidget* BuildCondTab(int p);
    QWidget* BuildBetGroup();
    QWidget* BuildBetTab(int q);
    QWidget* BuildRunGroup();
    QWidget* BuildResults();

    void TozaiChanged();
    void FillKindLists();
    void KensyuChanged();
    void RefreshBetTabs();
    void RefreshBetTab(int q);
    void MarkChanged(int q, int row, int col);
    void RecountPoints(int q);
    int BetMode(int q) const;
    int BetTypeCode() const;
    int BetFormCode() const;
    void SelectBetType(int code);
    void SelectBetForm(int code);
    bool ByMarks() const;

    void FocusField(const ConditionFieldRef& field);
    void ClearResults();
    void OnFinished(SimulationResult result);
    // Stops a run under way and waits for it; its results are not shown.
    void StopRun();
    void ShowTotals(const SimulationResult& r);
    void ShowCurve(const SimulationResult& r);
    void SetRunning(bool running);
    void RowDoubleClicked(int row);

    SimulationScreenContext m_ctx;

public:
    // Controls (object names as the program names them).
    TfraRaceConditions* fraRace = nullptr; // "レース抽出条件"
    QTabWidget* PagSisu = nullptr;
    std::array<CondTab, 3> cond;
    QComboBox *cmbKensyu = nullptr, *cmbHosiki = nullptr;
    QCheckBox *chkMulti = nullptr, *chkTorikesiba = nullptr;
    TfraChushutsuJoken* fraNaviJoken = nullptr;
    QTabWidget* pagKaime = nullptr;
    std::array<BetTab, 3> bet;
    QLineEdit* edtKingaku = nullptr;
    std::array<QRadioButton*, 4> rdoGrpSyukei{};
    QPushButton *btnSimulation = nullptr, *btnCancel = nullptr, *btnPatternLoad = nullptr, *btnPatternSave = nullptr,
                *btnAllClear = nullptr, *btnClose = nullptr;
    QTabWidget* pagResult = nullptr;
    QTableView* grdSimulation = nullptr;
    QChartView* chtProfit = nullptr;
    QLineEdit *edtReturnPercent = nullptr, *edtTotalKonyugaku = nullptr, *edtTotalHaito = nullptr,
              *edtTotalTenHitPercent = nullptr, *edtTotalRaceHitPercent = nullptr, *edtTotalSyusi = nullptr;
    QLabel *lblTaishoRace = nullptr, *lblTekichuRace = nullptr, *lblMaxDrawdown = nullptr, *lblLosingStreak = nullptr,
           *lblLargestPayout = nullptr, *lblSkipped = nullptr;
    QProgressBar* prgRun = nullptr;
    TfraRuleDiscovery* fraRuleDiscovery = nullptr; // the tab "ルール探索"

private:
    // An edit or a box bound to its pattern field (none for a setting outside the pattern), its key
    // of the section (with the value a missing key loads as) and the field identifier of the checks.
    struct TextBinding {
        QLineEdit* edit;
        std::function<std::string&(PatternRec&)> field;
        std::string key;
        ConditionFieldRef id;
    };
    struct FlagBinding {
        QCheckBox* box;
        std::function<bool&(PatternRec&)> field;
        std::string key;
        bool missing = false;
    };
    std::vector<TextBinding> m_texts;
    std::vector<FlagBinding> m_flags;

    SimulationResultModel* m_model = nullptr;
    BackgroundTask m_task{this};
    SimulationResult m_result;
    Side m_runSide = Side::JRA;
    bool m_filling = false; // controls being set by the program: no recounts
    bool m_sized = false;
    QSplitter* m_split = nullptr;
    QWidget* m_conditions = nullptr;
    QWidget* m_runBar = nullptr;
    QGridLayout* m_conditionGrid = nullptr;
    QWidget* m_betGroup = nullptr;
    bool m_oneRow = false;
};

} // namespace varnello
