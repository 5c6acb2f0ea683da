/*
 * Checks the race search on small fixture days. The search takes a screen form, compiles it, runs
 * it over the fixture's day files through sisu, and records the course and race of each line it
 * reports. The filter cases each change one setting of a JRA 2024 base form. Further tests cover a
 * blank east/west choice that also reaches the other side, read failures that leave the search
 * running, and the form checks that return the screen's message together with the control it
 * names.
 */
#include "simulation/RaceSearch.h"

#include "SimulationFixture.h"
#include "support/FaultFileSystem.h"

#include <functional>

using namespace varnello;
using namespace varnello::test;

namespace {

class RaceSearchTest : public SimulationFixture {
protected:
    // "course+race" of every race found.
    std::vector<std::string> Search(const RaceSearchForm& f, RaceSearchStatus* status = nullptr) {
        std::vector<std::string> found;
        // The side passed to the callback is ignored, and the returned status is kept only when
        // the caller asks for it.
        RaceSearchStatus s = RunRaceSearch(CompileRaceSearch(f), sisu, [&](Side, std::string_view line) {
            // The four characters at offset 8 pair course and race, so Race(..., 1) at the default
            // course gives "0501" and course "44" race 5 gives "4405".
            found.push_back(std::string(line.substr(8, 4)));
        });
        if (status) *status = s;
        return found;
    }
    // Base form: tozaiIndex 1, kind position 0 and year "2024". The first case shows that a year
    // alone spans the whole year, and each case below changes only a few fields of this form.
    static RaceSearchForm Jra() {
        RaceSearchForm f;
        f.tozaiIndex = 1;
        f.kindPosition = 0;
        f.year1 = "2024";
        return f;
    }
};

TEST_F(RaceSearchTest, FiltersByRacePayoutAndIndexConditions) {
    std::string r1 = Race("20240309", 1, 12); // east, win 250
    std::string r2 = Race("20240309", 2, 16); // west, dead heat 800 and 1500
    std::string r3 = Race("20240309", 3, 14); // win 800 only, trifecta paid
    std::string r4 = Race("20240309", 4, 10); // no result yet
    // A "2" in the one-character field at 25 sets r2 apart from the east races, so "east only"
    // (tozaiIndex 2) drops 0502.
    SetField(r2, 25, 1, "2");
    // Slots 0 and 1 of the win payout form a dead heat. The 1000-2000 range admits r2 because 1500
    // lies inside, although 800 does not.
    Pay(r2, 1, 0, "01", 800);
    Pay(r2, 1, 1, "02", 1500);
    Pay(r3, 1, 0, "01", 800);
    // Type 8 with three horses is the trifecta. Only r3 pays it, so haito1[7] = "1" finds 0503
    // alone.
    Pay(r3, 8, 0, "010203", 45600);
    // r4 has no result yet and appears in none of the expected lists.
    SetField(r4, 191, 11, std::string(11, '0'));
    // The leading full-width blank in the stored name is ignored by the exact-name case, which
    // types the name without it.
    SetField(r3, 26, 20, Utf8ToCp932("　皐月賞"));
    Day("NKNJRA", {r1, r2, r3, r4});
    // A 2023 race that only the date-range case reaches.
    Day("NKNJRA", {Race("20230105", 1)});

    struct Case {
        const char* name;
        std::function<void(RaceSearchForm&)> change;
        std::vector<std::string> found;
    };
    // Example: "rank 14 needs 14 runners" drops r1 (12 runners) and r4 (10), which keeps 0502 (16)
    // and 0503 (14).
    const std::vector<Case> cases = {
        {"a year alone is the whole year", [](RaceSearchForm&) {}, {"0501", "0502", "0503"}},
        {"east only", [](RaceSearchForm& f) { f.tozaiIndex = 2; }, {"0501", "0503"}},
        {"win payout 1000 to 2000 passes a dead heat with one inside",
         [](RaceSearchForm& f) { f.haito1[0] = "1000", f.haito2[0] = "2000"; },
         {"0502"}},
        {"an empty payout edit restricts nothing",
         [](RaceSearchForm& f) { f.chkHaito[0] = false; },
         {"0501", "0502", "0503"}},
        {"trifecta condition needs a trifecta payout", [](RaceSearchForm& f) { f.haito1[7] = "1"; }, {"0503"}},
        {"rank 14 needs 14 runners",
         [](RaceSearchForm& f) { f.chkRank1[4] = true, f.rank[4] = "14", f.sisu1[4] = "0", f.sisu2[4] = "999"; },
         {"0502", "0503"}},
        {"rank difference",
         [](RaceSearchForm& f) {
             f.chkRankSa1[8] = true, f.rankSa1[8] = "1", f.rankSa2[8] = "3", f.sisuSa1[8] = "4",
             f.chkRankSa2[8] = false;
         },
         {"0501", "0502", "0503"}},
        {"race number typed 2", [](RaceSearchForm& f) { f.raceNum1 = "2"; }, {"0502"}},
        {"exact name ignores full-width blanks",
         [](RaceSearchForm& f) { f.raceName = "皐月賞", f.chkRaceName = true; },
         {"0503"}},
        {"range of days", [](RaceSearchForm& f) { f.chkDate = true, f.year1 = "2023", f.year2 = "2023"; }, {"0501"}},
    };
    // Every case starts from a fresh Jra() form, so no change carries over to the next case.
    for (const Case& c : cases) {
        RaceSearchForm f = Jra();
        c.change(f);
        EXPECT_EQ(Search(f), c.found) << c.name;
    }
}

// With tozaiIndex 0 the JRA search also covers the NAR kind at the same position. Value 5 keeps
// only the NAR race, and a course index picks the NAR course even when the side is blank.
TEST_F(RaceSearchTest, BlankEastWestSearchesTheOtherSideAtTheSameKindPosition) {
    Day("NKNJRA", {Race("20240309", 1)});
    std::string nar = Race("20240309", 5, 12, "44");
    // Side field "4" marks the race as NAR, matching the course "44" passed to Race.
    SetField(nar, 25, 1, "4");
    Day("NKNNAN", {nar});
    RaceSearchForm f = Jra();
    f.tozaiIndex = 0;
    EXPECT_EQ(Search(f), (std::vector<std::string>{"0501", "4405"}));
    f.tozaiIndex = 5;
    EXPECT_EQ(Search(f), (std::vector<std::string>{"4405"}));
    f.tozaiIndex = 0;
    f.jyoIndex = 13; // 大井 in the joined list
    EXPECT_EQ(Search(f), (std::vector<std::string>{"4405"}));
}

TEST_F(RaceSearchTest, UnreadableDayAndBadLinesDoNotStopTheSearch) {
    std::string shortLine = Race("20240309", 2).substr(0, 600);
    Day("NKNJRA", {Race("20240309", 1), shortLine});
    Day("NKNJRA", {Race("20240310", 1)});
    FaultFileSystem files;
    // The search must skip the unreadable day, so 0501 comes from 20240310. The line cut to 600
    // characters adds no read error, and the result stays 0.
    files.FailAt(3); // the first day file's open
    ScopedFileSystem use(files);
    RaceSearchStatus status;
    EXPECT_EQ(Search(Jra(), &status), (std::vector<std::string>{"0501"}));
    EXPECT_EQ(status.result, 0);
    ASSERT_EQ(status.readErrors.size(), 1u);
    // rfind at position 0 is a prefix test: the error begins with the read-failure text and then
    // the path.
    EXPECT_EQ(status.readErrors[0].rfind("ファイル読込失敗\r\nパス：", 0), 0u);
}

// Each case breaks one input, and the check must report the exact screen message and the control
// to focus. The unchanged base form passes.
TEST_F(RaceSearchTest, ChecksGiveTheScreensMessages) {
    struct Case {
        const char* message;
        const char* control;
        std::function<void(RaceSearchForm&)> change;
    };
    const std::vector<Case> cases = {
        {"不正な日付範囲指定です。", "edtYear2",
         [](RaceSearchForm& f) {
             // Equal start and end dates are rejected as a range.
             f.chkDate = true, f.year1 = f.year2 = "2015", f.month1 = f.month2 = "04", f.day1 = f.day2 = "01";
         }},
        {"月を指定する場合は年の指定も必要です。", "edtMonth1",
         [](RaceSearchForm& f) { f.year1 = "", f.month1 = "4"; }},
        {"不正な日付です。", "edtYear1", [](RaceSearchForm& f) { f.month1 = "2", f.day1 = "30"; }},
        {"不正なレース番号です。", "edtRaceNum1", [](RaceSearchForm& f) { f.raceNum1 = "13"; }},
        {"不正な出走頭数です。", "edtTosu1", [](RaceSearchForm& f) { f.tozaiIndex = 5, f.tosu1 = "17"; }},
        {"不正な距離範囲指定です。", "edtKyori2",
         [](RaceSearchForm& f) { f.chkKyori = true, f.kyori1 = "2000", f.kyori2 = "1000"; }},
        {"不正な配当範囲指定です。", "edtHaito2_4",
         [](RaceSearchForm& f) { f.haito1[3] = "900", f.haito2[3] = "500"; }},
        {"ランク値が未入力です。", "edtRank2", [](RaceSearchForm& f) { f.chkRank1[1] = true; }},
        {"指数値が未入力です。", "edtSisu1_2", [](RaceSearchForm& f) { f.chkRank1[1] = true, f.rank[1] = "3"; }},
        {"不正な指数範囲指定です。", "edtSisu2_2",
         [](RaceSearchForm& f) { f.chkRank1[1] = true, f.rank[1] = "3", f.sisu1[1] = "80", f.sisu2[1] = "70"; }},
        {"ランクが未入力です。", "edtRankSa2_1", [](RaceSearchForm& f) { f.chkRankSa1[0] = true, f.rankSa1[0] = "1"; }},
        {"不正なランク範囲指定です。", "edtRankSa2_1",
         [](RaceSearchForm& f) { f.chkRankSa1[0] = true, f.rankSa1[0] = "3", f.rankSa2[0] = "2"; }},
    };
    for (const Case& c : cases) {
        RaceSearchForm f = Jra();
        c.change(f);
        // The failure is empty when the form passes; otherwise it carries the message and the
        // control name.
        auto failure = CheckRaceSearchForm(f, sisu);
        ASSERT_TRUE(failure) << c.message;
        EXPECT_EQ(failure->message, c.message);
        EXPECT_EQ(failure->control, c.control) << c.message;
    }
    EXPECT_FALSE(CheckRaceSearchForm(Jra(), sisu));
}

} // namespace
