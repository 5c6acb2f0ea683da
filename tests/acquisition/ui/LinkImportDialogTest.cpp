/*
 * Drives the JRA and NAR import dialogs under Qt Test, each built on a temp data folder, a fixed
 * clock, a scripted prompter, and either a scripted link or a link that reads a folder. Before
 * each test, init builds a fresh config with a known stored RACE time and an error log that shows
 * no dialogs; cleanup lets the clock run again. Tests find controls by object name, click them,
 * then check labels, visibility, the memo log, the progress bar and the RACE time left in the
 * config. A click on btnExecDownload returns only after the run has ended, so its results are read
 * straight after the click, and timers set before it fire while the run is still waiting.
 */
#include "acquisition/ui/TfrmLinkImport.h"

#include "frame/TConfig.h"
#include "frame/TErrorLog.h"
#include "platform/FileIo.h"
#include "platform/FolderLink.h"
#include "support/RaceFixtures.h"
#include "support/ScriptedLink.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDir.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>

using namespace varnello;
using namespace varnello::test;

class LinkImportDialogTest : public QObject {
    Q_OBJECT

    template <class T> static T* Find(QWidget* w, const char* name) {
        // findChild searches the whole widget tree by object name, and qFatal stops the test
        // program at once rather than failing one check.
        T* child = w->findChild<T*>(QString::fromLatin1(name));
        if (!child) qFatal("no control %s", name);
        return child;
    }
    static QString Memo(QWidget* w) { return Find<QPlainTextEdit>(w, "memLog")->toPlainText(); }

private Q_SLOTS:
    void init() {
        // The clock is fixed at 2026-12-12 10:00 so that any field the dialog derives from the
        // current date is the same on every run.
        SetClockForTesting([] { return DateTime{{2026, 12, 12}, 10, 0, 0, 0}; });
        dir = std::make_unique<TempDir>();
        config = std::make_unique<TConfig>(dir->Path(), nullptr);
        config->LoadFromIni();
        // The stored time is written yyyymmddhhmmss: "20261201093000" appears as "2026/12/01" and
        // "09:30:00" in the individual-setting fields, as the checks in the first test show.
        config->RACE = "20261201093000";
        log = std::make_unique<TErrorLog>(dir->Path() / "logs", nullptr);
        log->SetShowDialog(false);
    }
    // An empty function removes the test clock, so later tests start from their own setting.
    void cleanup() { SetClockForTesting({}); }

    void startShowsTheStoredStateAndTheModePanels() {
        auto link = std::make_unique<ScriptedLink>();
        TfrmJVLink f(*config, log.get(), prompter, std::move(link));
        QCOMPARE(f.windowTitle(), QStringLiteral("JRA-VAN Data Lab.データ インポート処理"));
        QCOMPARE(Find<QLabel>(&f, "stbPanel1")->text(), QStringLiteral("JV-Link : 4.9.0"));
        QCOMPARE(Find<QLineEdit>(&f, "edtSetupFromYY")->text(), QStringLiteral("2024"));
        QCOMPARE(Find<QLineEdit>(&f, "edtSetupFromMM")->text(), QStringLiteral("1"));
        QCOMPARE(Find<QLineEdit>(&f, "edtKobetsuDateRACE")->text(), QStringLiteral("2026/12/01"));
        QCOMPARE(Find<QLineEdit>(&f, "edtKobetsuTimeRACE")->text(), QStringLiteral("09:30:00"));
        QVERIFY(Find<QGroupBox>(&f, "grpSabun")->isVisibleTo(&f));
        QVERIFY(!Find<QGroupBox>(&f, "grpKobetsuSettei")->isVisibleTo(&f));

        // Mode 1 is the individual (maintenance) setting; it shows grpKobetsuSettei and the setup
        // option check box.
        Find<QRadioButton>(&f, "rgrShoriKubun_1")->click();
        QVERIFY(Find<QGroupBox>(&f, "grpKobetsuSettei")->isVisibleTo(&f));
        QVERIFY(Find<QCheckBox>(&f, "chkOptionSetup")->isVisibleTo(&f));
        QCOMPARE(Find<QLabel>(&f, "txtShoriKubun")->text(), QStringLiteral("個別設定 （メンテナンス）"));
        Find<QCheckBox>(&f, "chkOptionSetup")->setChecked(true);
        // Moving to mode 2 shows grpSetup and clears chkOptionSetup, so the option does not carry
        // over from mode 1.
        Find<QRadioButton>(&f, "rgrShoriKubun_2")->click();
        QVERIFY(Find<QGroupBox>(&f, "grpSetup")->isVisibleTo(&f));
        QVERIFY(!Find<QCheckBox>(&f, "chkOptionSetup")->isChecked());

        // A refused input leaves the dialog as it was.
        Find<QRadioButton>(&f, "rgrShoriKubun_1")->click();
        // An empty time makes the date and time invalid, so the prompter records the error and the
        // memo stays empty because no run started.
        Find<QLineEdit>(&f, "edtKobetsuTimeRACE")->clear();
        Find<QPushButton>(&f, "btnExecDownload")->click();
        QVERIFY(prompter.Saw("日付・時刻の指定が不正です"));
        QCOMPARE(Memo(&f), QString());
    }

    void narWithoutSetupSupportOffersTwoModes() {
        auto link = std::make_unique<ScriptedLink>(LinkKind::NV);
        // With version "0202", the status panel reads "UmaConn : 2.0.2", and the dialog hides mode
        // 2 and the setup option, which leaves two modes.
        link->SetVersion("0202");
        TfrmNVLink f(*config, log.get(), prompter, std::move(link));
        QCOMPARE(Find<QLabel>(&f, "stbPanel1")->text(), QStringLiteral("UmaConn : 2.0.2"));
        QVERIFY(!Find<QRadioButton>(&f, "rgrShoriKubun_2")->isVisibleTo(&f));
        Find<QRadioButton>(&f, "rgrShoriKubun_1")->click();
        QVERIFY(!Find<QCheckBox>(&f, "chkOptionSetup")->isVisibleTo(&f));
    }

    void differentialRunImportsAndMovesTheFromTime() {
        // The file name begins with the time 20261212180004, and the file holds two O1 lines, so
        // the run should report "2件" and move RACE to that time.
        const std::string o1 = MakeO1({"20261212", "05", 1});
        WriteFileAtomic(dir->Path() / "link" / "jv" / "stored" / "RACE" / "20261212180004_O120261212.txt",
                        JoinLinesCrLf({o1, MakeO1({"20261212", "05", 2})}));
        auto link = std::make_unique<FolderLink>(LinkKind::JV, dir->Path() / "link" / "jv");
        TfrmJVLink f(*config, log.get(), prompter, std::move(link));
        // A zero interval lets the run poll without waiting, so it ends inside the click.
        f.SetPollInterval(0);
        // finished starts at 1, so the check for 0 passes only if ImportFinished was emitted with
        // 0.
        int finished = 1;
        connect(&f, &TfrmLinkImport::ImportFinished, [&](int r) { finished = r; });
        Find<QPushButton>(&f, "btnExecDownload")->click();
        QCOMPARE(finished, 0);
        const QString memo = Memo(&f);
        QVERIFY(memo.contains(QStringLiteral("> 20261212180004_O120261212.txt 2件")));
        QVERIFY(memo.contains(QStringLiteral("全件DBに反映されました")));
        QVERIFY(memo.contains(QStringLiteral("中央競馬　速報系データのインポート終了")));
        QCOMPARE(Find<QLineEdit>(&f, "txtTotalReadCount")->text(), QStringLiteral("2"));
        QCOMPARE(Find<QProgressBar>(&f, "barRead")->value(), Find<QProgressBar>(&f, "barRead")->maximum());
        QVERIFY(Find<QPushButton>(&f, "btnExecDownload")->isEnabled());
        QVERIFY(!Find<QPushButton>(&f, "btnStop")->isEnabled());
        // After a successful run, the config's RACE moves from its stored value to the time in the
        // imported file's name.
        QCOMPARE(QString::fromStdString(config->RACE), QStringLiteral("20261212180004"));
    }

    void stopDuringTheDownloadWaitCancels() {
        auto owned = std::make_unique<ScriptedLink>();
        ScriptedLink* link = owned.get();
        link->SetOpenOutputs(2, 2, "20261212180000");
        // Far more status answers are queued than the run can ask for before the 100 ms timer
        // fires, so the run is still waiting when Stop is clicked.
        for (int i = 0; i < 1000; ++i)
            link->QueueStatus({0});
        TfrmJVLink f(*config, log.get(), prompter, std::move(owned));
        // With a 20 ms interval, the run keeps polling long enough for the 100 ms timer to fire
        // during the wait.
        f.SetPollInterval(20);
        // The stop button works while the run waits: the window keeps processing its messages.
        QTimer::singleShot(100, &f, [&] {
            QVERIFY(Find<QPushButton>(&f, "btnStop")->isEnabled());
            QVERIFY(!Find<QPushButton>(&f, "btnExecDownload")->isEnabled());
            Find<QPushButton>(&f, "btnStop")->click();
        });
        int finished = 1;
        connect(&f, &TfrmLinkImport::ImportFinished, [&](int r) { finished = r; });
        Find<QRadioButton>(&f, "rgrShoriKubun_2")->click();
        Find<QPushButton>(&f, "btnExecDownload")->click();
        // A stopped run reports -901, tells the link to cancel, and leaves RACE at its stored
        // value.
        QCOMPARE(finished, -901);
        QVERIFY(link->Called("Cancel"));
        QVERIFY(Memo(&f).contains(QStringLiteral("> ダウンロード キャンセル")));
        QCOMPARE(QString::fromStdString(config->RACE), QStringLiteral("20261201093000"));
    }

private:
    std::unique_ptr<TempDir> dir;
    std::unique_ptr<TConfig> config;
    std::unique_ptr<TErrorLog> log;
    // Unlike the other members, the prompter is not rebuilt in init, so the texts it saw carry
    // over from one test to the next.
    ScriptedPrompter prompter;
};

// QTEST_MAIN creates the application and runs each private slot as a test; the moc include
// supplies the code for Q_OBJECT.
QTEST_MAIN(LinkImportDialogTest)
#include "LinkImportDialogTest.moc"
