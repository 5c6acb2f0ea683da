// The race list screen and the race-day selection, headless.
#include "racelist/ui/TfrmRaceIchiran.h"

#include "RaceListData.h"
#include "frame/ExceptionLog.h"
#include "frame/TConfig.h"
#include "frame/TErrorLog.h"
#include "frame/ui/StringGrid.h"
#include "index/TSisu.h"
#include "platform/FileIo.h"
#include "store/ui/TfrmSelectKaisaibi.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDir.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTextDocument>
#include <QtTest>

using namespace varnello;
using namespace varnello::test;

namespace {

// A program folder with the kinds NKNJRA and ABVJRA (JRA) and NKNNAN, the day 2024/03/09 of NKNJRA
// (race 1 run with payouts, race 2 not run) with the odds of race 1, and two patterns.
struct Folder {
    // Members are built in declaration order, so the temporary folder exists before config,
    // exceptions and log take their paths from it.
    TempDir dir;
    TConfig config{dir.Path(), nullptr};
    ScriptedPrompter prompter;
    ExceptionLog exceptions{dir / "logs", "varnello"};
    TErrorLog log{dir / "logs", nullptr};
    // The kind lists are loaded in the constructor body, after the item files they read have been
    // written.
    std::unique_ptr<TSisu> sisu;

    Folder() {
        // Kind lists are stored in CP932 with CRLF lines. NKNJRA becomes JRA kind 0 and ABVJRA
        // kind 1; later tests rely on index 1 being a kind that has no day file.
        WriteFile(dir / "Data" / "itemjra.dat",
                  Utf8ToCp932("日刊コンピ指数,NKNJRA,x,201604,0,11\r\nABV指数,ABVJRA,x,201001,1,77\r\n"));
        WriteFile(dir / "Data" / "itemnan.dat", Utf8ToCp932("南関コンピ,NKNNAN,x,201604,0,12\r\n"));
        // Only NKNJRA has a file for this day: race 1 finished with payouts and race 2 with six
        // runners not yet run.
        WriteFile(dir / "NKNJRA" / "2024" / "0309.DAT",
                  JoinLinesCrLf({FinishedRace(1), RaceLine(2, SixRunners(false))}));
        // Odds are stored only for race 1, so race 2 is the one the odds fetch has to get.
        WriteFile(dir / "db" / "JRA" / "O1" / "2024" / "0309.DAT", MakeO1({"20240309", "05", 1}) + "\r\n");
        // One pattern sits in a subfolder and one at the root. That gives two pattern columns and
        // three entries in the pattern combo, counting the all-patterns entry.
        WritePatternFile(dir / "Patterns" / "sub" / "a.DAT", MarksPattern(1, 0, {{1}}));
        WritePatternFile(dir / "Patterns" / "box.DAT", MarksPattern(4, 2, {{1, 2, 3}}));
        // With no dialog from the error log, the tests can run headless.
        log.SetShowDialog(false);
        sisu = std::make_unique<TSisu>(config, &prompter);
        sisu->LoadJraKinds();
        sisu->LoadNarKinds();
    }
    // The services hold references into this Folder. Each test declares the Folder before its
    // screen, so the Folder outlives the screen.
    RaceListServices Services() { return {config, *sisu, prompter, &log, &exceptions, nullptr}; }
};

// Takes column first, then row, like StringGrid::Cell, which is the reverse of
// QTableWidget::item(row, column) also used in these tests.
QString Cell(StringGrid* g, int col, int row) {
    return g->Cell(col, row);
}

} // namespace

// Each slot builds its own Folder and screen, so no files or settings carry over from one test to
// the next.
class RaceListScreenTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void showsTheDayAsTheBuilderBuildsIt() {
        Folder f;
        TfrmRaceIchiran screen(f.Services());
        // The side is set before a day is shown; it decides the window title and which kind list
        // is used.
        screen.SetSide(Side::JRA);
        QCOMPARE(screen.windowTitle(), QStringLiteral("中央レース一覧"));
        screen.ShowRaceDay("2024", "03", "09");
        StringGrid* g = screen.Grid();
        // One header row plus three rows for each race: 1 + 3 × 2 = 7.
        QCOMPARE(g->RowCount(), 1 + 3 * 2);
        // There is one column past the base columns for each listed pattern, two here.
        QCOMPARE(g->ColCount(), kRaceListBaseColumns + 2);
        QCOMPARE(screen.findChild<QLabel*>(QStringLiteral("lblKaisaibi"))->text(),
                 QStringLiteral("2024年 03月 09日（土）"));
        // Race 2 counts even though it has not been run.
        QCOMPARE(screen.findChild<QLabel*>(QStringLiteral("lblRaceCount"))->text(), QStringLiteral("対象レース数：2"));
        QVERIFY(screen.findChild<QLabel*>(QStringLiteral("lblOddsMishutoku"))->isHidden());

        // rows of one race: race row, odds row, payout row, with the core's cells
        const RaceListRow& race1 = screen.Result().rows[0];
        // The builder's cells for race 1 with two pattern columns must match the grid's first data
        // row column by column.
        const std::vector<std::string> rc = RaceRowCells(race1, 2);
        for (int c = 0; c < g->ColCount(); ++c)
            QCOMPARE(Cell(g, c, 1).toStdString(), rc[static_cast<size_t>(c)]);
        // Within a race the rows run race, odds, payout, with row kind codes 0, 2 and 1.
        QCOMPARE(Cell(g, kColRowKind, 2), QStringLiteral("2"));
        QCOMPARE(Cell(g, kColRowKind, 3), QStringLiteral("1"));
        // The odds row shows, under rank 1, the win odds of horse 5, the horse ranked first in
        // race 1.
        QCOMPARE(Cell(g, kColRank1, 2), QString::fromStdString(OddsCellText(WinOddsOf(5))));
        // The payout row holds the whole payout text in one course cell that is merged across the
        // row.
        QCOMPARE(Cell(g, kColCourse, 3).toStdString(), std::string(kRace1Payouts));
        QVERIFY(g->IsMergedCell(kColCourse, 3));
        QVERIFY(g->IsHtmlCell(kColRank1, 1));
        QCOMPARE(Cell(g, kColPattern1, 0), QStringLiteral("一致ﾊﾟﾀｰﾝ(1)"));
        QCOMPARE(Cell(g, kColPattern1 + 1, 3), QStringLiteral("的中340円"));

        // colours: finishing positions from the settings, odds of 10 or less in blue
        QCOMPARE(g->CellColor(kColRank1, 1), QColor(255, 0, 0));            // BgColor1 = 255: red
        QCOMPARE(g->CellColor(kColRank1 + 1, 1), QColor(0xFF, 0x99, 0xCC)); // 0xCC99FF as BGR
        // The fourth rank must not be painted in the first rank's colour; having no colour at all
        // also passes.
        QVERIFY(!g->CellColor(kColRank1 + 3, 1).isValid() || g->CellColor(kColRank1 + 3, 1) != QColor(255, 0, 0));
        QCOMPARE(g->item(1, kColRank1)->foreground().color(), QColor(Qt::blue)); // 7.5
        // In day mode the date, runners and matched columns are hidden by a width of 0. Search
        // mode widens the date column to 100.
        QVERIFY(g->ColWidth(kColDate) == 0 && g->ColWidth(kColRunners) == 0 && g->ColWidth(kColMatched) == 0);

        // Three entries: the all-patterns entry first, then one for each loaded pattern.
        auto* names = screen.findChild<QComboBox*>(QStringLiteral("cmbPatternName"));
        QCOMPARE(names->count(), 3);
        QCOMPARE(names->itemText(0), QStringLiteral("＊ 全パターン"));
        QVERIFY(screen.findChild<QPushButton*>(QStringLiteral("btnPatternKaime"))->isEnabled());
        // The hit-report button stays hidden unless the TekichuReport option is set, as the
        // hit-report test shows.
        QVERIFY(screen.findChild<QPushButton*>(QStringLiteral("btnOutputTekichuFile"))->isHidden());
    }

    void sortingKeepsEachRaceTogether() {
        Folder f;
        TfrmRaceIchiran screen(f.Services());
        screen.SetSide(Side::JRA);
        screen.ShowRaceDay("2024", "03", "09");
        StringGrid* g = screen.Grid();
        // race 2 ranks horse 5 first as well; sort by the race number, second click reverses
        g->horizontalHeader()->sectionClicked(kColRace);
        QCOMPARE(Cell(g, kColRace, 1), QStringLiteral("1"));
        g->horizontalHeader()->sectionClicked(kColRace);
        QCOMPARE(Cell(g, kColRace, 1), QStringLiteral("2"));
        // After the descending sort, each race's three rows must still be adjacent in the order 0,
        // 2, 1, and all three must share the race key cell.
        for (int race = 0; race < 2; ++race) {
            const int row = 1 + 3 * race;
            QCOMPARE(Cell(g, kColRowKind, row), QStringLiteral("0"));
            QCOMPARE(Cell(g, kColRowKind, row + 1), QStringLiteral("2"));
            QCOMPARE(Cell(g, kColRowKind, row + 2), QStringLiteral("1"));
            QCOMPARE(Cell(g, kColKeyRace, row + 1), Cell(g, kColKeyRace, row));
            QCOMPARE(Cell(g, kColKeyRace, row + 2), Cell(g, kColKeyRace, row));
        }
        QCOMPARE(Cell(g, kColCourse, 6).toStdString(), std::string(kRace1Payouts)); // race 1 now last
    }

    void headerArrowFollowsTheSortAndPatternCellsNameTheirPatterns() {
        Folder f;
        TfrmRaceIchiran screen(f.Services());
        screen.SetSide(Side::JRA);
        screen.ShowRaceDay("2024", "03", "09");
        QHeaderView* header = screen.Grid()->horizontalHeader();
        // No sort arrow is shown until a column has been clicked.
        QVERIFY(!header->isSortIndicatorShown());
        // the race number ascends first and flips on the second click; a rank column starts
        // with the highest index
        const struct {
            int column;
            Qt::SortOrder order;
        } clicks[] = {
            {kColRace, Qt::AscendingOrder}, {kColRace, Qt::DescendingOrder}, {kColRank1, Qt::DescendingOrder}};
        for (const auto& c : clicks) {
            header->sectionClicked(c.column);
            QVERIFY(header->isSortIndicatorShown());
            QCOMPARE(header->sortIndicatorSection(), c.column);
            QCOMPARE(header->sortIndicatorOrder(), c.order);
        }
        // a folder's column is labelled with the folder; its tool tip names the pattern in full
        QStringList tips;
        // Each pattern column's cell text must equal its tool tip, or be the tool tip's folder
        // part followed by "/".
        for (int n = 0; n < 2; ++n) {
            const QString label = Cell(screen.Grid(), kColPattern1 + n, 1);
            const QString tip = screen.Grid()->item(0, kColPattern1 + n)->toolTip();
            QVERIFY2(tip == label || tip.startsWith(label + QStringLiteral("/")),
                     qPrintable(label + QStringLiteral(" ") + tip));
            tips << tip;
        }
        // The tips are sorted first, so the check does not depend on which pattern got the first
        // column.
        tips.sort();
        QCOMPARE(tips, QStringList({QStringLiteral("box"), QStringLiteral("sub/a")}));
    }

    void buttonsCsvKaimeOddsPrintAndKind() {
        Folder f;
        TfrmRaceIchiran screen(f.Services());
        // Hand-offs are collected here instead of opening a vote screen.
        std::vector<TohyoHandOff> sent;
        screen.SetTohyoSender([&](Side, const TohyoHandOff& h) { sent.push_back(h); });
        screen.SetSide(Side::JRA);
        screen.ShowRaceDay("2024", "03", "09");

        // CSV: cancelled writes nothing, a chosen file gets the lines
        const auto csv = f.dir / "out.csv";
        // An empty file name acts as a cancelled save dialog, so no file may be written.
        f.prompter.QueueFileName("");
        screen.findChild<QPushButton*>(QStringLiteral("btnCsv"))->click();
        QVERIFY(!std::filesystem::exists(csv));
        // The dialog is offered the default CSV file name.
        QCOMPARE(f.prompter.FileRequests().back().fileName, std::string("データ.csv"));
        f.prompter.QueueFileName(csv.string());
        screen.findChild<QPushButton*>(QStringLiteral("btnCsv"))->click();
        QCOMPARE(SplitLines(ReadFile(csv)).size(), size_t(3));

        // 買い目抽出 with every pattern; a double click on a race row's pattern column
        screen.findChild<QPushButton*>(QStringLiteral("btnPatternKaime"))->click();
        QCOMPARE(sent.size(), size_t(1));
        QCOMPARE(sent[0].rows.size(), size_t(2 * 2)); // box and win rows of two races
        // A double click on the second pattern column of race row 1 hands off only that pattern,
        // for both races.
        screen.Grid()->CellDblClick(kColPattern1 + 1, 1);
        QCOMPARE(sent.size(), size_t(2));
        QCOMPARE(sent[1].rows.size(), size_t(2)); // the folder's win pattern, both races
        // The prompter log is cleared so that later Saw checks only see new messages.
        f.prompter.Clear();
        screen.Grid()->CellDblClick(kColPattern1, 2); // an odds row: nothing
        QCOMPARE(sent.size(), size_t(2));

        // odds: without JV-Link a warning; with it every race lacking final odds is fetched
        screen.findChild<QPushButton*>(QStringLiteral("btnOddsGet"))->setEnabled(true);
        // JVLinkAvailable is still false, so the fetch stops with a warning and no fetcher runs.
        screen.FetchOdds();
        QVERIFY(f.prompter.Saw("JV-Linkがインストールされていません"));
        f.config.JVLinkAvailable = true;
        std::vector<int> fetched;
        // The fetcher rewrites the odds file with both races, so re-reading it after the fetch
        // finds race 2's odds. Returning 0 means success.
        screen.SetOddsFetcher([&](Side, const std::string& course, int race, const Date&) {
            fetched.push_back(race);
            WriteFile(f.dir / "db" / "JRA" / "O1" / "2024" / "0309.DAT",
                      MakeO1({"20240309", "05", 1}) + "\r\n" + MakeO1({"20240309", course, race}) + "\r\n");
            return 0;
        });
        screen.FetchOdds();
        // Race 1 already has stored odds, so only race 2 is fetched.
        QCOMPARE(fetched, std::vector<int>{2});
        // Row 5 is race 2's odds row (1 + 3 × 1 + 1), which now shows horse 5's win odds.
        QCOMPARE(Cell(screen.Grid(), kColRank1, 5), QString::fromStdString(OddsCellText(WinOddsOf(5))));
        f.prompter.Clear();
        // Every race now has final odds, so a third fetch only reports that they are already
        // shown.
        screen.FetchOdds();
        QVERIFY(f.prompter.Saw("すでに確定オッズを表示中です"));

        // printing asks first
        int printed = 0;
        QString printedText;
        // The handler takes the place of a real printer and receives the document that would be
        // printed.
        screen.SetPrintHandler([&](QTextDocument& doc) {
            ++printed;
            printedText = doc.toPlainText();
        });
        // The confirmation is declined, so nothing is printed.
        f.prompter.QueueAnswer(false);
        screen.PrintList();
        QCOMPARE(printed, 0);
        f.prompter.QueueAnswer(true);
        screen.PrintList();
        QCOMPARE(printed, 1);
        QVERIFY(printedText.startsWith(QStringLiteral("日刊コンピ指数 2024/03/09")));
        QVERIFY(f.prompter.Saw("レース一覧を印刷します。よろしいですか？"));

        // another kind without a file: empty list, the choice is kept for the side
        screen.findChild<QComboBox*>(QStringLiteral("cboShisuKubun"))->setCurrentIndex(1);
        QCOMPARE(screen.Grid()->RowCount(), 1);
        QCOMPARE(screen.findChild<QLabel*>(QStringLiteral("lblRaceCount"))->text(), QStringLiteral("対象レース数：0"));
        QCOMPARE(f.config.JRASelectSisuNum, 1);
        QVERIFY(!screen.findChild<QPushButton*>(QStringLiteral("btnPatternKaime"))->isEnabled());

        // closing keeps the screen's settings
        screen.findChild<QCheckBox*>(QStringLiteral("chkTenkai"))->setChecked(true);
        screen.close();
        TConfig reread(f.dir.Path(), nullptr);
        reread.LoadFromIni();
        QVERIFY(reread.IchiranTenkai);
        QCOMPARE(reread.JRASelectSisuNum, 1);
    }

    // "すでに確定オッズを表示中です" is said only when every race has its final odds stored: a fetch
    // that fails, throws or is not wired says what went wrong instead, and what it fetched before
    // is shown.
    void oddsFetchThatDoesNotFinishIsNotCalledFinal_data() {
        QTest::addColumn<int>("outcome"); // 0 answers an error code, 1 throws, 2 no fetcher wired
        QTest::addColumn<QString>("message");
        QTest::newRow("error code") << 0 << QStringLiteral("オッズデータを取得できませんでした");
        QTest::newRow("exception") << 1 << QStringLiteral("オッズ取得例外\r\ncomponent gone");
        QTest::newRow("not wired") << 2 << QStringLiteral("オッズ取得例外\r\nオッズ取得機能が組み込まれていません");
    }
    void oddsFetchThatDoesNotFinishIsNotCalledFinal() {
        QFETCH(int, outcome);
        QFETCH(QString, message);
        Folder f;
        f.config.JVLinkAvailable = true;
        // Two races without odds: the fetch stops at the first.
        std::filesystem::remove(f.dir / "db" / "JRA" / "O1" / "2024" / "0309.DAT");
        TfrmRaceIchiran screen(f.Services());
        int calls = 0;
        // With outcome 2 no fetcher is installed, so the screen itself must report that the
        // function is missing.
        if (outcome != 2)
            screen.SetOddsFetcher([&](Side, const std::string&, int, const Date&) -> int {
                ++calls;
                if (outcome == 1) throw std::runtime_error("component gone");
                return -1;
            });
        screen.SetSide(Side::JRA);
        screen.ShowRaceDay("2024", "03", "09");
        screen.FetchOdds();
        // Whatever the outcome, the fetch stops after the first call.
        QCOMPARE(calls, outcome == 2 ? 0 : 1);
        QVERIFY(f.prompter.Saw(message.toStdString()));
        QVERIFY(!f.prompter.Saw("すでに確定オッズを表示中です"));
    }

    void hitReportButtonFollowsTheSetting() {
        Folder f;
        // The option is written to the ini and read back before the screen is built, so the screen
        // sees it when it is constructed.
        f.config.SetIniValue("Option", "TekichuReport", "1");
        f.config.SaveToIni();
        f.config.LoadFromIni();
        // An ABVJRA day file with a finished race 1 gives the hit report a result to find.
        WriteFile(f.dir / "ABVJRA" / "2024" / "0309.DAT", FinishedRace(1) + "\r\n");
        // This pattern bets on the ABVJRA kind's ranks rather than the NKNJRA kind shown on
        // screen.
        PatternRec abv = MarksPattern(1, 0, {{1}});
        abv.bets[0].kind = "ABVJRA";
        WritePatternFile(f.dir / "Patterns" / "abv.DAT", abv);
        TfrmRaceIchiran screen(f.Services());
        screen.SetSide(Side::JRA);
        screen.ShowRaceDay("2024", "03", "09");
        auto* button = screen.findChild<QPushButton*>(QStringLiteral("btnOutputTekichuFile"));
        QVERIFY(!button->isHidden());
        button->click();
        // The report is written as CP932 to Data/Tekichu.txt; each hit line starts with the kind's
        // name, a tab, and the course with the race.
        const std::string report = Cp932ToUtf8(ReadFile(f.dir / "Data" / "Tekichu.txt"));
        QVERIFY(report.find("ABV指数\t東京1R") != std::string::npos);
        QCOMPARE(screen.Result().kindCode, std::string("NKNJRA")); // the shown kind again
    }

    void searchModeShowsStatistics() {
        Folder f;
        TfrmRaceIchiran screen(f.Services());
        screen.BeginSearchMode(Side::JRA, 0);
        // Each race the screen accepts returns true. The second race is on another day and course,
        // so search mode can mix days.
        QVERIFY(screen.AddSearchRace(FinishedRace(1)));
        QVERIFY(screen.AddSearchRace(MakeIndexRecord({"20240310", "06", 11}, SixRunners(true))));
        screen.EndSearchMode();
        // The screen stays in search mode after the races are added.
        QVERIFY(screen.SearchMode());
        QVERIFY(screen.findChild<QWidget*>(QStringLiteral("pnlDay"))->isHidden());
        // Search mode hides the day panel and shows the statistics panel.
        QVERIFY(!screen.findChild<QWidget*>(QStringLiteral("pnlSyutugenritu"))->isHidden());
        QCOMPARE(screen.findChild<QLabel*>(QStringLiteral("lblGaitoRaceCount"))->text(),
                 QStringLiteral("該当レース数：2"));
        StringGrid* g = screen.Grid();
        QCOMPARE(g->ColWidth(kColDate), 100);
        QCOMPARE(Cell(g, kColDate, 3).toStdString(), std::string(kRace1Payouts)); // summary in column 0
        auto* rank = screen.findChild<StringGrid*>(QStringLiteral("grdSyutugenRank"));
        QCOMPARE(rank->Cell(1, 1), QStringLiteral("100%"));
        QCOMPARE(rank->Cell(0, 1), QStringLiteral("1着出現率"));
        auto* choice = screen.findChild<QComboBox*>(QStringLiteral("cmbSyutugenritu"));
        // Index 2 is kept in IchiranSyutugenritu when the screen closes, as the reread below
        // shows.
        choice->setCurrentIndex(2);
        f.prompter.Clear();
        // With no matching pattern on race row 1, a message is shown instead of a hand-off.
        g->CellDblClick(kColPattern1, 1);
        QVERIFY(f.prompter.Saw("一致するパターンがないので投票画面を表示できません"));
        screen.close();
        TConfig reread(f.dir.Path(), nullptr);
        reread.LoadFromIni();
        QCOMPARE(reread.IchiranSyutugenritu, 2);
    }

    void timedFetchRunsOnlyOnTodaysMiningDay() {
        Folder f;
        // Today's date comes from the clock, so the test holds on any day.
        const Date today = Now().date;
        // The kind list is replaced by a single MINTIM kind and reloaded, so kind 0 is now that
        // kind.
        WriteFile(f.dir / "Data" / "itemjra.dat", Utf8ToCp932("マイニング,MINTIM,x,201604,0,11\r\n"));
        f.sisu->LoadJraKinds();
        f.config.JVLinkAvailable = true;
        f.config.chkSokuhoTimer = true;
        // edtTime is read in minutes: 3 × 60 × 1000 gives the 180000 ms interval checked below.
        f.config.edtTime = "3";
        int fetches = 0;
        bool guarded = true;
        TfrmRaceIchiran screen(f.Services());
        // The fetcher records whether AutoFetchRunning is set during each call; after the tick it
        // must be clear again.
        screen.SetSokuhoFetcher([&] {
            ++fetches;
            guarded = guarded && f.config.AutoFetchRunning;
            return 0;
        });
        screen.SetSide(Side::JRA);
        screen.ShowRaceDay(today);
        QVERIFY(screen.SokuhoTimer()->isActive());
        QCOMPARE(screen.SokuhoTimer()->interval(), 180000);
        // The first tick is queued at once rather than after one interval, so waiting on the event
        // loop sees exactly one fetch.
        QTRY_COMPARE(fetches, 1); // one tick at once
        QVERIFY(guarded);
        QVERIFY(!f.config.AutoFetchRunning);
        QVERIFY(screen.SokuhoTimer()->isActive());
        f.config.AutoFetchRunning = true; // a download runs: the tick does nothing
        // The tick is called directly to show that it skips the fetch while AutoFetchRunning is
        // set.
        screen.SokuhoTick();
        QCOMPARE(fetches, 1);
        f.config.AutoFetchRunning = false;

        // Showing any day other than today stops the timer.
        screen.ShowRaceDay(today.AddDays(-1));
        QVERIFY(!screen.SokuhoTimer()->isActive());
    }

    void raceDaySelectionOpensTheChosenDay() {
        Folder f;
        // A second NKNJRA day, 2024/03/10, gives the selection grid two days.
        WriteFile(f.dir / "NKNJRA" / "2024" / "0310.DAT",
                  MakeIndexRecord({"20240310", "06", 1}, SixRunners(false)) + "\r\n");
        f.config.JRASelectSisuNum = 0;
        TfrmSelectKaisaibi select(f.config, *f.sisu, f.prompter, nullptr);
        std::vector<TfrmSelectKaisaibi::ChosenDay> opened;
        select.SetOpenRaceList([&](const TfrmSelectKaisaibi::ChosenDay& d) { opened.push_back(d); });
        select.SetSelectionSide(Side::JRA);
        QCOMPARE(select.windowTitle(), QStringLiteral("中央開催日選択"));
        StringGrid* g = select.Grid();
        // Header plus two days, newest first: 03/10 in row 1 with a two-digit year, 03/09 in row
        // 2.
        QCOMPARE(g->RowCount(), 3);
        QCOMPARE(g->Cell(0, 1), QStringLiteral("24年 03月 10日（日）"));
        QCOMPARE(g->Cell(1, 1), QStringLiteral("中山"));
        QCOMPARE(g->Cell(1, 2), QStringLiteral("東京"));
        // Column 3 is hidden by a width of 0.
        QCOMPARE(g->ColWidth(3), 0);
        auto* entry = select.findChild<QPushButton*>(QStringLiteral("btnInputCompi"));
        QVERIFY(!entry->isHidden());

        // A double click on row 2 opens 2024/03/09; the title passed on uses the four-digit year
        // format.
        g->CellDblClick(0, 2);
        QCOMPARE(opened.size(), size_t(1));
        QCOMPARE(opened[0].yyyy + opened[0].mm + opened[0].dd, std::string("20240309"));
        QCOMPARE(opened[0].title, std::string("2024年 03月 09日（土）"));

        // a kind without files: empty list, the button disabled; the entry button is hidden
        auto* kinds = select.findChild<QComboBox*>(QStringLiteral("cboShisuKubun"));
        // Kind 1 (ABVJRA) has no day files, so only the header row is left.
        kinds->setCurrentIndex(1);
        QCOMPARE(g->RowCount(), 1);
        QVERIFY(!select.findChild<QPushButton*>(QStringLiteral("btnRaceIchiran"))->isEnabled());
        QVERIFY(entry->isHidden());
        // Closing keeps the kind choice in the shared config.
        select.close();
        QCOMPARE(f.config.JRASelectSisuNum, 1);

        // The NAR kind NKNNAN has no day files either, so its grid is only the header.
        TfrmSelectKaisaibi nar(f.config, *f.sisu, f.prompter, nullptr);
        nar.SetSelectionSide(Side::NAR);
        QCOMPARE(nar.windowTitle(), QStringLiteral("南関東開催日選択"));
        QCOMPARE(nar.Grid()->RowCount(), 1);
    }
};

QTEST_MAIN(RaceListScreenTest)
#include "RaceListScreenTest.moc"
