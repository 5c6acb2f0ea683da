/*
 * Tests the race-day list: ListRaceDays walks a kind's year folders and day files and returns the
 * newest days first, while RaceDayOfLines turns one day's index lines into a row. The row's text
 * gives the courses in record order and the graded races, with a side-specific rule when no race
 * is graded.
 */
#include "store/RaceDayList.h"

#include "platform/Cp932.h"
#include "platform/FileIo.h"
#include "support/RaceFixtures.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace varnello;
using namespace varnello::test;

namespace {

// An index line with a race name and a grade code.
std::string Race(const std::string& ymd, const std::string& course, int n, const std::string& name = "",
                 char grade = ' ') {
    // Two runners, then the race name fitted to the 20-byte field at offset 26 and the grade code
    // at offset 45.
    std::string line = MakeIndexRecord({ymd, course, n}, {{1, 80}, {2, 70}});
    SetField(line, 26, 20, Cp932Fit(Utf8ToCp932(name), 20));
    line[45] = grade;
    return line;
}

void StoreDay(const TempDir& dir, const std::string& ymd, const std::vector<std::string>& lines) {
    // Day files are stored as kind/yyyy/mmdd.DAT.
    WriteFile(dir / "NKNJRA" / ymd.substr(0, 4) / (ymd.substr(4) + ".DAT"), JoinLinesCrLf(lines));
}

// 27 days over three years, but only the newest 20 are listed. 2024 fills rows 0 to 8, 2023 fills
// rows 9 to 17, and 2022-12-07 and 2022-12-06 fill rows 18 and 19.
TEST(RaceDayList, TwentyNewestDaysOverYearsNewestFirst) {
    TempDir dir;
    std::vector<std::string> days;
    for (int y : {2022, 2023, 2024})
        for (int m : {1, 6, 12})
            for (int d : {5, 6, 7})
                days.push_back(std::to_string(y) + ZeroPad(m, 2) + ZeroPad(d, 2));
    for (const std::string& ymd : days)
        StoreDay(dir, ymd, {Race(ymd, "05", 1)});
    WriteFile(dir / "NKNJRA" / "2024" / "note.txt", "x"); // not a day file

    const std::vector<RaceDayRow> rows = ListRaceDays(dir / "NKNJRA", Side::JRA);
    ASSERT_EQ(rows.size(), 20u);
    EXPECT_EQ(rows[0].date, (Date{2024, 12, 7}));
    EXPECT_EQ(rows[1].date, (Date{2024, 12, 6}));
    EXPECT_EQ(rows[9].date, (Date{2023, 12, 7}));
    EXPECT_EQ(rows[19].date, (Date{2022, 12, 6}));
    EXPECT_EQ(rows[0].title, "24年 12月 07日（土）");
    EXPECT_EQ(rows[0].yyyy + rows[0].mm + rows[0].dd, "20241207");

    // A kind folder with no files gives an empty list.
    EXPECT_TRUE(ListRaceDays(dir / "ABVJRA", Side::JRA).empty()); // a kind without files
}

TEST(RaceDayList, CoursesAndGradedRaces) {
    // two racecourses in the order of the records; "E" is no grade on the JRA side
    const RaceDayRow jra =
        RaceDayOfLines({2024, 3, 9}, Side::JRA,
                       {Race("20240309", "06", 1), Race("20240309", "06", 11, "中山記念", 'B'),
                        Race("20240309", "09", 11, "特別戦", 'E'), Race("20240309", "09", 12, "阪神大賞典", 'B')});
    EXPECT_EQ(jra.CoursesText(), "中山 / 阪神");
    EXPECT_EQ(jra.GradedText(), "中山記念 / 阪神大賞典");
    const RaceDayRow onlyE = RaceDayOfLines({2024, 3, 9}, Side::JRA, {Race("20240309", "06", 11, "特別戦", 'E')});
    EXPECT_EQ(onlyE.GradedText(), "");

    // southern Kanto without graded races: the second-to-last race's name (race 11 of 12)
    std::vector<std::string> nar;
    // Twelve ungraded southern Kanto races: the text takes race 11's name, and a single race gives
    // its own name. The same lines read as the JRA side give no text.
    for (int n = 1; n <= 12; ++n)
        nar.push_back(Race("20240309", "44", n, "第" + std::to_string(n) + "競走"));
    EXPECT_EQ(RaceDayOfLines({2024, 3, 9}, Side::NAR, nar).GradedText(), "第11競走");
    EXPECT_EQ(RaceDayOfLines({2024, 3, 9}, Side::NAR, {nar[0]}).GradedText(), "第1競走");
    EXPECT_EQ(RaceDayOfLines({2024, 3, 9}, Side::JRA, nar).GradedText(), "");
}

} // namespace
