#pragma once
// The two import dialogs: TfrmJVLink ("JRA-VAN Data Lab.データ インポート処理", JV-Link, JRA
// tables) and TfrmNVLink ("地方競馬データ インポート処理", NV-Link, southern-Kanto tables). They
// collect the mode and its inputs, run the import of acquisition/LinkImport.h on the window's
// thread in small steps (window messages are processed on every pass, so "中止" stops the run
// and the window never freezes) and show its log, bars, counters and status panels.
//
// Each dialog is one shared, modeless window for the whole program:
//   TfrmJVLink::ShowDialog(parent)  creates it when missing and shows it (the menu command);
//   TfrmJVLink::Ensure(parent)      creates it hidden when missing (race list, voting screen,
//                                   cache clean-up, the component property command), from the
//                                   objects of the parent's window (a LinkImportHost);
//   TfrmJVLink::Instance()          the open one or null.
// The open one is the first made among the children of that window (Instance(): of any window).
// The same for TfrmNVLink. Through a dialog other screens reach its link component (Link(), for
// the settings dialog and the Rakuten operations), its save folder (LinkSaveFolder()), its version
// (LinkVersionText()) and the real-time odds of one race (FetchRaceOdds()).
#include "acquisition/LinkImport.h"
#include "index/Side.h"
#include "platform/CancelToken.h"
#include "platform/LinkComponent.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>

#include <memory>
#include <string>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace varnello {

class Prompter;
class TConfig;
class TErrorLog;
class TOddsTables;

class TfrmLinkImport : public QDialog {
    Q_OBJECT
public:
    // Nothing but the link is owned; log may be null.
    TfrmLinkImport(Side side, TConfig& config, TErrorLog* log, Prompter& prompter, std::unique_ptr<LinkComponent> link,
                   QWidget* parent = nullptr);
    ~TfrmLinkImport() override;

    Side GetSide() const { return m_side; }
    LinkComponent& Link() { return *m_link; }
    // "4.9.0" for version "0490".
    std::string LinkVersionText();
    // The component's save folder.
    std::string LinkSaveFolder();

    // "ダウンロード実行": checks the mode's inputs and runs the import.
    void btnExecDownloadClick();
    // "中止": asks the running import to stop.
    void btnStopClick();
    bool Running() const { return m_running; }
    // Real-time data, also for other screens. 0 or an error code.
    int FetchRaceDayInfo(const Date& day);
    int FetchRaceOdds(const std::string& courseCode, int raceNumber, const Date& day);
    // What the last stored import did.
    const ImportTotals& LastTotals() const { return m_totals; }
    // Pause between two download polls (500 ms; tests shorten it).
    void SetPollInterval(int milliseconds) { m_pollMs = milliseconds; }
    // Selects a mode as the radio group does.
    void SelectMode(ImportMode mode);
    CancelToken& Cancel() { return m_cancel; }

Q_SIGNALS:
    // An import run ended, whatever its result (an open race list of the side reloads on it).
    void ImportFinished(int result);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    friend class DialogProgress;
    void BuildControls();
    void SetBusy(bool busy);
    void AppendMemo(const std::string& line);
    ImportModeInputs Inputs() const;
    std::unique_ptr<TOddsTables> MakeTables();
    TLinkImport MakeImporter(TOddsTables& tables, ImportProgress& progress);
    ImportMode CurrentMode() const;

    Side m_side;
    TConfig& m_config;
    TErrorLog* m_log;
    Prompter& m_prompter;
    std::unique_ptr<LinkComponent> m_link;
    CancelToken m_cancel;
    bool m_running = false;
    int m_pollMs = 500;
    ImportTotals m_totals;
    QElapsedTimer m_sincePass;

    QGroupBox* rgrShoriKubun = nullptr;
    QRadioButton* m_modeButtons[3] = {nullptr, nullptr, nullptr};
    QLabel* txtShoriKubun = nullptr;
    QGroupBox* grpSabun = nullptr;
    QGroupBox* grpKobetsuSettei = nullptr;
    QCheckBox* chkKobetsuRACE = nullptr;
    QLineEdit* edtKobetsuDateRACE = nullptr;
    QLineEdit* edtKobetsuTimeRACE = nullptr;
    QGroupBox* grpSetup = nullptr;
    QCheckBox* chkSetupRACE = nullptr;
    QLineEdit* edtSetupFromYY = nullptr;
    QLineEdit* edtSetupFromMM = nullptr;
    QCheckBox* chkOptionSetup = nullptr;
    QTabWidget* pagJVImport = nullptr;
    QPlainTextEdit* memLog = nullptr;
    QProgressBar* barDL = nullptr;
    QProgressBar* barRead = nullptr;
    QLineEdit* txtTotalReadCount = nullptr;
    QLineEdit* txtReadingCount = nullptr;
    QLabel* m_panels[3] = {nullptr, nullptr, nullptr};
    QPushButton* btnExecDownload = nullptr;
    QPushButton* btnStop = nullptr;
    QPushButton* btnClose = nullptr;
    bool m_setupModeOffered = true;
};

class TfrmJVLink : public TfrmLinkImport {
    Q_OBJECT
public:
    TfrmJVLink(TConfig& config, TErrorLog* log, Prompter& prompter, std::unique_ptr<LinkComponent> link,
               QWidget* parent = nullptr);
    ~TfrmJVLink() override;
    static TfrmJVLink* Instance();
    // The shared dialog of the parent's window; made hidden, from that window's objects, when there
    // is none. Null when the parent's window is no LinkImportHost.
    static TfrmJVLink* Ensure(QWidget* parent);
    static TfrmJVLink* ShowDialog(QWidget* parent);
};

class TfrmNVLink : public TfrmLinkImport {
    Q_OBJECT
public:
    TfrmNVLink(TConfig& config, TErrorLog* log, Prompter& prompter, std::unique_ptr<LinkComponent> link,
               QWidget* parent = nullptr);
    ~TfrmNVLink() override;
    static TfrmNVLink* Instance();
    static TfrmNVLink* Ensure(QWidget* parent);
    static TfrmNVLink* ShowDialog(QWidget* parent);
};

} // namespace varnello
