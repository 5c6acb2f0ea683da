/*
 * Tests the pattern file format. PatternToItems flattens a record into a fixed list of text items,
 * WritePatternFile stores them as one comma-text line, and ReadPatternFile with PatternFromItems
 * reads them back. The tests pin item positions, accepted item counts, how flags, mark rows and
 * numeric items parse, which files are refused, and the four-decimal helpers used for return rate
 * and odds.
 */
#include "racelist/PatternFile.h"

#include "platform/CommaText.h"
#include "platform/Cp932.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace varnello;
using varnello::test::TempDir;

namespace {

// A pattern with every kind of field set to something other than its default.
PatternRec FullPattern() {
    PatternRec r;
    r.startYear = "2023";
    r.startMonth = "01";
    r.startDay = "05";
    r.endYear = "2024";
    r.endMonth = "12";
    r.endDay = "28";
    r.dateRange = true;
    r.courseCode = "05";
    r.raceFrom = "9";
    r.raceTo = "12";
    r.raceRange = true;
    r.runnersFrom = "10";
    r.runnersTo = "";
    r.runnersRange = true;
    r.eastWest = "1";
    r.raceName = Utf8ToCp932("有馬 記念, \"G1\"");
    r.raceNameExact = true;
    r.track = "1";
    r.distanceFrom = "1600";
    r.distanceTo = "2400";
    r.distanceRange = true;
    r.going = "2";
    r.conditions[0].kind = "NKNJRA";
    r.conditions[0].ranks[0] = {"1", "80", "90", true};
    r.conditions[0].ranks[2] = {"3", "60", "", false};
    r.conditions[0].diffs[1] = {"1", "2", "5", "", true};
    r.conditions[2].kind = "ABV";
    r.conditions[2].diffs[2] = {"2", "3", "-4", "4", false};
    r.betType = 8;
    r.betForm = 6;
    r.multi = true;
    r.bets[0].kind = "NKNJRA";
    r.bets[0].mode = 1;
    r.bets[0].marks[0][0] = true;
    r.bets[0].marks[1][1] = true;
    r.bets[0].marks[2][17] = true;
    r.bets[1].kind = "HITJRA";
    r.bets[1].mode = 2;
    r.bets[1].positions[0] = {"70", "90", true, ""};
    r.bets[1].positions[2] = {"50", "", false, ""};
    r.bets[2].kind = "ABVJRA";
    r.bets[2].mode = 3;
    r.bets[2].positions[1].percent = "50";
    r.stake = "200";
    r.aggregation = 2;
    r.returnRate = 1234500; // 123.45 %
    r.oddsFrom = "10.0";
    r.oddsTo = "20.5";
    r.oddsRange = true;
    return r;
}

// Comparing item lists covers exactly the fields the file stores.
bool SamePattern(const PatternRec& a, const PatternRec& b) {
    return PatternToItems(a) == PatternToItems(b);
}

TEST(PatternFile, ItemLayout) {
    const std::vector<std::string> it = PatternToItems(FullPattern());
    // From the asserts: items 0-21 hold the race filters, with 6 the date range flag and 7 the
    // course. Three condition pages of 28 items start at 22, 50 and 78. Each has its kind, three
    // rank rows of rank, from, to and flag, then three difference rows of five items. Items
    // 106-108 are bet type, form and multi, three bet pages of 17 items start at 109, 126 and 143,
    // and 160-165 are stake, aggregation, return rate and the odds range.
    ASSERT_EQ(it.size(), 166u);
    EXPECT_EQ(it[6], "1");
    EXPECT_EQ(it[7], "05");
    EXPECT_EQ(it[22], "NKNJRA");
    EXPECT_EQ(it[23], "1");
    EXPECT_EQ(it[26], "1");
    EXPECT_EQ(it[31], "3"); // rank of row 3
    EXPECT_EQ(it[40], "1"); // rank A of difference row 2
    EXPECT_EQ(it[44], "1"); // its range flag
    EXPECT_EQ(it[78], "ABV");
    EXPECT_EQ(it[78 + 13 + 10 + 2], "-4"); // difference from of page 2, row 3
    EXPECT_EQ(it[106], "8");
    EXPECT_EQ(it[107], "6");
    EXPECT_EQ(it[108], "1");
    EXPECT_EQ(it[109], "NKNJRA");
    EXPECT_EQ(it[110], "1");
    // A mark row is one 18-character item, one character per rank, with '1' where marked:
    // marks[0][0] sets the first character and marks[2][17] the last.
    EXPECT_EQ(it[111], "100000000000000000");
    EXPECT_EQ(it[113], "000000000000000001");
    EXPECT_EQ(it[126], "HITJRA");
    EXPECT_EQ(it[131], "70");
    EXPECT_EQ(it[133], "1");
    EXPECT_EQ(it[137], "50");
    // In a bet page the kind and mode come first, then three mark rows, then the from, to and flag
    // of each position, then the three percentages. So page 1's positions start at 131 and its
    // third position's from is at 137.
    EXPECT_EQ(it[143 + 15], "50"); // percentage of position 2 on page 3
    EXPECT_EQ(it[160], "200");
    EXPECT_EQ(it[161], "2");
    // The rate is held with four decimals and written with one: 1234500 is 123.45, which rounds up
    // to 123.5.
    EXPECT_EQ(it[162], "123.5");
    EXPECT_EQ(it[163], "10.0");
    EXPECT_EQ(it[165], "1");
}

TEST(PatternFile, RoundTripThroughAFile) {
    TempDir dir;
    const PatternRec original = FullPattern();
    ASSERT_TRUE(WritePatternFile(dir / "p.DAT", original));
    const std::string bytes = test::ReadFile(dir / "p.DAT");
    EXPECT_TRUE(bytes.ends_with("\r\n"));
    EXPECT_EQ(bytes.find('\n'), bytes.size() - 1); // one line
    // A name holding a comma and quotes is written quoted, with each inner quote doubled, so it
    // stays one item.
    EXPECT_NE(bytes.find(Utf8ToCp932("\"有馬 記念, \"\"G1\"\"\"")), std::string::npos);

    PatternRec back;
    ReadPatternFile(dir / "p.DAT", back);
    PatternRec expected = original;
    expected.returnRate = 1235000; // stored with one decimal
    EXPECT_TRUE(SamePattern(back, expected));
    EXPECT_EQ(back.raceName, original.raceName);
    EXPECT_TRUE(back.bets[0].marks[2][17]);

    PatternRec listed;
    // With false as third argument the file's stake and aggregation are not taken, so the fresh
    // record's defaults remain.
    ReadPatternFile(dir / "p.DAT", listed, false);
    EXPECT_EQ(listed.stake, "");
    EXPECT_EQ(listed.aggregation, 0);
}

TEST(PatternFile, ItemCounts) {
    std::vector<std::string> items = PatternToItems(FullPattern());
    // 163 items, ending at the return rate, are the fewest accepted; the missing odds items read
    // as empty text and a cleared flag.
    items.resize(163);
    PatternRec r;
    PatternFromItems(items, r);
    EXPECT_EQ(r.oddsFrom, "");
    EXPECT_EQ(r.oddsTo, "");
    EXPECT_FALSE(r.oddsRange);
    EXPECT_EQ(r.betType, 8);

    items.resize(164); // odds from only
    items[163] = "3.5";
    PatternFromItems(items, r);
    EXPECT_EQ(r.oddsFrom, "3.5");
    EXPECT_EQ(r.oddsTo, "");

    items.resize(162);
    r = FullPattern();
    EXPECT_THROW(PatternFromItems(items, r), PatternFormatError);
    EXPECT_TRUE(SamePattern(r, FullPattern())) << "a failed read leaves the pattern as it was";

    // Items after the last known one are ignored.
    items = PatternToItems(FullPattern());
    items.push_back("extra");
    r = PatternRec{};
    ASSERT_NO_THROW(PatternFromItems(items, r));
    EXPECT_TRUE(SamePattern(r, FullPattern()));
}

TEST(PatternFile, FieldKinds) {
    std::vector<std::string> items = PatternToItems(PatternRec{});
    items[6] = "True"; // only "1" is true
    items[108] = "1";
    items[111] = "1x1"; // short mark row: the rest unmarked
    PatternRec r;
    PatternFromItems(items, r);
    EXPECT_FALSE(r.dateRange);
    EXPECT_TRUE(r.multi);
    EXPECT_TRUE(r.bets[0].marks[0][0]);
    EXPECT_FALSE(r.bets[0].marks[0][1]);
    EXPECT_TRUE(r.bets[0].marks[0][2]);
    EXPECT_FALSE(r.bets[0].marks[0][3]);

    items[110] = ""; // an empty page: no selection mode
    PatternFromItems(items, r);
    EXPECT_EQ(r.bets[0].mode, 0);

    // These are numeric items (bet type, bet form, page 0 mode, aggregation, return rate), so
    // non-numeric text refuses the whole pattern. Flag and mark items above simply read as false,
    // and an empty mode reads as 0.
    for (int bad : {106, 107, 110, 161, 162}) {
        std::vector<std::string> b = items;
        b[bad] = "x1";
        EXPECT_THROW(PatternFromItems(b, r), PatternFormatError) << bad;
    }
}

TEST(PatternFile, FirstLineOnlyAndUnquotedBlankEndsAnItem) {
    TempDir dir;
    std::string line = ToCommaText(PatternToItems(FullPattern()));
    // Only the first line is read; the garbage line after it does not affect the result.
    test::WriteFile(dir / "a.DAT", line + "\r\ngarbage,,,\r\n");
    PatternRec r;
    ReadPatternFile(dir / "a.DAT", r);
    EXPECT_EQ(r.betType, 8);

    // an unquoted blank splits an item: everything after it shifts by one
    std::vector<std::string> items = PatternToItems(PatternRec{});
    items[15] = "ab";
    std::string text = ToCommaText(items);
    text.replace(text.find(",ab,"), 4, ",a b,");
    // FromCommaText also splits at an unquoted blank, so "a b" becomes two items and 166 items
    // become 167.
    EXPECT_EQ(FromCommaText(text).size(), 167u);
}

TEST(PatternFile, UnreadableOrOverlongFilesAreRefused) {
    TempDir dir;
    PatternRec r;
    EXPECT_THROW(ReadPatternFile(dir / "missing.DAT", r), PatternFormatError);
    std::filesystem::create_directories(dir / "folder.DAT");
    EXPECT_THROW(ReadPatternFile(dir / "folder.DAT", r), PatternFormatError);
    test::WriteFile(dir / "empty.DAT", "");
    EXPECT_THROW(ReadPatternFile(dir / "empty.DAT", r), PatternFormatError);
    // a valid pattern line padded far beyond any real pattern is not read whole
    std::string line = ToCommaText(PatternToItems(FullPattern()));
    // 70000 trailing commas push the line past what the reader accepts, so it is refused instead
    // of being read with extra empty items.
    test::WriteFile(dir / "long.DAT", line + std::string(70000, ',') + "\r\n");
    EXPECT_THROW(ReadPatternFile(dir / "long.DAT", r), PatternFormatError);
    // a line of a few kilobytes split across read chunks still reads
    PatternRec big = FullPattern();
    // A 6000-byte name makes the first line span several read chunks, and the following line must
    // still not be joined to it.
    big.raceName = std::string(6000, 'x');
    test::WriteFile(dir / "big.DAT", PatternFileContents(big) + "second line\r\n");
    ReadPatternFile(dir / "big.DAT", r);
    EXPECT_EQ(r.raceName.size(), 6000u);
}

TEST(PatternFile, Decimals) {
    // ParseDecimal4 returns the value scaled by 10000. It ignores surrounding blanks, rounds a
    // fifth decimal of 5 up and 4 down, and allows a missing integer or fraction part. Empty text,
    // a second point, letters, a bare sign, an exponent or a value beyond int64 after scaling give
    // nullopt.
    const std::pair<const char*, std::optional<int64_t>> cases[] = {
        {"12.5", 125000},
        {"-3", -30000},
        {" 7.25 ", 72500},
        {"0.00005", 1},
        {"0.00004", 0},
        {".5", 5000},
        {"5.", 50000},
        {"", std::nullopt},
        {"1.2.3", std::nullopt},
        {"abc", std::nullopt},
        {"-", std::nullopt},
        {"1e3", std::nullopt},
        {"999999999999999", std::nullopt},
    };
    for (auto [text, v] : cases)
        EXPECT_EQ(ParseDecimal4(text), v) << text;
    // FormatDecimal1 prints one decimal, rounding the hundredths half up: 123500 is 12.35 and
    // prints 12.4.
    EXPECT_EQ(FormatDecimal1(123456), "12.3");
    EXPECT_EQ(FormatDecimal1(123500), "12.4");
    EXPECT_EQ(FormatDecimal1(0), "0.0");
    EXPECT_EQ(FormatDecimal1(-95000), "-9.5");
}

TEST(PatternFile, CourseCodeFromLists) {
    // List 0 writes the index with two digits. List 4 maps indexes 1 and 4 to 42 and 45, list 5
    // maps 11 and 14 to the same codes and passes 10 through, and list 1 passes 11 through.
    EXPECT_EQ(PatternCourseCode(0, 0), "00");
    EXPECT_EQ(PatternCourseCode(0, 5), "05");
    EXPECT_EQ(PatternCourseCode(4, 1), "42");
    EXPECT_EQ(PatternCourseCode(4, 4), "45");
    EXPECT_EQ(PatternCourseCode(5, 10), "10");
    EXPECT_EQ(PatternCourseCode(5, 11), "42");
    EXPECT_EQ(PatternCourseCode(5, 14), "45");
    EXPECT_EQ(PatternCourseCode(1, 11), "11");
}

TEST(PatternFile, OddsConditionPresent) {
    PatternRec r;
    // An odds condition exists once the lower bound is filled or the range flag is set; an upper
    // bound alone does not count.
    EXPECT_FALSE(HasOddsCondition(r));
    r.oddsTo = "20";
    EXPECT_FALSE(HasOddsCondition(r));
    r.oddsRange = true;
    EXPECT_TRUE(HasOddsCondition(r));
    r.oddsRange = false;
    r.oddsFrom = "2";
    EXPECT_TRUE(HasOddsCondition(r));
}

} // namespace
