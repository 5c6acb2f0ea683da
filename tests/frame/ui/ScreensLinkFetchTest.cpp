// The screens' wiring on a generated folder, as the program opens them: the race list of today
// with a data-mining kind fetches today's real-time mining data through its timer; an import
// shows in an open race list at once; "OK" of the options reaches an open race list; a race list
// that the race search opened fetches odds once the race-day selection has shown a day in it.
#include "DemoGenerator.h"
#include "acquisition/ui/TfrmLinkImport.h"
#include "app/Screens.h"
#include "app/TfrmMain.h"
#include "frame/TConfig.h"
#include "frame/ui/StringGrid.h"
#include "frame/ui/WindowLookup.h"
#include "platform/Cp932.h"
#include "platform/DateTime.h"
#include "platform/FileIo.h"
#include "racelist/ui/TfrmRaceIchiran.h"
#include "simulation/ui/TfrmJyokenSearch.h"
#include "store/ui/TfrmSelectKaisaibi.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDir.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace varnello;
using test::ReadFile;
using test::ScriptedPrompter;
using test::TempDir;

namespace {
const Date kToday{2026, 12, 12}; // a Saturday

// The program on a generated JRA folder (13 days up to today, cards of tomorrow), its clock at
// 10:00 today.
struct Program {
    TempDir dir;
    ScriptedPrompter prompter;
    std::unique_ptr<TfrmMain> window;

    Program() {
        SetClockForTesting([] { return DateTime{kToday, 10, 0, 0, 0}; });
        demo::DemoOptions o;
        o.out = dir.Path();
        o.from = kToday.AddDays(-13);
        o.to = kToday.AddDays(1);
        o.today = kToday;
        o.oddsWeeks = 2;
        o.realtimeDays = 3;
        o.nar = false;
        demo::GenerateDemoData(o);
    }
    ~Program() {
        if (window) window->Shutdown();
        SetClockForTesting({});
    }
    void Start() {
        MainWindowSetup setup;
        setup.dataDir = dir.Path();
        setup.prompter = &prompter;
        setup.splashMilliseconds = 10;
        prompter.QueueAnswer(false); // the UmaConn question (no NAR link folder)
        window = std::make_unique<TfrmMain>(std::move(setup));
        window->Startup();
        window->resize(1400, 900);
        window->show();
    }
    TfrmRaceIchiran* OpenRaceList(const Date& day, const std::string& kind = "") {
        return qobject_cast<TfrmRaceIchiran*>(window->OpenScreen(
            QStringLiteral("frmRaceIchiran"), [&] { return screens::NewRaceList(*window, Side::JRA, day, kind); }));
    }
    // The newest JRA race day before today.
    Date LastRaceDay() const {
        Date day;
        for (const DirEntry& e : ListSorted(dir / "NKNJRA" / std::to_string(kToday.year)))
            if (const auto d = Date::FromYmd(std::to_string(kToday.year) + e.path.stem().string()); d && *d < kToday)
                day = *d;
        return day;
    }
    // Removes the stored odds tables of a day (the payouts stay).
    void RemoveOdds(const Date& day) {
        for (const char* t : {"O1", "O2", "O3", "O4", "O5", "O6"})
            std::filesystem::remove(dir / "db" / "JRA" / t / std::to_string(day.year) / (day.Ymd().substr(4) + ".DAT"));
    }
    std::string ErrorLog() const { return Cp932ToUtf8(ReadFile(dir / "logs" / "error.log")); }
};

bool AnyWinOdds(const RaceListResult& r) {
    for (const RaceListRow& row : r.rows)
        for (const RaceListRank& k : row.ranks)
            if (k.winOddsTenths > 0) return true;
    return false;
}

} // namespace

class ScreensLinkFetchTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void raceListTimerFetchesTodaysMiningForecasts();
    void importShowsInTheOpenRaceList();
    void optionsReachTheOpenRaceList();
    void searchOpenedRaceListFetchesOdds();
};

void ScreensLinkFetchTest::raceListTimerFetchesTodaysMiningForecasts() {
    Program p;
    // Today's time-type file is gone: the real-time forecasts build it again.
    const std::filesystem::path today = p.dir / "MINTIM/2026/1212.DAT";
    const std::string generated = ReadFile(today);
    QVERIFY(!generated.empty());
    std::filesystem::remove(today);
    p.Start();
    p.window->Config().chkSokuhoTimer = true;
    p.window->Config().edtTime = "15";
    TfrmRaceIchiran* raceList = p.OpenRaceList(kToday, "MINTIM");
    QVERIFY(raceList);
    QVERIFY(raceList->SokuhoTimer()->isActive());
    // The first tick runs at once: today's real-time forecasts (data type 3), then today's cards,
    // results and going, as the generator built them.
    QTRY_VERIFY_WITH_TIMEOUT(std::filesystem::exists(today), 20000);
    QCOMPARE(ReadFile(today).size(), generated.size());
    QCOMPARE(ReadFile(today), generated);
    QVERIFY(!p.window->Config().AutoFetchRunning);
    QTRY_VERIFY(raceList->SokuhoTimer()->isActive());
}

void ScreensLinkFetchTest::importShowsInTheOpenRaceList() {
    Program p;
    // A fresh machine: the link folder holds the odds and payouts, the tables do not yet.
    std::filesystem::remove_all(p.dir / "db" / "JRA");
    p.Start();
    const Date day = p.LastRaceDay();
    TfrmRaceIchiran* list = p.OpenRaceList(day);
    QVERIFY(list && !list->Result().rows.empty());
    QVERIFY(!list->Result().oddsStored);
    QVERIFY(!list->findChild<QLabel*>(QStringLiteral("lblOddsMishutoku"))->isHidden());
    // The user's view of the list: a pattern chosen, the list scrolled down.
    auto* patterns = list->findChild<QComboBox*>(QStringLiteral("cmbPatternName"));
    QVERIFY(patterns->count() > 1);
    patterns->setCurrentIndex(patterns->count() - 1);
    const QString pattern = patterns->currentText();
    QScrollBar* scroll = list->Grid()->verticalScrollBar();
    QVERIFY(scroll->maximum() > 0);
    scroll->setValue(scroll->maximum() / 2);
    const int scrolled = scroll->value();

    // "中央オッズ・払戻一括取得": every file of the link folder
    p.window->Config().RACE = "20000101000000";
    p.window->Action(QStringLiteral("OzzGetIkkatsuJV"))->trigger();
    TfrmJVLink* import = TfrmJVLink::Instance();
    QVERIFY(import && import->isVisible());
    import->SetPollInterval(0);
    import->findChild<QPushButton*>(QStringLiteral("btnExecDownload"))->click();
    QVERIFY(import->LastTotals().records > 0);

    QVERIFY(list->Result().oddsStored);
    QVERIFY(AnyWinOdds(list->Result()));
    QVERIFY(list->findChild<QLabel*>(QStringLiteral("lblOddsMishutoku"))->isHidden());
    QCOMPARE(list->Result().date, day);
    QCOMPARE(patterns->currentText(), pattern);
    QCOMPARE(scroll->value(), scrolled);
}

void ScreensLinkFetchTest::optionsReachTheOpenRaceList() {
    Program p;
    p.Start();
    p.window->Config().chkSokuhoTimer = false;
    TfrmRaceIchiran* list = p.OpenRaceList(kToday, "MINTIM");
    QVERIFY(list && !list->SokuhoTimer()->isActive());
    // "オプション": the timed fetch turned on every 15 minutes, then off again.
    auto answerOptions = [](bool on) {
        QTimer::singleShot(0, [on] {
            QWidget* dialog = QApplication::activeModalWidget();
            QVERIFY(dialog);
            dialog->findChild<QCheckBox*>(QStringLiteral("chkSokuhoTimer"))->setChecked(on);
            dialog->findChild<QLineEdit*>(QStringLiteral("edtTime"))->setText(QStringLiteral("15"));
            dialog->findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
        });
    };
    answerOptions(true);
    p.window->Action(QStringLiteral("O1Click"))->trigger();
    QVERIFY(p.window->Config().chkSokuhoTimer);
    QVERIFY(list->SokuhoTimer()->isActive());
    QCOMPARE(list->SokuhoTimer()->interval(), 15 * 60 * 1000);
    QTRY_VERIFY_WITH_TIMEOUT(!p.window->Config().AutoFetchRunning && list->SokuhoTimer()->isActive(), 20000);
    answerOptions(false);
    p.window->Action(QStringLiteral("O1Click"))->trigger();
    QVERIFY(!list->SokuhoTimer()->isActive());
}

void ScreensLinkFetchTest::searchOpenedRaceListFetchesOdds() {
    Program p;
    p.RemoveOdds(kToday);
    p.Start();
    // The race search opens the race list with the races it found.
    p.window->Action(QStringLiteral("btnRaceSearchClick"))->trigger();
    auto* search = qobject_cast<TfrmJyokenSearch*>(FormByName(QStringLiteral("frmJyokenSearch")));
    QVERIFY(search);
    search->cmbTozai->setCurrentIndex(1);
    search->edtYear1->setText(QString::number(kToday.year));
    search->edtMonth1->setText(QString::number(kToday.month));
    search->chkRank1[0]->setChecked(true);
    search->edtRank[0]->setText(QStringLiteral("1"));
    search->edtSisu1[0]->setText(QStringLiteral("40"));
    QSignalSpy done(search, &TfrmJyokenSearch::SearchFinished);
    search->btnRaceIchiranClick();
    QVERIFY(done.wait(30000));
    auto* list = qobject_cast<TfrmRaceIchiran*>(FormByName(QStringLiteral("frmRaceIchiran")));
    QVERIFY(list && list->SearchMode() && !list->Result().rows.empty());

    // The race-day selection shows today in that same window.
    p.window->Action(QStringLiteral("btnSelectKaisaibiClick"))->trigger();
    auto* select = qobject_cast<TfrmSelectKaisaibi*>(FormByCaption(QStringLiteral("中央開催日選択")));
    QVERIFY(select);
    int row = 0;
    for (size_t i = 0; i < select->Days().size(); ++i)
        if (select->Days()[i].date == kToday) row = static_cast<int>(i) + 1;
    QVERIFY(row > 0);
    select->OpenRaceListOfRow(row);
    QCOMPARE(FormByName(QStringLiteral("frmRaceIchiran")), static_cast<QWidget*>(list));
    QVERIFY(!list->SearchMode());
    QCOMPARE(list->Result().date, kToday);
    QVERIFY(!list->Result().oddsStored);

    // "ｵｯｽﾞ取得" reaches the link folder's real-time odds.
    auto* button = list->findChild<QPushButton*>(QStringLiteral("btnOddsGet"));
    QVERIFY(button->isEnabled());
    button->click();
    QVERIFY2(p.ErrorLog().find("オッズ取得機能が組み込まれていません") == std::string::npos, p.ErrorLog().c_str());
    QVERIFY(!p.prompter.Saw("すでに確定オッズを表示中です"));
    QVERIFY(list->Result().oddsStored);
    QVERIFY(AnyWinOdds(list->Result()));
}

QTEST_MAIN(ScreensLinkFetchTest)
#include "ScreensLinkFetchTest.moc"
