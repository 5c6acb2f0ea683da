// Expected odds for Solvanta: the date range of the dialog, the payout rates, the conversion of
// one index record and whole runs into the Solvanta folder (replace or insert by race, cancel,
// failures that must not read as success).
#include "export/SolvantaExport.h"

#include "frame/TConfig.h"
#include "frame/TErrorLog.h"
#include "platform/FileIo.h"
#include "store/TRace.h"
#include "support/RaceFixtures.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace varnello;
using namespace varnello::test;

namespace {

// One row of the dialog-range table. The six texts are start year, month and day, then end year,
// month and day. The dates are checked only when the row expects success.
struct RangeCase {
    const char* name;
    SolvantaRangeTexts texts;
    Date start, end;     // when valid
    const char* message; // empty when valid
    SolvantaField field;
};

// Empty or "*" parts fall back to 1986-01-01 and 2099-12-31. A year alone spans the whole year,
// and a year with a month ends on that month's last day. A start year before 1986 is lifted to
// 1986-01-01 instead of refused. The focused field is not always the faulty one: a day without a
// start year focuses the start year, an end month alone focuses the end year, and an impossible
// date focuses that side's year.
TEST(SolvantaRange, DefaultsChecksAndFocus) {
    using F = SolvantaField;
    const RangeCase cases[] = {
        {"both empty", {}, {1986, 1, 1}, {2099, 12, 31}, "", F::StartYear},
        {"stars count as empty", {"*", "*", "*", "*", "*", "*"}, {1986, 1, 1}, {2099, 12, 31}, "", F::StartYear},
        {"year and year/month", {"2015", "", "", "2015", "03", ""}, {2015, 1, 1}, {2015, 3, 31}, "", F::StartYear},
        {"leap February end", {"2024", "2", "", "2024", "2", ""}, {2024, 2, 1}, {2024, 2, 29}, "", F::StartYear},
        {"1985 starts in 1986", {"1985", "", "", "", "", ""}, {1986, 1, 1}, {2099, 12, 31}, "", F::StartYear},
        {"full days", {"2015", "3", "1", "2015", "03", "02"}, {2015, 3, 1}, {2015, 3, 2}, "", F::StartYear},
        {"start year text", {"20a5", "", "", "", "", ""}, {}, {}, "年を正しく指定して下さい", F::StartYear},
        {"zero is no number", {"0", "", "", "", "", ""}, {}, {}, "年を正しく指定して下さい", F::StartYear},
        {"start month text", {"2015", "x", "", "", "", ""}, {}, {}, "月を正しく指定して下さい", F::StartMonth},
        {"start month alone", {"", "3", "", "", "", ""}, {}, {}, "月を指定する場合は年の指定も必要です", F::StartMonth},
        {"start day text", {"2015", "3", "-1", "", "", ""}, {}, {}, "日を正しく指定して下さい", F::StartDay},
        {"start day without year",
         {"", "", "5", "", "", ""},
         {},
         {},
         "日を指定する場合は年の指定も必要です",
         F::StartYear},
        {"start day without month",
         {"2015", "", "5", "", "", ""},
         {},
         {},
         "日を指定する場合は月の指定も必要です",
         F::StartMonth},
        {"end year text", {"", "", "", "y", "", ""}, {}, {}, "年を正しく指定して下さい", F::EndYear},
        {"end month alone focuses the year",
         {"", "", "", "", "3", ""},
         {},
         {},
         "月を指定する場合は年の指定も必要です",
         F::EndYear},
        {"end day without month",
         {"", "", "", "2015", "", "5"},
         {},
         {},
         "日を指定する場合は月の指定も必要です",
         F::EndMonth},
        {"start checked before end", {"x", "", "", "y", "", ""}, {}, {}, "年を正しく指定して下さい", F::StartYear},
        {"impossible start", {"2015", "2", "30", "", "", ""}, {}, {}, "日付の値が不正です", F::StartYear},
        {"impossible end", {"", "", "", "2015", "13", ""}, {}, {}, "日付の値が不正です", F::EndYear},
    };
    // The ASSERT inside the loop ends the whole test at the first bad row. The refusal message is
    // printed so that a valid row that was wrongly rejected shows why.
    for (const auto& c : cases) {
        const SolvantaRange r = ParseSolvantaRange(c.texts);
        if (*c.message == '\0') {
            ASSERT_TRUE(r.ok) << c.name << ": " << r.message;
            EXPECT_EQ(r.start, c.start) << c.name;
            EXPECT_EQ(r.end, c.end) << c.name;
        } else {
            ASSERT_FALSE(r.ok) << c.name;
            EXPECT_EQ(r.message, c.message) << c.name;
            EXPECT_EQ(r.field, c.field) << c.name;
        }
    }
}

// Rates are in tenths of a percent; the forecast test below uses 800 as 80 %. Course 05 moves from
// 788 to 800 on 2014-06-07. Course 44 gives 738 up to 2014-03-31, 750 from April and 800 from
// 2014-04-20. Courses 11 and 51 have no rate and give 0.
TEST(SolvantaPayoutRate, ByRacecourseAndDay) {
    const struct {
        int course;
        Date day;
        int rate;
    } cases[] = {
        {5, {2014, 6, 6}, 788},   {5, {2014, 6, 7}, 800},   {0, {2020, 1, 1}, 800},   {10, {2010, 1, 1}, 788},
        {44, {2014, 3, 31}, 738}, {44, {2014, 4, 10}, 750}, {44, {2014, 4, 19}, 750}, {44, {2014, 4, 20}, 800},
        {42, {2014, 3, 31}, 738}, {45, {2014, 4, 1}, 800},  {30, {2014, 4, 1}, 800},  {83, {2013, 1, 1}, 738},
        {11, {2020, 1, 1}, 0},    {51, {2020, 1, 1}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SolvantaPayoutRate(c.course, c.day), c.rate) << c.course << " " << c.day.Ymd();
}

// Each test gets a fresh temporary folder that holds the index days, the logs and the Solvanta
// tree. memo collects every progress line the export reports.
struct ExportTest : ::testing::Test {
    TempDir dir;
    // config and log take their paths from dir, so dir must stay declared above them, because
    // members are built in declaration order.
    TConfig config{dir.Path(), nullptr};
    TErrorLog log{dir / "logs", nullptr};
    std::vector<std::string> memo;

    // Output then lands in solv/db/<JRA|NAR>/ABV/<yyyy>/<mmdd>.DAT, the path that Out reads.
    ExportTest() { config.SolvantaDir = (dir / "solv").string(); }

    // Writes one CRLF-terminated index record per line. For "20150301" the file is
    // <kind>/2015/0301.DAT.
    void WriteDay(const std::string& kind, const std::string& ymd, const std::vector<std::string>& records) {
        std::string text;
        for (const auto& r : records)
            text += r + "\r\n";
        WriteFile(dir / kind / ymd.substr(0, 4) / (ymd.substr(4) + ".DAT"), text);
    }
    // A file that was never written reads as no lines, so a size of 0 also means that nothing was
    // exported for that day.
    std::vector<std::string> Out(const std::string& side, const std::string& ymd) const {
        const auto bytes = ReadFileBytes(dir / "solv/db" / side / "ABV" / ymd.substr(0, 4) / (ymd.substr(4) + ".DAT"));
        return bytes ? SplitLines(*bytes) : std::vector<std::string>{};
    }
    // Builds a new exporter on each call, so only the files on disk and the memo lines carry over
    // between runs. jra and nar choose which sides are exported.
    SolvantaResult Run(Date start, Date end, bool jra = true, bool nar = true) {
        SolvantaExport e(config, &log);
        e.memo = [this](const std::string& line) { memo.push_back(line); };
        return e.Run(start, end, jra, nar);
    }
};

// Weights 16 and 9 give win rates of exactly 64.0 % and 36.0 %.
std::string TwoRunnerRace(const std::string& date, const std::string& course, int race) {
    return MakeIndexRecord({date, course, race}, {{2, 55}, {1, 48}});
}

// A record is a 12-character key (date, course, race) followed by 18 slots of 8 characters each:
// horse number, four-digit odds and "00". Horse 2 (index 55) carries weight 16 and horse 1 carries
// 9, but the slots follow horse number, not the order of the index record.
TEST_F(ExportTest, ForecastRecordOfOneRace) {
    TRace race(config, &log);
    // 80 % / 64.0 % x 10 = 12.5 rounds up to 13; 80 / 36.0 x 10 = 22.2 gives 22. Horse 3 and
    // above are beyond the field of two.
    auto r = SolvantaForecastRecord(TwoRunnerRace("20240309", "05", 11), race);
    ASSERT_TRUE(r);
    std::string expected = "202403090511"
                           "01002200"
                           "02001300";
    // Slots 3 to 18 keep their horse number followed by six blanks.
    for (int h = 3; h <= 18; ++h)
        expected += ZeroPad(h, 2) + "      ";
    EXPECT_EQ(*r, expected);
    // Before the rate change of 2014-06-07: 78.8 / 64.0 x 10 = 12.3.
    r = SolvantaForecastRecord(TwoRunnerRace("20140601", "05", 1), race);
    // substr(12, 16) covers the first two slots.
    EXPECT_EQ(r->substr(12, 16), "01002200"
                                 "02001200");
    // A racecourse without a payout rate gives 0; a refunded horse dashes.
    r = SolvantaForecastRecord(MakeIndexRecord({"20240309", "51", 1}, {{2, 55}, {1, 48}}, {1}), race);
    // The third argument lists refunded horses. Horse 1 shows dashes, and horse 2 gets 0000
    // because course 51 has rate 0.
    EXPECT_EQ(r->substr(12, 16), "01------"
                                 "02000000");
    // Weights from the race model: an index of 39 or less counts as nothing, the model keeps
    // such a runner at its minimum rate.
    r = SolvantaForecastRecord(MakeIndexRecord({"20240309", "05", 1}, {{1, 80}, {2, 39}, {3, 30}}), race);
    ASSERT_TRUE(r);
    for (int h = 1; h <= 3; ++h) {
        const int win = race.WinRateTenths(h);
        // win is in tenths of a percent, so this is 8000 / win rounded half up. For example, 640
        // gives 16640 / 1280 = 13 and 360 gives 16360 / 720 = 22. A win of 0 gives odds 0 instead
        // of dividing by zero.
        const int odds = win > 0 ? (16000 + win) / (2 * win) : 0;
        EXPECT_EQ(r->substr(12 + 8 * (h - 1), 8), ZeroPad(h, 2) + ZeroPad(odds, 4) + "00") << h;
    }
    // A key with a non-digit in its date gives no record.
    EXPECT_FALSE(SolvantaForecastRecord("2024x309051100", race));
}

// Days before the start (2014-12-28) and after the end (2015-04-05) are not exported. The two JRA
// races on 0301 and the NAR race on 0302 make 3 records in two files, with the JRA file listed
// first.
TEST_F(ExportTest, RangeSidesMemoAndFiles) {
    WriteDay("ABVJRA", "20141228", {TwoRunnerRace("20141228", "06", 1)});
    WriteDay("ABVJRA", "20150301", {TwoRunnerRace("20150301", "05", 1), TwoRunnerRace("20150301", "09", 2)});
    WriteDay("ABVJRA", "20150405", {TwoRunnerRace("20150405", "05", 1)});
    WriteDay("ABVNAN", "20150302", {TwoRunnerRace("20150302", "44", 3)});
    // A start of 2015 and an end of 2015/03.
    const SolvantaResult r = Run({2015, 1, 1}, {2015, 3, 31});
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.records, 3);
    ASSERT_EQ(r.files.size(), 2u);
    EXPECT_EQ(r.files[0].path, (dir / "solv/db/JRA/ABV/2015/0301.DAT").string());
    EXPECT_EQ(r.files[0].records, 2);
    EXPECT_EQ(r.files[1].path, (dir / "solv/db/NAR/ABV/2015/0302.DAT").string());
    // The memo has one line per exported day and side between the start and end lines, followed by
    // an empty line.
    EXPECT_EQ(memo, (std::vector<std::string>{"*** Solvanta出力開始 ***", "AB値（中央）20150301",
                                              "AB値（南関東）20150302", "*** Solvanta出力終了 ***", ""}));
    const auto jra = Out("JRA", "20150301");
    ASSERT_EQ(jra.size(), 2u);
    EXPECT_EQ(jra[0].size(), 960u);
    EXPECT_EQ(jra[0].substr(0, 3), "O18");
    // From position 11 the line holds the race date, course 09, four zeros and race 02. Positions
    // 3 to 10 are not checked here.
    EXPECT_EQ(jra[1].substr(11, 16), "2015030109000002");
    EXPECT_EQ(Out("NAR", "20150302").size(), 1u);
    EXPECT_FALSE(fs::exists(dir / "solv/db/JRA/ABV/2014"));
    EXPECT_FALSE(fs::exists(dir / "solv/db/JRA/ABV/2015/0405.DAT"));
    // Only the NAR side when asked.
    memo.clear();
    // With the JRA side off, the April JRA day is not read, and NAR has no day in the range.
    EXPECT_EQ(Run({2015, 4, 1}, {2015, 12, 31}, false, true).records, 0);
}

// Exporting the same day twice must not duplicate lines. A race already in the file is replaced,
// new races are inserted in course and race order, and a line the export did not write stays byte
// for byte.
TEST_F(ExportTest, SameDayTwiceKeepsOneRecordPerRaceInKeyOrder) {
    // Solvanta's file already holds race 2 of the day; races 3 and 1 are exported around it.
    std::string other = "O18"
                        "20240101"
                        "20150301"
                        "05"
                        "0000"
                        "02" +
                        std::string(16, '0');
    // Padded to the 960-character width of an exported line.
    other.resize(960, ' ');
    WriteFile(dir / "solv/db/JRA/ABV/2015/0301.DAT", other + "\r\n");
    WriteDay("ABVJRA", "20150301", {TwoRunnerRace("20150301", "05", 1), TwoRunnerRace("20150301", "05", 3)});
    ASSERT_EQ(Run({2015, 3, 1}, {2015, 3, 1}).result, 0);
    ASSERT_EQ(Run({2015, 3, 1}, {2015, 3, 1}).result, 0);
    const auto lines = Out("JRA", "20150301");
    ASSERT_EQ(lines.size(), 3u);
    // Characters 19 to 26 are the course, four zeros and the race number.
    EXPECT_EQ(lines[0].substr(19, 8), "05000001");
    EXPECT_EQ(lines[1], other);
    EXPECT_EQ(lines[2].substr(19, 8), "05000003");
}

// The memo line for a day comes after that day is converted. Cancelling inside the memo callback
// therefore lets that day be saved and stops the run before the next file is opened.
TEST_F(ExportTest, CancelStopsBeforeTheNextFile) {
    WriteDay("ABVJRA", "20150301", {TwoRunnerRace("20150301", "05", 1)});
    WriteDay("ABVJRA", "20150302", {TwoRunnerRace("20150302", "05", 1)});
    SolvantaExport e(config, &log);
    CancelToken cancel;
    e.cancel = &cancel;
    e.memo = [&](const std::string& line) { // the first day is converted, then the run stops
        if (line.ends_with("20150301")) cancel.Cancel();
    };
    const SolvantaResult r = e.Run({2015, 1, 1}, {2015, 12, 31}, true, true);
    // -901 marks a cancelled run, as distinct from 0 for success and -999 for failure.
    EXPECT_EQ(r.result, -901);
    EXPECT_EQ(r.records, 1);
    EXPECT_EQ(Out("JRA", "20150301").size(), 1u); // what was converted is saved
    EXPECT_FALSE(fs::exists(dir / "solv/db/JRA/ABV/2015/0302.DAT"));
}

// A failed run returns -999 and writes both an error memo line and an error log line that names
// the step, so the outcome cannot pass for success.
TEST_F(ExportTest, FailuresAreReportedNotSuccess) {
    WriteDay("ABVJRA", "20150301", {TwoRunnerRace("20150301", "05", 1), "not a race"});
    // The Solvanta year folder cannot be made: a file stands where it should be.
    WriteFile(dir / "solv/db/JRA/ABV/2015", "x");
    SolvantaResult r = Run({2015, 1, 1}, {2015, 12, 31});
    EXPECT_EQ(r.result, -999);
    EXPECT_NE(std::find(memo.begin(), memo.end(), "*** Solvanta出力エラー ***"), memo.end());
    bool logged = false;
    for (const auto& l : log.Lines())
        logged |= l.find("OutputSolvanta - Solvanta出力") != std::string::npos;
    EXPECT_TRUE(logged);
    // Without a Solvanta folder nothing is written anywhere.
    fs::remove(dir / "solv/db/JRA/ABV/2015");
    config.SolvantaDir.clear();
    EXPECT_EQ(Run({2015, 1, 1}, {2015, 12, 31}).result, -999);
    // Lines that are not a race are passed over and counted.
    config.SolvantaDir = (dir / "solv").string();
    // With the folder writable again, the good record is exported. The "not a race" line is
    // skipped and counted, and the result stays 0.
    r = Run({2015, 1, 1}, {2015, 12, 31});
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.records, 1);
    EXPECT_EQ(r.skippedRecords, 1);
}

} // namespace
