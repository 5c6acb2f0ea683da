/*
 * Runs link imports from a modeless dialog, for either side (JRA or NAR), in the window's own
 * thread. A click on the run button reads the typed inputs and turns them into import parameters
 * with MakeImportParameters. It then makes fresh odds tables and a DialogProgress that writes into
 * this dialog's controls, and drives TLinkImport through them. The flag m_running lets only one
 * session use the component at a time: the button run, FetchRaceDayInfo and FetchRaceOdds each
 * refuse while another holds it, and each resets m_cancel before starting. Stop and close set
 * m_cancel, and those clicks are seen only because DialogProgress processes window messages during
 * the loops. Ensure finds or makes the one window of a kind among the direct children of a
 * parent's top-level window.
 */
#include "acquisition/ui/TfrmLinkImport.h"

#include "acquisition/ui/LinkImportHost.h"
#include "frame/LinkDirs.h"
#include "frame/TConfig.h"
#include "frame/TErrorLog.h"
#include "frame/ui/WindowLookup.h"
#include "platform/Prompter.h"
#include "store/TOddsTables.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>

namespace varnello {

namespace {

// A status panel whose text, when longer than the panel, loses its middle ("…") instead of its
// end, so a file name keeps its start and its extension; the whole text is the tooltip.
class ElidedLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    // The frame is drawn first, then the text inside the contents rectangle inset 3 px on each
    // side. The text is elided to that inset width, so a name of 300 px in a 200 px area becomes
    // its start, "…" and its end.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        drawFrame(&painter);
        const QRect area = contentsRect().adjusted(3, 0, -3, 0);
        painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(text(), Qt::ElideMiddle, area.width()));
    }
};

// The index of each caption is the ImportMode value (0 differential, 1 individual, 2 setup). It is
// used both for the radio buttons and for the txtShoriKubun label.
const char* const kModeCaptions[3] = {"通常 （差分データ）", "個別設定 （メンテナンス）", "セットアップ （年次指定）"};

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// The digits of a masked edit (its separators and blanks left out), as the original stores them.
std::string MaskedDigits(const QLineEdit* e) {
    // Only digit characters are kept, so "2024/05/01" gives "20240501" and "09:30:00" gives
    // "093000"; a partly filled edit gives fewer digits, for MakeImportParameters to judge.
    std::string out;
    for (QChar c : e->text())
        if (c.isDigit()) out += static_cast<char>(c.unicode());
    return out;
}

int ClampInt(int64_t v) {
    // Kilobyte counts are 64-bit, but QProgressBar takes int. Clamping to 0..2,000,000,000 keeps
    // them within int, and a negative value becomes 0.
    return static_cast<int>(std::clamp<int64_t>(v, 0, 2000000000));
}

} // namespace

// Shows the import's progress in the dialog and keeps the window alive while it runs.
class DialogProgress : public ImportProgress {
public:
    // Starting the shared timer here means the first Pass processes messages only once 25 ms have
    // gone by.
    explicit DialogProgress(TfrmLinkImport& f) : m_f(f) { m_f.m_sincePass.start(); }
    void Memo(const std::string& line) override { m_f.AppendMemo(line); }
    void StatusText(int panel, const std::string& text) override {
        // Panels 1 to 3 map to m_panels[0..2]; other panel numbers are ignored. The tooltip keeps
        // the whole text that ElidedLabel may shorten.
        if (panel >= 1 && panel <= 3) {
            m_f.m_panels[panel - 1]->setText(Q(text));
            m_f.m_panels[panel - 1]->setToolTip(Q(text));
        }
    }
    void DownloadBar(int maximum, int position) override {
        // A maximum of 0 or less means nothing to download. A range of 0..1 at 1 shows a full bar
        // instead of Qt's busy indicator for an empty range.
        if (maximum <= 0) {
            m_f.barDL->setRange(0, 1);
            m_f.barDL->setValue(1);
        } else {
            m_f.barDL->setRange(0, maximum);
            // The position is capped at the maximum, so a count past the download count still
            // shows a full bar.
            m_f.barDL->setValue(std::min(position, maximum));
        }
    }
    void ReadBar(int64_t maximumKb, int64_t positionKb) override {
        // The maximum is at least 1, so a 0 KB total never makes the range 0..0 (Qt's busy
        // indicator). The value is capped at the bar's own maximum.
        m_f.barRead->setRange(0, std::max(1, ClampInt(maximumKb)));
        m_f.barRead->setValue(std::min(ClampInt(positionKb), m_f.barRead->maximum()));
    }
    void Counters(int64_t totalRead, int64_t reading) override {
        m_f.txtTotalReadCount->setText(QString::number(totalRead));
        m_f.txtReadingCount->setText(QString::number(reading));
    }
    void Pass() override {
        // Window messages every few milliseconds keep the window responsive without slowing the
        // loop down on every record.
        if (m_f.m_sincePass.elapsed() >= 25) {
            // Here the Stop click and a close request are delivered and set m_cancel, which the
            // import then sees at its next check.
            QApplication::processEvents();
            m_f.m_sincePass.restart();
        }
    }
    // Each turn processes messages for up to 20 ms, then sleeps 10 ms. The pause can thus run a
    // little past milliseconds, and it ends at the first turn after cancel is set.
    void Wait(int milliseconds, const CancelToken& cancel) override {
        QElapsedTimer t;
        t.start();
        while (!cancel.Cancelled() && t.elapsed() < milliseconds) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(10);
        }
    }

private:
    TfrmLinkImport& m_f;
};

// The version is read before BuildControls because m_setupModeOffered decides whether the third
// mode button is hidden. The versions are compared as strings, so "0210" >= "0203" holds for
// four-digit texts.
TfrmLinkImport::TfrmLinkImport(Side side, TConfig& config, TErrorLog* log, Prompter& prompter,
                               std::unique_ptr<LinkComponent> link, QWidget* parent)
    : QDialog(parent), m_side(side), m_config(config), m_log(log), m_prompter(prompter), m_link(std::move(link)) {
    const bool jra = side == Side::JRA;
    setObjectName(jra ? QStringLiteral("frmJVLink") : QStringLiteral("frmNVLink"));
    setWindowTitle(jra ? QStringLiteral("JRA-VAN Data Lab.データ インポート処理")
                       : QStringLiteral("地方競馬データ インポート処理"));
    setModal(false);
    if (m_log) m_log->AddTagged(windowTitle().toStdString(), "生成");

    const std::string version = m_link->Version();
    if (!jra) m_setupModeOffered = version >= "0203";
    BuildControls();

    // Init comes before SetParentWindow. The parent window handle is passed only for JRA, a
    // version of "0200" or later, and a non-null parent.
    m_link->Init(LinkSoftwareId(side));
    if (jra && version >= "0200" && parent)
        m_link->SetParentWindow(static_cast<std::intptr_t>(parent->window()->winId()));

    // The individual mode starts at the stored from-time.
    const std::string stored = jra ? m_config.RACE : m_config.RACENV;
    // A stored from-time "20240501093000" fills the edits as "2024/05/01" and "09:30:00". A value
    // shorter than 14 characters leaves them empty.
    if (stored.size() >= 14) {
        edtKobetsuDateRACE->setText(Q(stored.substr(0, 4) + "/" + stored.substr(4, 2) + "/" + stored.substr(6, 2)));
        edtKobetsuTimeRACE->setText(Q(stored.substr(8, 2) + ":" + stored.substr(10, 2) + ":" + stored.substr(12, 2)));
    }
    m_panels[0]->setText(Q((jra ? "JV-Link : " : "UmaConn : ") + LinkVersionText()));
    // The setup year defaults to two years before the current one; when Now gives no positive
    // year, a fixed fallback year minus two is used.
    const int year = Now().date.year;
    edtSetupFromYY->setText(QString::number(year > 0 ? year - 2 : 2015 - 2));
    edtSetupFromMM->setText(QStringLiteral("1"));
    // This checks the first mode button, whose toggle re-enters SelectMode and sets which settings
    // group is visible.
    SelectMode(ImportMode::Differential);
}

TfrmLinkImport::~TfrmLinkImport() = default;

// Object names matter beyond display. btnExecDownloadClick finds the control to focus by the name
// in ImportParameterCheck::focus, so renaming an edit or check box breaks that focus.
void TfrmLinkImport::BuildControls() {
    resize(560, 600);
    auto* layout = new QVBoxLayout(this);

    auto* modeRow = new QHBoxLayout;
    rgrShoriKubun = new QGroupBox(QStringLiteral("処理区分"), this);
    rgrShoriKubun->setObjectName(QStringLiteral("rgrShoriKubun"));
    auto* modeLayout = new QVBoxLayout(rgrShoriKubun);
    for (int i = 0; i < 3; ++i) {
        m_modeButtons[i] = new QRadioButton(QString::fromUtf8(kModeCaptions[i]), rgrShoriKubun);
        m_modeButtons[i]->setObjectName(QStringLiteral("rgrShoriKubun_%1").arg(i));
        modeLayout->addWidget(m_modeButtons[i]);
        // Switching modes also fires toggled(false) on the button that was on; only the button
        // turned on calls SelectMode.
        connect(m_modeButtons[i], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on) SelectMode(static_cast<ImportMode>(i));
        });
    }
    // With the setup button hidden it can never be checked, and SelectMode also maps a Setup
    // request to Differential.
    if (!m_setupModeOffered) {
        // Without setup support the group shows two items only.
        m_modeButtons[2]->hide();
        rgrShoriKubun->setFixedHeight(96);
    }
    modeRow->addWidget(rgrShoriKubun, 1);
    layout->addLayout(modeRow);

    pagJVImport = new QTabWidget(this);
    pagJVImport->setObjectName(QStringLiteral("pagJVImport"));
    auto* logPage = new QWidget;
    logPage->setObjectName(QStringLiteral("tabLog"));
    auto* logLayout = new QVBoxLayout(logPage);
    memLog = new QPlainTextEdit(logPage);
    memLog->setObjectName(QStringLiteral("memLog"));
    memLog->setReadOnly(true);
    logLayout->addWidget(memLog);

    auto* settingsPage = new QWidget;
    settingsPage->setObjectName(QStringLiteral("tabSettings"));
    auto* settingsLayout = new QVBoxLayout(settingsPage);
    txtShoriKubun = new QLabel(settingsPage);
    txtShoriKubun->setObjectName(QStringLiteral("txtShoriKubun"));
    settingsLayout->addWidget(txtShoriKubun);

    grpSabun = new QGroupBox(settingsPage);
    grpSabun->setObjectName(QStringLiteral("grpSabun"));
    auto* sabunLayout = new QVBoxLayout(grpSabun);
    auto* sabunLabel = new QLabel(QStringLiteral("最新処理以降に提供された差分データを対象とします。"), grpSabun);
    sabunLabel->setWordWrap(true);
    sabunLayout->addWidget(sabunLabel);
    settingsLayout->addWidget(grpSabun);

    grpKobetsuSettei = new QGroupBox(settingsPage);
    grpKobetsuSettei->setObjectName(QStringLiteral("grpKobetsuSettei"));
    auto* kobetsuLayout = new QHBoxLayout(grpKobetsuSettei);
    chkKobetsuRACE = new QCheckBox(QStringLiteral("レース情報"), grpKobetsuSettei);
    chkKobetsuRACE->setObjectName(QStringLiteral("chkKobetsuRACE"));
    chkKobetsuRACE->setChecked(true);
    edtKobetsuDateRACE = new QLineEdit(grpKobetsuSettei);
    edtKobetsuDateRACE->setObjectName(QStringLiteral("edtKobetsuDateRACE"));
    edtKobetsuDateRACE->setInputMask(QStringLiteral("0000/00/99;_"));
    edtKobetsuDateRACE->setFixedWidth(110);
    edtKobetsuTimeRACE = new QLineEdit(grpKobetsuSettei);
    edtKobetsuTimeRACE->setObjectName(QStringLiteral("edtKobetsuTimeRACE"));
    edtKobetsuTimeRACE->setInputMask(QStringLiteral("90:00:00;_"));
    edtKobetsuTimeRACE->setFixedWidth(90);
    kobetsuLayout->addWidget(chkKobetsuRACE);
    kobetsuLayout->addWidget(edtKobetsuDateRACE);
    kobetsuLayout->addWidget(edtKobetsuTimeRACE);
    kobetsuLayout->addWidget(new QLabel(QStringLiteral("以降"), grpKobetsuSettei));
    kobetsuLayout->addStretch();
    settingsLayout->addWidget(grpKobetsuSettei);

    grpSetup = new QGroupBox(settingsPage);
    grpSetup->setObjectName(QStringLiteral("grpSetup"));
    auto* setupLayout = new QHBoxLayout(grpSetup);
    chkSetupRACE = new QCheckBox(QStringLiteral("レース情報"), grpSetup);
    chkSetupRACE->setObjectName(QStringLiteral("chkSetupRACE"));
    chkSetupRACE->setChecked(true);
    edtSetupFromYY = new QLineEdit(grpSetup);
    edtSetupFromYY->setObjectName(QStringLiteral("edtSetupFromYY"));
    edtSetupFromYY->setMaxLength(4);
    edtSetupFromYY->setFixedWidth(60);
    edtSetupFromMM = new QLineEdit(grpSetup);
    edtSetupFromMM->setObjectName(QStringLiteral("edtSetupFromMM"));
    edtSetupFromMM->setMaxLength(2);
    edtSetupFromMM->setFixedWidth(40);
    setupLayout->addWidget(chkSetupRACE);
    setupLayout->addWidget(edtSetupFromYY);
    setupLayout->addWidget(new QLabel(QStringLiteral("年"), grpSetup));
    setupLayout->addWidget(edtSetupFromMM);
    setupLayout->addWidget(new QLabel(QStringLiteral("月以降"), grpSetup));
    setupLayout->addStretch();
    settingsLayout->addWidget(grpSetup);

    chkOptionSetup = new QCheckBox(QStringLiteral("セットアップ・モード"), settingsPage);
    chkOptionSetup->setObjectName(QStringLiteral("chkOptionSetup"));
    settingsLayout->addWidget(chkOptionSetup);
    settingsLayout->addStretch();

    pagJVImport->addTab(logPage, QStringLiteral("処理ログ"));
    pagJVImport->addTab(settingsPage, QStringLiteral("対象データ設定"));
    // The settings tab is shown first; a run switches to the log tab (index 0).
    pagJVImport->setCurrentIndex(1);
    layout->addWidget(pagJVImport, 1);

    auto* bars = new QGridLayout;
    barDL = new QProgressBar(this);
    barDL->setObjectName(QStringLiteral("barDL"));
    barDL->setValue(0);
    barRead = new QProgressBar(this);
    barRead->setObjectName(QStringLiteral("barRead"));
    barRead->setValue(0);
    bars->addWidget(new QLabel(QStringLiteral("ダウンロード"), this), 0, 0);
    bars->addWidget(barDL, 0, 1, 1, 3);
    bars->addWidget(new QLabel(QStringLiteral("データ読込"), this), 1, 0);
    bars->addWidget(barRead, 1, 1, 1, 3);
    txtTotalReadCount = new QLineEdit(QStringLiteral("0"), this);
    txtTotalReadCount->setObjectName(QStringLiteral("txtTotalReadCount"));
    txtReadingCount = new QLineEdit(QStringLiteral("0"), this);
    txtReadingCount->setObjectName(QStringLiteral("txtReadingCount"));
    for (QLineEdit* e : {txtTotalReadCount, txtReadingCount}) {
        e->setReadOnly(true);
        e->setAlignment(Qt::AlignRight);
        e->setFixedWidth(110);
    }
    auto* counts = new QHBoxLayout;
    counts->addWidget(new QLabel(QStringLiteral("読込済件数"), this));
    counts->addWidget(txtTotalReadCount);
    counts->addSpacing(16);
    counts->addWidget(new QLabel(QStringLiteral("処理中件数"), this));
    counts->addWidget(txtReadingCount);
    counts->addStretch();
    bars->addLayout(counts, 2, 0, 1, 4);
    layout->addLayout(bars);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnExecDownload = new QPushButton(QStringLiteral("ダウンロード実行"), this);
    btnExecDownload->setObjectName(QStringLiteral("btnExecDownload"));
    btnStop = new QPushButton(QStringLiteral("中止"), this);
    btnStop->setObjectName(QStringLiteral("btnStop"));
    btnStop->setEnabled(false);
    btnClose = new QPushButton(QStringLiteral("閉じる"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    for (QPushButton* b : {btnExecDownload, btnStop, btnClose}) {
        b->setMinimumWidth(120);
        // Auto-default is off on every button, so Return triggers only the button made default
        // below, not whichever has the focus.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    // Return in the dialog runs the import.
    btnExecDownload->setDefault(true);
    connect(btnExecDownload, &QPushButton::clicked, this, &TfrmLinkImport::btnExecDownloadClick);
    connect(btnStop, &QPushButton::clicked, this, &TfrmLinkImport::btnStopClick);
    connect(btnClose, &QPushButton::clicked, this, &QWidget::close);

    auto* status = new QHBoxLayout;
    status->setSpacing(2);
    // A width of 0 marks the third panel. It gets stretch 1 and an Ignored horizontal policy
    // instead of a fixed width.
    const int widths[3] = {150, 230, 0};
    for (int i = 0; i < 3; ++i) {
        m_panels[i] = new ElidedLabel(this);
        m_panels[i]->setObjectName(QStringLiteral("stbPanel%1").arg(i + 1));
        m_panels[i]->setFrameShape(QFrame::StyledPanel);
        m_panels[i]->setFrameShadow(QFrame::Sunken);
        if (widths[i] > 0)
            m_panels[i]->setFixedWidth(widths[i]);
        else // a long file name must not widen the window
            m_panels[i]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        status->addWidget(m_panels[i], widths[i] > 0 ? 0 : 1);
    }
    layout->addLayout(status);
}

std::string TfrmLinkImport::LinkVersionText() {
    return LinkVersionDisplay(m_link->Version());
}

std::string TfrmLinkImport::LinkSaveFolder() {
    return m_link->SaveFolder();
}

// The index of the checked button is the mode. Differential is returned when none is checked, as
// before the first SelectMode in the constructor.
ImportMode TfrmLinkImport::CurrentMode() const {
    for (int i = 0; i < 3; ++i)
        if (m_modeButtons[i]->isChecked()) return static_cast<ImportMode>(i);
    return ImportMode::Differential;
}

void TfrmLinkImport::SelectMode(ImportMode mode) {
    // This keeps Setup unreachable when the component version does not offer it, even if it is
    // requested from code.
    if (mode == ImportMode::Setup && !m_setupModeOffered) mode = ImportMode::Differential;
    const int i = static_cast<int>(mode);
    if (!m_modeButtons[i]->isChecked()) {
        // After setChecked the toggled handler calls SelectMode again with the same mode. That
        // call finds the button checked and updates the groups, so this call returns to avoid
        // doing it twice.
        m_modeButtons[i]->setChecked(true); // comes back here through the toggle
        return;
    }
    grpSabun->setVisible(mode == ImportMode::Differential);
    grpKobetsuSettei->setVisible(mode == ImportMode::Individual);
    grpSetup->setVisible(mode == ImportMode::Setup);
    // Setup mode of the individual fetch: NV-Link offers it only from version 0203 on.
    chkOptionSetup->setVisible(mode == ImportMode::Individual && m_setupModeOffered);
    // Leaving the individual mode clears the hidden setup option, so it is not passed on in Inputs
    // for another mode.
    if (mode != ImportMode::Individual) chkOptionSetup->setChecked(false);
    txtShoriKubun->setText(QString::fromUtf8(kModeCaptions[i]));
}

// Date and time go on as digits only; year and month are passed as typed. All checks are left to
// MakeImportParameters.
ImportModeInputs TfrmLinkImport::Inputs() const {
    ImportModeInputs in;
    in.mode = CurrentMode();
    in.kobetsuRace = chkKobetsuRACE->isChecked();
    in.kobetsuDate = MaskedDigits(edtKobetsuDateRACE);
    in.kobetsuTime = MaskedDigits(edtKobetsuTimeRACE);
    in.optionSetup = chkOptionSetup->isChecked();
    in.setupRace = chkSetupRACE->isChecked();
    in.setupYear = edtSetupFromYY->text().toStdString();
    in.setupMonth = edtSetupFromMM->text().toStdString();
    return in;
}

std::unique_ptr<TOddsTables> TfrmLinkImport::MakeTables() {
    // Each run gets new tables of the side's type. They are owned by the caller's unique_ptr and
    // destroyed when that run's scope ends.
    if (m_side == Side::JRA) return std::make_unique<TJVTables>(m_config, m_log);
    return std::make_unique<TNVTables>(m_config, m_log);
}

TLinkImport TfrmLinkImport::MakeImporter(TOddsTables& tables, ImportProgress& progress) {
    // The importer keeps references to the component, tables, progress and m_cancel. The tables
    // and progress must outlive it, as the callers' locals in the same scope do. The window title
    // becomes the caption of its activity-log entries.
    TLinkImport imp(m_side, *m_link, tables, m_config, m_log, progress, m_cancel);
    imp.SetCaption(windowTitle().toStdString());
    imp.SetPollInterval(m_pollMs);
    return imp;
}

void TfrmLinkImport::AppendMemo(const std::string& line) {
    memLog->appendPlainText(Q(line));
    // After each line the view scrolls to the bottom, so the newest memo line stays visible during
    // a run.
    memLog->verticalScrollBar()->setValue(memLog->verticalScrollBar()->maximum());
}

void TfrmLinkImport::SetBusy(bool busy) {
    // Everything that could start another run, change the inputs or close the window is disabled;
    // only Stop is enabled. The override cursor is pushed and popped, so true and false calls must
    // pair.
    rgrShoriKubun->setEnabled(!busy);
    for (QWidget* w : {static_cast<QWidget*>(grpKobetsuSettei), static_cast<QWidget*>(grpSetup),
                       static_cast<QWidget*>(chkOptionSetup), static_cast<QWidget*>(btnExecDownload),
                       static_cast<QWidget*>(btnClose)})
        w->setEnabled(!busy);
    btnStop->setEnabled(busy);
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void TfrmLinkImport::btnExecDownloadClick() {
    // A second click arriving through processEvents during a run is ignored.
    if (m_running) return;
    if (m_log) m_log->AddTagged(windowTitle().toStdString(), "「ダウンロード実行」ボタン");
    const ImportParameterCheck check =
        MakeImportParameters(m_side, Inputs(), m_side == Side::JRA ? m_config.RACE : m_config.RACENV);
    // A refusal shows its message and focuses the named control, found among this dialog's
    // children; nothing runs.
    if (!check.ok) {
        m_prompter.Warning(check.message);
        if (auto* w = findChild<QWidget*>(Q(check.focus))) w->setFocus();
        return;
    }
    pagJVImport->setCurrentIndex(0);
    m_running = true;
    // Resetting here keeps an earlier Stop or close from cancelling the new run at once.
    m_cancel.Reset();
    SetBusy(true);
    // The result starts as kImportException, so an exception still emits that code. m_totals is
    // updated only when RunImport returns.
    int result = kImportException;
    try {
        auto tables = MakeTables();
        DialogProgress progress(*this);
        TLinkImport imp = MakeImporter(*tables, progress);
        result = imp.RunImport(check.parameters, CurrentMode());
        m_totals = imp.Totals();
    } catch (const std::exception& e) {
        if (m_log)
            m_log->ReportError(kImportException,
                               std::string(m_side == Side::JRA ? "FormJVLink" : "FormNVLink") +
                                   " - btnExecDownloadClick",
                               "Exception", e.what());
    }
    // These run after both the normal path and the caught exception, so the controls, cursor and
    // flag are always restored before ImportFinished is emitted.
    SetBusy(false);
    m_running = false;
    Q_EMIT ImportFinished(result);
}

void TfrmLinkImport::btnStopClick() {
    // Only the token is set; the running import stops at its next check of it.
    m_cancel.Cancel();
}

int TfrmLinkImport::FetchRaceDayInfo(const Date& day) {
    // The component serves one session at a time.
    if (m_running) return kImportFailed;
    m_running = true;
    m_cancel.Reset();
    auto tables = MakeTables();
    DialogProgress progress(*this);
    // The returned code is that of TLinkImport::FetchRaceDayInfo: 0, kResultRefused or
    // kResultCancelled.
    const int rc = MakeImporter(*tables, progress).FetchRaceDayInfo(day);
    m_running = false;
    return rc;
}

int TfrmLinkImport::FetchRaceOdds(const std::string& courseCode, int raceNumber, const Date& day) {
    // Same guard and setup as FetchRaceDayInfo. The code is 0, the open's code (-1 for no data) or
    // the read's.
    if (m_running) return kImportFailed;
    m_running = true;
    m_cancel.Reset();
    auto tables = MakeTables();
    DialogProgress progress(*this);
    const int rc = MakeImporter(*tables, progress).FetchRaceOdds(courseCode, raceNumber, day);
    m_running = false;
    return rc;
}

void TfrmLinkImport::closeEvent(QCloseEvent* event) {
    // The close is not redone once the run ends; a later close request closes the window.
    if (m_running) {
        // Closing while the import runs asks it to stop; the window stays until it has.
        m_cancel.Cancel();
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

namespace {

// The shared import window of a kind kept by the parent's window: the first made of its children,
// else a new hidden one made from that window's objects.
template <class Window> Window* EnsureImportWindow(QWidget* parent, LinkKind kind) {
    // A null parent, or one without a top-level window, gives no window.
    QWidget* keeper = parent ? parent->window() : nullptr;
    if (!keeper) return nullptr;
    // Only direct children are searched. A window made below with keeper as its parent is found on
    // the next call, so each keeper holds one window of a kind.
    const auto open = keeper->findChildren<Window*>(Qt::FindDirectChildrenOnly);
    if (!open.isEmpty()) return open.front();
    // The keeper must implement LinkImportHost to supply the objects; otherwise the result is
    // null.
    auto* host = dynamic_cast<LinkImportHost*>(keeper);
    if (!host) return nullptr;
    auto link = MakeLink(host->Links(), kind, host->Config().ProgramDir / "logs");
    // The new window is left hidden and is owned by keeper through Qt's parent. Its component gets
    // its own log folder under the program directory.
    return new Window(host->Config(), &host->ErrorLog(), host->Prompt(), std::move(link), keeper);
}

} // namespace

TfrmJVLink::TfrmJVLink(TConfig& config, TErrorLog* log, Prompter& prompter, std::unique_ptr<LinkComponent> link,
                       QWidget* parent)
    : TfrmLinkImport(Side::JRA, config, log, prompter, std::move(link), parent) {}

TfrmJVLink::~TfrmJVLink() = default;

TfrmJVLink* TfrmJVLink::Instance() {
    return FirstWindowOfType<TfrmJVLink>();
}

TfrmJVLink* TfrmJVLink::Ensure(QWidget* parent) {
    return EnsureImportWindow<TfrmJVLink>(parent, LinkKind::JV);
}

// Ensure may return null, and then nothing is shown. An existing window is shown, raised and
// activated just like a new one.
TfrmJVLink* TfrmJVLink::ShowDialog(QWidget* parent) {
    TfrmJVLink* f = Ensure(parent);
    if (f) {
        f->show();
        f->raise();
        f->activateWindow();
    }
    return f;
}

TfrmNVLink::TfrmNVLink(TConfig& config, TErrorLog* log, Prompter& prompter, std::unique_ptr<LinkComponent> link,
                       QWidget* parent)
    : TfrmLinkImport(Side::NAR, config, log, prompter, std::move(link), parent) {}

TfrmNVLink::~TfrmNVLink() = default;

TfrmNVLink* TfrmNVLink::Instance() {
    return FirstWindowOfType<TfrmNVLink>();
}

TfrmNVLink* TfrmNVLink::Ensure(QWidget* parent) {
    return EnsureImportWindow<TfrmNVLink>(parent, LinkKind::NV);
}

// Same as TfrmJVLink::ShowDialog for the NAR window.
TfrmNVLink* TfrmNVLink::ShowDialog(QWidget* parent) {
    TfrmNVLink* f = Ensure(parent);
    if (f) {
        f->show();
        f->raise();
        f->activateWindow();
    }
    return f;
}

} // namespace varnello
