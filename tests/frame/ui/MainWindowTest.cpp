// The main window: menus, toolbar and actions, start-up rules (maintenance run, UmaConn question,
// NV-Link version), geometry in the ini file, shutdown failures and exceptions in event handlers.
#include "app/TfrmMain.h"
#include "frame/ui/TfrmProgress.h"
#include "frame/ui/VarnelloApplication.h"
#include "platform/Cp932.h"
#include "platform/DateTime.h"
#include "platform/IniFile.h"
#include "platform/SecretStore.h"
#include "platform/UserStore.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDir.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <memory>
#include <stdexcept>

using namespace varnello;
using varnello::test::ReadFile;
using varnello::test::ScriptedPrompter;
using varnello::test::TempDir;
using varnello::test::WriteFile;

namespace {

const char* const kUmaConnQuestion = "UmaConnをインストールすることにより、楽天競馬で地方競馬の投票が\r\n"
                                     "できるようになりますのでお勧めです。\r\n"
                                     "UmaConnをダウンロードしますか？";

// Pins the program's clock to the given day at hour:00:00, so month checks, weekday rules and
// dated log names can be predicted. init calls it before each test, and cleanup drops it.
void FixClock(int y, int m, int d, int hour = 10) {
    // The lambda captures by value, so it stays valid after FixClock returns and can be called at
    // any time.
    SetClockForTesting([=] { return DateTime{Date{y, m, d}, hour, 0, 0, 0}; });
}

// One program session on a data folder: the services of main() with fakes.
struct Session {
    // users gets &secrets in the initializer list. Members are built in declaration order, and
    // secrets comes before users, so the pointer already refers to a constructed store. The
    // registry ini lives inside the test's temporary data folder.
    explicit Session(const std::filesystem::path& dir, QStringList args = {}) : users(dir / "registry.ini", &secrets) {
        MainWindowSetup setup;
        setup.dataDir = dir;
        setup.programPath = "/opt/varnello/varnello";
        setup.userStore = &users;
        setup.prompter = &prompter;
        setup.arguments = std::move(args);
        // Instead of launching a browser, each address is recorded and reported as opened. Tests
        // read s.opened to see exactly what the window asked to open.
        setup.openUrl = [this](const QUrl& url) {
            opened << url.toString();
            return true;
        };
        // Keeps the splash delay short so that every Startup in these tests finishes quickly.
        setup.splashMilliseconds = 10;
        // The window is built last, after users and prompter, because setup hands it pointers to
        // both.
        window = std::make_unique<TfrmMain>(std::move(setup));
    }
    // The destructor body runs before any member is destroyed, so Shutdown still sees live users,
    // prompter and secrets. After that, window is the first member to go, since it is declared
    // last.
    ~Session() {
        // Some tests have already closed the window or called Shutdown themselves, so this relies
        // on a repeated Shutdown being harmless.
        if (window) window->Shutdown();
    }
    MemorySecretStore secrets;
    UserStore users;
    ScriptedPrompter prompter;
    QStringList opened;
    std::unique_ptr<TfrmMain> window;
};

// Counts only prompts marked as questions whose text matches exactly. The bool adds 0 or 1 per
// shown text, so a plain message with the same text is not counted.
int CountQuestion(const ScriptedPrompter& p, const std::string& text) {
    int n = 0;
    for (const auto& s : p.ShownTexts())
        n += s.question && s.text == text;
    return n;
}

// Throws from its own handler only for QEvent::User and passes every other event to QObject. It
// has no Q_OBJECT, so its class name reads as QObject, which is what the exception test expects in
// the log.
class Thrower : public QObject {
public:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User) throw std::runtime_error("kaboom");
        return QObject::event(e);
    }
};

// A screen whose unsaved work could not be saved: it stays open while told to.
class Stubborn : public QWidget {
public:
    // Keeps a reference to the caller's flag, so a test can flip it after the screen is open. The
    // flag must outlive the widget.
    explicit Stubborn(const bool& refuse) : m_refuse(refuse) {}

protected:
    // Ignoring the close event keeps the widget open and tells whoever asked for the close that it
    // was refused.
    void closeEvent(QCloseEvent* e) override {
        if (m_refuse)
            e->ignore();
        else
            QWidget::closeEvent(e);
    }

private:
    const bool& m_refuse;
};

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The clock reads 2026-03-11 at 10:00 in every test unless the test moves it.
    void init() { FixClock(2026, 3, 11); } // a Wednesday
    // Passing an empty function drops the fixed clock set by init, so a pinned date does not carry
    // into the next test.
    void cleanup() { SetClockForTesting({}); }

    void menuEntriesHaveTheirCaptionsAndNames_data();
    void menuEntriesHaveTheirCaptionsAndNames();
    void toolbarButtonsInOrder();
    void nvLinkVersionDecidesRakutenEntries_data();
    void nvLinkVersionDecidesRakutenEntries();
    void jvLinkPropertiesFollowTheLinkFolder();
    void umaConnQuestionOncePerMonth();
    void umaConnInstallEndsTheProgram();
    void maintenanceRunShowsNoWindow_data();
    void maintenanceRunShowsNoWindow();
    void geometryRoundTrip();
    void timerSettingsSurviveWithJvLink();
    void settingsWrittenMeanwhileSurviveTheExit();
    void shutdownFailureIsLoggedAndShown();
    void exceptionInEventHandlerIsLogged();
    void browseActionOpensOnlyWebAddresses();
    void startupWritesActivityLog();
    void startupLoadsTheKindLists();
    void screensOpenOnceAndCloseWithTheWindow();
    void aScreenThatStaysOpenStopsTheShutdown();
};

// Each row holds the menu title, the action's object name and its caption. An empty title means
// the action is in no menu of the menu bar.
void MainWindowTest::menuEntriesHaveTheirCaptionsAndNames_data() {
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    const char* rows[][3] = {
        {"ファイル(&F)", "X1Click", "終了(&X)"},
        {"スタート(&S)", "btnSelectKaisaibiClick", "中央開催日選択(&D)"},
        {"スタート(&S)", "btnSelectTKaisaibiClick", "南関東開催日選択(&K)"},
        {"スタート(&S)", "btnRaceSearchClick", "レース検索(&S)"},
        {"スタート(&S)", "btnBakenSimulationClick", "馬券シミュレーション(&B)"},
        {"データ(&D)", "btnGetDataClick", "中央データ取得"},
        {"データ(&D)", "btnGetTDataClick", "南関東データ取得(&K)"},
        {"データ(&D)", "actGetCompiTenyuryokuDataJV", "中央日刊コンピ手入力用データ取得"},
        {"データ(&D)", "actGetCompiTenyuryokuDataNV", "南関東日刊コンピ手入力用データ取得"},
        {"データ(&D)", "OzzGetIkkatsuJV", "中央オッズ・払戻一括取得(&J)"},
        {"データ(&D)", "OzzGetIkkatsuNV", "南関東オッズ・払戻一括取得(&N)"},
        {"データ(&D)", "actInputCompi", "日刊コンピ指数入力(&C)"},
        {"ツール(&T)", "actJvLinkProperties", "JV-Linkのプロパティ(&J)"},
        {"ツール(&T)", "actNvLinkProperties", "UmaConnのプロパティ(&X)"},
        {"ツール(&T)", "actJVDeleteCache", "JV-Linkキャッシュ削除(&Y)"},
        {"ツール(&T)", "actNVDeleteCache", "UmaConnキャッシュ削除(&Z)"},
        {"ツール(&T)", "IPATI1Click", "IPAT認証コード設定(&I)"},
        {"ツール(&T)", "actWebOpenInetIDNyuryoku", "INET-ID 入力画面を開く(&N)"},
        {"ツール(&T)", "actRakutenNinshoCodeShow", "楽天認証情報設定(&R)"},
        {"ツール(&T)", "actRakutenAccountChange", "楽天アカウント変更(&R)"},
        {"ツール(&T)", "actRakutenNyukin", "楽天入金(&A)"},
        {"ツール(&T)", "actShushiKanriShow", "投票履歴(&L)"},
        {"ツール(&T)", "O1Click", "オプション(&O)"},
        {"ヘルプ(&H)", "actWebOpenVarnello", "コンピ馬券術-ヴァルネロ(&C)"},
        {"ヘルプ(&H)", "actWebOpenNV", "地方競馬DATA"},
        {"ヘルプ(&H)", "A1Click", "ヴァルネロのバージョン情報(&A）"},
        {"", "actSokuPatNyukin", "即PAT入金(&N)"},
        {"", "actOutputSolvanta", "Solvanta出力(&V)"},
        {"", "actWebOpenJV", "JRA-VAN"},
        {"", "actWebOpen", "actWebOpen"},
    };
    // The action name doubles as the row name, so a failing row names its entry.
    for (const auto& r : rows)
        QTest::newRow(r[1]) << QString::fromUtf8(r[0]) << QString::fromUtf8(r[1]) << QString::fromUtf8(r[2]);
}

void MainWindowTest::menuEntriesHaveTheirCaptionsAndNames() {
    QFETCH(QString, menu);
    QFETCH(QString, name);
    QFETCH(QString, caption);
    TempDir dir;
    Session s(dir.Path());
    // A null result means the window has no action by that name; QVERIFY2 then prints the name.
    QAction* action = s.window->Action(name);
    QVERIFY2(action, qPrintable(name));
    QCOMPARE(action->text(), caption);
    // The entry sits in its menu, or in no menu at all for the actions without one.
    QString foundIn;
    // Only the top-level menus of the menu bar are searched, not submenus. foundIn stays empty
    // when no menu holds the action, which is what the rows with an empty title expect.
    for (QAction* top : s.window->menuBar()->actions())
        if (top->menu() && top->menu()->actions().contains(action)) foundIn = top->menu()->title();
    QCOMPARE(foundIn, menu);
}

void MainWindowTest::toolbarButtonsInOrder() {
    TempDir dir;
    Session s(dir.Path());
    // The toolbar is found by its object name "ToolBar".
    auto* bar = s.window->findChild<QToolBar*>(QStringLiteral("ToolBar"));
    QVERIFY(bar);
    const QStringList names{QStringLiteral("btnGetData"),        QStringLiteral("btnGetTData"),
                            QStringLiteral("btnSelectKaisaibi"), QStringLiteral("btnSelectTKaisaibi"),
                            QStringLiteral("btnRaceSearch"),     QStringLiteral("btnBakenSimulation"),
                            QStringLiteral("btnInputCompi")};
    const QStringList captions{QStringLiteral("中央データ取得"),    QStringLiteral("南関東データ取得"),
                               QStringLiteral("中央開催日選択"),    QStringLiteral("南関東開催日選択"),
                               QStringLiteral("レース検索"),        QStringLiteral("馬券シミュレーション"),
                               QStringLiteral("日刊コンピ指数入力")};
    QStringList order;
    // Only actions shown as a QPushButton are checked, so separators and other widgets are skipped
    // and order lists buttons alone.
    for (QAction* a : bar->actions())
        if (auto* b = qobject_cast<QPushButton*>(bar->widgetForAction(a))) {
            order << b->objectName();
            // 30 high, as wide as the caption needs (all seven fit the first-start window).
            QCOMPARE(b->height(), 30);
            // The width needs room for the text plus 16 pixels. For example, a caption 100 px wide
            // needs a button at least 116 px wide.
            QVERIFY(b->width() >= b->fontMetrics().horizontalAdvance(b->text()) + 16);
            // The expected caption is looked up by the button's place in names. An unknown name
            // gives index -1, and value() returns an empty string, so the compare fails instead of
            // reading out of range.
            QCOMPARE(b->text(), captions.value(names.indexOf(b->objectName())));
        }
    QCOMPARE(order, names);
    // A button runs the action of its menu entry.
    int triggered = 0;
    connect(s.window->Action(QStringLiteral("actInputCompi")), &QAction::triggered, this, [&] { ++triggered; });
    // click() runs the action at once. If that opens a modal dialog, this zero-delay timer fires
    // inside the dialog's event loop and closes it, letting click() return.
    QTimer::singleShot(0, [] {
        if (QWidget* dialog = QApplication::activeModalWidget()) dialog->close(); // the date dialog
    });
    s.window->findChild<QPushButton*>(QStringLiteral("btnInputCompi"))->click();
    // The button must trigger the menu action exactly once.
    QCOMPARE(triggered, 1);
}

// In the rows, version 0203 shows the authentication entry and 0303 shows the account-change
// entry. A missing file counts as 0490 and behaves like 0303.
void MainWindowTest::nvLinkVersionDecidesRakutenEntries_data() {
    QTest::addColumn<bool>("nvLink");
    QTest::addColumn<QString>("version"); // empty: no version.txt
    QTest::addColumn<bool>("accountChangeVisible");
    QTest::addColumn<bool>("ninshoVisible");
    QTest::newRow("0203") << true << QStringLiteral("0203") << false << true;
    QTest::newRow("0303") << true << QStringLiteral("0303") << true << false;
    QTest::newRow("missing version.txt reads 0490") << true << QString() << true << false;
    QTest::newRow("no NV-Link") << false << QString() << false << false;
}

void MainWindowTest::nvLinkVersionDecidesRakutenEntries() {
    QFETCH(bool, nvLink);
    QFETCH(QString, version);
    QFETCH(bool, accountChangeVisible);
    QFETCH(bool, ninshoVisible);
    TempDir dir;
    // NV-Link counts as installed when the link/nv folder exists in the data folder.
    if (nvLink) std::filesystem::create_directories(dir / "link/nv");
    // The version file is written with a CRLF ending, like the rows expect it to be read.
    if (!version.isEmpty()) WriteFile(dir / "link/nv/version.txt", version.toStdString() + "\r\n");
    Session s(dir.Path());
    QCOMPARE(s.window->Startup(), TfrmMain::StartupResult::Run);
    s.window->show();
    QCOMPARE(s.window->Action(QStringLiteral("actRakutenAccountChange"))->isVisible(), accountChangeVisible);
    QCOMPARE(s.window->Action(QStringLiteral("actRakutenNinshoCodeShow"))->isVisible(), ninshoVisible);
    // The authentication entry is disabled in every row, whether it is shown or not.
    QVERIFY(!s.window->Action(QStringLiteral("actRakutenNinshoCodeShow"))->isEnabled());
    // (A hidden action also reads as disabled.)
    for (const char* name : {"actNvLinkProperties", "actRakutenAccountChange", "actRakutenNyukin"}) {
        QAction* a = s.window->Action(QString::fromLatin1(name));
        // Only visible entries are checked. Each one is enabled exactly when the link/nv folder
        // exists.
        if (a->isVisible()) QCOMPARE(a->isEnabled(), nvLink);
    }
    QVERIFY(s.window->Progress()); // created when first shown
}

void MainWindowTest::jvLinkPropertiesFollowTheLinkFolder() {
    // Each pass uses a fresh data folder. JVLinkDir points away from link/jv, so availability must
    // follow the setting, not the default place.
    for (bool jv : {false, true}) {
        TempDir dir;
        std::filesystem::create_directories(dir / "link/nv");
        // The folder may be anywhere: the setting names it.
        IniFile ini(dir / "Varnello.ini");
        ini.WriteString("Link", "JVLinkDir", (dir / "elsewhere/jv").string());
        QVERIFY(ini.Save());
        if (jv) std::filesystem::create_directories(dir / "elsewhere/jv");
        Session s(dir.Path());
        // link/nv exists, so no UmaConn question is asked and Startup needs no queued answer.
        s.window->Startup();
        QCOMPARE(s.window->JVLinkAvailable(), jv);
        QCOMPARE(s.window->Action(QStringLiteral("actJvLinkProperties"))->isVisible(), jv);
    }
}

void MainWindowTest::umaConnQuestionOncePerMonth() {
    TempDir dir;
    {
        // The three sessions share one folder, so the month stored by each start carries into the
        // next.
        Session s(dir.Path()); // first start: the stored month defaults to last month
        // Answering no lets Startup go on to Run.
        s.prompter.QueueAnswer(false);
        QCOMPARE(s.window->Startup(), TfrmMain::StartupResult::Run);
        QCOMPARE(CountQuestion(s.prompter, kUmaConnQuestion), 1);
        // The first message shown is the question, and it carries the Information kind.
        QCOMPARE(s.prompter.ShownTexts().front().kind, MessageKind::Information);
    }
    {
        Session s(dir.Path()); // same month: no question
        QCOMPARE(s.window->Startup(), TfrmMain::StartupResult::Run);
        QCOMPARE(CountQuestion(s.prompter, kUmaConnQuestion), 0);
    }
    // Moving the clock to April between sessions makes the stored March month out of date.
    FixClock(2026, 4, 1);
    {
        Session s(dir.Path()); // a new month: asked again, once
        QCOMPARE(s.window->Startup(), TfrmMain::StartupResult::Run);
        QCOMPARE(CountQuestion(s.prompter, kUmaConnQuestion), 1);
    }
    IniFile ini(dir / "Varnello.ini");
    QVERIFY(ini.Load());
    // The month is stored as the year and a two-digit month: 2026 and 4 give "202604".
    QCOMPARE(QString::fromStdString(ini.ReadString("UmaConn", "UmaConnCheckMonth", "")), QStringLiteral("202604"));
    // With NV-Link installed the question never comes.
    std::filesystem::create_directories(dir / "link/nv");
    FixClock(2026, 5, 1);
    Session s(dir.Path());
    s.window->Startup();
    QCOMPARE(CountQuestion(s.prompter, kUmaConnQuestion), 0);
}

// Answering yes opens one installer address, ends Startup with Exit and never shows the window. It
// still records the current month, 202603, so the question counts as asked.
void MainWindowTest::umaConnInstallEndsTheProgram() {
    TempDir dir;
    Session s(dir.Path());
    s.prompter.QueueAnswer(true);
    QCOMPARE(s.window->Startup(), TfrmMain::StartupResult::Exit);
    QCOMPARE(s.opened.size(), 1);
    // Only the tail of the address is compared.
    QVERIFY(s.opened.front().endsWith(QStringLiteral("/NAR-VAN/UmaConn/UmaConn.msi")));
    QVERIFY(!s.window->isVisible());
    IniFile ini(dir / "Varnello.ini");
    QVERIFY(ini.Load());
    QCOMPARE(QString::fromStdString(ini.ReadString("UmaConn", "UmaConnCheckMonth", "")), QStringLiteral("202603"));
}

// Every row starts with the argument "1". Neither the weekday nor the presence of link/jv changes
// the outcome: each row exits without any window or prompt.
void MainWindowTest::maintenanceRunShowsNoWindow_data() {
    QTest::addColumn<int>("day");
    QTest::addColumn<bool>("jvLink");
    QTest::newRow("Wednesday") << 11 << true;
    QTest::newRow("Saturday with JV-Link") << 14 << true;
    QTest::newRow("Saturday without JV-Link") << 14 << false;
}

void MainWindowTest::maintenanceRunShowsNoWindow() {
    QFETCH(int, day);
    QFETCH(bool, jvLink);
    FixClock(2026, 3, day);
    TempDir dir;
    if (jvLink) std::filesystem::create_directories(dir / "link/jv");
    Session s(dir.Path(), {QStringLiteral("1")});
    QCOMPARE(s.window->Startup(), TfrmMain::StartupResult::Exit);
    QVERIFY(!s.window->isVisible());
    // Every top-level widget is checked, splash and progress windows included, not just the main
    // window.
    for (QWidget* w : QApplication::topLevelWidgets())
        QVERIFY2(!w->isVisible(), qPrintable(w->objectName()));
    // An empty list proves that nothing was shown, the UmaConn question included, even though
    // link/nv is absent here.
    QVERIFY(s.prompter.ShownTexts().empty()); // not even the UmaConn question
}

void MainWindowTest::geometryRoundTrip() {
    TempDir dir;
    std::filesystem::create_directories(dir / "link/nv");
    {
        Session s(dir.Path());
        s.window->Startup();
        // With no FormSize keys in the ini, the first start uses 975 by 730.
        QCOMPARE(s.window->size(), QSize(975, 730)); // the defaults
        s.window->show();
        s.window->move(40, 30);
        s.window->resize(900, 640);
        // Closing runs the shutdown, which writes the moved position and the new size to FormSize.
        s.window->close();
    }
    IniFile ini(dir / "Varnello.ini");
    QVERIFY(ini.Load());
    QCOMPARE(ini.ReadInteger("FormSize", "MainFormLeft", -1), 40);
    QCOMPARE(ini.ReadInteger("FormSize", "MainFormTop", -1), 30);
    QCOMPARE(ini.ReadInteger("FormSize", "MainFormWidth", -1), 900);
    QCOMPARE(ini.ReadInteger("FormSize", "MainFormHeight", -1), 640);
    QCOMPARE(ini.ReadBool("FormSize", "MainFormMaximize", false), false); // unchanged: left at its default
    // A second session on the same folder must restore the saved position and size, unmaximized.
    Session s(dir.Path());
    s.window->Startup();
    QCOMPARE(s.window->pos(), QPoint(40, 30));
    QCOMPARE(s.window->size(), QSize(900, 640));
    QVERIFY(!(s.window->windowState() & Qt::WindowMaximized));
}

void MainWindowTest::timerSettingsSurviveWithJvLink() {
    // The real-time timer keys are read and written only with JV-Link; a session with JV-Link
    // must keep what the file holds.
    TempDir dir;
    std::filesystem::create_directories(dir / "link/jv");
    std::filesystem::create_directories(dir / "link/nv");
    // Seeds both timer keys, with CRLF line ends, before the first session reads the file.
    WriteFile(dir / "Varnello.ini", "[Option]\r\nchkSokuhoTimer=1\r\nedtTime=5\r\n");
    {
        Session s(dir.Path());
        s.window->Startup();
        QVERIFY(s.window->Config().chkSokuhoTimer);
        QCOMPARE(QString::fromStdString(s.window->Config().edtTime), QStringLiteral("5"));
    }
    // After the session ends, the file still holds the seeded values, so the save at exit kept
    // them.
    IniFile ini(dir / "Varnello.ini");
    QVERIFY(ini.Load());
    QCOMPARE(ini.ReadBool("Option", "chkSokuhoTimer", false), true);
    QCOMPARE(QString::fromStdString(ini.ReadString("Option", "edtTime", "")), QStringLiteral("5"));
}

void MainWindowTest::settingsWrittenMeanwhileSurviveTheExit() {
    // While the program runs, "config set" (or another window) changes keys the program also
    // keeps; the save at exit writes only what the program itself changed.
    TempDir dir;
    std::filesystem::create_directories(dir / "link/nv");
    // The old RACE value is what the window reads at startup.
    WriteFile(dir / "Varnello.ini", "[DataImport]\r\nRACE=20260101000000\r\n");
    {
        Session s(dir.Path());
        s.window->Startup();
        s.window->show();
        // Update edits the file from outside while the window runs. It changes RACE and adds
        // SolvantaDir.
        QVERIFY(IniFile::Update(dir / "Varnello.ini", [&](IniFile& ini) {
            ini.WriteString("DataImport", "RACE", "20260301000000");
            ini.WriteString("CustomSetting", "SolvantaDir", (dir / "solv").string());
        }));
        // The resize gives the window a change of its own to write at exit.
        s.window->resize(900, 640);
        s.window->close();
    }
    IniFile ini(dir / "Varnello.ini");
    QVERIFY(ini.Load());
    // Both the outside edits and the window's own width must be in the file, so the exit save
    // merged them instead of overwriting.
    QCOMPARE(QString::fromStdString(ini.ReadString("DataImport", "RACE", "")), QStringLiteral("20260301000000"));
    QCOMPARE(ini.ReadString("CustomSetting", "SolvantaDir", ""), (dir / "solv").string());
    QCOMPARE(ini.ReadInteger("FormSize", "MainFormWidth", -1), 900);
}

void MainWindowTest::shutdownFailureIsLoggedAndShown() {
    TempDir dir;
    std::filesystem::create_directories(dir / "link/nv");
    Session s(dir.Path());
    s.window->Startup();
    // The ini file cannot be written: a folder stands in its place.
    std::filesystem::remove(dir / "Varnello.ini");
    // A folder with a child now sits at the ini's path, so writing the file there fails.
    std::filesystem::create_directories(dir / "Varnello.ini" / "x");
    // Shutdown reports the failure as false, shows an Error message with that heading and names
    // TfrmMain.FormClose in logs/error.log.
    QVERIFY(!s.window->Shutdown());
    QVERIFY(!s.prompter.ShownTexts().empty());
    const auto& shown = s.prompter.ShownTexts().back();
    QCOMPARE(shown.kind, MessageKind::Error);
    QVERIFY(QString::fromStdString(shown.text).startsWith(QStringLiteral("メインフォームClose時に例外発生。\r\n")));
    const std::string log = ReadFile(dir / "logs/error.log");
    QVERIFY(log.find("TfrmMain.FormClose") != std::string::npos);
}

void MainWindowTest::exceptionInEventHandlerIsLogged() {
    TempDir dir;
    std::filesystem::create_directories(dir / "link/nv");
    Session s(dir.Path());
    s.window->Startup();
    Thrower thrower;
    QEvent event(QEvent::User);
    // The exception thrown inside the handler must be caught during dispatch and written to the
    // error log.
    QCoreApplication::sendEvent(&thrower, &event); // must not escape
    const std::string log = ReadFile(dir / "logs/error.log");
    // The log is CP932, so the expected lines are converted before searching. They hold the sender
    // class, the exception class and its message.
    QVERIFY(log.find(Utf8ToCp932(" Sender.ClassName：QObject\r\n E.ClassName：std::runtime_error\r\n"
                                 " E.Message：kaboom")) != std::string::npos);
}

void MainWindowTest::browseActionOpensOnlyWebAddresses() {
    TempDir dir;
    Session s(dir.Path());
    QAction* open = s.window->Action(QStringLiteral("actWebOpen"));
    // A file address is set first; triggering the action must not pass it to openUrl.
    s.window->SetWebOpenAddress(QUrl(QStringLiteral("file:///etc/passwd")));
    open->trigger();
    s.window->SetWebOpenAddress(QUrl(QStringLiteral("https://example.com/a?b=1")));
    open->trigger();
    // Only the web address reaches openUrl, once and with its query intact.
    QCOMPARE(s.opened, QStringList{QStringLiteral("https://example.com/a?b=1")});
}

void MainWindowTest::startupWritesActivityLog() {
    TempDir dir;
    std::filesystem::create_directories(dir / "link/nv");
    {
        Session s(dir.Path());
        s.window->Startup();
    }
    // The activity log is named Log plus the date from the fixed clock, so 2026-03-11 gives
    // Log20260311.txt.
    const std::string log = ReadFile(dir / "logs/Log20260311.txt");
    // Both lines carry 10:00:00 because the clock is fixed.
    const auto start = log.find(Utf8ToCp932("2026/03/11 10:00:00 アプリケーション起動\r\n"));
    const auto end = log.find(Utf8ToCp932("2026/03/11 10:00:00 アプリケーション終了\r\n"));
    QVERIFY(start != std::string::npos);
    QVERIFY(end != std::string::npos && end > start); // "アプリケーション終了" after it
}

void MainWindowTest::startupLoadsTheKindLists() {
    for (bool jv : {false, true}) {
        TempDir dir;
        std::filesystem::create_directories(dir / "link/nv");
        if (jv) std::filesystem::create_directories(dir / "link/jv");
        // The product files are CP932 with comma-separated fields. The second field is the kind
        // code.
        WriteFile(dir / "Data/itemjra.dat",
                  Utf8ToCp932("日刊コンピ指数,NKNJRA,x,201604,0,\r\nHIT指数,HITJRA,z,201205,0,88\r\n"));
        WriteFile(dir / "Data/itemnan.dat", Utf8ToCp932("日刊コンピ指数(南関東),NKNNAN,,201604,0,\r\n"));
        Session s(dir.Path());
        s.window->Startup();
        QVERIFY(s.window->Sisu());
        // With JV-Link the two data-mining kinds follow the JRA product file's kinds.
        QCOMPARE(s.window->Sisu()->KindCount(Side::JRA), jv ? 4 : 2);
        QCOMPARE(s.window->Sisu()->KindCount(Side::NAR), 1);
        // The first kind comes from the first line of itemjra.dat.
        QCOMPARE(s.window->Sisu()->Code(Side::JRA, 0), std::string("NKNJRA"));
        // Shutdown releases the kind lists. The Session destructor then calls Shutdown a second
        // time.
        s.window->Shutdown();
        QVERIFY(!s.window->Sisu());
    }
}

void MainWindowTest::screensOpenOnceAndCloseWithTheWindow() {
    TempDir dir;
    std::filesystem::create_directories(dir / "link/nv");
    Session s(dir.Path());
    s.window->Startup();
    s.window->show();
    int created = 0;
    // Counts each call and returns a new widget for the window to place in its MDI area.
    auto create = [&] {
        ++created;
        return new QWidget;
    };
    // A QPointer turns null when the widget is deleted, which the end of the test relies on.
    QPointer<QWidget> first = s.window->OpenScreen(QStringLiteral("frmSimulation"), create);
    // A second request under the same name returns the open screen without calling the factory.
    QWidget* again = s.window->OpenScreen(QStringLiteral("frmSimulation"), create);
    QCOMPARE(created, 1);
    QCOMPARE(again, first.data());
    QCOMPARE(s.window->MdiArea()->subWindowList().size(), 1);
    // Screens told apart by caption: the second press brings the first window forward.
    auto day = [&](const QString& caption) {
        // The factory copies the caption but refers to created, so the count stays shared.
        return [&created, caption] {
            ++created;
            auto* w = new QWidget;
            w->setWindowTitle(caption);
            return w;
        };
    };
    QWidget* jra =
        s.window->OpenScreenByCaption(QStringLiteral("中央開催日選択"), day(QStringLiteral("中央開催日選択")));
    QWidget* nar =
        s.window->OpenScreenByCaption(QStringLiteral("南関東開催日選択"), day(QStringLiteral("南関東開催日選択")));
    // The screen opened last becomes the active subwindow.
    QCOMPARE(s.window->MdiArea()->activeSubWindow()->widget(), nar);
    // Asking again for an open caption returns the existing screen and activates it, so created
    // stays at 3 (one plus two).
    QCOMPARE(s.window->OpenScreenByCaption(QStringLiteral("中央開催日選択"), day(QStringLiteral("中央開催日選択"))),
             jra);
    QCOMPARE(created, 3);
    QCOMPARE(s.window->MdiArea()->activeSubWindow()->widget(), jra);
    // A screen that fails to open gives its button and the normal pointer back.
    auto* button = s.window->findChild<QPushButton*>(QStringLiteral("btnRaceSearch"));
    bool threw = false;
    try {
        // The factory throws, and the exception leaves OpenScreen, so the test catches it.
        s.window->OpenScreen(
            QStringLiteral("frmJyokenSearch"), []() -> QWidget* { throw std::runtime_error("x"); }, button);
    } catch (const std::runtime_error&) {
        threw = true;
    }
    QVERIFY(threw);
    QVERIFY(button->isEnabled());
    QVERIFY(!QGuiApplication::overrideCursor());
    s.window->close(); // shutdown closes every screen
    QTest::qWait(1);
    // Flushing deferred deletes lets first turn null only if closing the window really deleted the
    // screen.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(first.isNull());
}

void MainWindowTest::aScreenThatStaysOpenStopsTheShutdown() {
    TempDir dir;
    std::filesystem::create_directories(dir / "link/nv");
    Session s(dir.Path());
    s.window->Startup();
    s.window->show();
    // The flag lives on the stack and Stubborn reads it by reference, so flipping it later changes
    // how the open screen answers a close.
    bool refuse = true;
    s.window->OpenScreen(QStringLiteral("frmInputCompi"), [&] {
        auto* w = new Stubborn(refuse);
        // This caption is what the message and the log must name as the screen that would not
        // close.
        w->setWindowTitle(QStringLiteral("日刊コンピ指数入力"));
        return w;
    });
    // An ordinary screen is opened too, so only the stubborn one is named.
    s.window->OpenScreen(QStringLiteral("frmSimulation"), [] { return new QWidget; });
    // Reads the whole error log from its CP932 file on each call, so later checks see new lines.
    auto log = [&] { return Cp932ToUtf8(ReadFile(s.window->ErrorLog().Path())); };
    s.window->close();
    // The program goes on and says why; the shutdown has not begun.
    QVERIFY(s.window->isVisible());
    // The kind lists still exist, showing the shutdown never started.
    QVERIFY(s.window->Sisu());
    QVERIFY(s.prompter.Saw("閉じられない画面があるため、終了を中止しました。\r\n日刊コンピ指数入力"));
    QVERIFY(log().find("終了を中止しました（閉じられない画面：日刊コンピ指数入力）") != std::string::npos);
    QVERIFY(log().find("アプリケーション終了") == std::string::npos);
    // Once the screen lets go, the shutdown runs.
    refuse = false;
    s.window->close();
    QVERIFY(!s.window->isVisible());
    QVERIFY(!s.window->Sisu());
    QVERIFY(log().find("アプリケーション終了") != std::string::npos);
}

int main(int argc, char** argv) {
    // The program's own application object is built before any widget, so every test runs through
    // the same application class as the program.
    VarnelloApplication app(argc, argv);
    MainWindowTest test;
    // qExec runs each private slot in turn, with init before it and cleanup after it.
    return QTest::qExec(&test, argc, argv);
}

#include "MainWindowTest.moc"
