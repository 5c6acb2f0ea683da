// The screens' link-fetch wiring on a generated folder: the race list of today with a
// data-mining kind fetches today's real-time mining data through its timer.
#include "DemoGenerator.h"
#include "frame/TConfig.h"
#include "frame/ui/Screens.h"
#include "frame/ui/TfrmMain.h"
#include "platform/DateTime.h"
#include "racelist/ui/TfrmRaceIchiran.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace varnello;
using test::ReadFile;
using test::ScriptedPrompter;
using test::TempDir;

namespace {
const Date kToday{2026, 12, 12};
}

class ScreensLinkFetchTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void raceListTimerFetchesTodaysMiningForecasts();
};

void ScreensLinkFetchTest::raceListTimerFetchesTodaysMiningForecasts() {
    SetClockForTesting([] { return DateTime{kToday, 10, 0, 0, 0}; });
    TempDir dir;
    demo::DemoOptions o;
    o.out = dir.Path();
    o.from = kToday.AddDays(-6);
    o.to = kToday.AddDays(1);
    o.today = kToday;
    o.oddsWeeks = 1;
    o.realtimeDays = 3;
    o.nar = false;
    demo::GenerateDemoData(o);
    // Today's time-type file is gone: the real-time forecasts build it again.
    const std::filesystem::path today = dir / "MINTIM/2026/1212.DAT";
    const std::string generated = ReadFile(today);
    QVERIFY(!generated.empty());
    std::filesystem::remove(today);

    ScriptedPrompter prompter;
    MainWindowSetup setup;
    setup.dataDir = dir.Path();
    setup.prompter = &prompter;
    setup.splashMilliseconds = 10;
    prompter.QueueAnswer(false); // the UmaConn question (no NAR link folder)
    auto window = std::make_unique<TfrmMain>(std::move(setup));
    window->Startup();
    window->Config().chkSokuhoTimer = true;
    window->Config().edtTime = "15";
    std::unique_ptr<QWidget> list(screens::NewRaceList(*window, Side::JRA, kToday, "MINTIM"));
    auto* raceList = qobject_cast<TfrmRaceIchiran*>(list.get());
    QVERIFY(raceList);
    QVERIFY(raceList->SokuhoTimer()->isActive());
    // The first tick runs at once: today's real-time forecasts (data type 3), then today's cards,
    // results and going, as the generator built them.
    QTRY_VERIFY_WITH_TIMEOUT(std::filesystem::exists(today), 20000);
    QCOMPARE(ReadFile(today).size(), generated.size());
    QCOMPARE(ReadFile(today), generated);
    QVERIFY(!window->Config().AutoFetchRunning);
    QTRY_VERIFY(raceList->SokuhoTimer()->isActive());
    list.reset();
    window->Shutdown();
    SetClockForTesting({});
}

QTEST_MAIN(ScreensLinkFetchTest)
#include "ScreensLinkFetchTest.moc"
