/*
 * Tests TKaimeSave, which keeps voting-screen rows in a file of comma-separated CP932 lines ending
 * in CRLF. Rows go in with AddRow, and SaveToFile writes them. LoadFromFile reads the lines,
 * GetKaime parses one line into a KaimeSaveWork, and TohyoRowOfKaime turns that record into a row,
 * or nothing when the record makes no bet that could be voted. The tests cover a full round trip,
 * appending by loading before saving, lines or records that are refused, and a save that fails at
 * each file-system call in turn.
 */
#include "betting/TKaimeSave.h"

#include "betting/TohyoList.h"
#include "frame/ExceptionLog.h"
#include "platform/Cp932.h"
#include "racelist/BetModel.h"
#include "support/FaultFileSystem.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace varnello;
using namespace varnello::test;

namespace {

// One row of each kind the voting screen holds, as the race list hands them over.
TohyoList SampleRows() {
    TohyoList list;
    list.AddKaime(true, "本命, 二頭 軸", 300, 0, 7, 3, kBetUmaren, 11, "05", "20240309", 153);
    list.AddKaime(false, "p", 0, 1, 18, 2, kBetSanrentan, 12, "06", "20240310", 0);
    list.AddKaime(true, "win", 100, 0, 0, 9, kBetTansho, 1, "42", "20240311", 9999);
    // trifecta formation 1-2 / 1-2 / 3-5
    list.AddKaimeMulti(true, "f", 200, 6, "110000000000000000", "110000000000000000", "001110000000000000", false, 1,
                       kBetSanrentan, 11, "05", "20240309");
    // exacta one-axis wheel with multi: axis 4, partners 6 and 8 in the third position
    list.AddKaimeMulti(false, "w", 100, 4, "000100000000000000", "000000000000000000", "000001010000000000", true, 3,
                       kBetUmatan, 11, "05", "20240309");
    // trio two-axis wheel: axes 1 and 2, partners 10 to 12
    list.AddKaimeMulti(true, "t", 100, 3, "100000000000000000", "010000000000000000", "000000000111000000", false, 6,
                       kBetSanrenpuku, 11, "05", "20240309");
    return list;
}

} // namespace

// A saved list loads back into the same rows: every field the grid holds, the bet text and the
// points included.
TEST(KaimeSave, ASavedListLoadsBackIntoTheSameRows) {
    TempDir dir;
    const TohyoList rows = SampleRows();
    ScriptedPrompter prompter;
    TKaimeSave save(nullptr, &prompter);
    for (const TohyoRow& r : rows.Rows())
        save.AddRow(r);
    ASSERT_EQ(save.SaveToFile(dir / "Kaime" / "a.dat"), 0);
    EXPECT_TRUE(prompter.Saw(kKaimeSavedMessage));
    const std::string bytes = ReadFile(dir / "Kaime" / "a.dat");
    EXPECT_EQ(bytes.substr(0, bytes.find("\r\n")),
              Utf8ToCp932("1,\"本命, 二頭 軸\",20240309,5,11,4,0,0,300,3,7,0,15.3"));
    EXPECT_NE(bytes.find("\r\n0,p,20240310,6,12,8,0,0,0,2,18,1,0\r\n"), std::string::npos);
    // The formation's position strings become bit masks, with horse n as bit n-1: "11…" gives 1+2
    // = 3, and "00111…" gives 4+8+16 = 28.
    EXPECT_NE(bytes.find("\r\n1,f,20240309,5,11,8,1,0,200,3,3,28,0\r\n"), std::string::npos);

    TKaimeSave load;
    ASSERT_EQ(load.LoadFromFile(dir / "Kaime" / "a.dat"), 0);
    ASSERT_EQ(load.Count(), static_cast<int>(rows.Size()));
    // Every row must come back with every field the grid holds, including the bet text, the points
    // and all three position masks.
    for (int i = 0; i < load.Count(); ++i) {
        KaimeSaveWork w;
        ASSERT_EQ(load.GetKaime(i, w), 0);
        const std::optional<TohyoRow> back = TohyoRowOfKaime(w);
        ASSERT_TRUE(back) << i;
        const TohyoRow& want = rows.Rows()[static_cast<size_t>(i)];
        EXPECT_EQ(back->selected, want.selected) << i;
        EXPECT_EQ(back->patternName, want.patternName) << i;
        EXPECT_EQ(back->date, want.date) << i;
        EXPECT_EQ(back->courseCode, want.courseCode) << i;
        EXPECT_EQ(back->raceNumber, want.raceNumber) << i;
        EXPECT_EQ(back->betType, want.betType) << i;
        EXPECT_EQ(back->betForm, want.betForm) << i;
        EXPECT_EQ(back->multi, want.multi) << i;
        EXPECT_EQ(back->stake, want.stake) << i;
        EXPECT_EQ(back->oddsTenths, want.oddsTenths) << i;
        EXPECT_EQ(back->points, want.points) << i;
        EXPECT_EQ(back->kaimeText, want.kaimeText) << i;
        for (int p = 0; p < 3; ++p)
            EXPECT_EQ(back->PositionMask(p), want.PositionMask(p)) << i << " position " << p;
    }
    // past the lines the record is left as it was
    KaimeSaveWork untouched;
    untouched.patternName = "x";
    EXPECT_EQ(load.GetKaime(load.Count(), untouched), 0);
    EXPECT_EQ(untouched.patternName, "x");
}

TEST(KaimeSave, AppendingKeepsTheFilesLinesAndAnEmptyFileHasNone) {
    TempDir dir;
    const TohyoList rows = SampleRows();
    TKaimeSave first;
    first.AddRow(rows.Rows()[0]);
    ASSERT_EQ(first.SaveToFile(dir / "a.dat"), 0);
    // Loading the existing file first is what keeps its lines: the save rewrites the file with the
    // old lines followed by the new one.
    TKaimeSave append; // "追加": the existing lines first
    ASSERT_EQ(append.LoadFromFile(dir / "a.dat"), 0);
    append.AddRow(rows.Rows()[1]);
    ASSERT_EQ(append.SaveToFile(dir / "a.dat"), 0);
    EXPECT_EQ(ReadFile(dir / "a.dat"), KaimeSaveLine(rows.Rows()[0]) + "\r\n" + KaimeSaveLine(rows.Rows()[1]) + "\r\n");

    // An empty file loads without error and yields no lines.
    WriteFile(dir / "empty.dat", "");
    TKaimeSave empty;
    ASSERT_EQ(empty.LoadFromFile(dir / "empty.dat"), 0);
    EXPECT_EQ(empty.Count(), 0);
}

TEST(KaimeSave, UnreadableLinesAndRecordsAreRefused) {
    TempDir dir;
    ExceptionLog log(dir / "logs", "varnello");
    // The first line is good. The second has one field too few, and the third has a word where a
    // number is expected; GetKaime refuses both with -999 and writes to the log.
    WriteFile(dir / "bad.dat", "1,p,20240309,5,11,4,0,0,300,3,7,0,15.3\r\n"
                               "1,p,20240309,5,11,4,0,0,300,3,7,0\r\n"      // 12 fields
                               "1,p,20240309,five,11,4,0,0,300,3,7,0,1\r\n" // not a number
                               "1,p,20240309,5,11,4,0,0,300,3,7,0,1.5\r\n");
    TKaimeSave save(&log);
    ASSERT_EQ(save.LoadFromFile(dir / "bad.dat"), 0);
    KaimeSaveWork w;
    EXPECT_EQ(save.GetKaime(0, w), 0);
    EXPECT_EQ(save.GetKaime(1, w), -999);
    EXPECT_EQ(save.GetKaime(2, w), -999);
    EXPECT_NE(ReadFile(dir / "logs" / "error.log").find("TKaimeSave.GetKaime"), std::string::npos);
    // A missing file is refused with -999 rather than loaded as empty.
    EXPECT_EQ(save.LoadFromFile(dir / "missing.dat"), -999);

    // records that read but make no bet that could be voted
    struct Case {
        const char* name;
        std::function<void(KaimeSaveWork&)> change;
    } cases[] = {
        {"stake off the 100-yen unit", [](KaimeSaveWork& k) { k.stake = 150; }},
        {"negative stake", [](KaimeSaveWork& k) { k.stake = -100; }},
        {"bad date", [](KaimeSaveWork& k) { k.date = "20240230"; }},
        {"bet type 9", [](KaimeSaveWork& k) { k.betType = 9; }},
        {"horse 19", [](KaimeSaveWork& k) { k.position1 = 19; }},
        {"no first horse", [](KaimeSaveWork& k) { k.position1 = 0; }},
        {"mask beyond 18 horses", [](KaimeSaveWork& k) { k.betForm = 2, k.position1 = 1 << 18; }},
        {"box without points", [](KaimeSaveWork& k) { k.betForm = 2, k.position1 = 1; }},
    };
    KaimeSaveWork good;
    ASSERT_EQ(save.GetKaime(0, good), 0);
    ASSERT_TRUE(TohyoRowOfKaime(good));
    for (const Case& c : cases) {
        KaimeSaveWork k = good;
        c.change(k);
        EXPECT_FALSE(TohyoRowOfKaime(k)) << c.name;
    }
}

TEST(KaimeSave, AFailedWriteKeepsTheOldFileAndSaysNothingWasSaved) {
    TempDir dir;
    ExceptionLog log(dir / "logs", "varnello");
    WriteFile(dir / "a.dat", "old\r\n");
    const TohyoList rows = SampleRows();
    // FailAt makes the step-th file call write short; stepping on until no fault fires fails every
    // call the save makes, once each.
    for (int step = 1;; ++step) {
        ScriptedPrompter prompter;
        TKaimeSave save(&log, &prompter);
        save.AddRow(rows.Rows()[0]);
        FaultFileSystem files;
        files.FailAt(step, Fault::ShortWrite);
        int result = 0;
        {
            ScopedFileSystem use(files);
            result = save.SaveToFile(dir / "a.dat");
        }
        if (!files.Fired()) break;
        // Whenever the save reports failure, the old contents must be intact and the saved message
        // must not have been shown.
        if (result != 0) {
            EXPECT_EQ(ReadFile(dir / "a.dat"), "old\r\n") << files.TraceText();
            EXPECT_FALSE(prompter.Saw(kKaimeSavedMessage));
        }
        // The old contents are restored so that each step starts from the same file.
        WriteFile(dir / "a.dat", "old\r\n");
    }
}
