// The bulk voting screen, headless: the race list's hand-off, editing, allocation, extraction,
// odds refresh, the vote button's checks, the started-race warning, saved lists and printing.
#include "betting/ui/TfrmTohyo.h"

#include "betting/TKaimeSave.h"
#include "betting/ui/TfraChushutsuJoken.h"
#include "frame/ExceptionLog.h"
#include "frame/TConfig.h"
#include "frame/TErrorLog.h"
#include "index/TSisu.h"
#include "platform/DateTime.h"
#include "platform/FileIo.h"
#include "platform/IniFile.h"
#include "racelist/BetModel.h"
#include "racelist/RaceListData.h"
#include "racelist/ui/TfrmRaceIchiran.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDir.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTextDocument>
#include <QtTest>

using namespace varnello;
using namespace varnello::test;

namespace {

// A program folder with the day 2024/03/09 of NKNJRA (race 1 run, race 2 not), the win odds of
// race 1 (interim) and two patterns: win on rank 1, and a quinella box of ranks 1-3.
struct Folder {
    TempDir dir;
    // Built from the temporary folder, so settings and the ini file stay inside it.
    TConfig config{dir.Path(), nullptr};
    ScriptedPrompter prompter;
    ExceptionLog exceptions{dir / "logs", "varnello"};
    TErrorLog log{dir / "logs", nullptr};
    // Created in the constructor only after the item files are written, since LoadJraKinds and
    // LoadNarKinds run right after it.
    std::unique_ptr<TSisu> sisu;

    // Sent bets and questions of the hooks.
    std::vector<std::vector<TohyoRow>> sent;
    // One flag per sendVote call, kept in step with `sent`.
    std::vector<bool> resendFlags;
    std::vector<TohyoSendOutcome> outcomes; // answered in turn; Done without a message when empty
    // Counts calls of the askIpatCodes hook. When ipatAnswer is true the hook also sets an Inet ID
    // in the config, so a later vote finds one set.
    int ipatAsked = 0;
    bool ipatAnswer = false;
    // Answers for the overwrite question, taken from the front. The hook returns 3 (the cancel
    // answer, see overwriteDialogAnswers) once they run out.
    std::vector<int> uwagakiAnswers;
    std::vector<UwagakiKind> uwagakiAsked;
    // Date, course and race of each fetchOdds call, one entry per call.
    std::vector<std::string> fetched;
    // Run inside each fetch, so a test can rewrite the stored odds while the refresh is under way.
    std::function<void()> onFetch;
    // A clone of the document handed to the print hook; it stays null until printing goes ahead.
    std::unique_ptr<QTextDocument> printed;

    Folder() {
        // The item files are CP932 text with CRLF line ends.
        WriteFile(dir / "Data" / "itemjra.dat", Utf8ToCp932("日刊コンピ指数,NKNJRA,x,201604,0,11\r\n"));
        WriteFile(dir / "Data" / "itemnan.dat", Utf8ToCp932("南関コンピ,NKNNAN,x,201604,0,12\r\n"));
        // Race 1 of the day has finished and race 2, with six runners, has not.
        WriteFile(dir / "NKNJRA" / "2024" / "0309.DAT",
                  JoinLinesCrLf({FinishedRace(1), RaceLine(2, SixRunners(false))}));
        OddsOptions interim;
        interim.dataKind = '1';
        WriteFile(dir / "db" / "JRA" / "O1" / "2024" / "0309.DAT", MakeO1({"20240309", "05", 1}, interim) + "\r\n");
        WritePatternFile(dir / "Patterns" / "sub" / "a.DAT", MarksPattern(1, 0, {{1}}));
        WritePatternFile(dir / "Patterns" / "box.DAT", MarksPattern(4, 2, {{1, 2, 3}}));
        log.SetShowDialog(false);
        sisu = std::make_unique<TSisu>(config, &prompter);
        sisu->LoadJraKinds();
        sisu->LoadNarKinds();
        // Set after the kinds are loaded; narScreens and other tests set NVLinkAvailable
        // themselves where the non-JRA side needs it.
        config.JVLinkAvailable = true;
    }
    TohyoScreenContext Context() {
        TohyoScreenContext c;
        c.config = &config;
        c.prompter = &prompter;
        c.exceptions = &exceptions;
        c.log = &log;
        // Returns 0 for success; the failure test swaps in a hook returning -1.
        c.fetchOdds = [this](Side, const std::string& course, int race, const Date& d) {
            fetched.push_back(d.Ymd() + course + std::to_string(race));
            if (onFetch) onFetch();
            return 0;
        };
        c.sendVote = [this](Side, const std::vector<TohyoRow>& rows, const Date&, bool resend) {
            sent.push_back(rows);
            resendFlags.push_back(resend);
            // A default-constructed outcome when nothing is queued; otherwise queued outcomes are
            // used in order.
            if (outcomes.empty()) return TohyoSendOutcome{};
            TohyoSendOutcome o = outcomes.front();
            outcomes.erase(outcomes.begin());
            return o;
        };
        c.askIpatCodes = [this] {
            ++ipatAsked;
            if (ipatAnswer) config.IpatInetId = "ABCD1234";
            return ipatAnswer;
        };
        c.askUwagaki = [this](UwagakiKind kind, const std::string&) {
            uwagakiAsked.push_back(kind);
            if (uwagakiAnswers.empty()) return 3;
            const int a = uwagakiAnswers.front();
            uwagakiAnswers.erase(uwagakiAnswers.begin());
            return a;
        };
        // The clone belongs to the fixture, so it outlives the document the screen passes in.
        c.print = [this](QTextDocument& doc) { printed.reset(doc.clone()); };
        return c;
    }
    // The race list's "買い目抽出" of every pattern, with the list freed before the voting screen
    // reads a single odds value.
    TohyoHandOff HandOff() {
        // The sender stores the hand-off into `out` by reference. The race list is destroyed when
        // this returns, so the screen cannot read odds through it.
        TohyoHandOff out;
        auto list =
            std::make_unique<TfrmRaceIchiran>(RaceListServices{config, *sisu, prompter, &log, &exceptions, nullptr});
        list->SetTohyoSender([&out](Side, const TohyoHandOff& h) { out = h; });
        list->SetSide(Side::JRA);
        list->ShowRaceDay("2024", "03", "09");
        // The all-patterns entry sends the bets of both pattern files for both races of the day.
        list->SendKaime({kAllPatternsEntry});
        return out;
    }
};

template <typename T> T* Child(QWidget& w, const char* name) {
    T* c = w.findChild<T*>(QString::fromUtf8(name));
    // Stops the run at once when a widget name does not match, rather than going on with a null
    // pointer.
    if (!c) qFatal("no child %s", name);
    return c;
}

QString Cell(const TfrmTohyo& s, int row, int col) {
    // Reads the display text of one cell through the screen's model.
    return s.Model()->data(s.Model()->index(row, col)).toString();
}

void SetStake(TfrmTohyo& s, int row, const QString& yen) {
    // Goes through the model's edit role like the grid's editor, so the hundred-yen check and its
    // prompt run too.
    s.Model()->setData(s.Model()->index(row, kTohyoColStake), yen, Qt::EditRole);
}

} // namespace

class TohyoScreenTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Two patterns times two races give four rows. Every row comes in checked with a stake of 0.
    // The win bet on rank 1 shows horse 05, and the quinella box of ranks 1 to 3 shows 03, 05 and
    // 08 with 3 points (three pairs).
    void takesTheRaceListsBetsWithOddsOfItsOwn() {
        Folder f;
        const TohyoHandOff handOff = f.HandOff(); // the race list is gone from here on
        QCOMPARE(handOff.rows.size(), size_t{4});
        TfrmTohyo screen(f.Context());
        // The odds shown are read by the screen's own model, because the race list was freed
        // inside HandOff.
        screen.ReceiveHandOff(Side::JRA, handOff);
        QCOMPARE(screen.Model()->rowCount(), 4);
        int wins = 0, boxes = 0;
        for (int r = 0; r < 4; ++r) {
            const TohyoRow& row = screen.List().Rows()[static_cast<size_t>(r)];
            QVERIFY(row.selected);
            QCOMPARE(Cell(screen, r, kTohyoColNo), QString::number(r + 1));
            QCOMPARE(Cell(screen, r, kTohyoColDate), QStringLiteral("03/09"));
            QCOMPARE(Cell(screen, r, kTohyoColCourse), QStringLiteral("東京"));
            QCOMPARE(Cell(screen, r, kTohyoColStake), QStringLiteral("0"));
            if (row.betType == kBetTansho) {
                ++wins;
                QCOMPARE(Cell(screen, r, kTohyoColKaime), QStringLiteral("05"));
                QCOMPARE(Cell(screen, r, kTohyoColType), QStringLiteral("単勝"));
                // race 1 has win odds, race 2 none
                QCOMPARE(Cell(screen, r, kTohyoColOdds), row.raceNumber == 1 ? QStringLiteral("7.5") : QString());
            } else {
                ++boxes;
                QCOMPARE(Cell(screen, r, kTohyoColKaime), QStringLiteral("ＢＯＸ 03,05,08"));
                QCOMPARE(Cell(screen, r, kTohyoColPoints), QStringLiteral("3"));
                QCOMPARE(Cell(screen, r, kTohyoColOdds), QString());
            }
        }
        QCOMPARE(wins, 2);
        QCOMPARE(boxes, 2);
        // The labels count selected rows (4) and their total stake (0).
        QCOMPARE(Child<QLabel>(screen, "lblTensu")->text(), QStringLiteral("4"));
        QCOMPARE(Child<QLabel>(screen, "lblKingaku")->text(), QStringLiteral("0"));
        // a week-old race day: no odds refresh
        QVERIFY(!screen.btnOddsGet->isEnabled());
        // the headers, and only columns 0-12 shown
        QCOMPARE(screen.Model()->columnCount(), 13);
        QCOMPARE(screen.Model()->headerData(kTohyoColOdds, Qt::Horizontal).toString(), QStringLiteral("オッズ"));
        QCOMPARE(screen.Model()->headerData(kTohyoColPayout, Qt::Horizontal).toString(), QStringLiteral("払戻額"));
    }

    void stakesAreEditedInHundredsAndChecksDriveTheTotals() {
        Folder f;
        TfrmTohyo screen(f.Context());
        screen.ReceiveHandOff(Side::JRA, f.HandOff());
        // The box row is whichever of the first two rows is multi-point; the hand-off order is not
        // assumed.
        const int box = screen.List().Rows()[0].IsSingle() ? 1 : 0;
        SetStake(screen, box, QStringLiteral("50"));
        // 50 is refused with the stake-unit prompt, and the cell keeps 0.
        QVERIFY(f.prompter.Saw(kTohyoStakeUnitMessage));
        QCOMPARE(Cell(screen, box, kTohyoColStake), QStringLiteral("0"));
        SetStake(screen, box, QStringLiteral("300"));
        // The total column is stake times points: 300 × 3 = 900.
        QCOMPARE(Cell(screen, box, kTohyoColTotal), QStringLiteral("900"));
        QCOMPARE(Child<QLabel>(screen, "lblKingaku")->text(), QStringLiteral("900"));
        screen.Model()->setData(screen.Model()->index(box, kTohyoColSelect), Qt::Unchecked, Qt::CheckStateRole);
        // Unchecking the box leaves the three win rows, all at 0 yen.
        QCOMPARE(Child<QLabel>(screen, "lblTensu")->text(), QStringLiteral("3"));
        QCOMPARE(Child<QLabel>(screen, "lblKingaku")->text(), QStringLiteral("0"));
        // Enter goes down a row, typing a stake and Enter too; not past the last row
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); // the refused edit reopened above
        screen.Grid()->setFocus();
        screen.Grid()->setCurrentIndex(screen.Model()->index(0, kTohyoColStake));
        // Return on a stake cell moves the current cell one row down.
        QTest::keyClick(screen.Grid(), Qt::Key_Return);
        QCOMPARE(screen.Grid()->currentIndex().row(), 1);
        // F2 opens the stake editor, found by its object name.
        QTest::keyClick(screen.Grid(), Qt::Key_F2);
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY(editor && editor->objectName() == QStringLiteral("edtStake"));
        editor->setText(QStringLiteral("400"));
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_COMPARE(screen.List().Rows()[1].stake, 400); // the editor commits on the next turn of the loop
        // Return inside the editor both commits and moves on, from row 1 to row 2.
        QCOMPARE(screen.Grid()->currentIndex().row(), 2);
        screen.Grid()->setCurrentIndex(screen.Model()->index(3, kTohyoColStake));
        // On the last row Return keeps the current cell where it is.
        QTest::keyClick(screen.Grid(), Qt::Key_Return);
        QCOMPARE(screen.Grid()->currentIndex().row(), 3);
        // only the check box and the stake are editable
        for (int c = 0; c < kTohyoShownColumns; ++c) {
            const Qt::ItemFlags fl = screen.Model()->flags(screen.Model()->index(0, c));
            QCOMPARE(bool(fl & Qt::ItemIsEditable), c == kTohyoColStake);
            QCOMPARE(bool(fl & Qt::ItemIsUserCheckable), c == kTohyoColSelect);
        }
    }

    void allocationFillsStakesAndPayouts() {
        Folder f;
        TfrmTohyo screen(f.Context());
        std::vector<TohyoRow> rows;
        // Three win bets at 2.4, 5.6 and 33.1, each with bet text, since a row without text ends
        // the totals.
        for (auto [h, odds] : {std::pair{1, 24}, std::pair{2, 56}, std::pair{3, 331}}) {
            TohyoRow r;
            r.patternName = "p", r.date = "20240309", r.courseCode = "05", r.raceNumber = 11;
            r.betType = kBetTansho, r.horses = {h, 0, 0}, r.oddsTenths = odds, r.kaimeText = "x";
            rows.push_back(r);
        }
        screen.AddRows(rows);
        screen.radKintoHaraimodoshi->setChecked(true);
        // The equal-payout mode disables the unit-price field and uses only the total.
        QVERIFY(!screen.edtTanka->isEnabled());
        screen.edtTotalKingaku->setText(QStringLiteral("1000"));
        screen.Haibun();
        // 1000 yen is split in hundreds as 600, 300 and 100, giving payouts of 1440, 1680 (300 ×
        // 5.6) and 3310.
        QCOMPARE(Cell(screen, 0, kTohyoColStake), QStringLiteral("600"));
        QCOMPARE(Cell(screen, 1, kTohyoColStake), QStringLiteral("300"));
        QCOMPARE(Cell(screen, 2, kTohyoColStake), QStringLiteral("100"));
        QCOMPARE(Cell(screen, 0, kTohyoColPayout), QStringLiteral("1440"));
        QCOMPARE(Cell(screen, 2, kTohyoColPayout), QStringLiteral("3310"));
        // The label shows the total with a thousands separator.
        QCOMPARE(Child<QLabel>(screen, "lblKingaku")->text(), QStringLiteral("1,000"));

        screen.radKintoKai->setChecked(true);
        // Switching to the equal-stake mode clears and disables the total field.
        QVERIFY(screen.edtTotalKingaku->text().isEmpty() && !screen.edtTotalKingaku->isEnabled());
        screen.edtTanka->setText(QStringLiteral("150"));
        screen.Haibun();
        // A unit price that is not a whole hundred is refused with a prompt and changes no stake.
        QVERIFY(f.prompter.Saw("投票単価は100円単位で入力して下さい"));
        QCOMPARE(Cell(screen, 0, kTohyoColStake), QStringLiteral("600")); // untouched
        screen.edtTanka->setText(QStringLiteral("200"));
        screen.Haibun();
        // 200 on each of the three rows gives 600.
        QCOMPARE(Child<QLabel>(screen, "lblKingaku")->text(), QStringLiteral("600"));
    }

    void extractionUsesTheFramesOddsRow() {
        Folder f;
        TfrmTohyo screen(f.Context());
        screen.ReceiveHandOff(Side::JRA, f.HandOff());
        // SetOdds takes the lower limit, the upper limit and the range flag of the extraction
        // frame.
        screen.Frame()->SetOdds(QStringLiteral("5.0"), QString(), false);
        screen.btnKaimeChushutsu->click();
        // only race 1's win bet (7.5) passes; multi-point rows and a bet without odds do not
        for (const TohyoRow& r : screen.List().Rows())
            QCOMPARE(r.selected, r.IsSingle() && r.raceNumber == 1);
        // A range whose upper limit is below its lower one is refused before any row is touched.
        screen.Frame()->SetOdds(QStringLiteral("10"), QStringLiteral("3"), true);
        screen.btnKaimeChushutsu->click();
        QVERIFY(f.prompter.Saw("オッズの範囲指定が不正です"));
        // The count still shows the one row left by the first extraction.
        QCOMPARE(Child<QLabel>(screen, "lblTensu")->text(), QStringLiteral("1")); // rows untouched
        screen.Frame()->SetOdds(QStringLiteral("8.0"), QString(), false);
        screen.btnKaimeChushutsu->click();
        // Nothing reaches 8.0, so the no-match message is prompted.
        QVERIFY(f.prompter.Saw(kTohyoNoMatchMessage));
    }

    void oddsRefreshReadsTheFetchedOddsAfterTheRaceListIsGone() {
        Folder f;
        TfrmTohyo screen(f.Context());
        TohyoHandOff h = f.HandOff();
        for (TohyoHandOffRow& r : h.rows)
            r.date = Now().date.Ymd(); // today, so the refresh is allowed
        // today's race day has interim odds of race 1 only
        const std::string ymd = Now().date.Ymd();
        // Rewrites today's win odds of race 1 with every horse's odds raised by `plus`. Each
        // horse's four-digit field sits 8 characters after the previous one, horse 5's at 44 + 4 ×
        // 8 + 2 = 78.
        auto storeToday = [&](int plus, int runners) {
            OddsOptions o;
            o.dataKind = '1';
            o.runners = runners;
            std::string rec = MakeO1({ymd, "05", 1}, o);
            for (int horse = 1; horse <= runners; ++horse)
                SetField(rec, 44 + static_cast<size_t>(horse - 1) * 8 + 2, 4, ZeroPad(WinOddsOf(horse) + plus, 4));
            WriteFile(f.dir / "db" / "JRA" / "O1" / ymd.substr(0, 4) / (ymd.substr(4) + ".DAT"), rec + "\r\n");
        };
        storeToday(0, 18);
        screen.ReceiveHandOff(Side::JRA, h);
        // The refresh button is enabled only because the rows are now dated today.
        QVERIFY(screen.btnOddsGet->isEnabled());
        auto race1Win = [&screen]() -> const TohyoRow& {
            for (const TohyoRow& r : screen.List().Rows())
                if (r.IsSingle() && r.raceNumber == 1) return r;
            qFatal("no win bet on race 1");
        };
        // The odds come from today's stored file as soon as the hand-off arrives.
        QCOMPARE(race1Win().oddsTenths, WinOddsOf(5));
        f.onFetch = [&] { storeToday(10, 18); };
        screen.btnOddsGet->click();
        QCOMPARE(f.fetched.size(), size_t{2}); // both races, neither final
        // The fetch hook rewrote the file during the refresh, and the screen read the new value
        // afterwards.
        QCOMPARE(race1Win().oddsTenths, WinOddsOf(5) + 10);
        QVERIFY(race1Win().selected);
        // horse 5 is gone from the table: no odds, unchecked
        f.onFetch = [&] { storeToday(10, 4); };
        screen.btnOddsGet->click();
        QCOMPARE(race1Win().oddsTenths, 0);
        QVERIFY(!race1Win().selected);
        // the fetch fails: a warning and the refresh ends
        Folder g;
        TohyoScreenContext c = g.Context();
        c.fetchOdds = [](Side, const std::string&, int, const Date&) { return -1; };
        TfrmTohyo failing(c);
        failing.ReceiveHandOff(Side::JRA, h);
        failing.OddsGet();
        QVERIFY(g.prompter.Saw("オッズデータを取得できませんでした"));
        // After a failed fetch the screen is enabled again.
        QVERIFY(failing.isEnabled());
    }

    void theVoteButtonChecksThenSendsTheSelectedRows() {
        Folder f;
        TfrmTohyo screen(f.Context());
        const TohyoHandOff h = f.HandOff();
        screen.ReceiveHandOff(Side::JRA, h);
        screen.btnTohyo->click();
        // With no stake anywhere the zero-total message comes first.
        QVERIFY(f.prompter.Saw(kTohyoZeroTotalMessage));
        SetStake(screen, 0, QStringLiteral("100"));
        f.prompter.Clear();
        screen.btnTohyo->click();
        QVERIFY(f.prompter.Saw(kTohyoNoStakeMessage));
        // The no-stake check points at row 1, and the screen moves the current cell to that row's
        // stake.
        QCOMPARE(screen.Grid()->currentIndex().row(), 1);
        QCOMPARE(screen.Grid()->currentIndex().column(), int(kTohyoColStake));
        for (int r = 1; r < 4; ++r)
            SetStake(screen, r, QStringLiteral("200"));
        // Unchecking row 3 leaves rows 0 to 2 to be sent.
        screen.Model()->setData(screen.Model()->index(3, kTohyoColSelect), Qt::Unchecked, Qt::CheckStateRole);
        QVERIFY(f.sent.empty());

        // the races of 2024/03/09 have started: the label shows and the vote asks first
        QVERIFY(!screen.lblHassoWarning->isHidden());
        f.prompter.Clear();
        // Answering no to the started-race question sends nothing.
        f.prompter.QueueAnswer(false);
        screen.btnTohyo->click();
        QVERIFY(f.prompter.Saw(kTohyoStartedQuestion));
        QVERIFY(f.sent.empty());
        // no IPAT code yet: the dialog comes first, and a cancel ends the vote
        f.prompter.QueueAnswer(true);
        screen.btnTohyo->click();
        QCOMPARE(f.ipatAsked, 1);
        QVERIFY(f.sent.empty());
        f.ipatAnswer = true;
        // The first send warns of a possible resend, and the screen asks before sending again with
        // the resend flag set.
        f.outcomes = {{TohyoSendOutcome::State::ResendWarning, "同じ買い目が購入済みの可能性があります"},
                      {TohyoSendOutcome::State::Done, "投票しました"}};
        f.prompter.QueueAnswer(true); // started races
        f.prompter.QueueAnswer(true); // send again
        screen.btnTohyo->click();
        QCOMPARE(f.ipatAsked, 2);
        // The codes are asked for again on this vote, and two sends follow: the first without the
        // flag, the second with it.
        QCOMPARE(f.sent.size(), size_t{2});
        QCOMPARE(f.resendFlags, (std::vector<bool>{false, true}));
        // The sent rows keep list order with their stakes: 100, 200, 200.
        QCOMPARE(f.sent[1].size(), size_t{3});
        QCOMPARE(f.sent[1][0].stake, 100);
        QCOMPARE(f.sent[1][2].stake, 200);
        QVERIFY(f.prompter.Saw("投票しました"));
        // The screen, the vote button and the grid are all enabled again once the vote is done.
        QVERIFY(screen.isEnabled() && screen.btnTohyo->isEnabled() && screen.Grid()->isEnabled());
    }

    void startedRaceWarningFollowsTheRows() {
        Folder f;
        TfrmTohyo screen(f.Context());
        QVERIFY(screen.lblHassoWarning->isHidden());
        TohyoHandOff h = f.HandOff();
        const DateTime later = Now().AddDays(1);
        for (TohyoHandOffRow& r : h.rows)
            r.date = later.date.Ymd(), r.startTime = "2359";
        h.raceStarted = false;
        screen.ReceiveHandOff(Side::JRA, h);
        QVERIFY(screen.lblHassoWarning->isHidden());
        // the race list's flag shows it
        h.raceStarted = true;
        screen.ReceiveHandOff(Side::JRA, h);
        QVERIFY(!screen.lblHassoWarning->isHidden());
        // a start time that has passed shows it too, on the next check
        h.raceStarted = false;
        // Here the label shows because one row is dated yesterday, even with the flag down.
        h.rows[0].date = Now().AddDays(-1).date.Ymd();
        screen.ReceiveHandOff(Side::JRA, h);
        QVERIFY(!screen.lblHassoWarning->isHidden());
        screen.ClearKaime();
        // Clearing the rows hides the label again.
        QVERIFY(screen.lblHassoWarning->isHidden());
    }

    void savedListsRoundTripThroughTheButtons() {
        Folder f;
        TfrmTohyo screen(f.Context());
        QVERIFY(!screen.btnKaimeSave->isHidden() && !screen.btnKaimeLoad->isHidden());
        screen.btnKaimeSave->click();
        // Saving an empty list only prompts.
        QVERIFY(f.prompter.Saw(kKaimeNothingToSaveMessage));

        screen.ReceiveHandOff(Side::JRA, f.HandOff());
        SetStake(screen, 0, QStringLiteral("300"));
        screen.Model()->setData(screen.Model()->index(2, kTohyoColSelect), Qt::Unchecked, Qt::CheckStateRole);
        const std::vector<TohyoRow> before = screen.List().Rows();
        const std::string file = (f.dir / "Kaime" / "list.dat").string();
        f.prompter.QueueFileName(file);
        screen.btnKaimeSave->click();
        QVERIFY(f.prompter.Saw(kKaimeSavedMessage));
        // A new file is written without the overwrite question.
        QVERIFY(f.uwagakiAsked.empty());
        // The file dialog opens in the Kaime folder of the program folder.
        QCOMPARE(f.prompter.FileRequests().back().folder, (f.dir / "Kaime").string());

        // saving again over it: "追加" keeps the file's lines, "キャンセル" writes nothing
        f.uwagakiAnswers = {2};
        f.prompter.QueueFileName(file);
        screen.btnKaimeSave->click();
        TKaimeSave check;
        QCOMPARE(check.LoadFromFile(file), 0);
        QCOMPARE(check.Count(), 8);
        f.uwagakiAnswers = {1};
        f.prompter.QueueFileName(file);
        screen.btnKaimeSave->click();
        QCOMPARE(check.LoadFromFile(file), 0);
        QCOMPARE(check.Count(), 4);

        // loading over the rows with "上書き" gives the same rows back
        f.uwagakiAnswers = {1};
        f.prompter.QueueFileName(file);
        screen.btnKaimeLoad->click();
        QCOMPARE(f.uwagakiAsked.back(), UwagakiKind::Load);
        QCOMPARE(screen.List().Size(), before.size());
        for (size_t i = 0; i < before.size(); ++i) {
            const TohyoRow& a = before[i];
            const TohyoRow& b = screen.List().Rows()[i];
            QCOMPARE(b.kaimeText, a.kaimeText);
            QCOMPARE(b.selected, a.selected);
            QCOMPARE(b.stake, a.stake);
            QCOMPARE(b.oddsTenths, a.oddsTenths);
            QCOMPARE(b.points, a.points);
            QCOMPARE(b.patternName, a.patternName);
        }
        // Row 2 was unchecked before saving and comes back unchecked, so the count is 3.
        QCOMPARE(Child<QLabel>(screen, "lblTensu")->text(), QStringLiteral("3"));

        // an empty file: the warning, and after "上書き" an empty grid; "追加" keeps the rows
        WriteFile(f.dir / "Kaime" / "empty.dat", "");
        // For an empty file the warning is prompted, and answer 2 keeps the current rows.
        f.uwagakiAnswers = {2};
        f.prompter.QueueFileName((f.dir / "Kaime" / "empty.dat").string());
        screen.btnKaimeLoad->click();
        QVERIFY(f.prompter.Saw(kKaimeEmptyFileMessage));
        QCOMPARE(screen.List().Size(), before.size());
        f.uwagakiAnswers = {1};
        f.prompter.QueueFileName((f.dir / "Kaime" / "empty.dat").string());
        // Answer 1 with an empty file leaves an empty grid.
        screen.btnKaimeLoad->click();
        QCOMPARE(screen.List().Size(), size_t{0});
    }

    void printsColumnsZeroToTenWithTheTitle() {
        Folder f;
        TfrmTohyo screen(f.Context());
        screen.ReceiveHandOff(Side::JRA, f.HandOff());
        // The print button asks first; answering no prints nothing.
        f.prompter.QueueAnswer(false);
        screen.btnPrint->click();
        QVERIFY(!f.printed);
        f.prompter.QueueAnswer(true);
        screen.btnPrint->click();
        QVERIFY(f.printed);
        QCOMPARE(f.printed->metaInformation(QTextDocument::DocumentTitle), QStringLiteral("ヴァルネロ 買い目リスト"));
        const QString text = f.printed->toPlainText();
        // The stake header is printed but not the total one, since printing stops at column 10.
        QVERIFY(text.contains(QStringLiteral("購入額")));
        QVERIFY(!text.contains(QStringLiteral("総購入額")));
        QVERIFY(text.contains(QStringLiteral("ＢＯＸ 03,05,08")));
    }

    // The printed list: a title of normal size above a table as wide as the page (laid out in the
    // device's resolution, not in a corner of a 300-dpi page).
    void printedPageTableFillsThePageWidth() {
        Folder f;
        TfrmTohyo screen(f.Context());
        screen.ReceiveHandOff(Side::JRA, f.HandOff());
        std::unique_ptr<QTextDocument> doc = screen.PrintDocument();
        QImage page(2480, 3508, QImage::Format_RGB32); // A4 at 300 dpi
        // 11811 dots per meter is 300 dpi (300 / 0.0254).
        page.setDotsPerMeterX(11811);
        page.setDotsPerMeterY(11811);
        page.fill(Qt::white);
        const QSizeF size(page.width(), page.height());
        // The whole list fits on one page.
        QCOMPARE(LayOutPrintPages(*doc, &page, size), 1);
        {
            QPainter painter(&page);
            PaintPrintPage(*doc, painter, size, 0);
        }
        // The ink of a band of rows: its left and right ends and its top and bottom.
        auto ink = [&page](int top, int bottom) {
            QRect box;
            for (int y = top; y < bottom; ++y) {
                const auto* line = reinterpret_cast<const QRgb*>(page.constScanLine(y));
                for (int x = 0; x < page.width(); ++x)
                    if (qGray(line[x]) < 128) box |= QRect(x, y, 1, 1);
            }
            return box;
        };
        // A twentieth of the page (175 pixel rows) at the top is searched for the title, and the
        // rest, less a band at the foot, for the table.
        const int band = page.height() / 20;
        const QRect table = ink(band, page.height() - band);
        // The table must cover at least 90% of the page width, 2232 of 2480 pixels.
        QVERIFY2(table.width() >= page.width() * 9 / 10, qPrintable(QString::number(table.width())));
        QVERIFY(table.height() > 0);
        const QRect title = ink(0, band);
        // 12 points at 300 dpi: about 50 pixels high, not a banner.
        QVERIFY2(title.height() > 20 && title.height() < 90, qPrintable(QString::number(title.height())));
    }

    // The account box shows the figures of the side the rows are voted on.
    void accountBoxFollowsTheSide() {
        Folder f;
        TohyoScreenContext c = f.Context();
        // The first field is the result code (-900 on failure, as in accountQueryAndSettings),
        // followed by three amounts per side.
        c.queryBalance = [](Side side) {
            return side == Side::JRA ? TohyoBalance{0, 3000, 1200, 98000} : TohyoBalance{0, 500, 0, 20000};
        };
        TfrmTohyo screen(c);
        TohyoHandOff h = f.HandOff();
        screen.ReceiveHandOff(Side::JRA, h);
        screen.btnZandaka->click();
        QCOMPARE(screen.edtKonyuGendo->text(), QStringLiteral("98,000"));
        // 98,000 + 3,000 - 1,200 = 99,800 for the starting balance.
        QCOMPARE(screen.edtKaishiZandaka->text(), QStringLiteral("99,800"));
        for (TohyoHandOffRow& r : h.rows)
            r.date = "20110413", r.courseCode = "44";
        // The rows move to the non-JRA side with another date and course code.
        screen.ReceiveHandOff(Side::NAR, h);
        // NAR not queried yet: no IPAT figures under its name
        QCOMPARE(screen.grpKoza->title(), QStringLiteral("投票口座情報"));
        for (QLineEdit* e :
             {screen.edtKaishiZandaka, screen.edtHonjitsuToshi, screen.edtHonjitsuHaraimodoshi, screen.edtKonyuGendo})
            QVERIFY(e->text().isEmpty());
        screen.btnZandaka->click();
        QCOMPARE(screen.edtKonyuGendo->text(), QStringLiteral("20,000"));
        QCOMPARE(screen.edtHonjitsuToshi->text(), QStringLiteral("500"));
        // 20,000 + 500 - 0 = 20,500.
        QCOMPARE(screen.edtKaishiZandaka->text(), QStringLiteral("20,500"));
        screen.ReceiveHandOff(Side::JRA, f.HandOff());
        // Back on JRA the figures already queried return without another click, so they are kept
        // per side.
        QCOMPARE(screen.edtKonyuGendo->text(), QStringLiteral("98,000"));
    }

    // A NAR vote asks first with the bets, their points and the total; a no sends nothing.
    void narVoteAsksWithCountAndTotal() {
        // The clock is fixed before the race day, so no race counts as started and no started-race
        // question comes first.
        SetClockForTesting([] { return DateTime{Date{2011, 4, 12}, 10, 0, 0, 0}; }); // the day before
        Folder f;
        f.config.NVLinkAvailable = true;
        TohyoScreenContext c = f.Context();
        c.accountNote = [](Side side) { return side == Side::NAR ? std::string("練習用口座") : std::string(); };
        TfrmTohyo screen(c);
        TohyoHandOff h = f.HandOff();
        h.raceStarted = false;
        for (TohyoHandOffRow& r : h.rows)
            r.date = "20110413", r.courseCode = "44";
        screen.ReceiveHandOff(Side::NAR, h);
        int points = 0;
        for (int r = 0; r < 4; ++r) {
            SetStake(screen, r, QStringLiteral("100"));
            points += screen.List().Rows()[static_cast<size_t>(r)].points;
        }
        // The question opens with the side's account note, then gives the row count, the total
        // points and the total at 100 yen per point, with thousands separators.
        const std::string question = "練習用口座\r\n\r\n南関東の投票を行います。\r\n\r\n買い目：4件（" +
                                     std::to_string(points) + "点）\r\n合計金額：" + FormatThousands(points * 100) +
                                     "円\r\n\r\nよろしいですか？";
        f.prompter.QueueAnswer(false);
        screen.Tohyo();
        // The clock is reset before the checks, and set again for the second vote.
        SetClockForTesting({});
        QVERIFY(f.prompter.Saw(question));
        QVERIFY(f.sent.empty());
        f.prompter.QueueAnswer(true);
        SetClockForTesting([] { return DateTime{Date{2011, 4, 12}, 10, 0, 0, 0}; });
        screen.Tohyo();
        SetClockForTesting({});
        QCOMPARE(f.sent.size(), size_t{1});
        // A yes sends all four rows.
        QCOMPARE(f.sent[0].size(), size_t{4});
        // a JRA vote leaves the question to IPAT's own confirmation
        f.prompter.Clear();
        TfrmTohyo jra(f.Context());
        jra.ReceiveHandOff(Side::JRA, f.HandOff());
        for (int r = 0; r < 4; ++r)
            SetStake(jra, r, QStringLiteral("100"));
        f.config.IpatInetId = "ABCD1234";
        f.prompter.QueueAnswer(true); // the started races
        jra.Tohyo();
        QCOMPARE(f.sent.size(), size_t{2});
        // The non-JRA question never appears for a JRA vote.
        for (const auto& shown : f.prompter.ShownTexts())
            QVERIFY(shown.text.find("南関東の投票を行います") == std::string::npos);
    }

    // The working window keeps the front in the MDI area through a vote (JRA and NAR), the odds
    // refresh and the race list's odds fetch, which disable the window while they run.
    void workingWindowKeepsTheFront() {
        // The fixed clock is on the fixture race day, so the started-race question comes up in
        // each vote.
        SetClockForTesting([] { return DateTime{Date{2024, 3, 9}, 9, 0, 0, 0}; });
        Folder f;
        f.config.NVLinkAvailable = true;
        f.config.IpatInetId = "ABCD1234";
        QMdiArea area;
        area.resize(1000, 700);
        // Another subwindow, so the front could go elsewhere while the voting window is disabled.
        auto* other = new QLineEdit;
        other->setObjectName(QStringLiteral("other"));
        area.addSubWindow(other)->show();
        auto* voting = new TfrmTohyo(f.Context());
        QMdiSubWindow* votingSub = area.addSubWindow(voting);
        votingSub->show();
        auto* list =
            new TfrmRaceIchiran(RaceListServices{f.config, *f.sisu, f.prompter, &f.log, &f.exceptions, nullptr});
        // The race list's odds fetch succeeds at once without touching any files.
        list->SetOddsFetcher([](Side, const std::string&, int, const Date&) { return 0; });
        list->SetSide(Side::JRA);
        list->ShowRaceDay("2024", "03", "09");
        QMdiSubWindow* listSub = area.addSubWindow(list);
        listSub->show();
        area.show();
        QVERIFY(QTest::qWaitForWindowActive(&area));
        // In front means the subwindow is active and the focus is the screen itself or one of its
        // children.
        auto inFront = [&area](QWidget* screen, QMdiSubWindow* sub) {
            QWidget* focus = QApplication::focusWidget();
            return area.activeSubWindow() == sub && focus && (focus == screen || screen->isAncestorOf(focus));
        };
        const TohyoHandOff h = f.HandOff();
        for (Side side : {Side::JRA, Side::NAR}) {
            voting->ReceiveHandOff(side, h);
            for (int r = 0; r < 4; ++r)
                SetStake(*voting, r, QStringLiteral("100"));
            area.setActiveSubWindow(votingSub);
            voting->btnTohyo->setFocus();
            QVERIFY(inFront(voting, votingSub));
            f.prompter.QueueAnswer(true); // the started races
            f.prompter.QueueAnswer(true); // NAR: the vote's question
            voting->btnTohyo->click();
            QVERIFY(!f.sent.empty());
            // Cleared so the next side's check sees only its own send.
            f.sent.clear();
            QVERIFY2(inFront(voting, votingSub), side == Side::JRA ? "JRA vote" : "NAR vote");
        }
        voting->ReceiveHandOff(Side::JRA, h);
        voting->OddsGet();
        QVERIFY2(inFront(voting, votingSub), "odds refresh");
        area.setActiveSubWindow(listSub);
        list->setFocus();
        QVERIFY(inFront(list, listSub));
        // The race list's fetch disables its own window too and must also give the front back.
        list->FetchOdds();
        QVERIFY2(inFront(list, listSub), "race list odds");
        SetClockForTesting({});
    }

    void accountQueryAndSettings() {
        Folder f;
        {
            TohyoScreenContext c = f.Context();
            int calls = 0;
            c.queryBalance = [&calls](Side) {
                // The first query fails with -900 and every later one succeeds.
                return ++calls == 1 ? TohyoBalance{-900, 0, 0, 0} : TohyoBalance{0, 3000, 1200, 98000};
            };
            TfrmTohyo screen(c);
            QCOMPARE(screen.grpKoza->title(), QStringLiteral("投票口座情報"));
            screen.btnZandaka->click();
            QVERIFY(f.prompter.Saw("残高を照会できませんでした"));
            screen.btnZandaka->click();
            QCOMPARE(screen.edtKaishiZandaka->text(), QStringLiteral("99,800"));
            QCOMPARE(screen.edtKonyuGendo->text(), QStringLiteral("98,000"));
            // After a successful query the group title gets a suffix in parentheses.
            QVERIFY(screen.grpKoza->title().startsWith(QStringLiteral("投票口座情報 (")));
            QVERIFY(screen.btnZandaka->isEnabled());

            screen.radKintoHaraimodoshi->setChecked(true);
            screen.edtTotalKingaku->setText(QStringLiteral("5000"));
            screen.Frame()->SetOdds(QStringLiteral("2.5"), QStringLiteral("30"), true);
            screen.Grid()->setColumnWidth(kTohyoColOdds, 77);
            // Closing saves the settings. The block then ends, destroying the screen before the
            // config and the ini file are checked.
            screen.close();
        }
        // Equal payout is stored as type 2, with its total and with the unit price at 0.
        QCOMPARE(int(f.config.TohyoHaibunType), 2);
        QCOMPARE(f.config.TohyoHaibunTotalKingaku, 5000);
        QCOMPARE(f.config.TohyoTanka, 0);
        QVERIFY(f.config.TohyoJokenOddsRange);
        IniFile ini(f.config.IniPath());
        QVERIFY(ini.Load());
        // Column widths are stored under ColWidths, one key per column number; the odds column is
        // number 12, and column 2 keeps 320.
        QCOMPARE(ini.ReadInteger("ColWidths", "FormTohyoColWidths12", 0), 77);
        QCOMPARE(ini.ReadInteger("ColWidths", "FormTohyoColWidths2", 0), 320);

        // A new screen restores the mode, the total, the column width and the range check box.
        TfrmTohyo again(f.Context());
        QVERIFY(again.radKintoHaraimodoshi->isChecked());
        QCOMPARE(again.edtTotalKingaku->text(), QStringLiteral("5000"));
        QCOMPARE(again.Grid()->columnWidth(kTohyoColOdds), 77);
        QVERIFY(again.Frame()->chkOddsRange->isChecked());
    }

    void narScreens() {
        Folder f;
        TfrmTohyo screen(f.Context());
        TohyoHandOff h = f.HandOff();
        for (TohyoHandOffRow& r : h.rows)
            r.date = "20110413", r.courseCode = "44";
        screen.ReceiveHandOff(Side::NAR, h);
        // The refresh is disabled on the non-JRA side.
        QVERIFY(!screen.btnOddsGet->isEnabled());
        for (int r = 0; r < 4; ++r)
            SetStake(screen, r, QStringLiteral("100"));
        bool opened = false;
        TohyoScreenContext c = f.Context();
        c.openUmaConnInstaller = [&opened] { opened = true; };
        TfrmTohyo nar(c);
        nar.ReceiveHandOff(Side::NAR, h);
        for (int r = 0; r < 4; ++r)
            SetStake(nar, r, QStringLiteral("100"));
        // Without NVLink, the vote stops with the UmaConn message, calls the installer hook and
        // sends nothing.
        f.config.NVLinkAvailable = false;
        nar.Tohyo();
        QVERIFY(f.prompter.Saw(kTohyoNeedUmaConnMessage));
        QVERIFY(opened);
        QVERIFY(f.sent.empty());
    }

    void overwriteDialogAnswers() {
        TfrmUwagakiKakunin save(UwagakiKind::Save, QStringLiteral("list.dat"));
        QCOMPARE(save.windowTitle(), QStringLiteral("ファイル保存の確認"));
        QCOMPARE(save.lblFileName->text(), QStringLiteral("list.dat"));
        QCOMPARE(save.lblMessage2->text(), QStringLiteral("どのように保存しますか？"));
        // Answer is 0 until a button is pressed.
        QCOMPARE(save.Answer(), 0);
        save.btnTsuika->click();
        // The append button answers 2 and accepts the dialog.
        QCOMPARE(save.Answer(), 2);
        QCOMPARE(save.result(), int(QDialog::Accepted));
        TfrmUwagakiKakunin load(UwagakiKind::Load, QStringLiteral("list.dat"));
        QCOMPARE(load.windowTitle(), QStringLiteral("ファイル読込の確認"));
        QCOMPARE(load.lblMessage1->text(), QStringLiteral("どのように読み込みますか？"));
        // The load version leaves the file name and the second message empty.
        QVERIFY(load.lblFileName->text().isEmpty() && load.lblMessage2->text().isEmpty());
        load.btnCancel->click();
        // Cancel answers 3, the value the fixture's overwrite hook also falls back to.
        QCOMPARE(load.Answer(), 3);
    }
};

// Creates the application object the widgets need and runs every private slot as a test.
QTEST_MAIN(TohyoScreenTest)
#include "TohyoScreenTest.moc"
