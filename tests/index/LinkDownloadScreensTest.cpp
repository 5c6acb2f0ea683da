// The link-side download dialogs in their link modes and the start-month dialog, headless: a
// data-mining run over a generated link folder, stop during the download wait, the past mode
// with and without a start month, the manual-entry mode of the NAR dialog.
#include "DemoGenerator.h"
#include "frame/TConfig.h"
#include "frame/TErrorLog.h"
#include "index/TSisu.h"
#include "index/ui/TfrmDownload.h"
#include "index/ui/TfrmKakoDataInput.h"
#include "platform/Cp932.h"
#include "platform/FolderLink.h"
#include "support/ScriptedLink.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <memory>

using namespace varnello;
using test::ScriptedLink;
using test::ScriptedPrompter;
using test::TempDir;
using test::WriteFile;

namespace {

namespace fs = std::filesystem;

// The fixed day the clock is pinned to; the mining run's day files 1212 and 1213 and the real-time
// date 20261212 in the NAR test all come from it.
const Date kToday{2026, 12, 12};

// Builds one program folder per test in this order: the product files, then the config and kind
// lists that read them, then the error log. Forms borrow all of these through Env, so a World must
// be declared before any form.
struct World {
    TempDir dir;
    std::unique_ptr<TConfig> config;
    std::unique_ptr<TSisu> sisu;
    std::unique_ptr<TErrorLog> log;
    ScriptedPrompter prompter;
    // One entry per reloadRaceList call from a form, so tests can count reloads and check the side
    // and position passed.
    std::vector<std::pair<Side, int>> reloads;

    World() {
        // Pins the current time to 10:00 on kToday; the destructor clears it so later code sees
        // the real clock again.
        SetClockForTesting([] { return DateTime{kToday, 10, 0, 0, 0}; });
        // One kind per side, written in CP932 like the product files. The JRA kind's first month
        // 201001 and code NKNJRA are what the past-mode test sees passed to chooseStartMonth.
        WriteFile(dir / "Data/itemjra.dat", Utf8ToCp932("日刊コンピ指数,NKNJRA,x,201001,0,11\r\n"));
        WriteFile(dir / "Data/itemnan.dat", Utf8ToCp932("日刊コンピ指数,NKNNAN,x,201001,0,21\r\n"));
        config = std::make_unique<TConfig>(dir.Path(), nullptr);
        config->LoadFromIni();
        // With JVLinkAvailable set, LoadJraKinds appends the two mining kinds (see TSisuTest). The
        // collapsed mining item selected in the link tests needs them.
        config->JVLinkAvailable = true;
        config->NVLinkAvailable = true;
        // This is the baseline from-time. The cancel test checks it is untouched, and the mining
        // test checks that it moved later.
        config->LatestDate = "20261201000000";
        sisu = std::make_unique<TSisu>(*config, nullptr);
        sisu->LoadJraKinds();
        sisu->LoadNarKinds();
        log = std::make_unique<TErrorLog>(dir / "logs", nullptr);
        // An error dialog would block a headless run.
        log->SetShowDialog(false);
    }
    ~World() { SetClockForTesting({}); }

    // Points an environment at the fixture's objects; makeLink may stay empty when a test never
    // starts a run.
    DownloadEnvironment Env(std::function<std::unique_ptr<LinkComponent>(Side)> makeLink = {}) {
        DownloadEnvironment env;
        env.config = config.get();
        env.sisu = sisu.get();
        env.prompter = &prompter;
        env.errorLog = log.get();
        env.makeLink = std::move(makeLink);
        // Captures this, so the World must outlive every form given this environment.
        env.reloadRaceList = [this](Side side, int position) { reloads.emplace_back(side, position); };
        return env;
    }
};

template <typename T> T* Find(QWidget* parent, const char* name) {
    T* w = parent->findChild<T*>(QString::fromLatin1(name));
    // qFatal ends the whole test program, since every caller dereferences the result.
    if (!w) qFatal("no widget %s", name);
    return w;
}

QStringList MemoLines(QWidget* form) {
    // Splitting on newlines lets contains() match whole memo lines.
    return Find<QPlainTextEdit>(form, "memLog")->toPlainText().split(QLatin1Char('\n'));
}

// Selects the kind item with this caption.
void SelectKind(TfrmDownload& form, const char* caption) {
    auto* kinds = Find<QComboBox>(&form, "cboShisuKubun");
    const int i = kinds->findText(QString::fromUtf8(caption));
    // Aborts rather than running with whichever kind was already selected.
    if (i < 0) qFatal("no kind %s", caption);
    kinds->setCurrentIndex(i);
}

int RunAndWait(TfrmDownload& form) {
    // The spy exists before the click, so a RunFinished emitted inside click() is still caught.
    // isEmpty is checked first because wait() only sees later emissions.
    QSignalSpy finished(&form, &TfrmDownload::RunFinished);
    Find<QPushButton>(&form, "btnStart")->click();
    // No test expects 12345, so a run that never finishes fails the caller's comparison after 60
    // seconds.
    if (finished.isEmpty() && !finished.wait(60000)) return 12345;
    return finished.takeFirst().at(0).toInt();
}

} // namespace

class LinkDownloadScreensTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void startMonthDialogChecksAndReturnsTheFromTime();
    void miningRunBuildsTheDayFilesOnAWorkerAndStoresTheFromTime();
    void cancelStopsTheDownloadWait();
    void pastModeAsksForTheStartMonth();
    void narManualEntryModeFetchesTheCards();
    void manualEntryModesNameTheDeliveredData();
};

void LinkDownloadScreensTest::startMonthDialogChecksAndReturnsTheFromTime() {
    ScriptedPrompter prompter;
    // The dialog gets the kind's first month 201001; start months before it are refused.
    TfrmKakoDataInput dialog("201001", "NKNJRA", prompter);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("過去データの取得開始年月入力"));
    auto* year = Find<QLineEdit>(&dialog, "edtYear");
    auto* month = Find<QLineEdit>(&dialog, "edtMonth");
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(QApplication::focusWidget(), year);
    // Digits only, at most four and two.
    QTest::keyClicks(year, QStringLiteral("20a0912"));
    QCOMPARE(year->text(), QStringLiteral("2009"));
    QTest::keyClicks(month, QStringLiteral("123"));
    QCOMPARE(month->text(), QStringLiteral("12"));
    // 2009/12 is before 201001, so the too-early message shows and the dialog stays open.
    Find<QPushButton>(&dialog, "btnOK")->click();
    QVERIFY(prompter.Saw("取得開始年月は2010年01月以降を指定してください。"));
    QVERIFY(dialog.isVisible());
    // 2015/13 passes the first-month check but fails the 1–12 month range, and focus moves to the
    // month field.
    month->setText(QStringLiteral("13"));
    year->setText(QStringLiteral("2015"));
    Find<QPushButton>(&dialog, "btnOK")->click();
    QVERIFY(prompter.Saw("取得開始年月の月は1～12の間で指定してください。"));
    QCOMPARE(QApplication::focusWidget(), month);
    month->setText(QStringLiteral("4"));
    Find<QPushButton>(&dialog, "btnOK")->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // Year 2015 and month 4 give the year, the zero-padded month, day 01 and a zero time:
    // 20150401000000.
    QCOMPARE(dialog.FromTime(), std::string("20150401000000"));
}

// Generates JRA link files for 2026-12-03 to 2026-12-13 (today minus 9 to plus 1). It runs the
// collapsed mining kind in the real-time mode through a FolderLink over those files. It then
// checks the memo, the day files, the record count and the stored from-time.
void LinkDownloadScreensTest::miningRunBuildsTheDayFilesOnAWorkerAndStoresTheFromTime() {
    World w;
    demo::DemoOptions o;
    o.out = w.dir / "gen";
    o.from = kToday.AddDays(-9);
    o.to = kToday.AddDays(1);
    o.today = kToday;
    o.oddsWeeks = 1;
    o.realtimeDays = 3;
    o.nar = false;
    demo::GenerateDemoData(o);
    const fs::path linkDir = w.dir / "gen/link/jv";
    // Atomic because Init sets it on another thread while the test reads it on the main one.
    std::atomic<bool> worker{false};
    const auto main = std::this_thread::get_id();
    TfrmDownloadJV form(false, w.Env([&](Side) {
        // Wraps the folder link only to note whether Init runs off the thread the test started on.
        struct Watching : FolderLink {
            std::atomic<bool>& worker;
            std::thread::id main;
            Watching(const fs::path& d, std::atomic<bool>& w, std::thread::id m)
                : FolderLink(LinkKind::JV, d), worker(w), main(m) {}
            int Init(const std::string& sid) override {
                if (std::this_thread::get_id() != main) worker = true;
                return FolderLink::Init(sid);
            }
        };
        return std::make_unique<Watching>(linkDir, worker, main);
    }));
    SelectKind(form, TSisu::kMiningCollapsedCaption);
    QCOMPARE(Find<QComboBox>(&form, "cboShoriKubun")->currentText(),
             QStringLiteral("リアルタイムデータ （JRA-VAN加入必要）"));
    QCOMPARE(RunAndWait(form), 0);
    // Set only when Init ran off the main thread, so the fetch ran on a worker.
    QVERIFY(worker);
    const QStringList memo = MemoLines(&form);
    // Both the normal and the real-time phases logged their start and end.
    for (const char* line :
         {"通常データ取得開始", "データ種別：MING", "データ種別：RACE", "全件ファイルに反映されました",
          "通常データ取得終了", "速報データ取得開始", "速報データ取得終了"})
        QVERIFY2(memo.contains(QString::fromUtf8(line)), line);
    QVERIFY(!form.LastLinkFetch().dayFiles.empty());
    // Day file paths are relative to the program folder.
    for (const std::string& f : form.LastLinkFetch().dayFiles)
        QVERIFY(fs::exists(w.dir / f));
    // Files exist for today (1212) and for 1213, the last generated day.
    QVERIFY(fs::exists(w.dir / "MINTIM" / "2026" / "1212.DAT"));
    QVERIFY(fs::exists(w.dir / "MINOPP" / "2026" / "1213.DAT"));
    QCOMPARE(Find<QLineEdit>(&form, "txtPostCount")->text(), QString::number(form.LastLinkFetch().records));
    // The newest link file's time stamp is the next from-time.
    QVERIFY(w.config->LatestDate > "20261201000000");
    // The new from-time is also written to the ini file under DataImport/LatestDate.
    QCOMPARE(w.config->Ini().ReadString("DataImport", "LatestDate", ""), w.config->LatestDate);
    QVERIFY(Find<QPushButton>(&form, "btnStart")->isEnabled());
    QVERIFY(Find<QPushButton>(&form, "btnClose")->isEnabled());
    // Exactly one race-list reload follows the run.
    QCOMPARE(w.reloads.size(), size_t(1));
}

// The scripted link answers up to 1000 Status polls with 0, so the download wait never ends by
// itself. The test cancels once the first poll is seen.
void LinkDownloadScreensTest::cancelStopsTheDownloadWait() {
    World w;
    std::atomic<bool> waiting{false};
    ScriptedLink* raw = nullptr;
    TfrmDownloadJV form(false, w.Env([&](Side) {
        auto link = std::make_unique<ScriptedLink>();
        // These Open outputs let the run go on to polling Status.
        link->SetOpenOutputs(3, 3, "20261211180000");
        for (int i = 0; i < 1000; ++i)
            link->QueueStatus({0});
        link->SetObserver([&](const ScriptedLink::Call& c) {
            if (c.name == "Status") waiting = true;
        });
        raw = link.get();
        return link;
    }));
    SelectKind(form, TSisu::kMiningCollapsedCaption);
    QSignalSpy finished(&form, &TfrmDownload::RunFinished);
    Find<QPushButton>(&form, "btnStart")->click();
    // Keeps the event loop turning until the worker's first Status call.
    QTRY_VERIFY_WITH_TIMEOUT(waiting.load(), 10000);
    // While the run is busy, Start and Close are disabled.
    QVERIFY(!Find<QPushButton>(&form, "btnStart")->isEnabled());
    QVERIFY(!Find<QPushButton>(&form, "btnClose")->isEnabled());
    Find<QPushButton>(&form, "btnCancel")->click();
    QVERIFY(finished.wait(10000));
    // -901 is the cancel result. The real-time phase never starts, and LatestDate keeps its
    // baseline.
    QCOMPARE(finished.takeFirst().at(0).toInt(), -901);
    Q_UNUSED(raw);
    const QStringList memo = MemoLines(&form);
    QVERIFY(memo.contains(QStringLiteral("> ダウンロード キャンセル")));
    QVERIFY(!memo.contains(QStringLiteral("速報データ取得開始")));
    QCOMPARE(w.config->LatestDate, std::string("20261201000000"));
    QVERIFY(Find<QPushButton>(&form, "btnStart")->isEnabled());
}

// In the past mode, the form asks chooseStartMonth for a from-time before making any link. An
// empty answer cancels the run, and a given answer becomes Open's from-time.
void LinkDownloadScreensTest::pastModeAsksForTheStartMonth() {
    World w;
    std::vector<std::string> opens;
    int links = 0;
    auto env = w.Env([&](Side) {
        ++links;
        auto link = std::make_unique<ScriptedLink>();
        // Open fails with -1, which the run reports as -902 with the no-new-data line.
        link->QueueResult("Open", -1);
        link->SetObserver([&opens](const ScriptedLink::Call& c) {
            if (c.name == "Open") opens.push_back(c.args[0] + " " + c.args[1] + " " + c.args[2]);
        });
        return link;
    });
    std::vector<std::string> asked;
    std::optional<std::string> answer;
    // Called with the kind's first month and code; it returns whatever answer holds at the time of
    // the call.
    env.chooseStartMonth = [&](const std::string& first, const std::string& code) {
        asked.push_back(first + " " + code);
        return answer;
    };
    TfrmDownloadJV form(true, std::move(env));
    QCOMPARE(form.windowTitle(), QStringLiteral("中央日刊コンピ手入力用データのダウンロード"));
    // Index 1 is the past mode.
    Find<QComboBox>(&form, "cboShoriKubun")->setCurrentIndex(1);
    // Cancelled: nothing is fetched.
    QCOMPARE(RunAndWait(form), -901);
    // No link was made, so the prompt comes before any link work.
    QCOMPARE(links, 0);
    QVERIFY(MemoLines(&form).contains(QStringLiteral("*** 処理を中止しました ***")));
    answer = "20150401000000";
    QCOMPARE(RunAndWait(form), -902);
    QCOMPARE(asked, (std::vector<std::string>{"201001 NKNJRA", "201001 NKNJRA"}));
    // The second run makes a single Open, with RACE, the answered from-time and 3.
    QCOMPARE(opens, (std::vector<std::string>{"RACE 20150401000000 3"}));
    QVERIFY(MemoLines(&form).contains(QStringLiteral("新規データはありません")));
    QVERIFY(!MemoLines(&form).contains(QStringLiteral("速報データ取得開始")));
}

// The manual-entry NAR run calls Open from LatestDateNKNNAN, then two RTOpen calls dated today
// even though Open failed. It still ends with -902.
void LinkDownloadScreensTest::narManualEntryModeFetchesTheCards() {
    World w;
    std::vector<std::string> calls;
    TfrmDownloadNV form(true, w.Env([&](Side side) {
        // JRA-side links get the JV kind and the others get NV.
        auto link = std::make_unique<ScriptedLink>(side == Side::JRA ? LinkKind::JV : LinkKind::NV);
        link->QueueResult("Open", -1);
        link->SetObserver([&calls](const ScriptedLink::Call& c) {
            if (c.name == "Open" || c.name == "RTOpen") calls.push_back(c.name + " " + c.args[0] + " " + c.args[1]);
        });
        return link;
    }));
    QCOMPARE(form.windowTitle(), QStringLiteral("南関東日刊コンピ手入力データのダウンロード"));
    QCOMPARE(RunAndWait(form), -902);
    QCOMPARE(calls, (std::vector<std::string>{"Open RACE " + w.config->LatestDateNKNNAN, "RTOpen 0B15 20261212",
                                              "RTOpen 0B14 20261212"}));
    QCOMPARE(w.reloads, (std::vector<std::pair<Side, int>>{{Side::NAR, 0}}));
}

// The manual-entry dialogs fetch race cards, which are still delivered: no row calls itself ended,
// and the first (selected) row is the real-time data.
void LinkDownloadScreensTest::manualEntryModesNameTheDeliveredData() {
    World w;
    TfrmDownloadJV jra(true, w.Env());
    TfrmDownloadNV nar(true, w.Env());
    // One row per form, with the service name its mode items must contain.
    const struct {
        QDialog* form;
        const char* service;
    } cases[] = {{&jra, "JRA-VAN"}, {&nar, "UmaConn"}};
    for (const auto& c : cases) {
        auto* modes = Find<QComboBox>(c.form, "cboShoriKubun");
        // Exactly two modes, with the real-time one first and selected.
        QCOMPARE(modes->count(), 2);
        QCOMPARE(modes->currentIndex(), 0);
        QVERIFY(modes->itemText(0).startsWith(QStringLiteral("リアルタイムデータ")));
        for (int i = 0; i < 2; ++i) {
            QVERIFY2(!modes->itemText(i).contains(QStringLiteral("配信終了")), qPrintable(modes->itemText(i)));
            QVERIFY2(modes->itemText(i).contains(QString::fromLatin1(c.service)), qPrintable(modes->itemText(i)));
        }
    }
}

// QTEST_MAIN supplies main() with a QApplication. The moc include is needed because Q_OBJECT
// classes are declared in this .cpp.
QTEST_MAIN(LinkDownloadScreensTest)
#include "LinkDownloadScreensTest.moc"
