/*
 * Checks the lookup and helper functions that the rest of the program shares: racecourse and code
 * names, bet-type and bet-form conversions to and from the service numbering, combination keys,
 * path helpers, date checks and period bounds, CP932-aware trimming, file-name checks and folder
 * helpers. Each test calls the free functions directly with literal inputs. FileNameCheck uses a
 * ScriptedPrompter to capture the error dialog, and FolderHelpers uses a TempDir. Several
 * functions write through an output parameter and leave it untouched for an input they do not
 * know, so the tests preset that parameter and check that it is unchanged.
 */
#include "frame/CodeTables.h"
#include "platform/Cp932.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace varnello;
using namespace varnello::test;

// Lookups that miss fall back in different ways. A short course name returns the code itself. A
// full name returns "？？" for an unknown or non-numeric code. GoingName gives "" for "0" but echoes
// "5". CircledNumber yields a two-byte CP932 character for 1 to 18 and plain digits from 19 on.
TEST(CodeTables, Names) {
    EXPECT_EQ(CourseName("05"), "東京");
    EXPECT_EQ(CourseName("44"), "大井");
    EXPECT_EQ(CourseName("50"), "50");
    EXPECT_EQ(CourseCode("園田"), "00");
    EXPECT_EQ(CourseCode("川崎"), "45");
    EXPECT_EQ(CourseNameFull("51"), "姫路");
    EXPECT_EQ(CourseNameFull("99"), "？？");
    EXPECT_EQ(CourseNameFull("xx"), "？？");
    EXPECT_EQ(TrackTypeOfCode("27"), "0");
    EXPECT_EQ(TrackTypeOfCode("29"), "2");
    EXPECT_EQ(TrackTypeOfCode("52"), "3");
    EXPECT_EQ(SurfaceOfCode(54), 1);
    EXPECT_EQ(GoingName("0"), "");
    EXPECT_EQ(GoingName("4"), "不");
    EXPECT_EQ(GoingName("5"), "5");
    EXPECT_EQ(TrackName("3"), "障");
    EXPECT_EQ(MiningTypeName("7"), "直前");
    EXPECT_EQ(MiningTypeName("x"), "");
    EXPECT_EQ(Utf8ToCp932(CircledNumber(1)), "\x87\x40");
    EXPECT_EQ(Utf8ToCp932(CircledNumber(18)), "\x87\x51");
    EXPECT_EQ(CircledNumber(19), "19");
    // BetTypeNameOf leaves its output alone for an unknown type, so a caller must preset a
    // fallback.
    std::string name = "keep";
    BetTypeNameOf(9, name);
    EXPECT_EQ(name, "keep");
    BetTypeNameOf(7, name);
    EXPECT_EQ(name, "３連複");
}

TEST(CodeTables, ServiceCodeConversions) {
    // Maps bet types 1 to 8 to service codes. Types 4 to 8 do not keep their number, and each one
    // must map back to itself.
    const int toService[] = {1, 2, 3, 5, 7, 6, 8, 9};
    for (int t = 1; t <= 8; ++t) {
        int s = -1, back = -1;
        ToServiceBetType(t, s);
        EXPECT_EQ(s, toService[t - 1]);
        FromServiceBetType(s, back);
        EXPECT_EQ(back, t);
    }
    // Service code 4 is not the image of any bet type in the table above, and it maps to 9.
    int out = -1;
    FromServiceBetType(4, out);
    EXPECT_EQ(out, 9);
    // Service forms 3 and 4 both become form 2, and 9 becomes 1. Form 10 is outside the table and
    // leaves the output unchanged.
    const int formMap[][2] = {{0, 0}, {1, 3}, {2, 4}, {3, 2}, {4, 2}, {5, 5}, {8, 8}, {9, 1}};
    for (auto [in, expected] : formMap) {
        int f = -1;
        FromServiceBetForm(in, f);
        EXPECT_EQ(f, expected) << in;
    }
    out = 42;
    FromServiceBetForm(10, out);
    EXPECT_EQ(out, 42);

    // Three 18-character blocks separated by six-character gaps, so the blocks start at 0, 24 and
    // 48.
    std::string text =
        std::string(18, 'A') + "xxxxxx" + std::string(18, 'B') + "xxxxxx" + std::string(18, 'C') + "xxxxxx";
    // For service type "4", entry 1 takes the third block and entry 2 takes the second. Type "7"
    // keeps them in order, and "9" or a non-digit gives nothing.
    auto axisSecond = FromServiceSelections("4", text);
    ASSERT_TRUE(axisSecond);
    EXPECT_EQ((*axisSecond)[1], std::string(18, 'C'));
    EXPECT_EQ((*axisSecond)[2], std::string(18, 'B'));
    EXPECT_EQ((*FromServiceSelections("7", text))[1], std::string(18, 'B'));
    EXPECT_FALSE(FromServiceSelections("9", text));
    EXPECT_FALSE(FromServiceSelections("x", text));
}

// Types 6 and 8 join numbers with ">" and type 7 joins them with "-", each number padded to two
// digits; type 9 gives "". FileNameWithoutExt cuts only the last component's extension. PathHead
// and PathTail split on a backslash. CourseListIndex depends on both of its arguments.
TEST(CodeTables, CombinationKeysAndPaths) {
    EXPECT_EQ(CombinationKey(6, 3, 12), "03>12");
    EXPECT_EQ(CombinationKey(7, 1, 2, 13), "01-02-13");
    EXPECT_EQ(CombinationKey(8, 1, 2, 13), "01>02>13");
    EXPECT_EQ(CombinationKey(2, 7), "07");
    EXPECT_EQ(CombinationKey(9, 1, 2), "");
    EXPECT_EQ(IndexDayFilePath("/d", "2024", "03", "09", "NKNJRA"), std::filesystem::path("/d/NKNJRA/2024/0309.DAT"));
    EXPECT_EQ(FileNameWithoutExt("a.b/c.DAT"), "a.b/c");
    EXPECT_EQ(FileNameWithoutExt("a.b/c"), "a.b/c");
    EXPECT_EQ(PathHead("sub\\p.DAT"), "sub");
    EXPECT_EQ(PathTail("sub\\p.DAT"), "p.DAT");
    EXPECT_EQ(PathHead("p.DAT"), "");
    EXPECT_EQ(PathTail("p.DAT"), "p.DAT");
    EXPECT_EQ(PickBySurface(24, 1, 3), 3);
    EXPECT_EQ(PickBySurface(27, 1, 3), 0);
    EXPECT_EQ(PickByTrackType("3", "a", "b"), "0");
    EXPECT_EQ(CourseListIndex("5", "44"), 13);
    EXPECT_EQ(CourseListIndex("4", "44"), 3);
    EXPECT_EQ(CourseListIndex("1", "06"), 6);
    EXPECT_EQ(CourseListIndex("5", "00"), 0);
}

// 1900 is not a leap year and 2000 is. BettingDay moves any time from 20:00 onward to the next
// day, even across the year end. PeriodStart lifts years before 1986 to 1986-01-01 whatever the
// month and day. In both Period functions a 0 month or day means the whole year or month, a year
// of 0 ends on 2099-12-31, and an impossible date gives nothing.
TEST(CodeTables, Dates) {
    EXPECT_FALSE(IsValidDate(1900, 2, 29));
    EXPECT_TRUE(IsValidDate(2000, 2, 29));
    EXPECT_FALSE(IsValidDate(2024, 13, 1));
    EXPECT_FALSE(IsValidDate(2024, 4, 31));
    EXPECT_EQ(DateOfStamp("20240229120000"), (Date{2024, 2, 29}));
    EXPECT_FALSE(DateOfStamp("2023022912"));
    EXPECT_FALSE(DateOfStamp("abc"));
    // An empty day is allowed, but a month containing a sign or any other non-digit is refused.
    EXPECT_TRUE(IsValidDateText("2024", "2", ""));
    EXPECT_FALSE(IsValidDateText("2023", "2", "29"));
    EXPECT_FALSE(IsValidDateText("2024", "$1", "1"));
    EXPECT_FALSE(IsValidDateText("2024", "-1", "1"));
    EXPECT_EQ(RaceDayTitle("2024", "3", "9"), "2024年 03月 09日（土）");
    EXPECT_EQ(BettingDay({{2024, 3, 9}, 19, 59, 59, 0}), (Date{2024, 3, 9}));
    EXPECT_EQ(BettingDay({{2024, 12, 31}, 20, 0, 0, 0}), (Date{2025, 1, 1}));
    EXPECT_EQ(PeriodStart(1985, 5, 5), (Date{1986, 1, 1}));
    EXPECT_EQ(PeriodStart(2024, 0, 0), (Date{2024, 1, 1}));
    EXPECT_EQ(PeriodStart(2024, 3, 0), (Date{2024, 3, 1}));
    EXPECT_EQ(PeriodEnd(2024, 2, 0), (Date{2024, 2, 29}));
    EXPECT_EQ(PeriodEnd(0, 0, 0), (Date{2099, 12, 31}));
    EXPECT_EQ(PeriodEnd(2024, 0, 0), (Date{2024, 12, 31}));
    EXPECT_FALSE(PeriodEnd(2023, 2, 30));
}

// Mode 0 trims both ends, 1 trims only the start, 2 trims only the end, and 3 removes every blank.
// fullWidth adds the full-width space to the set of blanks. Tab and 0x7f count as blanks.
TEST(CodeTables, TrimTextTreatsDoubleByteCharactersWhole) {
    const std::string ideo = "\x81\x40"; // full-width space
    // 0x8220 would be a blank second byte if the text were walked byte by byte.
    const std::string tricky = "\x82\x20";
    struct Case {
        std::string in;
        int mode;
        bool fullWidth;
        std::string out;
    } cases[] = {
        {"  a b  ", 0, false, "a b"},
        {"  a b  ", 1, false, "a b  "},
        {"  a b  ", 2, false, "  a b"},
        {"  a b  ", 3, false, "ab"},
        {ideo + "x" + ideo + "y" + ideo, 0, true, "x" + ideo + "y"},
        {ideo + "x" + ideo, 0, false, ideo + "x" + ideo},
        {" " + tricky + " ", 0, false, tricky},
        {tricky + tricky, 3, true, tricky + tricky},
        {"\t\x7f", 0, false, ""},
        {"", 0, true, ""},
    };
    for (const auto& c : cases) {
        std::string s = c.in;
        TrimText(s, c.mode, c.fullWidth);
        EXPECT_EQ(s, c.out) << "mode " << c.mode << " in [" << c.in << "]";
    }
    // TrimBlanks removes full-width and half-width blanks from both ends but keeps those inside
    // the text.
    EXPECT_EQ(TrimBlanks(ideo + Utf8ToCp932("日本") + ideo + Utf8ToCp932("ダービー") + ideo + " "),
              Utf8ToCp932("日本") + ideo + Utf8ToCp932("ダービー"));
}

// A valid name shows nothing. An invalid one shows a single error that lists the forbidden
// characters, and the check returns false.
TEST(CodeTables, FileNameCheck) {
    ScriptedPrompter prompter;
    EXPECT_TRUE(CheckFileName("パターン1", prompter));
    EXPECT_TRUE(prompter.ShownTexts().empty());
    EXPECT_FALSE(CheckFileName("a\tb", prompter));
    ASSERT_EQ(prompter.ShownTexts().size(), 1u);
    EXPECT_EQ(prompter.ShownTexts()[0].kind, MessageKind::Error);
    EXPECT_EQ(prompter.ShownTexts()[0].text, "ファイル名には次の文字は使えません。\r\n\\ / : , ; * ? \" < > | \\t");
    for (const char* bad : {"a\\b", "a/b", "a:b", "a,b", "a;b", "a*b", "a?b", "a\"b", "a<b", "a>b", "a|b"})
        EXPECT_FALSE(IsValidFileName(bad)) << bad;
}

// DeleteFilesIn removes only the files directly in the folder. ClearFolder empties a folder but
// keeps the folder itself. DeleteFolderTree removes everything and does nothing for a folder that
// does not exist.
TEST(CodeTables, FolderHelpers) {
    TempDir dir;
    // Any missing parent folders are created as well.
    EXPECT_TRUE(EnsureFile(dir / "x/y/z.txt"));
    EXPECT_TRUE(std::filesystem::exists(dir / "x/y/z.txt"));
    WriteFile(dir / "c/data/f1", "1");
    WriteFile(dir / "c/data/sub/f2", "2");
    WriteFile(dir / "c/f3", "3");
    DeleteFilesIn(dir / "c");
    EXPECT_FALSE(std::filesystem::exists(dir / "c/f3"));
    EXPECT_TRUE(std::filesystem::exists(dir / "c/data/f1"));
    ClearFolder(dir / "c/data");
    EXPECT_TRUE(std::filesystem::exists(dir / "c/data"));
    EXPECT_TRUE(std::filesystem::is_empty(dir / "c/data"));
    DeleteFolderTree(dir / "c");
    EXPECT_FALSE(std::filesystem::exists(dir / "c"));
    DeleteFolderTree(dir / "missing"); // silently nothing
}
