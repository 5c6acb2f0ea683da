#pragma once
// The index download dialogs, one form for three dialogs:
//   TfrmDownload    "中央指数データのダウンロード" / "南関東指数データのダウンロード": one side, vendor
//                   kinds only (the side's link component is missing);
//   TfrmDownloadJV  the JRA side with JV-Link, normal mode or the mode for the manual-entry data;
//   TfrmDownloadNV  the NAR side with NV-Link, likewise.
// Controls: kind selector cboShisuKubun, fetch mode cboShoriKubun (real-time / past), memo memLog,
// progress prbReadProgress, count txtPostCount, buttons btnStart "インポート実行", btnCancel
// "キャンセル", btnClose "閉じる".
//
// A vendor kind (ABV, HIT) runs index/TVendorDownload on a worker thread: the form stays usable,
// "キャンセル" stops the transfer or the split at once, and everything the run shows or asks (memo
// lines, message boxes, the vendor choice, the account entry, the past-data selection, the alarm,
// the browser) comes back to the form's thread. The link-fed kinds (NKN, MIN) of the JV/NV dialogs
// run the link fetch (acquisition/LinkFetchJob) on a worker thread the same way: memo lines,
// "読込済件数" and the bar come back queued, "キャンセル" stops it between two records; the past
// mode asks for the start month first (TfrmKakoDataInput).
#include "acquisition/LinkFetchJob.h"
#include "frame/ui/BackgroundTask.h"
#include "index/Side.h"
#include "index/TSisu.h"
#include "index/TVendorDownload.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace varnello {

class ExceptionLog;
class LinkComponent;
class Prompter;
class TErrorLog;
class TConfig;
class TSisu;
class UserStore;

// What the dialogs reach outside themselves. The dialog functions may stay empty: the dialog then
// uses the real small dialogs (tests put scripted ones in their place).
struct DownloadEnvironment {
    TConfig* config = nullptr;
    TSisu* sisu = nullptr;
    Prompter* prompter = nullptr;
    UserStore* users = nullptr;         // for the service account's password (may be null)
    ExceptionLog* exceptions = nullptr; // "error.log" and "stdout.log" (may be null)
    std::function<void(const std::string&)> openUrl;
    std::function<void()> openOptions;             // the options dialog, after an authentication error
    std::function<void(Side, int)> reloadRaceList; // side and kind position of new day files
    std::function<bool(Side, const std::string&)> chooseVendor;
    std::function<bool(const std::string&)> enterAccount;
    std::function<std::optional<PastPeriod>(const std::string&, const std::string&, const std::string&)> choosePast;
    std::function<bool(const AuthErrorAlarm&)> alarm; // true when its OK button was pressed
    TErrorLog* errorLog = nullptr;                    // the activity log of the link fetches (may be null)
    // The side's link component for one link fetch; empty: the folder-backed component of the
    // side's link folder ("[Link] JVLinkDir" / "NVLinkDir").
    std::function<std::unique_ptr<LinkComponent>(Side)> makeLink;
    // The start-month dialog of a past link fetch (first month, code): the from-time, or nullopt
    // when cancelled; empty: TfrmKakoDataInput.
    std::function<std::optional<std::string>(const std::string&, const std::string&)> chooseStartMonth;
};

enum class DownloadDialogKind { Plain, JV, NV };

class TfrmDownload : public QDialog {
    Q_OBJECT
public:
    // The plain dialog of a side.
    TfrmDownload(Side side, DownloadEnvironment env, QWidget* parent = nullptr);
    ~TfrmDownload() override;

    Side GetSide() const { return m_side; }
    DownloadDialogKind Kind() const { return m_kind; }
    bool ManualEntry() const { return m_manualEntry; }
    bool Running() const { return m_running; }
    // The result of the last run (0 before any).
    int LastResult() const { return m_lastResult; }
    const VendorDownloadResult& LastDownload() const { return m_lastDownload; }
    // What the last link fetch did (records, day files changed).
    const LinkFetchReport& LastLinkFetch() const { return m_lastLinkFetch; }

    void btnStartClick();
    void btnCancelClick();
    void AddMemo(const std::string& line);

Q_SIGNALS:
    // A run ended (its result code).
    void RunFinished(int result);

protected:
    TfrmDownload(DownloadDialogKind kind, Side side, bool manualEntry, DownloadEnvironment env, QWidget* parent);
    // Starts the fetch of a link-fed kind (NKN, MIN) in the JV/NV dialogs on the worker; past: the
    // fetch mode. false when it did not start (the start month was not given).
    bool RunLinkFetch(const TIndexKind& kind, bool past);
    // Controls disabled during a run, enabled again after it.
    void SetRunning(bool running);
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    class Host;
    class LinkHost;
    void Build();
    void SetUpDialog();
    void FillModes();
    void StoreSelection();
    void Finished(int result, VendorDownloadResult download);
    void LinkFetchFinished(const LinkFetchReport& report);
    int SelectedPosition() const;

    DownloadDialogKind m_kind;
    Side m_side;
    bool m_manualEntry;
    DownloadEnvironment m_env;
    std::unique_ptr<Host> m_host;
    std::unique_ptr<TVendorDownload> m_download;
    std::unique_ptr<LinkHost> m_linkHost;
    std::unique_ptr<LinkComponent> m_link;
    LinkFetchReport m_lastLinkFetch;
    bool m_running = false;
    int m_lastResult = 0;
    VendorDownloadResult m_lastDownload;
    BackgroundTask m_task{this}; // the download or link fetch under way

    QComboBox* m_kinds = nullptr;
    QComboBox* m_modes = nullptr;
    QPlainTextEdit* m_memo = nullptr;
    QProgressBar* m_progress = nullptr;
    QLineEdit* m_count = nullptr;
    QPushButton* m_start = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_close = nullptr;
};

class TfrmDownloadJV : public TfrmDownload {
    Q_OBJECT
public:
    TfrmDownloadJV(bool manualEntry, DownloadEnvironment env, QWidget* parent = nullptr);
};

class TfrmDownloadNV : public TfrmDownload {
    Q_OBJECT
public:
    TfrmDownloadNV(bool manualEntry, DownloadEnvironment env, QWidget* parent = nullptr);
};

} // namespace varnello
