/*
 * Implements the three download dialogs. Construction builds the controls and fills the kind
 * selector, and the mode list is refilled whenever the kind changes. btnStartClick sends a run one
 * of three ways: the computer-index ending lines, a link fetch for NKN, MIN or the collapsed
 * mining item, or a TVendorDownload, both of the latter on m_task's worker. Host and LinkHost are
 * the worker's way back: display updates are queued to the form, and questions wait in OnThreadOf
 * for the form's answer. The completion callbacks release the run's objects, re-enable the
 * controls and emit RunFinished. Closing or rejecting during a run only cancels it.
 */
#include "index/ui/TfrmDownload.h"

#include "frame/ExceptionLog.h"
#include "frame/LinkDirs.h"
#include "frame/TConfig.h"
#include "frame/ui/UiThreadPrompter.h"
#include "index/TSisu.h"
#include "index/VendorAccounts.h"
#include "index/ui/SisuSelector.h"
#include "index/ui/TfrmAlarm.h"
#include "index/ui/TfrmIDEntry.h"
#include "index/ui/TfrmKakoDataInput.h"
#include "index/ui/TfrmKakoDataSelect.h"
#include "index/ui/TfrmSelectGetData.h"
#include "platform/FolderLink.h"
#include "platform/Prompter.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdint>

namespace varnello {

namespace {

// Converts UTF-8 std::string to QString.
QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// btnStartClick compares the selector's text with this caption, and the manual-entry dialogs show
// it as their only item.
const char* const kComputerIndexCaption = "日刊コンピ指数";

// The fetch modes of a kind. The computer index itself is no longer delivered, but the manual-entry
// dialog fetches the race cards for typing it in, which JRA-VAN and UmaConn still deliver.
std::vector<std::string> ModeItems(const std::string& code, bool manualEntry, Side side) {
    // Checked first: a NAR manual-entry dialog names UmaConn, while a JRA one falls through to the
    // JRA-VAN texts below.
    if (manualEntry && side == Side::NAR)
        return {"リアルタイムデータ （UmaConn加入必要）", "過去データ （UmaConn加入必要）"};
    if (code.starts_with("MIN") || manualEntry)
        return {"リアルタイムデータ （JRA-VAN加入必要）", "過去データ （JRA-VAN加入必要）"};
    if (code.starts_with("NKN"))
        return {"リアルタイムデータ （2016年3月配信終了）", "過去データ （2016年3月配信終了）"};
    // The remaining vendor kinds. In every list item 0 is real-time and item 1 is past, and
    // btnStartClick reads index 1 as the past mode.
    return {"リアルタイムデータ （有料）", "過去データ （無料）"};
}

} // namespace

// The run's host on the form: memo lines and progress are queued to the form, everything that
// asks the user waits for the form's answer.
class TfrmDownload::Host : public VendorDownloadHost {
public:
    // The environment's prompter must be set before the form is built, since it is dereferenced
    // here.
    explicit Host(TfrmDownload& form) : m_form(form), m_prompter(&form, *form.m_env.prompter) {}

    void Memo(const std::string& line) override {
        // The line is captured by value because the queued call runs later, after the worker's
        // string may be gone.
        QMetaObject::invokeMethod(
            &m_form, [f = &m_form, line] { f->AddMemo(line); }, Qt::QueuedConnection);
    }
    void Progress(int done, int total) override {
        QMetaObject::invokeMethod(
            &m_form,
            [f = &m_form, done, total] {
                // The maximum is set before the value: QProgressBar ignores a value outside its
                // current range.
                f->m_progress->setMaximum(total);
                f->m_progress->setValue(done);
                f->m_count->setText(QString::number(done));
            },
            Qt::QueuedConnection);
    }
    Prompter& Prompt() override { return m_prompter; }
    bool ChooseVendor(Side side, const std::string& code) override {
        // The lambda captures by reference; that holds only because OnThreadOf keeps the worker
        // waiting until the form's thread has run it.
        return OnThreadOf(&m_form, [&] {
            // A set environment hook takes the place of the real dialog.
            if (m_form.m_env.chooseVendor) return m_form.m_env.chooseVendor(side, code);
            TfrmSelectGetData dialog(*m_form.m_env.sisu, side, code, &m_form);
            return dialog.exec() == QDialog::Accepted;
        });
    }
    bool EnterAccount(const std::string& vendor) override {
        return OnThreadOf(&m_form, [&] {
            if (m_form.m_env.enterAccount) return m_form.m_env.enterAccount(vendor);
            return RunAccountEntry(vendor, *m_form.m_env.config, *m_form.m_env.prompter, &m_form);
        });
    }
    std::optional<PastPeriod> ChoosePastPeriod(const std::string& firstMonth, const std::string& column4,
                                               const std::string& code) override {
        return OnThreadOf(&m_form, [&]() -> std::optional<PastPeriod> {
            if (m_form.m_env.choosePast) return m_form.m_env.choosePast(firstMonth, column4, code);
            // The dialog is given today's date from Now().
            TfrmKakoDataSelect dialog(firstMonth, column4, code, Now().date, *m_form.m_env.prompter, &m_form);
            // A cancelled dialog answers nullopt, and the run then gets no period.
            if (dialog.exec() != QDialog::Accepted) return std::nullopt;
            return dialog.Result();
        });
    }
    void AuthError(const AuthErrorAlarm& alarm) override {
        OnThreadOf(&m_form, [&] {
            bool ok = false;
            if (m_form.m_env.alarm) {
                ok = m_form.m_env.alarm(alarm);
            } else {
                TfrmAlarm dialog(alarm, &m_form);
                ok = dialog.exec() == QDialog::Accepted;
            }
            // The options dialog opens only after OK, and only when an openOptions hook is set.
            if (ok && m_form.m_env.openOptions) m_form.m_env.openOptions();
        });
    }
    void OpenBrowser(const std::string& url) override {
        OnThreadOf(&m_form, [&] {
            // Without an openUrl hook, no browser opens.
            if (m_form.m_env.openUrl) m_form.m_env.openUrl(url);
        });
    }
    void Trace(const std::string& text) override {
        // Called directly on the worker's thread, not queued to the form.
        if (m_form.m_env.exceptions) m_form.m_env.exceptions->WriteStdoutLog(text);
    }
    void LogException(const std::string& method, const std::string& message, const std::string& className,
                      const std::string& text) override {
        if (m_form.m_env.exceptions) m_form.m_env.exceptions->LogException(method, message, className, text);
    }
    void ReloadRaceList() override {
        QMetaObject::invokeMethod(
            &m_form,
            [f = &m_form] {
                // The kind position is read when the queued call runs on the form's thread, not
                // when the worker asked.
                if (f->m_env.reloadRaceList) f->m_env.reloadRaceList(f->m_side, f->SelectedPosition());
            },
            Qt::QueuedConnection);
    }

private:
    TfrmDownload& m_form;
    UiThreadPrompter m_prompter;
};

// The link fetch's view of the form: what it shows is queued to the form's thread, its one
// question (the JV-Link version notice) waits for the form.
class TfrmDownload::LinkHost : public ImportProgress {
public:
    explicit LinkHost(TfrmDownload& form) : m_form(form), m_prompter(&form, *form.m_env.prompter) {}
    Prompter& Prompt() { return m_prompter; }

    void Memo(const std::string& line) override {
        QMetaObject::invokeMethod(
            &m_form, [f = &m_form, line] { f->AddMemo(line); }, Qt::QueuedConnection);
    }
    void ReadBar(int64_t maximumKb, int64_t positionKb) override {
        // Both values are clamped to the int range, and the position to the maximum. For example,
        // 3,000,000 KB of 2,500,000 KB read becomes a position of 2,500,000.
        const int maximum = static_cast<int>(std::min<int64_t>(maximumKb, INT32_MAX));
        const int position = static_cast<int>(std::min<int64_t>(positionKb, maximum));
        QMetaObject::invokeMethod(
            &m_form,
            [f = &m_form, maximum, position] {
                // A range of 0-0 would turn the bar into a busy indicator, so the maximum is at
                // least 1 and the value stays 0 while no size is known.
                f->m_progress->setMaximum(std::max(maximum, 1));
                f->m_progress->setValue(maximum > 0 ? position : 0);
            },
            Qt::QueuedConnection);
    }
    void Counters(int64_t totalRead, int64_t) override {
        // Records come fast: the count is shown at most every 50 records and at the end.
        if (totalRead - m_shown < 50 && totalRead != 0) {
            m_pending = totalRead;
            return;
        }
        Show(totalRead);
    }
    // Called once after the job, so the last count held back by the throttle still reaches the
    // form.
    void Flush() {
        if (m_pending > m_shown) Show(m_pending);
    }

private:
    void Show(int64_t count) {
        m_shown = count;
        QMetaObject::invokeMethod(
            &m_form, [f = &m_form, count] { f->m_count->setText(QString::number(count)); }, Qt::QueuedConnection);
    }
    TfrmDownload& m_form;
    UiThreadPrompter m_prompter;
    // The count last sent to the form; Counters measures the 50-record step from it.
    int64_t m_shown = 0;
    int64_t m_pending = 0;
};

// The plain dialog is the Plain kind without manual entry.
TfrmDownload::TfrmDownload(Side side, DownloadEnvironment env, QWidget* parent)
    : TfrmDownload(DownloadDialogKind::Plain, side, false, std::move(env), parent) {}

TfrmDownload::TfrmDownload(DownloadDialogKind kind, Side side, bool manualEntry, DownloadEnvironment env,
                           QWidget* parent)
    : QDialog(parent), m_kind(kind), m_side(side), m_manualEntry(manualEntry), m_env(std::move(env)) {
    // The host exists before Build, and m_env is already moved in, because Build and SetUpDialog
    // read the environment.
    m_host = std::make_unique<Host>(*this);
    Build();
    SetUpDialog();
}

TfrmDownload::~TfrmDownload() {
    // The download is cancelled before waiting, so a transfer under way ends instead of running to
    // its end.
    if (m_download) m_download->Cancel();
    // The worker may be waiting for this form's thread, which is here: the wait answers its asks.
    m_task.CancelAndWait();
}

void TfrmDownload::Build() {
    // The object name depends on the dialog kind.
    setObjectName(m_kind == DownloadDialogKind::JV   ? QStringLiteral("frmDownloadJV")
                  : m_kind == DownloadDialogKind::NV ? QStringLiteral("frmDownloadNV")
                                                     : QStringLiteral("frmDownload"));
    m_kinds = new QComboBox(this);
    m_kinds->setObjectName(QStringLiteral("cboShisuKubun"));
    m_kinds->setMinimumWidth(260);
    m_modes = new QComboBox(this);
    m_modes->setObjectName(QStringLiteral("cboShoriKubun"));
    m_memo = new QPlainTextEdit(this);
    m_memo->setObjectName(QStringLiteral("memLog"));
    m_memo->setReadOnly(true);
    m_memo->setMinimumSize(520, 260);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("prbReadProgress"));
    m_progress->setValue(0);
    m_count = new QLineEdit(this);
    m_count->setObjectName(QStringLiteral("txtPostCount"));
    m_count->setReadOnly(true);
    m_count->setAlignment(Qt::AlignRight);
    m_count->setMaximumWidth(90);
    m_start = new QPushButton(QStringLiteral("インポート実行"), this);
    m_start->setObjectName(QStringLiteral("btnStart"));
    m_start->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    m_cancel->setObjectName(QStringLiteral("btnCancel"));
    // Enabled only while a run is under way (SetRunning).
    m_cancel->setEnabled(false);
    m_close = new QPushButton(QStringLiteral("閉じる"), this);
    m_close->setObjectName(QStringLiteral("btnClose"));

    auto* form = new QGridLayout;
    form->addWidget(new QLabel(QStringLiteral("取得対象指数"), this), 0, 0);
    form->addWidget(m_kinds, 0, 1);
    form->addWidget(new QLabel(QStringLiteral("取得対象データ"), this), 1, 0);
    form->addWidget(m_modes, 1, 1);
    form->setColumnStretch(1, 1);
    auto* countRow = new QHBoxLayout;
    countRow->addWidget(m_progress, 1);
    countRow->addWidget(new QLabel(QStringLiteral("読込済件数"), this));
    countRow->addWidget(m_count);
    auto* note = new QLabel(QStringLiteral("翌日の出馬表は開催日前日の20時からダウンロードできます。"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_start);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_close);
    auto* top = new QVBoxLayout(this);
    top->addLayout(form);
    // Downloads against the demo vendor service say so, as the practice modes do.
    if (m_env.config && LoadVendorSites(*m_env.config).demo) {
        auto* demo = new QLabel(QString::fromUtf8(kDemoVendorNotice), this);
        demo->setObjectName(QStringLiteral("lblDemoVendor"));
        demo->setWordWrap(true);
        demo->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold;"));
        top->addWidget(demo);
    }
    top->addWidget(m_memo, 1);
    top->addLayout(countRow);
    top->addWidget(note);
    top->addLayout(buttons);

    // Changing the kind refills the mode list, because the mode texts depend on the kind's code.
    connect(m_kinds, &QComboBox::currentIndexChanged, this, [this] { FillModes(); });
    connect(m_start, &QPushButton::clicked, this, &TfrmDownload::btnStartClick);
    connect(m_cancel, &QPushButton::clicked, this, &TfrmDownload::btnCancelClick);
    // Close goes through closeEvent, which cancels a running run instead of closing.
    connect(m_close, &QPushButton::clicked, this, &QDialog::close);
}

void TfrmDownload::SetUpDialog() {
    const bool jra = m_side == Side::JRA;
    TSisu& sisu = *m_env.sisu;
    // Blocks the selection signal of the fill below as well, so FillModes runs just once,
    // explicitly at the end.
    QSignalBlocker block(m_kinds);
    if (m_manualEntry) {
        m_kinds->clear();
        m_kinds->addItem(QString::fromUtf8(kComputerIndexCaption));
        m_kinds->setCurrentIndex(0);
        setWindowTitle(jra ? QStringLiteral("中央日刊コンピ手入力用データのダウンロード")
                           : QStringLiteral("南関東日刊コンピ手入力データのダウンロード"));
    } else {
        const bool fileThere = jra ? sisu.JraKindFileExists() : sisu.NarKindFileExists();
        if (!fileThere)
            AddMemo(jra ? "中央競馬用の商品ファイルが見つかりませんでした。"
                        : "地方競馬用の商品ファイルが見つかりませんでした。");
        // The mining kinds are collapsed into one item in the JV dialog, or when JV-Link is
        // available.
        if (jra && (m_kind == DownloadDialogKind::JV || m_env.config->JVLinkAvailable))
            FillJraSelectorMiningAsOne(sisu, m_kinds, false);
        else if (jra)
            FillJraSelector(sisu, m_kinds, false);
        else
            FillNarSelector(sisu, m_kinds, false);
        setWindowTitle(jra ? QStringLiteral("中央指数データのダウンロード")
                           : QStringLiteral("南関東指数データのダウンロード"));
    }
    FillModes();
}

int TfrmDownload::SelectedPosition() const {
    if (m_manualEntry) return 0; // the computer index is position 0 of each list
    return SelectorListPos(m_kinds);
}

void TfrmDownload::FillModes() {
    // No kind at the position gives an empty code, which yields the vendor mode texts unless in
    // manual entry.
    const TIndexKind* kind = m_env.sisu->KindAt(m_side, SelectedPosition());
    m_modes->clear();
    for (const std::string& item : ModeItems(kind ? kind->code : std::string(), m_manualEntry, m_side))
        m_modes->addItem(Q(item));
    m_modes->setCurrentIndex(0);
    // Start needs an idle form and a selected kind.
    m_start->setEnabled(!m_running && m_kinds->currentIndex() >= 0);
}

void TfrmDownload::AddMemo(const std::string& line) {
    m_memo->appendPlainText(Q(line));
    // Keeps the newest line in view.
    m_memo->verticalScrollBar()->setValue(m_memo->verticalScrollBar()->maximum());
}

void TfrmDownload::StoreSelection() {
    // Manual-entry dialogs and an empty selection store nothing, leaving the stored kind as it
    // was.
    if (m_manualEntry || m_kinds->currentIndex() < 0) return;
    const int position = SelectedPosition();
    if (m_side == Side::JRA)
        m_env.config->JRASelectSisuNum = position;
    else
        m_env.config->NARSelectSisuNum = position;
}

void TfrmDownload::SetRunning(bool running) {
    m_running = running;
    m_kinds->setEnabled(!running);
    m_modes->setEnabled(!running);
    m_start->setEnabled(!running && m_kinds->currentIndex() >= 0);
    m_close->setEnabled(!running);
    m_cancel->setEnabled(running);
}

void TfrmDownload::btnStartClick() {
    // A second click during a run, or with no kind selected, does nothing.
    if (m_running || m_kinds->currentIndex() < 0) return;
    const bool plain = m_kind == DownloadDialogKind::Plain;
    const std::string caption = m_kinds->currentText().toStdString();
    // In a normal dialog the computer-index item only prints the lines saying its delivery ended.
    if (!m_manualEntry && caption == kComputerIndexCaption) {
        for (const std::string& line : ComputerIndexEndedLines(plain, m_side))
            AddMemo(line);
        return;
    }
    // The selection is stored before the run starts, whatever the run's outcome.
    StoreSelection();
    m_progress->setValue(0);
    m_count->setText(QStringLiteral("0"));
    const TIndexKind* found = m_env.sisu->KindAt(m_side, SelectedPosition());
    if (!found) return;
    // A copy, so the run's values do not depend on the list entry staying in place.
    const TIndexKind kind = *found;
    const bool past = m_modes->currentIndex() == 1;

    // Link-fed kinds: NKN and MIN codes, or the collapsed mining item.
    if (kind.code.starts_with("NKN") || kind.code.starts_with("MIN") || caption == TSisu::kMiningCollapsedCaption) {
        // The plain dialog has no link component, so it only explains that.
        if (plain) {
            for (const std::string& line : NoJvLinkLines())
                AddMemo(line);
            return;
        }
        // A fetch that did not start reports kImportCancelled here. A started one reports later
        // through LinkFetchFinished.
        if (!RunLinkFetch(kind, past)) {
            m_lastResult = kImportCancelled;
            Q_EMIT RunFinished(m_lastResult);
        }
        return;
    }

    VendorDownloadRequest request;
    request.side = m_side;
    request.kindPosition = SelectedPosition();
    request.caption = kind.caption;
    request.code = kind.code;
    request.folder = kind.folder;
    request.firstMonth = kind.firstMonth;
    request.column4 = kind.column4;
    request.productCode = kind.productCode;
    request.past = past;
    // Each run gets a new TVendorDownload, with the sites and service account read from the config
    // at this moment.
    m_download = std::make_unique<TVendorDownload>(*m_env.sisu, LoadVendorSites(*m_env.config),
                                                   LoadServiceAccount(*m_env.config, m_env.users), *m_host);
    SetRunning(true);
    // The request is copied into the worker's lambda; Finished receives the run's result.
    m_task.Start([this, request] { return m_download->Run(request); },
                 [this](VendorDownloadResult r) { Finished(r.result, std::move(r)); });
}

void TfrmDownload::Finished(int result, VendorDownloadResult download) {
    // Resetting first means a later btnCancelClick finds no download to cancel.
    m_download.reset();
    SetRunning(false);
    m_lastResult = result;
    m_lastDownload = std::move(download);
    Q_EMIT RunFinished(result);
    // Result -904 also closes the dialog.
    if (result == -904) close();
}

void TfrmDownload::btnCancelClick() {
    // Cancels the download itself and the background task.
    if (m_download) m_download->Cancel();
    if (m_running) m_task.Cancel();
}

bool TfrmDownload::RunLinkFetch(const TIndexKind& kind, bool past) {
    LinkFetchRequest request;
    request.side = m_side;
    // A code that names no family is fetched as Mining, which covers the collapsed mining item.
    request.family = LinkFetchFamilyOf(kind.code).value_or(LinkFetchFamily::Mining);
    request.mode = past ? LinkFetchMode::Past : LinkFetchMode::RealTime;
    if (past) {
        std::optional<std::string> from;
        if (m_env.chooseStartMonth) {
            from = m_env.chooseStartMonth(kind.firstMonth, kind.code);
        } else {
            TfrmKakoDataInput dialog(kind.firstMonth, kind.code, *m_env.prompter, this);
            if (dialog.exec() == QDialog::Accepted) from = dialog.FromTime();
        }
        // No start month: the abort line and a blank line go to the memo, and the fetch does not
        // start.
        if (!from) {
            AddMemo(kAbortLine);
            AddMemo("");
            return false;
        }
        request.fromTime = *from;
    }
    // The makeLink hook wins; otherwise the component is built from the link folders of the ini,
    // with logs in the program's logs folder.
    if (m_env.makeLink) {
        m_link = m_env.makeLink(m_side);
    } else {
        const LinkDirs dirs = ReadLinkDirs(m_env.config->Ini(), m_env.config->ProgramDir);
        m_link = MakeLink(dirs, m_side == Side::JRA ? LinkKind::JV : LinkKind::NV, m_env.config->ProgramDir / "logs");
    }
    // Without a link component nothing starts, and the caller reports the fetch as cancelled.
    if (!m_link) return false;
    // The native handle of the top-level window is passed on as the fetch's parent window.
    request.parentWindow = static_cast<std::intptr_t>(window()->winId());
    m_linkHost = std::make_unique<LinkHost>(*this);
    SetRunning(true);
    m_task.Start(
        [this, request] {
            LinkFetchReport report;
            // An exception from the job becomes kImportException, and its text is added to the
            // memo.
            try {
                report = RunLinkFetchJob(request, *m_link, *m_env.config, m_env.errorLog, &m_linkHost->Prompt(),
                                         *m_linkHost, m_task.Token());
            } catch (const std::exception& e) {
                report.result = kImportException;
                m_linkHost->Memo(std::string("処理を中止します（") + e.what() + "）");
            }
            // Runs after a normal end and after an exception alike, so the final count is queued
            // either way.
            m_linkHost->Flush();
            return report;
        },
        [this](LinkFetchReport report) { LinkFetchFinished(report); });
    return true;
}

void TfrmDownload::LinkFetchFinished(const LinkFetchReport& report) {
    // The link and LinkHost are released only here, after the worker's lambda, which uses both,
    // has returned.
    m_link.reset();
    m_linkHost.reset();
    SetRunning(false);
    m_lastResult = report.result;
    m_lastLinkFetch = report;
    // The report's record count replaces the throttled count on display.
    m_count->setText(QString::number(report.records));
    // New or changed day files show in an open race list.
    if (m_env.reloadRaceList) m_env.reloadRaceList(m_side, SelectedPosition());
    Q_EMIT RunFinished(report.result);
}

void TfrmDownload::closeEvent(QCloseEvent* event) {
    // A run in progress is cancelled first; the form closes once the user closes it again.
    if (m_running) {
        btnCancelClick();
        event->ignore();
        return;
    }
    // A failure to store the selection is logged and shown, but the close still goes ahead.
    try {
        StoreSelection();
    } catch (const std::exception& e) {
        if (m_env.exceptions)
            m_env.exceptions->LogException("TfrmDownload.FormClose", "ダウンロードフォームClose時に例外発生。", e);
        m_env.prompter->Error(std::string("ダウンロードフォームClose時に例外発生。\r\n") + e.what());
    }
    QDialog::closeEvent(event);
}

void TfrmDownload::reject() {
    // Escape or reject during a run cancels it and leaves the dialog open.
    if (m_running) {
        btnCancelClick();
        return;
    }
    StoreSelection();
    QDialog::reject();
}

// The JV dialog is always the JRA side, and the NV dialog always the NAR side.
TfrmDownloadJV::TfrmDownloadJV(bool manualEntry, DownloadEnvironment env, QWidget* parent)
    : TfrmDownload(DownloadDialogKind::JV, Side::JRA, manualEntry, std::move(env), parent) {}

TfrmDownloadNV::TfrmDownloadNV(bool manualEntry, DownloadEnvironment env, QWidget* parent)
    : TfrmDownload(DownloadDialogKind::NV, Side::NAR, manualEntry, std::move(env), parent) {}

} // namespace varnello
