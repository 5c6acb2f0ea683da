#pragma once
// The tab "ルール探索" of the simulation screen: the user bounds a space of rules (side, index kind,
// bet types and forms, ranks, training and validation periods, folds), the core's rule discovery
// runs on a worker thread with progress and a working cancel, the best rules are listed with their
// training and validation figures and the plain verdict, and a chosen rule is saved as a pattern
// file through the pattern save dialog.
//
// Self-contained: it needs only the screen's context (settings, kind lists, prompter, log).
#include "frame/ui/BackgroundTask.h"
#include "simulation/RuleDiscovery.h"
#include "simulation/ui/TfrmSimulation.h"

#include <QWidget>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableView;
class QTimer;

namespace varnello {

template <typename Row, typename Column> class RowTableModel;

class TfraRuleDiscovery : public QWidget {
    Q_OBJECT
public:
    explicit TfraRuleDiscovery(SimulationScreenContext context, QWidget* parent = nullptr);
    ~TfraRuleDiscovery() override;

    void btnDiscoverClick();
    void btnDiscoverCancelClick();
    void btnRuleSaveClick();

    bool IsRunning() const { return m_task.Running(); }
    const DiscoveryReport& Report() const { return m_report; }
    // The request the controls describe; nullopt (after the message) when a field is refused.
    std::optional<DiscoveryRequest> ToRequest();

    enum class Col { Fold, Rule, TrainRaces, TrainRate, TrainLow, Races, Hits, Rate, Interval, Profit, Drawdown };

Q_SIGNALS:
    void DiscoveryFinished();

public:
    QComboBox *cmbSide = nullptr, *cmbKind = nullptr;
    QLineEdit *edtTrainFrom = nullptr, *edtTrainTo = nullptr, *edtValidateFrom = nullptr, *edtValidateTo = nullptr;
    QSpinBox *spnFolds = nullptr, *spnTop = nullptr, *spnMaxRank = nullptr, *spnSetSize = nullptr,
             *spnMinRaces = nullptr;
    std::array<QCheckBox*, 7> chkTypes{}; // 単勝 複勝 馬連 ワイド 馬単 ３連複 ３連単
    QCheckBox *chkBox = nullptr, *chkWheel = nullptr, *chkEachCourse = nullptr, *chkDistance = nullptr,
              *chkField = nullptr, *chkIndexBounds = nullptr;
    QPushButton *btnDiscover = nullptr, *btnDiscoverCancel = nullptr, *btnRuleSave = nullptr;
    QProgressBar* prgDiscover = nullptr;
    QLabel* lblProgress = nullptr;
    QTableView* grdRules = nullptr;
    QPlainTextEdit* memVerdict = nullptr; // candidates, the walk-forward total and the verdict

private:
    void FillKinds();
    void SetRunning(bool running);
    void OnFinished(DiscoveryReport report);

    SimulationScreenContext m_ctx;
    RowTableModel<DiscoveredRule, Col>* m_model = nullptr;
    std::atomic<int> m_done{0}, m_total{1};
    std::atomic<bool> m_whatChanged{false};
    std::string m_what; // guarded by m_whatLock
    std::mutex m_whatLock;
    BackgroundTask m_task{this}; // declared last: it stops before the members its work uses go
    QTimer* m_timer = nullptr;
    DiscoveryReport m_report;
};

} // namespace varnello
