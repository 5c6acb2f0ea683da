/*
 * The program's main MDI window: the constructor builds the MDI area and every named QAction, then
 * the menus, the toolbar buttons and the handlers, which all look those actions up by name, so
 * CreateActions has to run first. Startup reads the configuration and the link folders, probes the
 * link components, creates the index data object and can end the program before any screen opens.
 * Each handler reaches its screen through the replaceable m_setup.screens table, and OpenScreen
 * and OpenScreenByCaption keep one window per object name or caption. closeEvent and Shutdown
 * close every screen first, then store the window's geometry and save the configuration. Handlers
 * dereference m_config, m_errorLog and m_sisu, which exist only once Startup has run.
 */
#include "app/TfrmMain.h"

#include "acquisition/LinkCache.h"
#include "acquisition/LinkImport.h"
#include "export/ui/TfrmOutputSolvanta.h"
#include "frame/CodeTables.h"
#include "frame/ui/ProductPicture.h"
#include "frame/ui/TfrmAbout.h"
#include "frame/ui/TfrmDateInput.h"
#include "frame/ui/TfrmProgress.h"
#include "frame/ui/TfrmSplash.h"
#include "frame/ui/VarnelloApplication.h"
#include "frame/ui/WindowLookup.h"
#include "platform/DateTime.h"
#include "platform/FolderLink.h"
#include "platform/IniFile.h"
#include "platform/Prompter.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QToolBar>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <stdexcept>

namespace varnello {

namespace {

// Web addresses of the browse actions.
const char* const kProductSite = "https://www.varnello.jp/";
const char* const kUmaConnInstaller = "https://www.varnello.jp/NAR-VAN/UmaConn/UmaConn.msi";
const char* const kJraVanSite = "https://jra-van.jp/";
const char* const kLocalRacingDataSite = "https://saikyo.k-ba.com/";
const char* const kIpatSite = "https://www.ipat.jra.go.jp/";

const char* const kUmaConnQuestion = "UmaConnをインストールすることにより、楽天競馬で地方競馬の投票が\r\n"
                                     "できるようになりますのでお勧めです。\r\n"
                                     "UmaConnをダウンロードしますか？";

// Turns a UTF-8 constant into a QUrl for OpenWeb.
QUrl Url(const char* text) {
    return QUrl(QString::fromUtf8(text));
}

// The current month as "yyyymm".
std::string CurrentMonth() {
    // Ymd() is the eight-digit year-month-day text (InputCompi cuts it 4/2/2), so its first six
    // characters are year and month; fixed width with leading zeros is what lets Startup compare
    // two months as plain strings.
    return Now().date.Ymd().substr(0, 6);
}

} // namespace

// A caller may supply openUrl (tests do, so that no browser starts); only when it is empty does
// the desktop's handler serve. The MDI area must exist before the actions, and the actions before
// the menus, toolbar and connections.
TfrmMain::TfrmMain(MainWindowSetup setup) : m_setup(std::move(setup)) {
    if (!m_setup.openUrl) m_setup.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("ヴァルネロ"));
    // The product's icon, also for the MDI windows and the message boxes above this window.
    setWindowIcon(ProductIcon());
    // Created here and not in Startup so that it exists when Startup hands it to the application;
    // the destructor takes it back.
    m_exceptionLog = std::make_unique<ExceptionLog>(m_setup.dataDir / "logs", m_setup.programPath);
    m_mdiArea = new QMdiArea(this);
    m_mdiArea->setObjectName(QStringLiteral("mdiArea"));
    m_mdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(m_mdiArea);
    CreateActions();
    CreateMenus();
    CreateToolBar();
    ConnectActions();
}

// The application is detached only while it still points at this window's log: the log dies with
// this object, and later exceptions reaching the event loop would otherwise be written through a
// dangling pointer.
TfrmMain::~TfrmMain() {
    delete m_splash;
    if (auto* app = qobject_cast<VarnelloApplication*>(QCoreApplication::instance());
        app && app->GetExceptionLog() == m_exceptionLog.get())
        app->SetExceptionLog(nullptr);
}

// Parented to the window and added to it, so the action's shortcut works without a menu entry; its
// object name is the key that Action() and the menu and toolbar tables use.
QAction* TfrmMain::AddAction(const char* name, const QString& caption) {
    auto* action = new QAction(caption, this);
    action->setObjectName(QString::fromLatin1(name));
    addAction(action);
    return action;
}

// Looks only at direct children, i.e. actions made by AddAction, and returns null for an unknown
// name; callers that use the result directly must pass a name created in CreateActions.
QAction* TfrmMain::Action(const QString& name) const {
    return findChild<QAction*>(name, Qt::FindDirectChildrenOnly);
}

// Each name becomes the object name of one action; the menu list, the toolbar table and
// ConnectActions refer to these same strings.
void TfrmMain::CreateActions() {
    // Menu entries that run the toolbar buttons' handlers carry those handlers' names.
    AddAction("X1Click", QStringLiteral("終了(&X)"));
    AddAction("btnSelectKaisaibiClick", QStringLiteral("中央開催日選択(&D)"));
    AddAction("btnSelectTKaisaibiClick", QStringLiteral("南関東開催日選択(&K)"));
    AddAction("btnRaceSearchClick", QStringLiteral("レース検索(&S)"));
    AddAction("btnBakenSimulationClick", QStringLiteral("馬券シミュレーション(&B)"));
    AddAction("btnGetDataClick", QStringLiteral("中央データ取得"));
    AddAction("btnGetTDataClick", QStringLiteral("南関東データ取得(&K)"));
    AddAction("actGetCompiTenyuryokuDataJV", QStringLiteral("中央日刊コンピ手入力用データ取得"));
    AddAction("actGetCompiTenyuryokuDataNV", QStringLiteral("南関東日刊コンピ手入力用データ取得"));
    AddAction("OzzGetIkkatsuJV", QStringLiteral("中央オッズ・払戻一括取得(&J)"));
    AddAction("OzzGetIkkatsuNV", QStringLiteral("南関東オッズ・払戻一括取得(&N)"));
    AddAction("actInputCompi", QStringLiteral("日刊コンピ指数入力(&C)"));
    AddAction("actJvLinkProperties", QStringLiteral("JV-Linkのプロパティ(&J)"));
    AddAction("actNvLinkProperties", QStringLiteral("UmaConnのプロパティ(&X)"));
    AddAction("actJVDeleteCache", QStringLiteral("JV-Linkキャッシュ削除(&Y)"));
    AddAction("actNVDeleteCache", QStringLiteral("UmaConnキャッシュ削除(&Z)"));
    AddAction("IPATI1Click", QStringLiteral("IPAT認証コード設定(&I)"));
    AddAction("actWebOpenInetIDNyuryoku", QStringLiteral("INET-ID 入力画面を開く(&N)"));
    AddAction("actRakutenNinshoCodeShow", QStringLiteral("楽天認証情報設定(&R)"));
    AddAction("actRakutenAccountChange", QStringLiteral("楽天アカウント変更(&R)"));
    AddAction("actRakutenNyukin", QStringLiteral("楽天入金(&A)"));
    AddAction("actShushiKanriShow", QStringLiteral("投票履歴(&L)"));
    AddAction("O1Click", QStringLiteral("オプション(&O)"));
    AddAction("actWebOpenVarnello", QStringLiteral("コンピ馬券術-ヴァルネロ(&C)"));
    AddAction("actWebOpenNV", QStringLiteral("地方競馬DATA"));
    AddAction("A1Click", QStringLiteral("ヴァルネロのバージョン情報(&A）"));
    // Actions of the list that no menu entry or button shows.
    AddAction("actSokuPatNyukin", QStringLiteral("即PAT入金(&N)"));
    AddAction("actOutputSolvanta", QStringLiteral("Solvanta出力(&V)"));
    AddAction("actWebOpenJV", QStringLiteral("JRA-VAN"));
    // Its target is not fixed: other code sets m_webOpenAddress through SetWebOpenAddress and then
    // triggers this action, and the lambda reads the member at trigger time.
    AddAction("actWebOpen", QStringLiteral("actWebOpen"));

    // The entry without a handler stays disabled; the NV-Link entries wait for the probe.
    Action(QStringLiteral("actRakutenNinshoCodeShow"))->setEnabled(false);
    for (const char* name : {"actNvLinkProperties", "actRakutenAccountChange", "actRakutenNyukin"})
        Action(QString::fromLatin1(name))->setEnabled(false);

    // The Solvanta export has no menu entry or button; a key reaches it.
    Action(QStringLiteral("actOutputSolvanta"))->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+V")));
    Action(QStringLiteral("actOutputSolvanta"))->setShortcutContext(Qt::ApplicationShortcut);

    // Closing goes through closeEvent, so a screen that refuses to close stops the exit just as
    // the window's own close button does.
    connect(Action(QStringLiteral("X1Click")), &QAction::triggered, this, &QWidget::close);
    connect(Action(QStringLiteral("A1Click")), &QAction::triggered, this, &TfrmMain::ShowAbout);
    connect(Action(QStringLiteral("actWebOpenVarnello")), &QAction::triggered, this,
            [this] { OpenWeb(Url(kProductSite)); });
    connect(Action(QStringLiteral("actWebOpenNV")), &QAction::triggered, this,
            [this] { OpenWeb(Url(kLocalRacingDataSite)); });
    connect(Action(QStringLiteral("actWebOpenJV")), &QAction::triggered, this, [this] { OpenWeb(Url(kJraVanSite)); });
    connect(Action(QStringLiteral("actWebOpenInetIDNyuryoku")), &QAction::triggered, this,
            [this] { OpenWeb(Url(kIpatSite)); });
    connect(Action(QStringLiteral("actWebOpen")), &QAction::triggered, this, [this] { OpenWeb(m_webOpenAddress); });
}

// A null entry in an action list becomes a separator; every other entry must name an action from
// CreateActions.
void TfrmMain::CreateMenus() {
    QMenuBar* bar = menuBar();
    auto addMenu = [&](const char* name, const QString& caption, std::initializer_list<const char*> actions) {
        QMenu* menu = bar->addMenu(caption);
        menu->setObjectName(QString::fromLatin1(name));
        for (const char* a : actions) {
            if (a == nullptr)
                menu->addSeparator();
            else
                menu->addAction(Action(QString::fromLatin1(a)));
        }
    };
    addMenu("mnuFile", QStringLiteral("ファイル(&F)"), {"X1Click"});
    addMenu("mnuStart", QStringLiteral("スタート(&S)"),
            {"btnSelectKaisaibiClick", "btnSelectTKaisaibiClick", "btnRaceSearchClick", "btnBakenSimulationClick"});
    addMenu("mnuData", QStringLiteral("データ(&D)"),
            {"btnGetDataClick", "btnGetTDataClick", "actGetCompiTenyuryokuDataJV", "actGetCompiTenyuryokuDataNV",
             "OzzGetIkkatsuJV", "OzzGetIkkatsuNV", "actInputCompi"});
    addMenu("mnuTool", QStringLiteral("ツール(&T)"),
            {"actJvLinkProperties", "actNvLinkProperties", nullptr, "actJVDeleteCache", "actNVDeleteCache", nullptr,
             "IPATI1Click", "actWebOpenInetIDNyuryoku", "actRakutenNinshoCodeShow", "actRakutenAccountChange",
             "actRakutenNyukin", "actShushiKanriShow", nullptr, "O1Click"});
    addMenu("mnuHelp", QStringLiteral("ヘルプ(&H)"), {"actWebOpenVarnello", "actWebOpenNV", nullptr, "A1Click"});
}

// Fixed in place, and its toggle action is disabled, so the user cannot hide the toolbar through
// the context menu.
void TfrmMain::CreateToolBar() {
    auto* toolBar = addToolBar(QStringLiteral("ToolBar"));
    toolBar->setObjectName(QStringLiteral("ToolBar"));
    toolBar->setMovable(false);
    toolBar->setFloatable(false);
    toolBar->toggleViewAction()->setEnabled(false);
    struct Button {
        const char* name;
        const char* caption;
        const char* action;
    };
    const Button buttons[] = {
        {"btnGetData", "中央データ取得", "btnGetDataClick"},
        {"btnGetTData", "南関東データ取得", "btnGetTDataClick"},
        {"btnSelectKaisaibi", "中央開催日選択", "btnSelectKaisaibiClick"},
        {"btnSelectTKaisaibi", "南関東開催日選択", "btnSelectTKaisaibiClick"},
        {"btnRaceSearch", "レース検索", "btnRaceSearchClick"},
        {"btnBakenSimulation", "馬券シミュレーション", "btnBakenSimulationClick"},
        {"btnInputCompi", "日刊コンピ指数入力", "actInputCompi"},
    };
    for (const Button& b : buttons) {
        auto* button = new QPushButton(QString::fromUtf8(b.caption), toolBar);
        button->setObjectName(QString::fromLatin1(b.name));
        // As wide as its caption: the seven buttons fit the first-start window (975 wide) in one row.
        button->setFixedSize(std::max(96, button->fontMetrics().horizontalAdvance(button->text()) + 28), 30);
        button->setFocusPolicy(Qt::NoFocus);
        QAction* action = Action(QString::fromLatin1(b.action));
        // A click triggers the action, so a button and its menu entry run one handler, inside the
        // try/catch that ConnectActions puts around it.
        connect(button, &QPushButton::clicked, action, &QAction::trigger);
        // A button follows its action's enabled state, as a bound control does.
        connect(action, &QAction::enabledChanged, button, &QPushButton::setEnabled);
        toolBar->addWidget(button);
    }
}

void TfrmMain::FixLocale() {
    // Qt widgets format with the program's Japanese conventions, and the C library reads and
    // writes numbers with "." whatever the user's regional settings say.
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    std::setlocale(LC_NUMERIC, "C");
}

// Returns Exit for the maintenance run and when the user chooses to install the NV component; only
// Run leaves the window usable. The configuration must be loaded before ReadLinkDirs, which reads
// its ini data.
TfrmMain::StartupResult TfrmMain::Startup() {
    // Exceptions that reach the event loop are written to "error.log".
    if (auto* app = qobject_cast<VarnelloApplication*>(QCoreApplication::instance()))
        app->SetExceptionLog(m_exceptionLog.get());
    // Nothing is clickable until start-up ends.
    setEnabled(false);
    FixLocale();
    // The configuration, read once; the link folders come from the same file. A file that
    // cannot be read leaves the defaults in use and is never saved over.
    m_config = std::make_unique<TConfig>(m_setup.dataDir, m_setup.userStore);
    m_config->SetReporting(m_setup.prompter, m_exceptionLog.get());
    // A failed load is reported, but start-up goes on with the defaults.
    if (!m_config->LoadFromIni())
        m_setup.prompter->Error("Varnello.ini を読み込めません。設定は保存されません。\r\n" + m_config->IniLoadError());
    m_links = ReadLinkDirs(m_config->Ini(), m_setup.dataDir);
    // JV-Link is installed when its folder exists.
    m_jvLinkAvailable = LinkInstalled(m_links, LinkKind::JV);
    m_config->JVLinkAvailable = m_jvLinkAvailable;
    m_config->LoadFromReg();
    m_errorLog = std::make_unique<TErrorLog>(m_setup.dataDir / "logs", m_setup.prompter);

    // The maintenance run replaces the session: on Saturdays it would prime JV-Link's cache
    // through the JV-Link initialisation window; the window is never shown.
    if (!m_setup.arguments.isEmpty() && m_setup.arguments.front() == QStringLiteral("1")) {
        if (Now().date.DayOfWeek() == 6 && m_jvLinkAvailable) {
            // TfrmInitJVLink: downloads the last two weeks into JV-Link's cache; errors are ignored.
            const auto jvLink = MakeLink(m_links, LinkKind::JV, m_setup.dataDir / "logs");
            PrefetchLinkCache(*jvLink, Side::JRA);
        }
        // Exit is returned whether or not the prefetch ran on this day.
        return StartupResult::Exit;
    }

    // NV-Link; without it the UmaConn question comes at most once a month.
    const bool nvAvailable = LinkInstalled(m_links, LinkKind::NV);
    m_config->NVLinkAvailable = nvAvailable;
    if (!nvAvailable) {
        const std::string month = CurrentMonth();
        // The months compare as "yyyymm" strings, so the question comes again only in a later
        // month.
        if (month > m_config->UmaConnCheckMonth) {
            const bool install = m_setup.prompter->AskYesNo(MessageKind::Information, kUmaConnQuestion);
            // The month is stored before the answer is acted on, so a "no" also silences the
            // question for the rest of this month; on the normal path that value reaches the file
            // when Shutdown saves.
            m_config->UmaConnCheckMonth = month;
            if (install) {
                OpenWeb(Url(kUmaConnInstaller));
                if (!m_config->SaveToIni())
                    m_setup.prompter->Error("Varnello.ini を保存できませんでした。\r\n" + m_config->IniPath().string());
                return StartupResult::Exit;
            }
        }
    }
    // The NV-Link entries work only with NV-Link.
    for (const char* name : {"actNvLinkProperties", "actRakutenAccountChange", "actRakutenNyukin"})
        Action(QString::fromLatin1(name))->setEnabled(nvAvailable);
    // The index data object and its kind lists.
    m_sisu = std::make_unique<TSisu>(*m_config, m_setup.prompter);
    m_sisu->LoadJraKinds();
    m_sisu->LoadNarKinds();
    // Position and size of the last session; taken before the splash appears so that the
    // splash is centred where the window will be.
    move(m_config->MainFormLeft, m_config->MainFormTop);
    resize(m_config->MainFormWidth, m_config->MainFormHeight);
    setWindowState(m_config->MainFormMaximize ? Qt::WindowMaximized : Qt::WindowNoState);
    // The splash enables the window again when it closes.
    m_splash = new TfrmSplash(this);
    m_splash->VersionLabel()->setText(VersionText());
    m_splash->ShowFor(m_setup.splashMilliseconds);
    // The caption; the JV-Link properties only with JV-Link.
    setWindowTitle(QStringLiteral("ヴァルネロ"));
    Action(QStringLiteral("actJvLinkProperties"))->setVisible(m_jvLinkAvailable);
    m_errorLog->Add("アプリケーション起動");
    setEnabled(true);
    // From here on closeEvent and Shutdown try to close the screens and save; before it, closing
    // the window just accepts the event.
    m_startedUp = true;
    return StartupResult::Run;
}

// The work of FirstShown is done on the first show only; later shows, such as restoring a
// minimised window, skip it.
void TfrmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!m_firstShown) {
        m_firstShown = true;
        FirstShown();
    }
}

// Creates the progress window early and sets the visibility of the two NV account actions from the
// component's major version. Without NV the version is 0 and both are hidden; with NV, a version
// above 2 shows only actRakutenAccountChange, and any other shows only actRakutenNinshoCodeShow.
void TfrmMain::FirstShown() {
    Progress();
    const bool nvAvailable = m_config && m_config->NVLinkAvailable;
    // A component behind a bridge is not asked at start (that would start the bridge): it counts
    // as a current one.
    m_nvMajorVersion = !nvAvailable               ? 0
                       : m_links.nvBridge.empty() ? LinkMajorVersion(LinkVersionText(m_links.nv))
                                                  : LinkMajorVersion("0490");
    Action(QStringLiteral("actRakutenAccountChange"))->setVisible(m_nvMajorVersion > 2);
    Action(QStringLiteral("actRakutenNinshoCodeShow"))->setVisible(m_nvMajorVersion <= 2 && nvAvailable);
}

// Made on first use, as a child of the main window, and reused by every caller afterwards.
TfrmProgress* TfrmMain::Progress() {
    if (!m_progress) m_progress = new TfrmProgress(this);
    return m_progress;
}

// The event is accepted even when Shutdown cannot save; Shutdown has already logged and shown that
// failure by then.
void TfrmMain::closeEvent(QCloseEvent* event) {
    // A screen that keeps itself open (unsaved work it could not save) keeps the program running.
    if (m_startedUp && !m_shutDown && !CloseScreens()) {
        event->ignore();
        return;
    }
    Shutdown();
    event->accept();
}

// closeAllSubWindows sends each screen its close event; processEvents lets the deferred deletions
// of WA_DeleteOnClose run, so what is still listed and visible afterwards has refused to close.
// When called again from Shutdown after a successful close, the list is empty and it returns true
// at once.
bool TfrmMain::CloseScreens() {
    m_mdiArea->closeAllSubWindows();
    QApplication::processEvents();
    QStringList refused;
    for (QMdiSubWindow* sub : m_mdiArea->subWindowList())
        if (!sub->isHidden()) refused << sub->windowTitle();
    if (refused.isEmpty()) return true;
    const std::string titles = refused.join(QStringLiteral("、")).toStdString();
    m_errorLog->Add("終了を中止しました（閉じられない画面：" + titles + "）");
    m_setup.prompter->Warning("閉じられない画面があるため、終了を中止しました。\r\n" + titles);
    return false;
}

// m_shutDown is set before saving, so a second call, for example from closeEvent after an explicit
// Shutdown, returns true without saving twice. The index data object is released first.
bool TfrmMain::Shutdown() {
    if (m_shutDown || !m_startedUp) return true;
    if (!CloseScreens()) return false;
    m_shutDown = true;
    try {
        m_errorLog->Add("アプリケーション終了");
        m_sisu.reset();
        // The size of the normal window is kept also when it is maximised, so that restoring it
        // in the next session gives the user's size back.
        const bool maximized = isMaximized();
        const QRect normal = maximized ? normalGeometry() : geometry();
        // The frame's offset between the client rectangle and the outer position, taken off so
        // that the stored values match what move() takes at start: with pos (100, 50) and geometry
        // at (108, 81), the offset is (8, 31) and a normal top of 81 is stored as 50.
        const QPoint frameOffset = geometry().topLeft() - pos();
        m_config->MainFormTop = normal.top() - frameOffset.y();
        m_config->MainFormLeft = normal.left() - frameOffset.x();
        m_config->MainFormWidth = normal.width();
        m_config->MainFormHeight = normal.height();
        m_config->MainFormMaximize = maximized;
        if (std::string why; !m_config->SaveToIni(&why))
            throw std::runtime_error("Varnello.ini を保存できませんでした: " + m_config->IniPath().string() + " (" +
                                     why + ")");
        // Any failure before this point skips the deletion and the event processing and goes to
        // the catch below.
        delete m_progress;
        QApplication::processEvents();
        return true;
    } catch (const std::exception& e) {
        LogException("TfrmMain.FormClose", "メインフォームClose時に例外発生。", e);
        m_setup.prompter->Error(std::string("メインフォームClose時に例外発生。\r\n") + e.what());
        return false;
    }
}

// When the error log cannot be written, the line goes to stderr with the reason, so the exception
// is not lost.
void TfrmMain::LogException(const std::string& method, const std::string& message, const std::exception& e) {
    if (!m_exceptionLog->LogException(method, message, e))
        std::fprintf(stderr, "varnello: %s: %s: %s (error.log: %s)\n", method.c_str(), message.c_str(), e.what(),
                     m_exceptionLog->LastError().c_str());
}

// The same stderr fallback, for an exception known only by its class name and text.
void TfrmMain::LogException(const std::string& method, const std::string& message, const std::string& className,
                            const std::string& text) {
    if (!m_exceptionLog->LogException(method, message, className, text))
        std::fprintf(stderr, "varnello: %s: %s: %s (error.log: %s)\n", method.c_str(), message.c_str(), text.c_str(),
                     m_exceptionLog->LastError().c_str());
}

void TfrmMain::WriteStdoutLog(const std::string& text) {
    m_exceptionLog->WriteStdoutLog(text);
}

// An address that fails the check is dropped without a message; for example "file:" or "mailto:"
// addresses reach neither m_setup.openUrl nor the desktop.
void TfrmMain::OpenWeb(const QUrl& url) {
    // Addresses may come from other screens or from answers of servers: only web pages are
    // opened, never files or other programs' schemes.
    if (!url.isValid() || (url.scheme() != QStringLiteral("https") && url.scheme() != QStringLiteral("http"))) return;
    m_setup.openUrl(url);
}

void TfrmMain::ShowAbout() {
    TfrmAbout about(this);
    about.exec();
}

namespace {

// Disables a button and shows the hourglass for its lifetime.
class BusyGuard {
public:
    // The button is held by QPointer, so a button deleted while the guard lives is not touched
    // again; each override cursor set here is taken back by exactly one restore, so nested guards
    // unwind correctly.
    explicit BusyGuard(QWidget* button) : m_button(button) {
        if (m_button) m_button->setEnabled(false);
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~BusyGuard() {
        QGuiApplication::restoreOverrideCursor();
        if (m_button) m_button->setEnabled(true);
    }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;

private:
    QPointer<QWidget> m_button;
};

} // namespace

// Both the screen and its sub-window are deleted on close, so a closed screen no longer turns up
// in FormByName and OpenScreen creates a new one. A null screen is passed through, so callers get
// null back.
QWidget* TfrmMain::AddScreen(QWidget* screen) {
    if (!screen) return nullptr;
    screen->setAttribute(Qt::WA_DeleteOnClose);
    QMdiSubWindow* sub = m_mdiArea->addSubWindow(screen);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    if (m_config && m_config->ChildFormMaximize) {
        sub->showMaximized();
        return screen;
    }
    sub->show();
    // A window larger than the area would hide its lower or right part (buttons most of all)
    // behind the area's edge: it is made to fit, as far as its minimum size allows.
    const QSize room = m_mdiArea->viewport()->size();
    QRect frame = sub->geometry();
    frame.setSize(frame.size().boundedTo(room).expandedTo(sub->minimumSizeHint()));
    // QRect's right() is left + width − 1: in an 800-wide area, a frame bounded to 800 wide at x =
    // 50 has right 849, so it is moved to x = max(0, 800 − 800) = 0.
    if (frame.right() >= room.width()) frame.moveLeft(std::max(0, room.width() - frame.width()));
    if (frame.bottom() >= room.height()) frame.moveTop(std::max(0, room.height() - frame.height()));
    sub->setGeometry(frame);
    return screen;
}

// create runs only when no window has the object name yet; the new screen is given that name here,
// and that is what finds it the next time. The busy guard covers the construction, which can take
// time.
QWidget* TfrmMain::OpenScreen(const QString& name, const std::function<QWidget*()>& create, QWidget* busyButton) {
    BusyGuard busy(busyButton);
    if (QWidget* open = FormByName(name)) {
        BringFormToFront(open);
        return open;
    }
    QWidget* screen = create();
    if (screen) screen->setObjectName(name);
    return AddScreen(screen);
}

// The screen must set its own caption to the one given, since the search after AddScreen is made
// by caption; when create returns null, null is returned.
QWidget* TfrmMain::OpenScreenByCaption(const QString& caption, const std::function<QWidget*()>& create,
                                       QWidget* busyButton) {
    BusyGuard busy(busyButton);
    if (!FindFormByCaption(caption)) AddScreen(create());
    ShowFormByCaption(caption);
    return FormByCaption(caption);
}

// Searches recursively, so toolbar buttons are found by their object names; null for an unknown
// name, which BusyGuard accepts.
QWidget* TfrmMain::Button(const char* name) const {
    return findChild<QWidget*>(QString::fromLatin1(name));
}

// Each handler is copied into its connection; the action name is captured as a pointer to a string
// literal, which lives for the whole program, and is also used for the log's method name.
void TfrmMain::ConnectActions() {
    // An exception must not unwind through Qt's signal delivery (Qt is built without exception
    // support, so its clean-up would be skipped): what a handler throws ends here, logged and shown.
    auto on = [this](const char* action, auto handler) {
        connect(Action(QString::fromLatin1(action)), &QAction::triggered, this, [this, action, handler] {
            try {
                handler();
            } catch (const std::exception& e) {
                LogException(std::string("TfrmMain.") + action, "処理中に例外発生。", e);
                m_setup.prompter->Error(std::string("処理中に例外発生。\r\n") + e.what());
            }
        });
    };
    on("btnSelectKaisaibiClick", [this] { OpenRaceDaySelection(Side::JRA); });
    on("btnSelectTKaisaibiClick", [this] { OpenRaceDaySelection(Side::NAR); });
    on("btnRaceSearchClick", [this] {
        OpenScreen(
            QStringLiteral("frmJyokenSearch"), [this] { return m_setup.screens.raceSearch(*this); },
            Button("btnRaceSearch"));
    });
    on("btnBakenSimulationClick", [this] {
        OpenScreen(
            QStringLiteral("frmSimulation"), [this] { return m_setup.screens.simulation(*this); },
            Button("btnBakenSimulation"));
    });
    on("actShushiKanriShow", [this] { OpenBettingHistory(); });
    on("btnGetDataClick", [this] { GetIndexData(Side::JRA); });
    on("btnGetTDataClick", [this] { GetIndexData(Side::NAR); });
    on("actGetCompiTenyuryokuDataJV", [this] { GetManualEntryData(Side::JRA); });
    on("actGetCompiTenyuryokuDataNV", [this] { GetManualEntryData(Side::NAR); });
    on("OzzGetIkkatsuJV", [this] { OpenImportWindow(Side::JRA); });
    on("OzzGetIkkatsuNV", [this] { OpenImportWindow(Side::NAR); });
    on("actInputCompi", [this] { InputCompi(); });
    on("IPATI1Click", [this] { m_setup.screens.ipatCodeSettings(*this); });
    on("O1Click", [this] { m_setup.screens.options(*this); });
    on("actSokuPatNyukin", [this] { SokuPatDeposit(); });
    on("actOutputSolvanta", [this] { OutputSolvanta(); });
    on("actJvLinkProperties", [this] { m_setup.screens.linkSettings(*this, Side::JRA); });
    on("actNvLinkProperties", [this] { m_setup.screens.linkSettings(*this, Side::NAR); });
    on("actJVDeleteCache", [this] { DeleteLinkCache(Side::JRA); });
    on("actNVDeleteCache", [this] { DeleteLinkCache(Side::NAR); });
    on("actRakutenAccountChange", [this] { m_setup.screens.rakutenAccountForm(*this); });
    on("actRakutenNyukin", [this] { m_setup.screens.rakutenDeposit(*this); });
}

// Changes only the folder; the side's current bridge setting is kept.
void TfrmMain::SetLinkDir(Side side, const std::string& folder) {
    SetLinkSettings(side, folder, m_links.Bridge(side == Side::JRA ? LinkKind::JV : LinkKind::NV));
}

// The two keys are saved through the configuration, and the link paths are then read back from a
// fresh load of the file with the same keys written over it in memory, so m_links follows the new
// values even when the save failed. Only the availability flag of the changed side is recomputed.
void TfrmMain::SetLinkSettings(Side side, const std::string& folder, const std::string& bridge) {
    const char* key = side == Side::JRA ? "JVLinkDir" : "NVLinkDir";
    const char* bridgeKey = side == Side::JRA ? "JVBridge" : "NVBridge";
    m_config->SetIniValue("Link", key, folder);
    m_config->SetIniValue("Link", bridgeKey, bridge);
    if (!m_config->SaveToIni())
        m_setup.prompter->Error("Varnello.ini を保存できませんでした。\r\n" + m_config->IniPath().string());
    IniFile ini(m_config->IniPath());
    ini.Load();
    ini.WriteString("Link", key, folder);
    ini.WriteString("Link", bridgeKey, bridge);
    m_links = ReadLinkDirs(ini, m_setup.dataDir);
    // The features that need the component follow the new settings.
    if (side == Side::JRA) {
        m_jvLinkAvailable = LinkInstalled(m_links, LinkKind::JV);
        m_config->JVLinkAvailable = m_jvLinkAvailable;
    } else {
        m_config->NVLinkAvailable = LinkInstalled(m_links, LinkKind::NV);
    }
}

// Asks first; the progress window is closed on every path after it opens: no folder, success, or
// failure.
void TfrmMain::DeleteLinkCache(Side side) {
    const std::string name = side == Side::JRA ? "JV-Link" : "UmaConn";
    if (!m_setup.prompter->AskYesNo(MessageKind::Confirmation,
                                    name + "のキャッシュファイルを全て削除します。\r\nよろしいですか？"))
        return;
    TfrmProgress* progress = Progress();
    progress->StartProgress(QStringLiteral("キャッシュファイル削除中"), false, false, false);
    try {
        const auto folder = m_setup.screens.linkSaveFolder(*this, side);
        if (!folder) {
            progress->close();
            m_setup.prompter->Warning(name + "キャッシュファイル保存場所が見つかりません");
            return;
        }
        // Only the files the component wrote go; what could not be deleted is a failure, not a
        // completed deletion.
        if (ClearLinkCacheFolder(*folder) != CacheClearResult::Cleared)
            throw std::runtime_error("削除できないファイルがあります: " + folder->string());
        m_setup.prompter->Information(name + "キャッシュファイルの削除完了");
        progress->close();
    } catch (const std::exception& e) {
        progress->close();
        LogException(side == Side::JRA ? "TfrmMain.actJVDeleteCacheExecute" : "TfrmMain.actNVDeleteCacheExecute",
                     name + "キャッシュファイルの削除に失敗しました", e);
        m_setup.prompter->Warning(name + "キャッシュファイルの削除に失敗しました");
    }
}

// The race-day selections are found by caption, not by object name, so the two sides can each have
// one window.
void TfrmMain::OpenRaceDaySelection(Side side) {
    OpenScreenByCaption(
        QString::fromUtf8(screens::RaceDaySelectionCaption(side)),
        [this, side] { return m_setup.screens.raceDaySelection(*this, side); },
        Button(side == Side::JRA ? "btnSelectKaisaibi" : "btnSelectTKaisaibi"));
}

void TfrmMain::OpenBettingHistory() {
    m_errorLog->AddTagged("メインフォーム", "「投票履歴」起動");
    OpenScreen(QStringLiteral("frmShushiKanri"), [this] { return m_setup.screens.bettingHistory(*this); });
}

namespace {

// The availability flags come from Startup, SetLinkSettings and, for JRA, the link folder probe.
bool LinkOfSide(const TConfig& config, Side side) {
    return side == Side::JRA ? config.JVLinkAvailable : config.NVLinkAvailable;
}

} // namespace

// With the side's component installed, the link download runs behind the shared busy flag;
// otherwise the plain vendor-site download runs.
void TfrmMain::GetIndexData(Side side) {
    if (LinkOfSide(*m_config, side))
        RunGuardedLinkDownload(side, screens::LinkDownloadMode::Normal);
    else
        m_setup.screens.indexDownload(*this, side);
}

void TfrmMain::GetManualEntryData(Side side) {
    if (LinkOfSide(*m_config, side)) {
        RunGuardedLinkDownload(side, screens::LinkDownloadMode::ManualEntryData);
        return;
    }
    const char* question = side == Side::JRA ? "日刊コンピ指数「中央」の手入力用データ取得には、\r\n"
                                               "「JV-Link」のインストールとサービスの加入が必要です。\r\n"
                                               "JRA-VANのホームページを開きますか？"
                                             : "日刊コンピ指数「南関東」の手入力用データ取得には、\r\n"
                                               "「UmaConn」のインストールとサービスの加入が必要です。\r\n"
                                               "地方競馬DATAのホームページを開きますか？";
    if (m_setup.prompter->AskYesNo(MessageKind::Confirmation, question))
        OpenWeb(Url(side == Side::JRA ? kJraVanSite : kLocalRacingDataSite));
}

// The guard clears the flag even when the download throws; the exception then goes on to the catch
// of the handler in ConnectActions.
void TfrmMain::RunGuardedLinkDownload(Side side, screens::LinkDownloadMode mode) {
    // One download at a time: the race list's timed real-time fetch and these dialogs share the flag.
    if (m_config->AutoFetchRunning) {
        m_setup.prompter->Information(side == Side::JRA ? "ただいま速報データ自動取得処理実行中です。\r\n"
                                                          "再度「中央データ取得」ボタンをクリックしてください。"
                                                        : "ただいま速報データ自動取得処理実行中です。\r\n"
                                                          "再度「南関東データ取得」ボタンをクリックしてください。");
        return;
    }
    struct FlagGuard {
        bool& flag;
        explicit FlagGuard(bool& f) : flag(f) { flag = true; }
        ~FlagGuard() { flag = false; }
        FlagGuard(const FlagGuard&) = delete;
        FlagGuard& operator=(const FlagGuard&) = delete;
    } guard(m_config->AutoFetchRunning);
    m_setup.screens.linkIndexDownload(*this, side, mode);
}

// The start is logged before the availability check, so a request without the component is logged
// too.
void TfrmMain::OpenImportWindow(Side side) {
    m_errorLog->AddTagged("メインフォーム",
                          side == Side::JRA ? "「JV-Dataインポート」起動" : "「地方競馬ＤＡＴＡデータインポート」起動");
    if (LinkOfSide(*m_config, side)) {
        m_setup.screens.importWindow(*this, side);
        return;
    }
    const char* question = side == Side::JRA
                               ? "中央オッズデータ取得には、「JV-Link」のインストールとサービスの加入が必要です。\r\n"
                                 "JRA-VANのホームページを開きますか？"
                               : "南関東オッズデータ取得には、「UmaConn」のインストールとサービスの加入が必要です。\r\n"
                                 "地方競馬DATAのホームページを開きますか？";
    if (m_setup.prompter->AskYesNo(MessageKind::Confirmation, question))
        OpenWeb(Url(side == Side::JRA ? kJraVanSite : kLocalRacingDataSite));
}

// The date dialog lives in its own block, so it is closed before the screen opens; cancelling it
// ends here.
void TfrmMain::InputCompi() {
    Side side = Side::JRA;
    Date day;
    {
        TfrmDateInput dialog(*m_setup.prompter, this);
        dialog.SetDateText(QString::fromStdString(Now().date.Ymd()));
        dialog.ShowPlaceSelector();
        dialog.SetPrompt(QStringLiteral("開催日付・場所を指定して下さい"));
        if (dialog.exec() != QDialog::Accepted) return;
        day = dialog.GetDate();
        side = dialog.IsJRASelected() ? Side::JRA : Side::NAR;
    }
    // The day file of the side's first index kind must exist.
    const auto& kinds = m_sisu ? m_sisu->Kinds(side) : std::vector<TIndexKind>{};
    const std::string ymd = day.Ymd();
    // The side's eight-digit Ymd is cut into year (4), month (2) and day (2) for the path of the
    // first kind's folder; no kinds at all, or no index data object, counts as a missing file.
    if (kinds.empty() ||
        !std::filesystem::is_regular_file(IndexDayFilePath(m_config->ProgramDir, ymd.substr(0, 4), ymd.substr(4, 2),
                                                           ymd.substr(6, 2), kinds.front().folder))) {
        m_setup.prompter->Warning("指定した日付・場所のファイルがありません");
        return;
    }
    // An open screen is reused and only told the new day; creation returns null without the index
    // data object, and then nothing is told.
    QWidget* screen = OpenScreen(QStringLiteral("frmInputCompi"), [this] { return m_setup.screens.inputCompi(*this); });
    if (screen) m_setup.screens.setInputCompiDay(screen, side, day);
}

// All four stored codes must be non-empty; after the credential dialog they are checked again, so
// confirming it with a field left blank still ends the deposit.
void TfrmMain::SokuPatDeposit() {
    auto stored = [this] {
        return !m_config->IpatInetId.empty() && !m_config->IpatKanyushaNo.empty() && !m_config->IpatAnshoNo.empty() &&
               !m_config->IpatParsNo.empty();
    };
    if (!stored()) {
        // Without the codes the credential dialog comes first; cancelling it ends the deposit.
        if (!m_setup.screens.ipatCodeSettings(*this) || !stored()) return;
    }
    m_setup.screens.sokuPatDeposit(*this);
}

// Without a folder nothing opens and the user is told where to set it; Init runs before exec so
// the dialog is filled before it shows.
void TfrmMain::OutputSolvanta() {
    m_errorLog->AddTagged("メインフォーム", "「Solvanta出力」起動");
    m_config->FindSolvantaDir(); // as the file holds it now: a value set since the start counts
    if (m_config->SolvantaDir.empty()) {
        m_setup.prompter->Message(MessageKind::Confirmation, "Solvantaのインストールフォルダが見つかりません。\r\n"
                                                             "Solvantaをインストールしてください。\r\n"
                                                             "フォルダはオプション → 接続先 で設定できます。");
        return;
    }
    TfrmOutputSolvanta dialog(*m_config, m_errorLog.get(), *m_setup.prompter, this);
    dialog.Init();
    dialog.exec();
}

} // namespace varnello
