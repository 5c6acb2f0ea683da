// The simulation screen, headless: every demo pattern gives the same totals through the screen as
// through the core, a pattern saved and loaded back reproduces every control, the screen's refusals
// with their messages, the mark limits, and a cancel that ends the run.
#include "simulation/ui/TfraRuleDiscovery.h"
#include "simulation/ui/TfrmJyokenSearch.h"
#include "simulation/ui/TfrmSimulation.h"

#include "DemoGenerator.h"
#include "betting/ui/TfraChushutsuJoken.h"
#include "frame/TConfig.h"
#include "index/TSisu.h"
#include "platform/Cp932.h"
#include "racelist/TPattern.h"
#include "racelist/TRaceOdds.h"
#include "simulation/SimulationConditions.h"
#include "store/TRace.h"
#include "support/FaultFileSystem.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDir.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <QtTest>

#include <condition_variable>
#include <mutex>
#include <thread>

using namespace varnello;
using namespace varnello::test;

namespace {

// One generated folder for the whole test program (three months of both sides).
struct Folder {
    TempDir dir;
    // Generates demo data for both sides from 6 January to 31 March 2024. Because today is set to
    // the last day, the whole period is in the past.
    Folder() {
        demo::DemoOptions o;
        o.out = dir.Path();
        o.from = Date{2024, 1, 6};
        o.to = Date{2024, 3, 31};
        o.today = o.to;
        o.oddsWeeks = 2;
        o.realtimeDays = 0;
        o.force = true;
        demo::GenerateDemoData(o);
    }
};

// The function-local static builds the folder on the first call and shares it with every later
// test, so the generation runs only once per program.
Folder& Data() {
    static Folder f;
    return f;
}

// A file system whose reads of day files ("*.DAT") from any thread but the test's wait at a gate
// until the test opens it.
class GatedFiles : public FaultFileSystem {
public:
    // Only day files opened off the test thread wait here, so the test's own setup reads never
    // block. m_reached is set before waiting so the test can tell that a worker has arrived. The
    // wait predicate also returns at once if Open was already called.
    std::unique_ptr<ReadableFile> OpenForRead(const fs::path& path, std::string* err = nullptr) override {
        if (path.extension() == ".DAT" && std::this_thread::get_id() != m_testThread) {
            std::unique_lock lock(m_mutex);
            m_reached = true;
            m_changed.wait(lock, [this] { return m_open; });
        }
        return FaultFileSystem::OpenForRead(path, err);
    }
    // Read under the lock because the worker thread writes m_reached.
    bool Reached() {
        std::lock_guard lock(m_mutex);
        return m_reached;
    }
    // The flag is set under the lock and the waiters are notified after the lock is released.
    // Every thread waiting at the gate is released.
    void Open() {
        {
            std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_changed.notify_all();
    }

private:
    // This is captured at construction, so the object must be created on the test thread for that
    // thread's reads to pass through.
    const std::thread::id m_testThread = std::this_thread::get_id();
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_reached = false;
    bool m_open = false;
};

} // namespace

class SimulationScreenTest : public QObject {
    Q_OBJECT

    struct Screen {
        // Answers dialogs from a queue and records every text shown, which the tests check with
        // Saw.
        ScriptedPrompter prompter;
        TConfig config{Data().dir.Path(), nullptr};
        TSisu sisu{config, &prompter};
        std::unique_ptr<TfrmSimulation> form;
        // Records each race list the form asks to open, with its date and kind.
        std::vector<std::pair<Date, std::string>> opened;
        // Both kind lists are loaded before the form is built from the context.
        Screen() {
            sisu.LoadJraKinds();
            sisu.LoadNarKinds();
            SimulationScreenContext c;
            c.config = &config;
            c.sisu = &sisu;
            c.prompter = &prompter;
            c.openRaceList = [this](Side, const Date& d, const std::string& kind) { opened.push_back({d, kind}); };
            form = std::make_unique<TfrmSimulation>(c);
        }
        // The spy exists before the click, so a finish signal emitted during the click is still
        // caught. When the form refuses and no run starts, Run returns false without waiting.
        bool Run() {
            QSignalSpy done(form.get(), &TfrmSimulation::RunFinished);
            form->btnSimulationClick();
            if (!form->IsRunning()) return false;
            return done.wait(60000);
        }
    };

private Q_SLOTS:
    // Each saved demo pattern is widened to all of 2024 and run with aggregation 2 through the
    // screen. It is then run directly through TSimulation with conditions built from the same
    // record, and the screen's totals, total field and row count must match the core's.
    void everyDemoPatternGivesTheCoresTotals() {
        Screen s;
        TPattern patterns(Data().dir.Path(), s.sisu, s.prompter, nullptr);
        // The generated folder is expected to hold at least six patterns.
        QVERIFY(patterns.LoadPatternList() >= 6);
        for (const std::string& file : patterns.FileNames()) {
            PatternRec rec;
            ReadPatternFile(patterns.PatternDir() / file, rec, true);
            rec.dateRange = true;
            rec.startYear = "2024", rec.startMonth = "", rec.startDay = "";
            rec.endYear = "2024", rec.endMonth = "12", rec.endDay = "31";
            rec.aggregation = 2;
            QVERIFY2(s.form->FromPattern(rec), file.c_str());
            QVERIFY2(s.Run(), file.c_str());
            const SimulationResult& screen = s.form->LastResult();

            TRace race(s.config, nullptr);
            TRaceOdds odds(race);
            TSimulation sim(s.sisu);
            // The core run uses its own race store and odds reader, so the two paths share nothing
            // but the folder.
            const SimulationResult core = sim.Simulate(BuildSimulationConditions(rec, false), &odds, nullptr);
            QCOMPARE(screen.result, 0);
            QVERIFY2(core.totals.races > 0, file.c_str());
            QCOMPARE(screen.totals.races, core.totals.races);
            QCOMPARE(screen.totals.points, core.totals.points);
            QCOMPARE(screen.totals.payout, core.totals.payout);
            QCOMPARE(screen.totals.purchase, core.totals.purchase);
            // The total field shows thousands separators, which are removed before it is compared
            // with the core's number.
            QCOMPARE(s.form->edtTotalHaito->text().remove(QLatin1Char(',')).toLongLong(), core.totals.payout);
            QCOMPARE(s.form->grdSimulation->model()->rowCount(), static_cast<int>(core.rows.size()));
            // day rows name no bet: the bet column is hidden
            QVERIFY(s.form->grdSimulation->isColumnHidden(3));
        }
        // A day row opens the race list of that day with the first bet page's kind.
        s.form->grdSimulation->doubleClicked(s.form->grdSimulation->model()->index(0, 0));
        QCOMPARE(s.opened.size(), size_t(1));
        QCOMPARE(s.opened[0].second.substr(0, 3), std::string("NKN"));
        // race rows bring the bet column back
        s.form->rdoGrpSyukei[1]->setChecked(true);
        QVERIFY(s.Run());
        QVERIFY(!s.form->grdSimulation->isColumnHidden(3));
    }

    // Fills nearly every field of a pattern, saves it through the screen, clears the screen, loads
    // the file back, and compares item by item.
    void savedPatternLoadsBackIntoEveryControl() {
        Screen s;
        PatternRec rec;
        rec.startYear = "2024", rec.startMonth = "02", rec.dateRange = true, rec.endYear = "2024", rec.endMonth = "03";
        rec.eastWest = "2";
        rec.courseCode = "09";
        rec.raceFrom = "9", rec.raceTo = "12", rec.raceRange = true;
        rec.runnersFrom = "10";
        rec.raceName = Utf8ToCp932("記念");
        rec.raceNameExact = true;
        rec.track = "1", rec.going = "2";
        rec.distanceFrom = "1600", rec.distanceTo = "2400", rec.distanceRange = true;
        rec.conditions[0].kind = "NKN";
        rec.conditions[0].ranks[0] = {"1", "75", "90", true};
        rec.conditions[0].diffs[1] = {"1", "3", "5", "", false};
        rec.conditions[2].kind = "ABV";
        rec.conditions[2].ranks[2] = {"2", "60", "", false};
        rec.betType = kBetSanrentan;
        rec.betForm = kFormWheel1;
        rec.multi = true;
        rec.bets[0].kind = "NKN";
        rec.bets[0].mode = kSelectMarks;
        rec.bets[0].marks[0][0] = true;
        rec.bets[0].marks[1] = {false, true, true, true};
        rec.bets[1].kind = "ABV";
        rec.bets[1].mode = kSelectMarks;
        rec.bets[1].marks[0][1] = true;
        rec.bets[1].marks[1] = {true, false, true, true, true};
        rec.bets[2].kind = "HIT";
        rec.bets[2].mode = kSelectMarks;
        rec.bets[2].marks[0] = {false, false, true};
        rec.bets[2].marks[1] = {true, true, false, true};
        rec.stake = "300";
        rec.aggregation = 3;
        rec.oddsFrom = "2.5", rec.oddsTo = "80", rec.oddsRange = true;
        QVERIFY(s.form->FromPattern(rec));

        const std::filesystem::path file = Data().dir / "Patterns" / "roundtrip.DAT";
        // The queued name answers the save dialog. On failure, the last message shown becomes the
        // assertion text.
        s.prompter.QueueFileName(file.string());
        s.form->btnPatternSaveClick();
        QVERIFY2(std::filesystem::exists(file),
                 s.prompter.ShownTexts().empty() ? "" : s.prompter.ShownTexts().back().text.c_str());
        s.form->btnAllClearClick();
        // After the clear, bet page 1 has no kind, so the later comparison proves that the load
        // restored it.
        QCOMPARE(s.form->ToPattern().bets[1].kind, std::string());
        s.prompter.QueueFileName(file.string());
        s.form->btnPatternLoadClick();
        // The file is deleted right after loading, so the shared Patterns folder stays as
        // generated.
        std::filesystem::remove(file);

        PatternRec back = s.form->ToPattern();
        // returnRate is left out of the comparison by copying the original value over.
        back.returnRate = rec.returnRate;
        QCOMPARE(PatternToItems(back), PatternToItems(rec));
        // The odds range that was switched on must show the second odds field.
        QVERIFY(!s.form->fraNaviJoken->edtOdds2->isHidden());
    }

    // A stake of 150 is refused, then 50 with the other wording, then a condition page with a kind
    // but no rows. The condition tabs then move to page 1, where that error is.
    void refusalsShowTheScreensMessages() {
        Screen s;
        PatternRec rec;
        rec.eastWest = "0";
        rec.betType = kBetTansho;
        rec.bets[0].kind = "NKN";
        rec.bets[0].mode = kSelectMarks;
        rec.bets[0].marks[0][0] = true;
        rec.stake = "150";
        QVERIFY(s.form->FromPattern(rec));
        QVERIFY(!s.Run());
        QVERIFY(s.prompter.Saw("買い目金額が不正です(100円単位で金額を入力して下さい)"));
        s.form->edtKingaku->setText(QStringLiteral("50"));
        QVERIFY(!s.Run());
        QVERIFY(s.prompter.Saw("買い目金額が不正です(100円単位で金額をご入力下さい)"));

        s.form->edtKingaku->setText(QStringLiteral("100"));
        s.form->cond[1].kind->setCurrentIndex(1); // a kind with no row filled
        QVERIFY(!s.Run());
        QVERIFY(s.prompter.Saw("指数区分選択時は指数条件を入力してください。"));
        QCOMPARE(s.form->PagSisu->currentIndex(), 1);
    }

    // A refused check names a field; each screen focuses its control on the tab it is on.
    void refusedFieldsAreFocusedOnTheirTab() {
        Screen s;
        PatternRec rec;
        rec.eastWest = "0";
        rec.betType = kBetTansho;
        rec.bets[0].kind = "NKN";
        rec.bets[0].mode = kSelectMarks;
        rec.bets[0].marks[0][0] = true;
        rec.bets[2].kind = "HIT";
        rec.bets[2].mode = kSelectIndex;
        rec.bets[2].positions[0] = {"80", "70", true, ""};
        rec.stake = "100";
        QVERIFY(s.form->FromPattern(rec));
        // Focus can only be checked on a shown, active window, so the test waits for activation
        // before running.
        s.form->show();
        s.form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(s.form.get()));
        QVERIFY(!s.Run());
        QVERIFY(s.prompter.Saw("不正な値です。"));
        QCOMPARE(s.form->pagKaime->currentIndex(), 2);
        // QTRY polls because focus may arrive after the refusal returns.
        QTRY_VERIFY(s.form->bet[2].sisu2[0]->hasFocus());

        // The search screen gets its own configuration and kinds, with only the JRA list loaded.
        ScriptedPrompter prompter;
        TConfig config{Data().dir.Path(), nullptr};
        TSisu sisu{config, &prompter};
        sisu.LoadJraKinds();
        TfrmJyokenSearch search(RaceSearchScreenContext{&config, &sisu, &prompter, {}});
        search.show();
        search.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&search));
        // Each case gives the entry to make, the widget that should get focus, and the search tab
        // that should be shown.
        const struct {
            std::function<void()> enter;
            QWidget* focused;
            int page;
        } cases[] = {
            {[&] { search.chkRank1[4]->setChecked(true); }, search.edtRank[4], 1},
            {[&] {
                 search.chkHaito[3]->setChecked(true);
                 search.edtHaito1[3]->setText(QStringLiteral("900"));
                 search.edtHaito2[3]->setText(QStringLiteral("500"));
             },
             search.edtHaito2[3], 1},
            {[&] { search.edtDay1->setText(QStringLiteral("3")); }, search.edtDay1, 1},
        };
        for (const auto& c : cases) {
            // Clearing before each case keeps an earlier entry from being refused first.
            search.btnAllClearClick();
            c.enter();
            search.btnRaceIchiranClick();
            QVERIFY(!search.IsRunning());
            QCOMPARE(search.pagKensaku->currentIndex(), c.page);
            QTRY_VERIFY2(c.focused->hasFocus(), qPrintable(c.focused->objectName()));
        }
    }

    // A quinella single allows two marks per row, so checking the third mark in row 0 shows the
    // limit message and undoes that check, which leaves one valid bet.
    void markLimitsOfTheQuinellaSingle() {
        Screen s;
        s.form->cmbKensyu->setCurrentIndex(s.form->cmbKensyu->findData(kBetUmaren));
        s.form->cmbHosiki->setCurrentIndex(s.form->cmbHosiki->findData(kFormSingle));
        QTableWidget* grid = s.form->bet[0].grdMark;
        for (int k = 0; k < 3; ++k)
            grid->item(0, k)->setCheckState(Qt::Checked);
        QVERIFY(s.prompter.Saw("2頭以上を選択することはできません"));
        QCOMPARE(grid->item(0, 2)->checkState(), Qt::Unchecked);
        QCOMPARE(s.form->bet[0].yuko->text(), QStringLiteral("1"));

        // Exacta single: limit 1 moves the mark.
        s.form->cmbKensyu->setCurrentIndex(s.form->cmbKensyu->findData(kBetUmatan));
        s.form->cmbHosiki->setCurrentIndex(s.form->cmbHosiki->findData(kFormSingle));
        // In an exacta single each row holds one mark, so checking column 5 of row 1 clears column
        // 4.
        grid->item(1, 4)->setCheckState(Qt::Checked);
        grid->item(1, 5)->setCheckState(Qt::Checked);
        QCOMPARE(grid->item(1, 4)->checkState(), Qt::Unchecked);
        // Row 0 still holds two marks from the quinella step, so there is no valid bet until one
        // of them is removed.
        QCOMPARE(s.form->bet[0].yuko->text(), QStringLiteral("0")); // the first row still has two marks
        grid->item(0, 1)->setCheckState(Qt::Unchecked);
        QCOMPARE(s.form->bet[0].yuko->text(), QStringLiteral("1"));
    }

    void cancelEndsTheRun() {
        // The shared folder is generated before the gated file system is installed.
        Data();
        // The run's first day file waits at a gate until the cancel was clicked: the run cannot end
        // before it.
        GatedFiles files;
        // The gate is declared before Screen and OpenOnExit after it. On any exit, including a
        // failed check that returns early, the gate opens before the form is destroyed, so a
        // worker blocked at the gate is released first.
        ScopedFileSystem use(files);
        Screen s;
        struct OpenOnExit {
            GatedFiles& files;
            ~OpenOnExit() { files.Open(); }
        } openOnExit{files};
        PatternRec rec;
        // eastWest 5 with a trifecta box of six marks, over both sides.
        rec.eastWest = "5";
        rec.betType = kBetSanrentan;
        rec.betForm = kFormBox;
        rec.bets[0].kind = "NKN";
        rec.bets[0].mode = kSelectMarks;
        rec.bets[0].marks[0] = {true, true, true, true, true, true};
        rec.stake = "100";
        QVERIFY(s.form->FromPattern(rec));
        QSignalSpy done(s.form.get(), &TfrmSimulation::RunFinished);
        s.form->btnSimulationClick();
        // While the run is in progress the start button stays disabled.
        QVERIFY(s.form->IsRunning());
        QVERIFY(!s.form->btnSimulation->isEnabled());
        // The cancel is only clicked once a worker is held at the gate, so the run cannot have
        // finished before the cancel.
        QTRY_VERIFY_WITH_TIMEOUT(files.Reached(), 10000);
        s.form->btnCancelClick();
        files.Open();
        QVERIFY(done.wait(10000));
        // A cancelled run ends with result -901 and a cancel message, and the start button is
        // enabled again.
        QCOMPARE(s.form->LastResult().result, -901);
        QVERIFY(s.prompter.Saw("シミュレーションがキャンセルされました。"));
        QVERIFY(s.form->btnSimulation->isEnabled());
    }

    // Searches JRA races in February 2024 for rank 1 with an index of at least 85, and hands the
    // matching lines to the callback.
    void searchScreenHandsTheRacesToTheRaceList() {
        ScriptedPrompter prompter;
        TConfig config{Data().dir.Path(), nullptr};
        TSisu sisu{config, &prompter};
        sisu.LoadJraKinds();
        sisu.LoadNarKinds();
        std::vector<std::string> shown;
        RaceSearchScreenContext c{&config, &sisu, &prompter,
                                  [&](Side, int, const std::vector<std::string>& lines) { shown = lines; }};
        TfrmJyokenSearch form(c);
        form.cmbTozai->setCurrentIndex(1);
        form.edtYear1->setText(QStringLiteral("2024"));
        form.edtMonth1->setText(QStringLiteral("02"));
        form.chkRank1[0]->setChecked(true);
        form.edtRank[0]->setText(QStringLiteral("1"));
        form.edtSisu1[0]->setText(QStringLiteral("85"));
        QSignalSpy done(&form, &TfrmJyokenSearch::SearchFinished);
        form.btnRaceIchiranClick();
        QVERIFY(done.wait(30000));
        QVERIFY(!shown.empty());
        for (const std::string& line : shown) {
            QCOMPARE(line.substr(0, 6), std::string("202402"));
            // The test reads the index value as the three characters at offset 48 of each line.
            QVERIFY(std::stoi(line.substr(48, 3)) >= 85);
        }
        // The reported count matches the number of lines handed over.
        QCOMPARE(form.LastStatus().found, static_cast<int64_t>(shown.size()));

        // Rank 19 is refused before any search starts, so the form is not running.
        form.edtRank[0]->setText(QStringLiteral("19"));
        form.btnRaceIchiranClick();
        QVERIFY(!form.IsRunning());
        QVERIFY(prompter.Saw("不正なランク値です。"));
        form.edtRank[0]->setText(QStringLiteral("1"));
        // The month stays 02, but the year 2019 has no data, so the run finishes with the no-data
        // message.
        form.edtYear1->setText(QStringLiteral("2019")); // no data
        form.btnRaceIchiranClick();
        QVERIFY(done.wait(30000));
        QVERIFY(prompter.Saw("該当するデータはありませんでした。"));
    }

    // The kind chosen in the search becomes the side's kind through the configuration, so that the
    // next save of the settings keeps it.
    void searchKindChoiceSurvivesTheNextSaveOfTheSettings() {
        // The data is copied into a fresh folder, so saving the settings does not touch the shared
        // folder.
        TempDir dir;
        std::filesystem::copy(Data().dir / "Data", dir / "Data");
        ScriptedPrompter prompter;
        TConfig config{dir.Path(), nullptr};
        config.LoadFromIni();
        TSisu sisu{config, &prompter};
        sisu.LoadJraKinds();
        sisu.LoadNarKinds();
        // Each side needs more than one kind, so that index 1 is a real choice.
        QVERIFY(sisu.KindCount(Side::JRA) > 1 && sisu.KindCount(Side::NAR) > 1);
        // Tozai index 1 selects the JRA side and index 5 the NAR side. Each choice is checked in
        // the configuration after the form is closed.
        for (const auto& [tozai, side] : {std::pair{1, Side::JRA}, std::pair{5, Side::NAR}}) {
            TfrmJyokenSearch form(RaceSearchScreenContext{&config, &sisu, &prompter, {}});
            form.cmbTozai->setCurrentIndex(tozai);
            form.cboShisuKubun->setCurrentIndex(1);
            form.close();
            QCOMPARE(side == Side::JRA ? config.JRASelectSisuNum : config.NARSelectSisuNum, 1);
        }
        QVERIFY(config.SaveToIni());
        // A second configuration read from disk shows that the saved settings kept both choices.
        TConfig reread{dir.Path(), nullptr};
        reread.LoadFromIni();
        QCOMPARE(reread.JRASelectSisuNum, 1);
        QCOMPARE(reread.NARSelectSisuNum, 1);
    }

    void extractionFrameShowsTheOddsRowAndChecksIt() {
        ScriptedPrompter prompter;
        TfraChushutsuJoken frame(prompter);
        frame.show();
        // These fields exist in the frame but must stay hidden.
        for (const char* hidden : {"edtTekichuRitsu1", "edtKitaichi1", "edtHyoukachi1", "edtTekichuRitsuGokei1",
                                   "edtHeikinTekichuRitsuKeisu1"}) {
            auto* e = frame.findChild<QLineEdit*>(QString::fromLatin1(hidden));
            QVERIFY2(e && !e->isVisible(), hidden);
        }
        QVERIFY(frame.edtOdds1->isVisible());
        // With the range off, only the first odds field is shown. Switching the range on shows the
        // second field and changes the first label.
        QVERIFY(!frame.edtOdds2->isVisible());
        QCOMPARE(frame.lblOdds1->text(), QString::fromUtf8("倍以上"));
        frame.chkOddsRange->setChecked(true);
        QVERIFY(frame.edtOdds2->isVisible());
        QCOMPARE(frame.lblOdds1->text(), QString::fromUtf8("倍～"));

        // The reversed range 10 to 3 returns -900 and shows the range message. 3.0 with an empty
        // upper bound passes with 0.
        frame.SetOdds(QStringLiteral("10"), QStringLiteral("3"), true);
        QCOMPARE(frame.CheckOdds(), -900);
        QVERIFY(prompter.Saw("オッズの範囲指定が不正です"));
        frame.SetOdds(QStringLiteral("3.0"), QString(), true);
        QCOMPARE(frame.CheckOdds(), 0);
        // AcceptOdds accepts 999.9 and rejects an empty value.
        QVERIFY(frame.AcceptOdds(QStringLiteral("999.9")));
        QVERIFY(!frame.AcceptOdds(QString()));

        // Finishing an edit with 0.5 shows the value message and empties the field.
        frame.edtOdds1->setText(QStringLiteral("0.5"));
        Q_EMIT frame.edtOdds1->editingFinished();
        QVERIFY(prompter.Saw("オッズの値が不正です"));
        QVERIFY(frame.edtOdds1->text().isEmpty());
    }

    // The tab "ルール探索": a discovery off the UI thread, its rules and verdict, the chosen rule saved
    // as a pattern file, refused periods, and a cancel that ends the run.
    void ruleDiscoveryTabFindsSavesAndCancels() {
        Screen s;
        TfraRuleDiscovery* tab = s.form->fraRuleDiscovery;
        QVERIFY(tab);
        // The tab starts on the first JRA kind from the folder.
        QCOMPARE(tab->cmbKind->currentData().toString(), QStringLiteral("NKNJRA"));
        tab->edtTrainFrom->setText(QStringLiteral("20240106"));
        tab->edtTrainTo->setText(QStringLiteral("20240229"));
        // The validation period starting on 15 February overlaps training, which ends on 29
        // February, so the tab refuses without starting.
        tab->edtValidateFrom->setText(QStringLiteral("20240215"));
        tab->edtValidateTo->setText(QStringLiteral("20240331"));
        tab->btnDiscoverClick();
        QVERIFY(!tab->IsRunning());
        QVERIFY(s.prompter.Saw("検証期間は学習期間の後にして下さい。"));

        // Validation now starts on 1 March, after training ends, and the search settings are kept
        // small so the run fits the timeout.
        tab->edtValidateFrom->setText(QStringLiteral("20240301"));
        tab->spnMaxRank->setValue(3);
        tab->spnSetSize->setValue(1);
        tab->spnMinRaces->setValue(20);
        tab->spnTop->setValue(4);
        QSignalSpy done(tab, &TfraRuleDiscovery::DiscoveryFinished);
        tab->btnDiscoverClick();
        QVERIFY(tab->IsRunning());
        QVERIFY(!tab->btnDiscover->isEnabled());
        QVERIFY(tab->btnDiscoverCancel->isEnabled());
        QVERIFY(done.wait(120000));
        QCOMPARE(tab->Report().result, 0);
        QCOMPARE(tab->grdRules->model()->rowCount(), static_cast<int>(tab->Report().rules.size()));
        // With spnTop set to 4, the table must show every reported rule and at least four rows.
        QVERIFY(tab->grdRules->model()->rowCount() >= 4);
        QVERIFY(tab->memVerdict->toPlainText().contains(QString::fromUtf8("控除率")));
        QVERIFY(tab->btnRuleSave->isEnabled());

        // The rule is saved into a subfolder that is removed afterwards. The file's bet type and
        // course must match the first reported rule.
        const std::filesystem::path file = Data().dir.Path() / "Patterns" / "found" / "rule.DAT";
        std::filesystem::create_directories(file.parent_path());
        s.prompter.QueueFileName(file.string());
        tab->btnRuleSaveClick();
        PatternRec saved;
        ReadPatternFile(file, saved, true);
        QCOMPARE(saved.betType, tab->Report().rules[0].pattern.betType);
        QCOMPARE(saved.courseCode, tab->Report().rules[0].pattern.courseCode);
        std::filesystem::remove_all(file.parent_path());

        // The cancel is clicked right after the start, so the run ends with -901, the cancel
        // message, and the start button enabled again.
        tab->btnDiscoverClick();
        tab->btnDiscoverCancelClick();
        QVERIFY(done.wait(120000));
        QCOMPARE(tab->Report().result, -901);
        QVERIFY(s.prompter.Saw("ルール探索がキャンセルされました。"));
        QVERIFY(tab->btnDiscover->isEnabled());
    }
};

// Creates the Qt application and runs each private slot as a test.
QTEST_MAIN(SimulationScreenTest)
#include "SimulationScreenTest.moc"
