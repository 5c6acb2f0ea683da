/*
 * Checks TPattern and the match functions beside it against a pattern folder set up by
 * PatternFixture. Pattern files are saved and loaded through file dialogs answered by the scripted
 * prompter, and listed one subfolder deep. The free Match* functions compare single pattern fields
 * against race codes. For a day's index lines, SeekRace advances one cursor per kind in key order,
 * and rank and index-difference conditions are checked against the lines found. The expected
 * return codes, messages and log entries define how each failure shows up.
 */
#include "racelist/TPattern.h"

#include "PatternFixture.h"
#include "frame/CodeTables.h"
#include "platform/CommaText.h"

using namespace varnello;
using namespace varnello::test;
namespace fs = std::filesystem;

namespace {

// The smallest pattern that bets: eastWest "5" and courseCode "00" pass any race, as the race
// tests below show. Bet type 1 has rank 1 marked on page 0 of the given kind, with stake 100 and
// aggregation 1.
PatternRec WinPattern(const std::string& kind = "NKNJRA") {
    PatternRec r;
    r.eastWest = "5";
    r.courseCode = "00";
    r.betType = 1;
    r.bets[0].kind = kind;
    r.bets[0].mode = 1;
    r.bets[0].marks[0][0] = true;
    r.stake = "100";
    r.aggregation = 1;
    return r;
}

using PatternFileTest = PatternFixture;

// The fixture's TPattern has already created the Patterns folder. A cancelled dialog gives -901
// for both save and load, both dialogs start in that folder with the DAT filter, and nothing is
// written.
TEST_F(PatternFileTest, ConstructorCreatesTheFolderAndDialogsStartInIt) {
    EXPECT_TRUE(fs::is_directory(dir / "Patterns"));
    prompter.QueueFileName("");
    EXPECT_EQ(pattern->SavePatternFile(), -901);
    EXPECT_EQ(pattern->LoadPatternFile(), -901);
    ASSERT_EQ(prompter.FileRequests().size(), 2u);
    for (const FileDialogRequest& r : prompter.FileRequests()) {
        EXPECT_EQ(r.folder, (dir / "Patterns").string());
        EXPECT_EQ(r.filter, "パターンファイル(*.DAT)");
        EXPECT_EQ(r.defaultExt, "DAT");
    }
    EXPECT_TRUE(fs::is_empty(dir / "Patterns"));
}

// A pattern saved through the dialog and loaded back keeps its fields, including a CP932 race
// name.
TEST_F(PatternFileTest, SaveAndLoadThroughTheDialogs) {
    pattern->Pattern = WinPattern();
    pattern->Pattern.raceName = Utf8ToCp932("日経賞");
    prompter.QueueFileName((dir / "Patterns" / "win").string()); // the extension is added
    ASSERT_EQ(pattern->SavePatternFile(), 0);
    ASSERT_TRUE(fs::exists(dir / "Patterns" / "win.DAT"));

    // The working pattern is reset first, so the checks below can only pass if the load filled it.
    pattern->Pattern = PatternRec{};
    prompter.QueueFileName((dir / "Patterns" / "win.DAT").string());
    ASSERT_EQ(pattern->LoadPatternFile(), 0);
    // The pattern's name comes from the file name without its extension.
    EXPECT_EQ(pattern->Pattern.name, "win");
    EXPECT_EQ(pattern->Pattern.betType, 1);
    EXPECT_EQ(pattern->Pattern.stake, "100");
    EXPECT_EQ(pattern->Pattern.aggregation, 1);
    EXPECT_EQ(Cp932ToUtf8(pattern->Pattern.raceName), "日経賞");
    // A successful load shows no message.
    EXPECT_TRUE(prompter.ShownTexts().empty());

    // saving again replaces the file
    pattern->Pattern.betType = 2;
    // SavePatternFileAs skips the dialog and overwrites an existing file.
    ASSERT_EQ(pattern->SavePatternFileAs(dir / "Patterns" / "win.DAT"), 0);
    PatternRec back;
    ReadPatternFile(dir / "Patterns" / "win.DAT", back);
    EXPECT_EQ(back.betType, 2);
}

TEST_F(PatternFileTest, SaveRefusesAMissingFolderOrABadName) {
    pattern->Pattern = WinPattern();
    // Saving refuses a folder that does not exist instead of creating it.
    const fs::path missing = dir / "Patterns" / "nowhere";
    prompter.QueueFileName((missing / "p.DAT").string());
    EXPECT_EQ(pattern->SavePatternFile(), -901);
    EXPECT_TRUE(prompter.Saw(missing.string() +
                             "\r\nディレクトリが存在しません。\r\nディレクトリを確認して再実行してください。"));
    EXPECT_FALSE(fs::exists(missing));

    prompter.Clear();
    // A name with ';' is refused before anything is written.
    prompter.QueueFileName((dir / "Patterns" / "a;b.DAT").string());
    EXPECT_EQ(pattern->SavePatternFile(), -901);
    EXPECT_TRUE(prompter.Saw(kInvalidFileNameMessage));
    EXPECT_TRUE(fs::is_empty(dir / "Patterns"));
}

TEST_F(PatternFileTest, LoadErrorIsLoggedShownAndKeepsTheWorkingPattern) {
    // A pattern file cut down to 162 items cannot be read.
    std::vector<std::string> items = PatternToItems(WinPattern());
    items.resize(162);
    WriteFile(dir / "Patterns" / "short.DAT", ToCommaText(items) + "\r\n");
    pattern->Pattern = WinPattern("ABVJRA");
    prompter.QueueFileName((dir / "Patterns" / "short.DAT").string());
    // The failed load returns -999, shows an error message and writes the method name and message
    // to the error log, while the working pattern keeps its ABVJRA kind.
    EXPECT_EQ(pattern->LoadPatternFile(), -999);
    EXPECT_TRUE(prompter.Saw("パターンファイル読込例外"));
    EXPECT_EQ(prompter.ShownTexts().back().kind, MessageKind::Error);
    EXPECT_EQ(pattern->Pattern.bets[0].kind, "ABVJRA");
    const std::string log = ErrorLog();
    EXPECT_NE(log.find("MethodName：TPattern.LoadPatternFile"), std::string::npos);
    EXPECT_NE(log.find("MethodMsg：パターンファイル読込例外"), std::string::npos);

    // A missing file fails with the same code.
    prompter.QueueFileName((dir / "Patterns" / "missing.DAT").string());
    EXPECT_EQ(pattern->LoadPatternFile(), -999);
}

TEST_F(PatternFileTest, ListReadsOneSubfolderLevel) {
    // With an empty folder the list is empty and no name, not even "", is found.
    EXPECT_EQ(pattern->LoadPatternList(), 0);
    EXPECT_EQ(pattern->FindPattern(""), -1);

    ASSERT_TRUE(WritePatternFile(dir / "Patterns" / "b.DAT", WinPattern()));
    ASSERT_TRUE(WritePatternFile(dir / "Patterns" / "a.DAT", WinPattern("ABVJRA")));
    ASSERT_TRUE(WritePatternFile(dir / "Patterns" / "grp" / "c.DAT", WinPattern()));
    ASSERT_TRUE(WritePatternFile(dir / "Patterns" / "grp" / "deep" / "d.DAT", WinPattern()));
    // Non-DAT files are ignored; a DAT file that cannot be parsed is skipped, logged and not
    // shown.
    WriteFile(dir / "Patterns" / "notes.txt", "x");
    WriteFile(dir / "Patterns" / "broken.DAT", "1,2,3\r\n");

    EXPECT_EQ(pattern->LoadPatternList(), 3);
    // Names are sorted paths relative to Patterns. grp/deep/d.DAT lies two levels down and is left
    // out.
    EXPECT_EQ(pattern->FileNames(), (std::vector<std::string>{"a.DAT", "b.DAT", "grp/c.DAT"}));
    EXPECT_EQ(pattern->PatternAt(0).name, "a");
    EXPECT_EQ(pattern->PatternAt(2).name, "grp/c");
    EXPECT_EQ(pattern->PatternAt(0).bets[0].kind, "ABVJRA");
    EXPECT_EQ(pattern->PatternAt(1).stake, ""); // stake and aggregation are not taken over
    EXPECT_EQ(pattern->PatternAt(1).aggregation, 0);
    EXPECT_EQ(pattern->FindPattern("grp/c"), 2);
    EXPECT_EQ(pattern->FindPattern("grp/deep/d"), -1);
    EXPECT_EQ(pattern->SkippedFiles(), std::vector<std::string>{"broken.DAT"});
    EXPECT_NE(ErrorLog().find("TPattern.LoadPatternList"), std::string::npos);
    EXPECT_TRUE(prompter.ShownTexts().empty());
}

// ---------------------------------------------------------------------------------------------
// Race tests

TEST(PatternRaceTests, EastWest) {
    // pattern code, race code, pass
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"5", "4", true}, {"5", "9", true}, {"0", "0", true},  {"3", "0", true},  {"4", "0", false},
        {"0", "1", true}, {"0", "3", true}, {"0", "4", false}, {"3", "3", true},  {"3", "1", false},
        {"1", "1", true}, {"4", "4", true}, {"1", "4", false}, {"0", "7", false}, {"0", "x", true},
    };
    // Each case pairs a pattern code with a race code. "5" passes every race code, while "0"
    // passes 0, 1, 3 and x but not 4 or 7. The stream output names the failing pair.
    for (auto [pat, race, pass] : cases) {
        PatternRec p;
        p.eastWest = pat;
        EXPECT_EQ(MatchEastWest(p, race), pass) << pat << " / " << race;
    }
}

TEST(PatternRaceTests, NumbersAndCodes) {
    // "00" as the course code matches any course; any other code must match exactly.
    PatternRec p;
    p.courseCode = "00";
    EXPECT_TRUE(MatchCourse(p, "44"));
    p.courseCode = "05";
    EXPECT_TRUE(MatchCourse(p, "05"));
    EXPECT_FALSE(MatchCourse(p, "06"));

    // race number: flag clear, from empty or 0 passes, else equal
    EXPECT_TRUE(MatchRaceNumber(p, "07"));
    p.raceFrom = "0";
    EXPECT_TRUE(MatchRaceNumber(p, "07"));
    p.raceFrom = "7";
    EXPECT_TRUE(MatchRaceNumber(p, "07"));
    EXPECT_FALSE(MatchRaceNumber(p, "08"));
    p.raceRange = true;
    p.raceTo = "";
    EXPECT_TRUE(MatchRaceNumber(p, "12")); // to empty = 99
    EXPECT_FALSE(MatchRaceNumber(p, "06"));
    p.raceTo = "10";
    EXPECT_TRUE(MatchRaceNumber(p, "10"));
    EXPECT_FALSE(MatchRaceNumber(p, "11"));

    // With the range on and both bounds empty, the distance bounds run from 0 to 9999.
    p.distanceRange = true;
    EXPECT_TRUE(MatchDistance(p, "3600")); // 0..9999
    p.distanceFrom = "1600";
    p.distanceTo = "2000";
    EXPECT_TRUE(MatchDistance(p, "2000"));
    EXPECT_FALSE(MatchDistance(p, "2100"));
    // With the range off, the distance must equal the from value: 1600 passes, 1800 fails.
    p.distanceRange = false;
    EXPECT_TRUE(MatchDistance(p, "1600"));
    EXPECT_FALSE(MatchDistance(p, "1800"));

    p.runnersRange = true;
    // An empty lower bound with the range on leaves only the upper bound of 12: 8 runners pass, 16
    // fail.
    p.runnersFrom = "";
    p.runnersTo = "12";
    EXPECT_TRUE(MatchRunners(p, "08"));
    EXPECT_FALSE(MatchRunners(p, "16"));

    // "0" for track or going matches any code; other values must match exactly.
    p.track = "0";
    EXPECT_TRUE(MatchTrack(p, "3"));
    p.track = "2";
    EXPECT_TRUE(MatchTrack(p, "2"));
    EXPECT_FALSE(MatchTrack(p, "1"));
    p.going = "0";
    EXPECT_TRUE(MatchGoing(p, "4"));
    p.going = "4";
    EXPECT_FALSE(MatchGoing(p, "3"));
}

TEST(PatternRaceTests, RaceName) {
    // The race name is padded to 20 CP932 bytes, as a race line would store it. An empty pattern
    // name passes, and without the exact flag a part of the name is enough.
    const std::string race = Cp932Fit(Utf8ToCp932("日経新春杯"), 20);
    PatternRec p;
    EXPECT_TRUE(MatchRaceName(p, race));
    p.raceName = Utf8ToCp932("新春");
    EXPECT_TRUE(MatchRaceName(p, race));
    p.raceNameExact = true;
    EXPECT_FALSE(MatchRaceName(p, race));
    p.raceName = Utf8ToCp932("　日経新春杯 ");
    EXPECT_TRUE(MatchRaceName(p, race)); // both trimmed, full-width blanks included
    p.raceNameExact = false;
    // "ア" (0x83 0x41) followed by "A": the byte pair 0x41 0x41 spans two characters and is no match
    p.raceName = "AA";
    EXPECT_FALSE(MatchRaceName(p, Utf8ToCp932("アA")));
    EXPECT_TRUE(MatchRaceName(p, Utf8ToCp932("xAA")));
}

TEST(PatternRaceTests, EmptyPatternPassesEveryRaceTest) {
    // With these wildcard codes and every other field empty, any race line passes. A distance
    // given alone, with the range off, must then match exactly.
    PatternRec p;
    p.eastWest = "5";
    p.courseCode = "00";
    EXPECT_TRUE(MatchRaceLine(p, RaceLine(3, {{1, 80}})));
    p.distanceFrom = "1800";
    EXPECT_FALSE(MatchRaceLine(p, RaceLine(3, {{1, 80}})));
}

TEST(PatternRaceTests, KindFamily) {
    PatternRec p;
    // A kind in a condition or a bet page counts when it shares the family with the given code:
    // "NKN" covers NKNNAN, and ABVJRA covers ABVNAN. An empty code never matches.
    EXPECT_FALSE(PatternUsesKindFamily(p, "NKNJRA"));
    p.conditions[2].kind = "NKN";
    EXPECT_TRUE(PatternUsesKindFamily(p, "NKNNAN"));
    EXPECT_FALSE(PatternUsesKindFamily(p, "ABVJRA"));
    p.bets[1].kind = "ABVJRA";
    EXPECT_TRUE(PatternUsesKindFamily(p, "ABVNAN"));
    EXPECT_FALSE(PatternUsesKindFamily(p, ""));
}

// ---------------------------------------------------------------------------------------------
// Index lines of the day and rank conditions

using PatternDayTest = PatternFixture;

TEST_F(PatternDayTest, SeekRaceWalksEachKindWithItsCursor) {
    // NKNJRA has races 1, 3 and 5, and ABVJRA only race 3, so each kind's cursor finds a different
    // set of races.
    StoreDay("NKNJRA", {RaceLine(1, {{3, 80}, {5, 70}}), RaceLine(3, {{2, 75}}), RaceLine(5, {{7, 60}})});
    StoreDay("ABVJRA", {RaceLine(3, {{4, 55}})});
    LoadDay();
    EXPECT_TRUE(pattern->KindFileLoaded(Side::JRA, 0));
    EXPECT_TRUE(pattern->KindFileLoaded(Side::JRA, 1));

    EXPECT_TRUE(pattern->SeekRace(Side::JRA, RaceLine(1, {})));
    EXPECT_TRUE(pattern->KindFound(Side::JRA, 0));
    EXPECT_FALSE(pattern->KindFound(Side::JRA, 1));
    // Kind 0's line for race 1 puts horse 3 at rank 1.
    EXPECT_EQ(IndexRecord(pattern->KindLine(Side::JRA, 0)).Runner(1).horse, 3);

    EXPECT_TRUE(pattern->SeekRace(Side::JRA, RaceLine(3, {})));
    EXPECT_TRUE(pattern->KindFound(Side::JRA, 1));
    // Race 4 is in neither kind's file, so the seek fails.
    EXPECT_FALSE(pattern->SeekRace(Side::JRA, RaceLine(4, {})));
    // races must come in key order: an earlier race is no longer found
    EXPECT_FALSE(pattern->SeekRace(Side::JRA, RaceLine(1, {})));
    // Resetting the cursors lets the walk start again from the first race.
    pattern->ResetCursors();
    EXPECT_TRUE(pattern->SeekRace(Side::JRA, RaceLine(1, {})));

    // Once the day files are cleared, no kind is loaded and no race is found.
    pattern->ClearDayIndexFiles();
    EXPECT_FALSE(pattern->KindFileLoaded(Side::JRA, 0));
    EXPECT_FALSE(pattern->SeekRace(Side::JRA, RaceLine(1, {})));
}

TEST_F(PatternDayTest, KnownKindsByCodeOrShortCode) {
    // A kind is found in the side's list by its full code or its three-letter family; anything
    // else gives -1, and no message is shown.
    EXPECT_EQ(pattern->KnownKind(Side::JRA, "NKNJRA"), 0);
    EXPECT_EQ(pattern->KnownKind(Side::JRA, "ABV"), 1);
    EXPECT_EQ(pattern->KnownKind(Side::NAR, "NKN"), 0);
    EXPECT_EQ(pattern->KnownKind(Side::NAR, "ABVJRA"), -1);
    EXPECT_EQ(pattern->KnownKind(Side::JRA, ""), -1);
    EXPECT_TRUE(prompter.ShownTexts().empty());
}

TEST_F(PatternDayTest, RankConditionsAndDifferences) {
    StoreDay("NKNJRA", {RaceLine(1, {{3, 80}, {5, 70}, {9, 62}})});
    LoadDay();
    ASSERT_TRUE(pattern->SeekRace(Side::JRA, RaceLine(1, {})));

    PatternRec p;
    p.conditions[0].kind = "NKNJRA";
    EXPECT_TRUE(pattern->RankConditionsPass(p)); // every row empty
    // Each row is rank, from, to, range flag. Rank 1 has index 80, so from 80 without the range
    // passes by equality.
    p.conditions[0].ranks[0] = {"1", "80", "", false};
    EXPECT_TRUE(pattern->RankConditionsPass(p));
    // Rank 2 has index 70, outside 60..69; with an empty from, the bounds become up to 70 and it
    // passes.
    p.conditions[0].ranks[1] = {"2", "60", "69", true};
    EXPECT_FALSE(pattern->RankConditionsPass(p));
    p.conditions[0].ranks[1] = {"2", "", "70", true};
    EXPECT_TRUE(pattern->RankConditionsPass(p));
    p.conditions[0].ranks[2] = {"5", "", "", true}; // rank 5 has no runner: index 0 lies in 0..99
    EXPECT_TRUE(pattern->RankConditionsPass(p));
    // Rank 19 fails where rank 5, which also has no runner, passes.
    p.conditions[0].ranks[2] = {"19", "", "", true};
    EXPECT_FALSE(pattern->RankConditionsPass(p));

    PatternRec d;
    d.conditions[1].kind = "NKN";
    // The differences are rank A, rank B, from, to, range flag. Rank 1 minus rank 3 is 80 − 62 =
    // 18, which equals the from value exactly.
    d.conditions[1].diffs[0] = {"1", "3", "18", "", false};
    EXPECT_TRUE(pattern->IndexDifferencesPass(d));
    d.conditions[1].diffs[0] = {"1", "3", "", "17", true};
    EXPECT_FALSE(pattern->IndexDifferencesPass(d));
    // Rank 3 minus rank 1 is 62 − 80 = −18, which lies above −20 with no upper bound given.
    d.conditions[1].diffs[0] = {"3", "1", "-20", "", true}; // negative differences
    EXPECT_TRUE(pattern->IndexDifferencesPass(d));
    // With the second rank empty, this row is skipped and the check passes.
    d.conditions[1].diffs[0] = {"3", "", "-20", "", true}; // needs both ranks
    EXPECT_TRUE(pattern->IndexDifferencesPass(d));
}

TEST_F(PatternDayTest, AKindWithoutTheRaceFailsAnUnknownKindIsSkipped) {
    StoreDay("NKNJRA", {RaceLine(1, {{3, 80}})});
    LoadDay();
    ASSERT_TRUE(pattern->SeekRace(Side::JRA, RaceLine(1, {})));
    PatternRec p;
    // A kind in the list with no day file fails the condition; an unknown or empty kind skips the
    // condition.
    p.conditions[0].kind = "ABVJRA"; // no day file of this kind
    p.conditions[0].ranks[0] = {"1", "", "", true};
    EXPECT_FALSE(pattern->RankConditionsPass(p));
    p.conditions[0].kind = "XYZJRA";
    EXPECT_TRUE(pattern->RankConditionsPass(p));
    p.conditions[0].kind = "";
    EXPECT_TRUE(pattern->RankConditionsPass(p));
}

TEST_F(PatternDayTest, TestsByListIndex) {
    ASSERT_TRUE(WritePatternFile(dir / "Patterns" / "p.DAT", [] {
        PatternRec r = WinPattern();
        r.eastWest = "3";
        r.oddsFrom = "2.0";
        return r;
    }()));
    // The list-index tests read the listed copy of the pattern: eastWest "3" passes race code 3
    // but not 1 or 4, and a set odds lower bound counts as an odds condition.
    ASSERT_EQ(pattern->LoadPatternList(), 1);
    EXPECT_TRUE(pattern->TestEastWest(0, "3"));
    EXPECT_FALSE(pattern->TestEastWest(0, "1"));
    EXPECT_FALSE(pattern->TestEastWest(0, "4"));
    EXPECT_TRUE(pattern->HasOddsCondition(0));
}

} // namespace
