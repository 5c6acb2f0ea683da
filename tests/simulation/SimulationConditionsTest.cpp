/*
 * Checks the simulation screen's input rules and how a saved pattern becomes the conditions the
 * core runs on. The stake tests need no fixture. Each condition case starts from the fixture's
 * valid win pattern, changes it, and expects the first refusal's message and the name of the
 * control to focus. One test removes the regional kind list to get the not-ready refusal. The
 * build test traces how the date, course, race, bet form and odds fields are turned into run
 * conditions.
 */
#include "simulation/SimulationConditions.h"

#include "SimulationFixture.h"

#include <functional>

using namespace varnello;
using namespace varnello::test;

namespace {

// Gives each case the fixture's program folder and the loaded kind lists, which reach
// CheckSimulationConditions as sisu.
class ConditionsTest : public SimulationFixture {};

// Each bad stake must be refused and point at the stake field. 50 and 0 share one wording, 150
// gets a differently worded message, and an empty entry and a non-numeric entry each get their own
// message.
TEST(SimulationStake, Messages) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "買い目金額を入力して下さい。"},
        {"abc", "不正な抽出条件です。"},
        {"50", "買い目金額が不正です(100円単位で金額をご入力下さい)"},
        {"0", "買い目金額が不正です(100円単位で金額をご入力下さい)"},
        {"150", "買い目金額が不正です(100円単位で金額を入力して下さい)"},
    };
    for (const auto& [stake, message] : cases) {
        auto f = CheckSimulationStake(stake);
        ASSERT_TRUE(f) << stake;
        EXPECT_EQ(f->message, message);
        EXPECT_EQ(f->control, "edtKingaku");
    }
    // A stake of 1000 passes, so the check returns nothing.
    EXPECT_FALSE(CheckSimulationStake("1000"));
}

// One refusal case: the expected message, the control the screen should focus, and the change that
// breaks the valid baseline.
struct CheckCase {
    const char* message;
    const char* control;
    std::function<void(PatternRec&)> change;
};

TEST_F(ConditionsTest, FirstFailingCheckGivesTheScreensMessageAndControl) {
    // Control names follow the screen's numbering. Condition page 0 has no suffix and page n adds
    // An, as in cboShisuKubunA1. In names such as edtSisu2_1, the trailing _n is row n and the
    // digit before it picks the first or second field of the row.
    const std::vector<CheckCase> cases = {
        {"月を指定する場合は年の指定も必要です。", "edtMonth1",
         [](PatternRec& r) { r.startYear = "", r.startMonth = "3"; }},
        {"日を指定する場合は年月の指定も必要です。", "edtDay1", [](PatternRec& r) { r.startDay = "3"; }},
        {"不正な日付です。", "edtYear1", [](PatternRec& r) { r.startMonth = "2", r.startDay = "30"; }},
        {"不正な日付入力です。", "edtYear2",
         [](PatternRec& r) { r.dateRange = true, r.endYear = "2024", r.endMonth = "13"; }},
        {"不正な日付範囲指定です。", "edtYear2", [](PatternRec& r) { r.dateRange = true, r.endYear = "2023"; }},
        {"不正なレース番号です。", "edtRaceNum1", [](PatternRec& r) { r.raceFrom = "x"; }},
        {"不正なレース番号範囲指定です。", "edtRaceNum2",
         [](PatternRec& r) { r.raceRange = true, r.raceFrom = "9", r.raceTo = "3"; }},
        {"不正な出走頭数です。", "edtTosu1", [](PatternRec& r) { r.runnersFrom = "-1"; }},
        {"不正な距離範囲指定です。", "edtKyori2",
         [](PatternRec& r) { r.distanceRange = true, r.distanceFrom = "2000", r.distanceTo = "1200"; }},
        {"指数区分選択時は指数条件を入力してください。", "cboShisuKubunA1",
         [](PatternRec& r) { r.conditions[1].kind = "NKN"; }},
        {"ランク値、指数値を指定する場合は指数区分の選択も必要です。", "cboShisuKubun",
         [](PatternRec& r) { r.conditions[0].ranks[0].rank = "1"; }},
        {"不正なランク値です。", "edtRank2A2",
         [](PatternRec& r) {
             // Rank 19 in row 2 of page 2 is refused as a rank value, and the refusal points at
             // edtRank2A2.
             r.conditions[2].kind = "NKN", r.conditions[2].ranks[1] = {"19", "70", "", false};
         }},
        {"指数値が未入力です。", "edtSisu1_1",
         [](PatternRec& r) {
             // A rank given with an empty index value.
             r.conditions[0].kind = "NKN", r.conditions[0].ranks[0] = {"1", "", "", false};
         }},
        {"不正な指数値です。", "edtSisu1_1",
         [](PatternRec& r) {
             r.conditions[0].kind = "NKN", r.conditions[0].ranks[0] = {"1", "-5", "", false};
         }},
        {"不正な指数範囲指定です。", "edtSisu2_1",
         [](PatternRec& r) {
             // The reversed index range 80 to 70 blames the range's second field, edtSisu2_1.
             r.conditions[0].kind = "NKN", r.conditions[0].ranks[0] = {"1", "80", "70", true};
         }},
        {"ランク値が未入力です。", "edtRankSa2_3",
         [](PatternRec& r) {
             // In row 3 of the differences the second field is left empty while the others are
             // filled, and the refusal points at that field.
             r.conditions[0].kind = "NKN", r.conditions[0].diffs[2] = {"1", "", "3", "", false};
         }},
        {"不正なランク範囲指定です。", "edtRankSa1_1",
         [](PatternRec& r) {
             // The rank range 3 to 2 is reversed, and the refusal points at the first field of row
             // 1.
             r.conditions[0].kind = "NKN", r.conditions[0].diffs[0] = {"3", "2", "3", "", false};
         }},
        {"商品コードが一致しません[商品コード:XYZ]", "cboShisuKubun",
         [](PatternRec& r) {
             // XYZ matches none of the fixture's kinds, so the message names the code and the kind
             // box gets the focus.
             r.conditions[0].kind = "XYZ", r.conditions[0].ranks[0] = {"1", "80", "", false};
         }},
        {"馬券種類を入力して下さい。", "cmbKensyu", [](PatternRec& r) { r.betType = 3; }},
        {"方式を入力して下さい。", "cmbHosiki", [](PatternRec& r) { r.betType = 6, r.betForm = 5; }},
        {"有効な買い目がありません。", "grdMark", [](PatternRec& r) { r.betType = 4; }},
        {"有効な買い目がありません。", "grdMarkA1",
         [](PatternRec& r) { r.bets[1].kind = "ABV", r.bets[1].mode = kSelectMarks; }},
        {"不正な値です。", "radSisuEdt2_1",
         [](PatternRec& r) {
             // On bet page 0, index selection with the range 80 to 70 refuses the second field of
             // position 1.
             r.bets[0].mode = kSelectIndex, r.bets[0].positions[0] = {"80", "70", true, ""};
         }},
        {"不正な値です。", "radParcentEdt1_1",
         [](PatternRec& r) { r.bets[0].mode = kSelectPercent, r.bets[0].positions[0].percent = "101"; }},
        {"オッズの値が不正です", "edtOdds1", [](PatternRec& r) { r.oddsFrom = "0.5"; }},
        {"オッズの範囲指定が不正です", "edtOdds1",
         [](PatternRec& r) { r.oddsRange = true, r.oddsFrom = "10", r.oddsTo = "3"; }},
    };
    // A fresh baseline for every case keeps one case's change from causing the next case's
    // failure.
    for (const CheckCase& c : cases) {
        PatternRec rec = WinRank1();
        c.change(rec);
        auto f = CheckSimulationConditions(rec, sisu);
        ASSERT_TRUE(f) << c.message;
        EXPECT_EQ(f->message, c.message);
        EXPECT_EQ(f->control, c.control) << c.message;
    }
    // The unchanged baseline passes every check.
    EXPECT_FALSE(CheckSimulationConditions(WinRank1(), sisu));
}

TEST_F(ConditionsTest, NoKindListRefusesWithTheNotReadyMessage) {
    // Removing the regional list and reloading leaves no NAR kinds. eastWest 4 makes the pattern
    // NAR, as the build test below shows, so the check refuses with the not-ready message.
    std::filesystem::remove(dir / "Data" / "itemnan.dat");
    sisu.LoadNarKinds();
    PatternRec rec = WinRank1();
    rec.eastWest = "4";
    auto f = CheckSimulationConditions(rec, sisu);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->message, TSisu::kIndexNotReadyMessage);
}

TEST(SimulationConditionsBuild, ReadsThePatternAsTheScreenDoes) {
    PatternRec r;
    r.startYear = "2024";
    r.startMonth = "3";
    r.courseCode = "00";
    r.eastWest = "4";
    r.raceFrom = "5";
    r.betType = kBetSanrenpuku;
    r.betForm = 4; // older files: the two-axis wheel
    r.oddsFrom = "2";
    // Year 2024 and month 3 with no day give the whole month, days 00 to 99. Course 00 with
    // eastWest 4 becomes courses 42 to 45 on the NAR side. The single race 5 becomes 05 to 05, and
    // the number of runners defaults to an upper bound of 18.
    SimulationConditions c = BuildSimulationConditions(r, true);
    EXPECT_EQ(c.dateFrom, "20240300");
    EXPECT_EQ(c.dateTo, "20240399");
    EXPECT_EQ(c.courseFrom, "42");
    EXPECT_EQ(c.courseTo, "45");
    EXPECT_EQ(c.side, Side::NAR);
    EXPECT_FALSE(c.bothSides);
    EXPECT_EQ(c.raceFrom, "05");
    EXPECT_EQ(c.raceTo, "05");
    EXPECT_EQ(c.runnersTo, "18");
    EXPECT_EQ(c.betForm, 6);
    // An oddsFrom with no range leaves the odds filter off in this build.
    EXPECT_FALSE(c.oddsFilter);
    EXPECT_TRUE(c.excludeScratched);

    // eastWest 5 covers both sides and keeps the course range ending at 45. With the range
    // switched on, odds are stored times 10000: 2 becomes 20000 and 12.5 becomes 125000.
    r.eastWest = "5";
    r.oddsRange = true;
    r.oddsTo = "12.5";
    c = BuildSimulationConditions(r, false);
    EXPECT_TRUE(c.bothSides);
    EXPECT_EQ(c.courseTo, "45");
    EXPECT_TRUE(c.oddsFilter);
    EXPECT_EQ(c.oddsLower, 20000);
    EXPECT_EQ(c.oddsUpper, 125000);
}

} // namespace
