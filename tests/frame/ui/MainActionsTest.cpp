// The main window's actions: screens opened once by name or caption, the guarded index downloads,
// the import windows, the manual index entry's date flow, the IPAT deposit and the Solvanta
// command, with fake screens in place of the real ones.
#include "acquisition/ui/TfrmLinkImport.h"
#include "app/TfrmMain.h"
#include "frame/ui/TfrmDateInput.h"
#include "frame/ui/TfrmProgress.h"
#include "frame/ui/VarnelloApplication.h"
#include "platform/Cp932.h"
#include "platform/DateTime.h"
#include "platform/IniFile.h"
#include "platform/SecretStore.h"
#include "platform/UserStore.h"
#include "support/ScriptedLink.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDir.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>
#include <stdexcept>

using namespace varnello;
using varnello::test::ReadFile;
using varnello::test::ScriptedLink;
using varnello::test::ScriptedPrompter;
using varnello::test::TempDir;
using varnello::test::WriteFile;

namespace {

// Builds a QString from UTF-8 bytes, so the Japanese captions, messages and row values written in
// this source compare equal to the QStrings the window produces.
QString S(const char* text) {
    return QString::fromUtf8(text);
}

// Turns a brace list of literals into a QStringList in the same order, so an expected call log can
// be written as L({"dayNAR", "dayJRA"}) and compared whole.
QStringList L(std::initializer_list<const char*> texts) {
    QStringList list;
    for (const char* t : texts)
        list << S(t);
    return list;
}

// What the fake screens saw.
struct Calls {
    // Each fake screen factory appends its name here as it is called; tests compare the entire
    // list, so a call that is missing, extra or out of order all fail.
    QStringList log;
    // Copy of AutoFetchRunning taken inside the link download fake, because the tests also check
    // that the flag is cleared again once the action returns.
    bool flagDuringLinkDownload = false;
    // Starts true, so it only turns false when the factory finds the button named in busyButton
    // disabled at the moment the screen is made.
    bool buttonEnabledWhileOpening = true;
    // True when an override cursor was set at the moment a screen factory ran.
    bool hourglassWhileOpening = false;
    // Side and day from the most recent setInputCompiDay call; the date flow test compares them
    // with what it typed into the dialog.
    Side compiSide = Side::JRA;
    Date compiDay;
    // Return value of the IPAT code settings fake; when true it also fills all four codes in the
    // config, so later deposit presses go straight to the deposit.
    bool ipatAnswer = false;
    // Makes the link download fake throw after it has logged its call, so the log still shows the
    // failed run.
    bool throwInLinkDownload = false;
};

// Builds a main window over a temporary data folder with fake screens, a scripted prompter and
// in-memory secrets; jv and nv decide whether the link folders exist, which switches the actions
// between their plain and link paths.
struct Session {
    // Members are initialised in declaration order, and secrets is declared before users, so the
    // store is already constructed when the UserStore receives its address.
    Session(const std::filesystem::path& dir, bool jv, bool nv) : users(dir / "registry.ini", &secrets) {
        if (jv) std::filesystem::create_directories(dir / "link/jv");
        if (nv) std::filesystem::create_directories(dir / "link/nv");
        // The item files are CP932 and map each index to a folder code, NKNJRA or NKNNAN; the date
        // flow test places its day files under those folders, e.g. NKNJRA/2026/0314.DAT.
        WriteFile(dir / "Data/itemjra.dat", Utf8ToCp932("日刊コンピ指数,NKNJRA,x,201604,0,\r\n"));
        WriteFile(dir / "Data/itemnan.dat", Utf8ToCp932("日刊コンピ指数(南関東),NKNNAN,,201604,0,\r\n"));
        MainWindowSetup setup;
        setup.dataDir = dir;
        setup.userStore = &users;
        setup.prompter = &prompter;
        // Records every URL instead of opening it and reports success, so the tests can check
        // which page a Yes answer led to.
        setup.openUrl = [this](const QUrl& url) {
            opened << url.toString();
            return true;
        };
        // Keeps the splash short so Startup does not hold up each test.
        setup.splashMilliseconds = 10;
        // Shared by every screen factory: it logs the name, samples the busy button's enabled
        // state and the override cursor while the screen is being made, and returns a fresh widget
        // whose title is the caption. It reads window, which is set before any action can run.
        auto screen = [this](const char* name, const QString& caption = {}) {
            calls.log << QString::fromLatin1(name);
            if (auto* b = window->findChild<QPushButton*>(busyButton)) calls.buttonEnabledWhileOpening = b->isEnabled();
            calls.hourglassWhileOpening = QGuiApplication::overrideCursor() != nullptr;
            auto* w = new QWidget;
            w->setWindowTitle(caption);
            return w;
        };
        auto& t = setup.screens;
        // Captures a copy of the screen lambda, which itself holds this, so every factory logs
        // into the same Calls.
        t.raceDaySelection = [=](TfrmMain&, Side side) {
            return screen(side == Side::JRA ? "dayJRA" : "dayNAR",
                          QString::fromUtf8(screens::RaceDaySelectionCaption(side)));
        };
        t.raceSearch = [=](TfrmMain&) { return screen("search"); };
        t.simulation = [=](TfrmMain&) { return screen("simulation"); };
        t.bettingHistory = [=](TfrmMain&) { return screen("history"); };
        t.inputCompi = [=](TfrmMain&) { return screen("inputCompi"); };
        // Logs "setDay" and keeps the side and day, which lets the date flow test check both that
        // the screen was told the day and that a second entry reuses the open screen.
        t.setInputCompiDay = [this](QWidget*, Side side, const Date& day) {
            calls.log << QStringLiteral("setDay");
            calls.compiSide = side;
            calls.compiDay = day;
        };
        t.indexDownload = [this](TfrmMain&, Side side) {
            calls.log << (side == Side::JRA ? QStringLiteral("plainJRA") : QStringLiteral("plainNAR"));
        };
        // Logs "linkJRA" or "linkNAR", with "Manual" appended for the manual-entry mode and
        // nothing for Normal, e.g. "linkNARManual".
        t.linkIndexDownload = [this](TfrmMain& main, Side side, screens::LinkDownloadMode mode) {
            calls.flagDuringLinkDownload = main.Config().AutoFetchRunning;
            calls.log << QStringLiteral("link%1%2")
                             .arg(side == Side::JRA ? QStringLiteral("JRA") : QStringLiteral("NAR"))
                             .arg(mode == screens::LinkDownloadMode::Normal ? QString() : QStringLiteral("Manual"));
            // Thrown after the log entry, so linkDownloadClearsTheFlagWhenItFails sees two entries
            // across a failing and a succeeding press.
            if (calls.throwInLinkDownload) throw std::runtime_error("dialog failed");
        };
        t.importWindow = [this](TfrmMain&, Side side) {
            calls.log << (side == Side::JRA ? QStringLiteral("importJRA") : QStringLiteral("importNAR"));
        };
        t.options = [this](TfrmMain&) { calls.log << QStringLiteral("options"); };
        // Returns ipatAnswer as the dialog's outcome and, when true, stores codes in the config
        // exactly as a confirmed dialog would.
        t.ipatCodeSettings = [this](TfrmMain& main) {
            calls.log << QStringLiteral("ipat");
            if (calls.ipatAnswer) {
                main.Config().IpatInetId = "A1B2C3D4";
                main.Config().IpatKanyushaNo = "12345678";
                main.Config().IpatAnshoNo = "1234";
                main.Config().IpatParsNo = "5678";
            }
            return calls.ipatAnswer;
        };
        t.sokuPatDeposit = [this](TfrmMain&) { calls.log << QStringLiteral("sokuPat"); };
        // The two fakes below only log and return 0; rakutenActions swaps in the real functions
        // instead.
        t.rakutenAccountForm = [this](TfrmMain&) {
            calls.log << QStringLiteral("rakutenAccount");
            return 0;
        };
        t.rakutenDeposit = [this](TfrmMain&) {
            calls.log << QStringLiteral("rakutenDeposit");
            return 0;
        };
        // The window is built only after every factory is in place, and setup is moved into it.
        window = std::make_unique<TfrmMain>(std::move(setup));
        // Without the NV folder, Startup asks this question; queuing No keeps Startup from
        // blocking on it.
        if (!nv) prompter.QueueAnswer(false); // the UmaConn question
        window->Startup();
        window->show();
        // Drops everything Startup showed, so each test's ShownTexts counts start from zero.
        prompter.Clear();
    }
    // Shutdown runs before the members are destroyed; window is declared last, so it goes first,
    // ahead of the prompter, user store and secrets it points to.
    ~Session() {
        if (window) window->Shutdown();
    }
    // Looks the action up by object name and triggers it synchronously, so the action, including
    // any modal loop it opens, has finished when this returns.
    void Trigger(const char* action) { window->Action(QString::fromLatin1(action))->trigger(); }
    // Plain substring search over every activity log line; true on the first hit, false on an
    // empty log.
    bool ActivityLogHas(const std::string& text) const {
        for (const auto& line : window->ErrorLog().Lines())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    MemorySecretStore secrets;
    UserStore users;
    ScriptedPrompter prompter;
    QStringList opened;
    Calls calls;
    // Object name of the button the screen factory should find disabled; an empty name matches
    // none, so buttonEnabledWhileOpening stays true.
    QString busyButton;
    std::unique_ptr<TfrmMain> window;
};

// Fills the date dialog that the next modal loop shows, then presses OK (or cancel).
void AnswerDateDialog(const QString& y, const QString& m, const QString& d, bool nar, bool ok = true) {
    // A zero timer fires when the event loop next runs, which is inside the modal loop of the
    // dialog the action opens; it must therefore be queued before Trigger. With no active
    // TfrmDateInput the answer is simply dropped.
    QTimer::singleShot(0, [=] {
        auto* dialog = qobject_cast<TfrmDateInput*>(QApplication::activeModalWidget());
        if (!dialog) return;
        dialog->YearEdit()->setText(y);
        dialog->MonthEdit()->setText(m);
        dialog->DayEdit()->setText(d);
        // Index 1 is the place that the date flow test expects to come back as Side::NAR.
        if (nar) dialog->PlaceSelector()->setCurrentIndex(1);
        if (ok)
            dialog->OkButton()->click();
        else
            dialog->reject();
    });
}

// The information boxes the guarded downloads show while AutoFetchRunning is set; indexDownloads
// compares them text for text.
const char* const kGuardJRA =
    "ただいま速報データ自動取得処理実行中です。\r\n再度「中央データ取得」ボタンをクリックしてください。";
const char* const kGuardNAR =
    "ただいま速報データ自動取得処理実行中です。\r\n再度「南関東データ取得」ボタンをクリックしてください。";

} // namespace

class MainActionsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A fixed clock of 2026-03-14 10:00 makes the date dialog open on 20260314, which is the day
    // that has an NKNJRA file in the date flow test.
    void init() {
        SetClockForTesting([] { return DateTime{Date{2026, 3, 14}, 10, 0, 0, 0}; });
    }
    // An empty function hands the clock back to the real time after every test.
    void cleanup() { SetClockForTesting({}); }

    void screensOpenOnceByName_data();
    void screensOpenOnceByName();
    void raceDaySelectionsOpenOnceByCaption();
    void indexDownloads_data();
    void indexDownloads();
    void linkDownloadClearsTheFlagWhenItFails();
    void manualEntryDataWithoutLinkAsks_data();
    void manualEntryDataWithoutLinkAsks();
    void importWindows_data();
    void importWindows();
    void inputCompiDateFlow_data();
    void inputCompiDateFlow();
    void sokuPatDepositAsksForCodesFirst();
    void solvantaWithoutFolder();
    void solvantaDialogOpensWithTheFolder();
    void optionsAndIpatCodes();
    void cacheDeletion_data();
    void cacheDeletion();
    void linkSettingsChangeTheFolder();
    void linkSettingsSetTheBridge();
    void rakutenActions();
};

// Each row gives the action, the button that must be disabled while the screen opens (empty for
// none), the object name the MDI child must carry, and the factory log entry.
void MainActionsTest::screensOpenOnceByName_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("made");
    QTest::newRow("race search") << S("btnRaceSearchClick") << S("btnRaceSearch") << S("frmJyokenSearch")
                                 << S("search");
    QTest::newRow("simulation") << S("btnBakenSimulationClick") << S("btnBakenSimulation") << S("frmSimulation")
                                << S("simulation");
    QTest::newRow("betting history") << S("actShushiKanriShow") << S("") << S("frmShushiKanri") << S("history");
}

// Triggers twice and expects a single factory call and a single subwindow, so the second press
// must find the screen by its object name instead of making a new one.
void MainActionsTest::screensOpenOnceByName() {
    QFETCH(QString, action);
    QFETCH(QString, button);
    QFETCH(QString, name);
    QFETCH(QString, made);
    TempDir dir;
    // nv is true, so Startup asks nothing and no answer has to be queued.
    Session s(dir.Path(), false, true);
    // Set before the trigger, because the factory samples the button while the screen is being
    // made.
    s.busyButton = button;
    s.Trigger(action.toLatin1().constData());
    s.Trigger(action.toLatin1().constData());
    QCOMPARE(s.calls.log, QStringList{made});
    QCOMPARE(s.window->MdiArea()->subWindowList().size(), 1);
    QCOMPARE(s.window->MdiArea()->subWindowList().front()->widget()->objectName(), name);
    if (!button.isEmpty()) {
        // Busy while it opens, usable again afterwards.
        QVERIFY(!s.calls.buttonEnabledWhileOpening);
        QVERIFY(s.calls.hourglassWhileOpening);
        QVERIFY(s.window->findChild<QPushButton*>(button)->isEnabled());
    }
    // On every row the override cursor must be gone once the action returns.
    QVERIFY(!QGuiApplication::overrideCursor());
    // Only the betting history row writes this activity line; the comparison is false for the
    // other rows.
    QCOMPARE(s.ActivityLogHas("[メインフォーム] 「投票履歴」起動"), name == QStringLiteral("frmShushiKanri"));
}

// The NAR selection is opened first and the JRA one second; the third press must bring the NAR
// window back to the front, leaving only two factory calls.
void MainActionsTest::raceDaySelectionsOpenOnceByCaption() {
    TempDir dir;
    Session s(dir.Path(), false, true);
    s.busyButton = QStringLiteral("btnSelectTKaisaibi");
    s.Trigger("btnSelectTKaisaibiClick");
    QVERIFY(!s.calls.buttonEnabledWhileOpening);
    s.Trigger("btnSelectKaisaibiClick");
    // The window title comes from RaceDaySelectionCaption, so this shows the JRA window became
    // active after it was made.
    QCOMPARE(s.window->MdiArea()->activeSubWindow()->windowTitle(), QStringLiteral("中央開催日選択"));
    // The second press brings the open window to the front instead of making another.
    s.Trigger("btnSelectTKaisaibiClick");
    QCOMPARE(s.calls.log, L({"dayNAR", "dayJRA"}));
    QCOMPARE(s.window->MdiArea()->activeSubWindow()->windowTitle(), QStringLiteral("南関東開催日選択"));
    // Checks that the button was disabled while its screen opened and is enabled again once it has
    // opened.
    QVERIFY(s.window->findChild<QPushButton*>(QStringLiteral("btnSelectTKaisaibi"))->isEnabled());
}

// The rows show that the plain dialog ignores AutoFetchRunning, while a link dialog with the flag
// set shows the guard box and runs nothing.
void MainActionsTest::indexDownloads_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("link");
    QTest::addColumn<bool>("autoFetchRunning");
    QTest::addColumn<QString>("expected");  // the dialog run, empty for none
    QTest::addColumn<QString>("guardText"); // the information box, empty for none
    QTest::newRow("JRA without JV-Link: plain dialog")
        << S("btnGetDataClick") << false << false << S("plainJRA") << S("");
    QTest::newRow("JRA plain dialog is not guarded") << S("btnGetDataClick") << false << true << S("plainJRA") << S("");
    QTest::newRow("JRA with JV-Link") << S("btnGetDataClick") << true << false << S("linkJRA") << S("");
    QTest::newRow("JRA while the timed fetch runs") << S("btnGetDataClick") << true << true << S("") << S(kGuardJRA);
    QTest::newRow("NAR without NV-Link: plain dialog")
        << S("btnGetTDataClick") << false << false << S("plainNAR") << S("");
    QTest::newRow("NAR with NV-Link") << S("btnGetTDataClick") << true << false << S("linkNAR") << S("");
    QTest::newRow("NAR while the timed fetch runs") << S("btnGetTDataClick") << true << true << S("") << S(kGuardNAR);
    QTest::newRow("JRA manual-entry data")
        << S("actGetCompiTenyuryokuDataJV") << true << false << S("linkJRAManual") << S("");
    QTest::newRow("JRA manual-entry data guarded")
        << S("actGetCompiTenyuryokuDataJV") << true << true << S("") << S(kGuardJRA);
    QTest::newRow("NAR manual-entry data")
        << S("actGetCompiTenyuryokuDataNV") << true << false << S("linkNARManual") << S("");
    QTest::newRow("NAR manual-entry data guarded")
        << S("actGetCompiTenyuryokuDataNV") << true << true << S("") << S(kGuardNAR);
}

void MainActionsTest::indexDownloads() {
    QFETCH(QString, action);
    QFETCH(bool, link);
    QFETCH(bool, autoFetchRunning);
    QFETCH(QString, expected);
    QFETCH(QString, guardText);
    TempDir dir;
    // Both link folders exist or neither does, so a single flag decides the path for either side.
    Session s(dir.Path(), link, link);
    // Set before the trigger, to simulate the timed fetch already running.
    s.window->Config().AutoFetchRunning = autoFetchRunning;
    s.Trigger(action.toLatin1().constData());
    QCOMPARE(s.calls.log, expected.isEmpty() ? QStringList{} : QStringList{expected});
    // For link runs the flag was true during the call and false afterwards, so the action sets it
    // around the download and clears it when done.
    if (expected.startsWith(QStringLiteral("link"))) {
        QVERIFY(s.calls.flagDuringLinkDownload);
        QVERIFY(!s.window->Config().AutoFetchRunning);
    } else {
        QCOMPARE(s.window->Config().AutoFetchRunning, autoFetchRunning); // left as it was
    }
    if (guardText.isEmpty()) {
        // A run that is not guarded must show no message at all.
        QVERIFY(s.prompter.ShownTexts().empty());
    } else {
        QCOMPARE(s.prompter.ShownTexts().size(), size_t(1));
        QCOMPARE(s.prompter.ShownTexts().front().kind, MessageKind::Information);
        QCOMPARE(QString::fromStdString(s.prompter.ShownTexts().front().text), guardText);
    }
}

// The fake throws inside the link download; the action must still clear the flag, show the error
// with kind Error, and append the text to logs/error.log under the data folder.
void MainActionsTest::linkDownloadClearsTheFlagWhenItFails() {
    TempDir dir;
    Session s(dir.Path(), true, true);
    s.calls.throwInLinkDownload = true;
    s.Trigger("btnGetDataClick"); // the exception ends at the action and is shown
    QVERIFY(!s.window->Config().AutoFetchRunning);
    QCOMPARE(s.prompter.ShownTexts().size(), size_t(1));
    QCOMPARE(s.prompter.ShownTexts().front().kind, MessageKind::Error);
    QVERIFY(s.prompter.ShownTexts().front().text.find("dialog failed") != std::string::npos);
    QVERIFY(ReadFile(dir.Path() / "logs" / "error.log").find("dialog failed") != std::string::npos);
    // The next press runs again.
    s.calls.throwInLinkDownload = false;
    s.Trigger("btnGetDataClick");
    // Two entries, because the failing call logged before throwing and the next press ran
    // normally.
    QCOMPARE(s.calls.log, L({"linkJRA", "linkJRA"}));
}

// With neither link folder present, the manual-entry actions ask a Confirmation question instead
// of downloading; Yes opens the service's page, No opens nothing.
void MainActionsTest::manualEntryDataWithoutLinkAsks_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("site");
    const QString jra = QStringLiteral("日刊コンピ指数「中央」の手入力用データ取得には、\r\n"
                                       "「JV-Link」のインストールとサービスの加入が必要です。\r\n"
                                       "JRA-VANのホームページを開きますか？");
    const QString nar = QStringLiteral("日刊コンピ指数「南関東」の手入力用データ取得には、\r\n"
                                       "「UmaConn」のインストールとサービスの加入が必要です。\r\n"
                                       "地方競馬DATAのホームページを開きますか？");
    QTest::newRow("JRA yes") << S("actGetCompiTenyuryokuDataJV") << true << jra << S("https://jra-van.jp/");
    QTest::newRow("JRA no") << S("actGetCompiTenyuryokuDataJV") << false << jra << S("");
    QTest::newRow("NAR yes") << S("actGetCompiTenyuryokuDataNV") << true << nar << S("https://saikyo.k-ba.com/");
}

// The answer is queued after the session is built, because the constructor consumes its own
// startup answer and clears the prompter.
void MainActionsTest::manualEntryDataWithoutLinkAsks() {
    QFETCH(QString, action);
    QFETCH(bool, yes);
    QFETCH(QString, question);
    QFETCH(QString, site);
    TempDir dir;
    Session s(dir.Path(), false, false);
    s.prompter.QueueAnswer(yes);
    s.Trigger(action.toLatin1().constData());
    // No download dialog of either kind may run when the link is missing.
    QVERIFY(s.calls.log.isEmpty());
    QCOMPARE(s.prompter.ShownTexts().size(), size_t(1));
    QVERIFY(s.prompter.ShownTexts().front().question);
    QCOMPARE(s.prompter.ShownTexts().front().kind, MessageKind::Confirmation);
    QCOMPARE(QString::fromStdString(s.prompter.ShownTexts().front().text), question);
    // The row's site, or no URL at all when it is empty.
    QCOMPARE(s.opened, site.isEmpty() ? QStringList{} : QStringList{site});
}

// With the link, the import window opens and nothing is asked; without it a question is asked and
// Yes opens a page. The activity line is written in both cases.
void MainActionsTest::importWindows_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("link");
    QTest::addColumn<QString>("logText");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("question");
    QTest::newRow("JRA") << S("OzzGetIkkatsuJV") << true << S("「JV-Dataインポート」起動") << S("importJRA") << S("");
    QTest::newRow("NAR") << S("OzzGetIkkatsuNV") << true << S("「地方競馬ＤＡＴＡデータインポート」起動")
                         << S("importNAR") << S("");
    QTest::newRow("JRA without JV-Link")
        << S("OzzGetIkkatsuJV") << false << S("「JV-Dataインポート」起動") << S("")
        << S("中央オッズデータ取得には、「JV-Link」のインストールとサービスの加入が必要です。\r\n"
             "JRA-VANのホームページを開きますか？");
    QTest::newRow("NAR without NV-Link")
        << S("OzzGetIkkatsuNV") << false << S("「地方競馬ＤＡＴＡデータインポート」起動") << S("")
        << S("南関東オッズデータ取得には、「UmaConn」のインストールとサービスの加入が必要です。\r\n"
             "地方競馬DATAのホームページを開きますか？");
}

void MainActionsTest::importWindows() {
    QFETCH(QString, action);
    QFETCH(bool, link);
    QFETCH(QString, logText);
    QFETCH(QString, expected);
    QFETCH(QString, question);
    TempDir dir;
    Session s(dir.Path(), link, link);
    // True is queued for every row; it is only consumed by the rows that ask.
    s.prompter.QueueAnswer(true);
    s.Trigger(action.toLatin1().constData());
    QVERIFY(s.ActivityLogHas("[メインフォーム] " + logText.toStdString()));
    QCOMPARE(s.calls.log, expected.isEmpty() ? QStringList{} : QStringList{expected});
    if (question.isEmpty()) {
        QVERIFY(s.prompter.ShownTexts().empty());
    } else {
        QCOMPARE(QString::fromStdString(s.prompter.ShownTexts().at(0).text), question);
        QCOMPARE(s.opened.size(), 1); // Yes opens the service's page
    }
}

void MainActionsTest::inputCompiDateFlow_data() {
    QTest::addColumn<QString>("year");
    QTest::addColumn<QString>("month");
    QTest::addColumn<QString>("day");
    QTest::addColumn<bool>("nar");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QString>("warning");
    // The month "3" with one digit is accepted, because the test builds the expected Date with
    // toInt, which turns "3" and "03" into the same value.
    QTest::newRow("JRA day with a file") << S("2026") << S("03") << S("14") << false << true << true << S("");
    QTest::newRow("NAR day with a file") << S("2026") << S("3") << S("12") << true << true << true << S("");
    QTest::newRow("day without a file") << S("2026") << S("03") << S("15") << false << true << false
                                        << S("指定した日付・場所のファイルがありません");
    // The 0312 file exists only under NKNNAN, so asking for JRA on that day warns instead of
    // opening.
    QTest::newRow("file of the other side only")
        << S("2026") << S("03") << S("12") << false << true << false << S("指定した日付・場所のファイルがありません");
    // 2023 is not a leap year, so the day is rejected as an invalid date, as is the non-numeric
    // year in the next row.
    QTest::newRow("2023/02/29") << S("2023") << S("02") << S("29") << false << true << false
                                << S("入力された日付が不正です");
    QTest::newRow("not a number") << S("20x6") << S("03") << S("14") << false << true << false
                                  << S("入力された日付が不正です");
    // A cancelled dialog opens nothing and shows no warning.
    QTest::newRow("cancelled") << S("2026") << S("03") << S("14") << false << false << false << S("");
}

void MainActionsTest::inputCompiDateFlow() {
    QFETCH(QString, year);
    QFETCH(QString, month);
    QFETCH(QString, day);
    QFETCH(bool, nar);
    QFETCH(bool, ok);
    QFETCH(bool, opens);
    QFETCH(QString, warning);
    TempDir dir;
    // Empty files suffice, since only their existence is checked: JRA has 2026/03/14 and NAR has
    // 2026/03/12.
    WriteFile(dir / "NKNJRA/2026/0314.DAT", "");
    WriteFile(dir / "NKNNAN/2026/0312.DAT", "");
    Session s(dir.Path(), false, true);
    // The dialog opens on today's date with "中央" selected.
    QString shownDate, shownPlace, shownPrompt;
    // Queued before AnswerDateDialog's timer, so it reads the dialog's initial state before the
    // answer overwrites the fields.
    QTimer::singleShot(0, [&] {
        if (auto* d = qobject_cast<TfrmDateInput*>(QApplication::activeModalWidget())) {
            shownDate = d->YearEdit()->text() + d->MonthEdit()->text() + d->DayEdit()->text();
            // An empty place is recorded when the selector is hidden, which would fail the check
            // for "中央" below.
            shownPlace = d->PlaceSelector()->isVisibleTo(d) ? d->PlaceSelector()->currentText() : QString();
            shownPrompt = d->findChild<QLabel*>(QStringLiteral("lblMessage"))->text();
        }
    });
    AnswerDateDialog(year, month, day, nar, ok);
    s.Trigger("actInputCompi");
    QCOMPARE(shownDate, QStringLiteral("20260314"));
    QCOMPARE(shownPlace, QStringLiteral("中央"));
    QCOMPARE(shownPrompt, QStringLiteral("開催日付・場所を指定して下さい"));
    if (opens) {
        QCOMPARE(s.calls.log, L({"inputCompi", "setDay"}));
        QCOMPARE(s.calls.compiSide, nar ? Side::NAR : Side::JRA);
        // The Date is built from the typed strings, so the day the screen received must be exactly
        // the one entered.
        QCOMPARE(s.calls.compiDay, (Date{year.toInt(), month.toInt(), day.toInt()}));
        QCOMPARE(s.window->MdiArea()->subWindowList().front()->widget()->objectName(), QStringLiteral("frmInputCompi"));
        // A second entry for another day reuses the open screen and tells it the new day.
        AnswerDateDialog(QStringLiteral("2026"), QStringLiteral("03"), QStringLiteral("14"), false);
        s.Trigger("actInputCompi");
        // There is a second "setDay" but no second "inputCompi", so the open screen was reused.
        QCOMPARE(s.calls.log, L({"inputCompi", "setDay", "setDay"}));
        QCOMPARE(s.calls.compiDay, (Date{2026, 3, 14}));
    } else {
        QVERIFY(s.calls.log.isEmpty());
    }
    if (warning.isEmpty()) {
        QVERIFY(s.prompter.ShownTexts().empty());
    } else {
        QCOMPARE(s.prompter.ShownTexts().size(), size_t(1));
        QCOMPARE(s.prompter.ShownTexts().front().kind, MessageKind::Warning);
        QCOMPARE(QString::fromStdString(s.prompter.ShownTexts().front().text), warning);
    }
}

// With the codes missing each press opens the settings; a cancel stops there, and a confirm stores
// the codes and goes on to the deposit. The third press finds the codes and skips the settings.
void MainActionsTest::sokuPatDepositAsksForCodesFirst() {
    TempDir dir;
    Session s(dir.Path(), false, true);
    s.calls.ipatAnswer = false;
    s.Trigger("actSokuPatNyukin");
    QCOMPARE(s.calls.log, L({"ipat"})); // cancelled: no deposit
    s.calls.ipatAnswer = true;
    s.Trigger("actSokuPatNyukin");
    s.Trigger("actSokuPatNyukin"); // the codes are stored now: straight to the deposit
    QCOMPARE(s.calls.log, L({"ipat", "ipat", "sokuPat", "sokuPat"}));
}

void MainActionsTest::solvantaWithoutFolder() {
    TempDir dir;
    Session s(dir.Path(), false, true);
    // With the folder cleared the action must stop at the message and open no dialog.
    s.window->Config().SolvantaDir.clear();
    s.Trigger("actOutputSolvanta");
    QVERIFY(s.ActivityLogHas("[メインフォーム] 「Solvanta出力」起動"));
    QCOMPARE(s.prompter.ShownTexts().size(), size_t(1));
    QCOMPARE(s.prompter.ShownTexts().front().kind, MessageKind::Confirmation);
    QCOMPARE(s.prompter.ShownTexts().front().text,
             std::string("Solvantaのインストールフォルダが見つかりません。\r\nSolvantaをインストールしてください。\r\n"
                         "フォルダはオプション → 接続先 で設定できます。"));
}

// The folder is written to Varnello.ini after Startup; the dialog opening proves the action reads
// the file when it runs rather than at startup.
void MainActionsTest::solvantaDialogOpensWithTheFolder() {
    TempDir dir;
    Session s(dir.Path(), false, true);
    // Set while the program runs (as "config set" or the options dialog writes it): read when used.
    QVERIFY(IniFile::Update(dir / "Varnello.ini", [&](IniFile& ini) {
        ini.WriteString("CustomSetting", "SolvantaDir", (dir / "solv").string());
    }));
    s.window->Config().SolvOutputYYYY1 = "2015";
    QString title, year;
    QTimer::singleShot(0, [&] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            title = w->windowTitle();
            year = w->findChild<QLineEdit*>(QStringLiteral("edtImportYYYY1"))->text();
            // Closing the dialog ends its modal loop, so Trigger can return.
            w->close();
        }
    });
    s.Trigger("actOutputSolvanta");
    QCOMPARE(title, QStringLiteral("Solvanta出力"));
    QCOMPARE(year, QStringLiteral("2015")); // initialised from the settings
    QVERIFY(s.prompter.ShownTexts().empty());
}

// Each action calls its own fake once, in order.
void MainActionsTest::optionsAndIpatCodes() {
    TempDir dir;
    Session s(dir.Path(), false, true);
    s.Trigger("O1Click");
    s.Trigger("IPATI1Click");
    QCOMPARE(s.calls.log, L({"options", "ipat"}));
}

void MainActionsTest::cacheDeletion_data() {
    QTest::addColumn<bool>("jra");
    QTest::addColumn<bool>("yes");
    // "save": the component's own; "none": the component names none; "missing": the component's
    // folder was never made (no link folder, nothing downloaded); "throw"
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("JRA") << true << true << S("save") << S("JV-Linkキャッシュファイルの削除完了") << true;
    QTest::newRow("NAR") << false << true << S("save") << S("UmaConnキャッシュファイルの削除完了") << true;
    QTest::newRow("answered No") << true << false << S("save") << S("") << false;
    QTest::newRow("no save folder") << true << true << S("none")
                                    << S("JV-Linkキャッシュファイル保存場所が見つかりません") << false;
    QTest::newRow("failure") << false << true << S("throw") << S("UmaConnキャッシュファイルの削除に失敗しました")
                             << false;
    QTest::newRow("no component folder") << true << true << S("missing")
                                         << S("JV-Linkキャッシュファイル保存場所が見つかりません") << false;
}

// The save folder is link/jv/save or link/nv/save; its contents let the test see exactly which
// files the deletion touches.
void MainActionsTest::cacheDeletion() {
    QFETCH(bool, jra);
    QFETCH(bool, yes);
    QFETCH(QString, folder);
    QFETCH(QString, message);
    QFETCH(bool, deleted);
    TempDir dir;
    Session s(dir.Path(), true, true);
    const std::filesystem::path save = dir / (jra ? "link/jv/save" : "link/nv/save");
    const bool missing = folder == QStringLiteral("missing");
    if (missing) {
        // Removing the parent takes away the whole component folder, e.g. link/jv; the check below
        // expects the action not to create it again.
        std::filesystem::remove_all(save.parent_path());
    } else {
        // Files with a 14-digit stamp prefix under data/<kind> and cache/<kind> are the ones
        // expected to go; after a deletion the data/0B15 folder itself is gone too.
        WriteFile(save / "data/RACE/20261212000000_a.txt", "x");
        WriteFile(save / "data/0B15/20261212000001_b.txt", "x");
        WriteFile(save / "cache/RACE/20261212000002_c.txt", "x");
        WriteFile(save / "keep.txt", "x");
        // Not the component's files: they stay whatever the answer.
        WriteFile(save / "data/notes.txt", "x");
        WriteFile(save / "cache/sub/b.txt", "x");
    }
    // The progress dialog is up while the component is asked for its folder.
    bool progressShown = false;
    // Wraps the folder lookup: it records whether the progress dialog shows its deleting message
    // at that moment, then returns nothing, throws, or asks the real lookup, depending on the row.
    s.window->Screens().linkSaveFolder = [&](TfrmMain& main, Side side) -> std::optional<std::filesystem::path> {
        progressShown = main.Progress()->isVisible() &&
                        main.Progress()->MessageLabel()->text() == QStringLiteral("キャッシュファイル削除中");
        if (folder == QStringLiteral("none")) return std::nullopt;
        if (folder == QStringLiteral("throw")) throw std::runtime_error("component gone");
        return links::LinkSaveFolder(main, side);
    };
    // The answer to the confirmation question, which is always the first message shown.
    s.prompter.QueueAnswer(yes);
    s.Trigger(jra ? "actJVDeleteCache" : "actNVDeleteCache");
    const char* question = jra ? "JV-Linkのキャッシュファイルを全て削除します。\r\nよろしいですか？"
                               : "UmaConnのキャッシュファイルを全て削除します。\r\nよろしいですか？";
    QCOMPARE(s.prompter.ShownTexts().at(0).text, std::string(question));
    QCOMPARE(s.prompter.ShownTexts().at(0).kind, MessageKind::Confirmation);
    if (message.isEmpty()) {
        QCOMPARE(s.prompter.ShownTexts().size(), size_t(1));
    } else {
        // A second message appears only when the action got past the question.
        QCOMPARE(s.prompter.ShownTexts().size(), size_t(2));
        QCOMPARE(QString::fromStdString(s.prompter.ShownTexts().at(1).text), message);
        // Success reports with Information; a missing folder or a failure reports with Warning.
        QCOMPARE(s.prompter.ShownTexts().at(1).kind, deleted ? MessageKind::Information : MessageKind::Warning);
    }
    if (missing) {
        QVERIFY(!std::filesystem::exists(save)); // nothing was made
    } else {
        QCOMPARE(std::filesystem::exists(save / "data/RACE/20261212000000_a.txt"), !deleted);
        QCOMPARE(std::filesystem::exists(save / "data/0B15"), !deleted);
        QCOMPARE(std::filesystem::exists(save / "cache/RACE/20261212000002_c.txt"), !deleted);
        QVERIFY(std::filesystem::exists(save / "keep.txt"));
        QVERIFY(std::filesystem::exists(save / "data/notes.txt"));
        QVERIFY(std::filesystem::exists(save / "cache/sub/b.txt"));
    }
    // The folder is only looked up after a Yes, so a No never shows the progress dialog.
    QCOMPARE(progressShown, yes);
    QVERIFY(!s.window->Progress()->isVisible()); // closed on every way out
}

// The dialog shows the current folder; "missing" is refused with a message while the dialog stays
// open, and "other/jv" is accepted as a path relative to the data folder.
void MainActionsTest::linkSettingsChangeTheFolder() {
    TempDir dir;
    Session s(dir.Path(), true, true);
    std::filesystem::create_directories(dir / "other/jv");
    // The dialog's version label turns "0401" in version.txt into "4.0.1".
    WriteFile(dir / "other/jv/version.txt", "0401\r\n");
    QString title, shownFolder, version;
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!d) return;
        title = d->windowTitle();
        auto* edit = d->findChild<QLineEdit*>(QStringLiteral("edtLinkDir"));
        shownFolder = edit->text();
        edit->setText(QStringLiteral("missing"));
        // The refusal goes through the prompter rather than a modal box, so the lambda carries on
        // past this click.
        d->findChild<QPushButton*>(QStringLiteral("btnOK"))->click(); // refused, the dialog stays
        edit->setText(QStringLiteral("other/jv"));
        // Read after the text changes, so the label reflects the new folder's version.txt.
        version = d->findChild<QLabel*>(QStringLiteral("lblVersion"))->text();
        d->findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
    });
    s.Trigger("actJvLinkProperties");
    QCOMPARE(title, QStringLiteral("JV-Linkの設定"));
    QCOMPARE(shownFolder, QString::fromStdString((dir / "link/jv").string()));
    QCOMPARE(version, QStringLiteral("4.0.1"));
    QCOMPARE(s.prompter.ShownTexts().size(), size_t(1));
    QCOMPARE(s.prompter.ShownTexts()[0].text, std::string("フォルダが見つかりません。\r\nmissing"));
    // Held in memory as an absolute path under the data folder, but written to the ini file as
    // typed.
    QCOMPARE(s.window->Links().jv, dir / "other/jv");
    QVERIFY(ReadFile(dir / "Varnello.ini").find("JVLinkDir=other/jv") != std::string::npos);
    // The cache deletion now works on the new folder's save folder.
    WriteFile(dir / "other/jv/save/cache/RACE/20261212000000_x.txt", "x");
    s.prompter.QueueAnswer(true);
    s.Trigger("actJVDeleteCache");
    QVERIFY(!std::filesystem::exists(dir / "other/jv/save/cache/RACE/20261212000000_x.txt"));
}

// The bridge command of the settings dialog: "接続テスト" starts the bridge as typed (the Linux
// bridge serving the link folder) and shows what answered, off the dialog's thread; a command that
// is no bridge says why; OK keeps the command, and the import window then reaches the component
// through it.
void MainActionsTest::linkSettingsSetTheBridge() {
    TempDir dir;
    Session s(dir.Path(), true, true);
    WriteFile(dir / "link/jv/version.txt", "0488\r\n");
    // Both paths are single-quoted, so the dialog runs the command as typed, with spaces in the
    // paths kept intact.
    const QString command =
        QStringLiteral("'%1' --jv --folder '%2'")
            .arg(QStringLiteral(VARNELLO_LINK_BRIDGE), QString::fromStdString((dir / "link/jv").string()));
    QString goodAnswer, badAnswer;
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!d) return;
        auto* bridge = d->findChild<QLineEdit*>(QStringLiteral("edtBridge"));
        auto* test = d->findChild<QPushButton*>(QStringLiteral("btnConnectTest"));
        auto* result = d->findChild<QLabel*>(QStringLiteral("lblTestResult"));
        // A path with no program behind it must give the failure text once the test finishes.
        bridge->setText(QStringLiteral("/nonexistent/varnello-link-bridge --jv"));
        test->click();
        // QTRY spins the event loop inside the modal dialog until the button comes back, for at
        // most 20 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(test->isEnabled(), 20000);
        badAnswer = result->text();
        bridge->setText(command);
        test->click();
        QVERIFY(!test->isEnabled()); // the test runs while the dialog stays responsive
        QTRY_VERIFY_WITH_TIMEOUT(test->isEnabled(), 20000);
        goodAnswer = result->text();
        d->findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
    });
    s.Trigger("actJvLinkProperties");
    QVERIFY2(badAnswer.startsWith(QStringLiteral("失敗：リンクブリッジを起動できません")), qPrintable(badAnswer));
    // 0488 appears in the answer as read from version.txt, while the import window shows it as
    // 4.8.8.
    QVERIFY2(goodAnswer.startsWith(QStringLiteral("OK：JV-Linkに接続しました（プロトコル 1、バージョン 0488）")),
             qPrintable(goodAnswer));
    QVERIFY(goodAnswer.contains(QStringLiteral("link-bridge-jv.log")));
    QCOMPARE(QString::fromStdString(s.window->Links().jvBridge), command);
    QVERIFY(ReadFile(dir / "Varnello.ini").find("JVBridge=") != std::string::npos);
    // The import window is made again on the bridge.
    TfrmJVLink* window = TfrmJVLink::Ensure(s.window.get());
    QVERIFY(window);
    QCOMPARE(QString::fromStdString(window->LinkVersionText()), QStringLiteral("4.8.8"));
    // An empty LastFault shows that the window's calls through the bridge raised no fault.
    QCOMPARE(window->Link().LastFault(), std::string());
}

// The bridge command of the settings dialog: "接続テスト" starts the bridge as typed (the Linux
// bridge serving the link folder) and shows what answered, off the dialog's thread; a command that
// is no bridge says why; OK keeps the command, and the import window then reaches the component
// through it.
void MainActionsTest::rakutenActions() {
    TempDir dir;
    Session s(dir.Path(), false, true);
    // The real functions replace the fakes, so the calls reach the ScriptedLink.
    s.window->Screens().rakutenDeposit = links::RakutenDeposit;
    s.window->Screens().rakutenAccountForm = links::RakutenAccountForm;
    // The NAR import window holds the component the Rakuten calls go to.
    auto owned = std::make_unique<ScriptedLink>(LinkKind::NV);
    ScriptedLink* link = owned.get();
    new TfrmNVLink(s.window->Config(), &s.window->ErrorLog(), s.window->Prompt(), std::move(owned), s.window.get());
    s.window->Config().RakutenLoginId[0] = "user";
    s.window->Config().RakutenPassword[0] = "secret";
    s.window->Config().RakutenLoggedIn = true;
    // Skips the calls the window made while it was being built, so calls() only reports what the
    // actions did.
    size_t seen = link->Calls().size(); // the window's own calls
    // Returns the names of the calls made since the previous call, joined by spaces, and moves
    // seen past them.
    auto calls = [&] {
        QStringList names;
        for (size_t i = seen; i < link->Calls().size(); ++i)
            names << QString::fromStdString(link->Calls()[i].name);
        seen = link->Calls().size();
        return names.join(QLatin1Char(' '));
    };
    s.Trigger("actRakutenNyukin");
    // Read before calls() moves seen, so this is the first new call, the login, and its first
    // argument is the stored login id.
    QCOMPARE(link->Calls()[seen].args.at(0), std::string("user"));
    QCOMPARE(calls(), QStringLiteral("RakutenLogin RakutenDeposit RakutenLogout"));
    // The logout at the end of the deposit clears the logged-in flag.
    QVERIFY(!s.window->Config().RakutenLoggedIn);
    QVERIFY(s.prompter.ShownTexts().empty());
    // A session left open: logged out and logged in once more.
    link->QueueResult("RakutenLogin", -202);
    s.Trigger("actRakutenNyukin");
    QCOMPARE(calls(), QStringLiteral("RakutenLogin RakutenLogout RakutenLogin RakutenDeposit RakutenLogout"));
    // A refused login: no deposit, and the user is told why.
    link->QueueResult("RakutenLogin", -301);
    s.Trigger("actRakutenNyukin");
    QCOMPARE(calls(), QStringLiteral("RakutenLogin"));
    QCOMPARE(s.prompter.ShownTexts().size(), size_t(1));
    QCOMPARE(s.prompter.ShownTexts()[0].text,
             "楽天入金を開始できませんでした。\r\n" + LinkCodeDisplay(LinkKind::NV, -301));
    // The account form is the login with "show", "form".
    s.Trigger("actRakutenAccountChange");
    QCOMPARE(link->Calls().back().name, std::string("RakutenLogin"));
    QCOMPARE(link->Calls().back().args.at(0), std::string("show"));
}

// The program's own application class is built instead of QTEST_MAIN's, and qExec receives argc
// and argv so test functions can be selected on the command line.
int main(int argc, char** argv) {
    VarnelloApplication app(argc, argv);
    MainActionsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "MainActionsTest.moc"
