// The manual compi entry over a day file: the checks of a typed value, the save that patches only
// the typed fields of the edited races into the file as it is on disk, torn last lines.
#include "index/CompiEntry.h"

#include "platform/FileIo.h"
#include "support/FaultFileSystem.h"
#include "support/RaceFixtures.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace varnello {
namespace {

using test::IndexEntry;
using test::MakeIndexRecord;
using test::RaceId;

// Builds one day-file record for a race on 2026-12-13. Its first 12 bytes are the key the save
// matches on, e.g. race 1 at course "06" gives "202612130601".
std::string Race(int number, const std::vector<IndexEntry>& entries, const std::string& course = "06") {
    return MakeIndexRecord(RaceId{"20261213", course, number}, entries);
}

// Each entry is horse 0, index 0, finish 0, which the tests treat as a race with nothing typed
// yet.
std::vector<IndexEntry> Blank(int runners) {
    return std::vector<IndexEntry>(static_cast<size_t>(runners), {0, 0, 0});
}

// Every record gets a CRLF, the last one included, as in a complete day file; the torn test
// appends its unterminated tail after this.
std::string Crlf(const std::vector<std::string>& records) {
    std::string s;
    for (const std::string& r : records)
        s += r + "\r\n";
    return s;
}

// Values fill ranks from 1 upward and the rest stay 0, the empty cell; e.g. Row({5, 3}) is horse 5
// at rank 1, horse 3 at rank 2 and nothing after that.
std::array<int, kCompiMaxHorse> Row(std::initializer_list<int> values) {
    std::array<int, kCompiMaxHorse> a{};
    std::copy(values.begin(), values.end(), a.begin());
    return a;
}

TEST(CompiEntry, ChecksOfATypedValue) {
    struct Case {
        const char* what;
        CompiRow row;
        std::array<int, kCompiMaxHorse> values;
        int runners, rank;
        const char* text;
        bool accepted;
        MessageKind kind;
        std::string message;
    };
    const auto Horse = CompiRow::Horse;
    const auto Value = CompiRow::Value;
    const auto Info = MessageKind::Information;
    const auto Warn = MessageKind::Warning;
    const Case cases[] = {
        {"horse 19", Horse, Row({}), 16, 1, "19", false, Warn, kCompiHorseRangeMessage},
        {"horse cleared", Horse, Row({5}), 16, 1, "", false, Warn, kCompiHorseRangeMessage},
        {"horse not a number", Horse, Row({}), 16, 1, "5a", false, Warn, kCompiHorseRangeMessage},
        {"horse 18 with blanks", Horse, Row({}), 18, 1, " 18 ", true, Info, ""},
        {"horse twice", Horse, Row({5, 3}), 16, 3, "5", true, Info, kCompiSameHorseMessage},
        {"same horse beyond the runners is not compared", Horse, Row({0, 0, 0, 7}), 3, 1, "7", true, Info, ""},
        {"value 39", Value, Row({}), 16, 1, "39", false, Warn, kCompiValueRangeMessage},
        {"value 91", Value, Row({}), 16, 1, "91", false, Warn, kCompiValueRangeMessage},
        {"value cleared", Value, Row({80}), 16, 1, "", false, Warn, kCompiValueRangeMessage},
        {"value 40 and 90 are in range", Value, Row({}), 16, 1, "90", true, Info, ""},
        {"rank 1 empty", Value, Row({0}), 16, 2, "75", true, Info, kCompiAboveHigherRankMessage},
        {"equal value", Value, Row({80, 70}), 16, 3, "70", true, Info, kCompiSameValueMessage},
        {"larger than a higher rank", Value, Row({80, 70}), 16, 3, "72", true, Info, kCompiAboveHigherRankMessage},
        {"smaller than a lower rank", Value, Row({80, 0, 60}), 16, 2, "55", true, Info, kCompiBelowLowerRankMessage},
        {"first finding wins: equal at rank 1 before larger at rank 2", Value, Row({60, 40, 70}), 16, 3, "60", true,
         Info, kCompiSameValueMessage},
        {"in order", Value, Row({80, 0, 60}), 16, 2, "70", true, Info, ""},
        {"rank past the runner count", Value, Row({}), 10, 11, "50", false, Warn,
         "出走頭数（10頭）を超える順位には入力できません"},
        {"race without runners", Horse, Row({}), 0, 1, "1", false, Warn,
         "出走頭数（0頭）を超える順位には入力できません"},
    };
    // Each case's rank is 1-based and selects values[rank - 1] as the cell being typed. E.g.
    // "horse twice" types 5 at rank 3 while rank 1 already holds 5, so the value is accepted with
    // an information message only.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CompiCheck check = CheckCompiEntry(c.row, c.values, c.runners, c.rank, c.text);
        EXPECT_EQ(check.accepted, c.accepted);
        EXPECT_EQ(check.message, c.message);
        // The kind is compared only when a message is expected; with no message the kind is left
        // unchecked.
        if (!c.message.empty()) {
            EXPECT_EQ(check.kind, c.kind);
        }
    }
}

TEST(CompiEntry, SaveRewritesOnlyTheEditedRaceAndKeepsEntriesPastTheRunnerCount) {
    test::TempDir dir;
    const auto path = dir / "NKNJRA/2026/1213.DAT";
    // Race 2 has 10 runners but leftovers in entries 11 and 12 (they must stay as they are).
    std::string race2 = Race(2, Blank(12));
    // Bytes 16-17 hold the runner count. Twelve entries are built but the record says 10, so
    // entries 11 and 12 become leftovers.
    race2.replace(16, 2, "10");
    // Entries are 7 bytes each from offset 46 (horse 2, index 3, finish 2), so offset 116 starts
    // entry 11, and these 14 bytes fill entries 11 and 12.
    race2.replace(46 + 10 * 7, 14, "09077010807711");
    const std::string race1 = Race(1, {{3, 80, 1}, {5, 70, 2}});
    const std::string race3 = Race(3, {{1, 60, 0}});
    test::WriteFile(path, Crlf({race1, race2, race3}));

    const CompiDay day = LoadCompiDay(path);
    ASSERT_TRUE(day.found);
    ASSERT_EQ(day.races.size(), 3u);
    EXPECT_EQ(day.races[1].runners, 10);
    CompiRaceEntry e = CompiEntryOf(day.races[1]);
    for (int i = 0; i < 10; ++i) {
        // Ranks 1-10 get horses 10 down to 1 and values 85 down to 49 (85 - 9 * 4), all inside the
        // 40-90 range.
        e.horses[i] = 10 - i;
        e.values[i] = 85 - i * 4;
    }
    e.horses[10] = 17; // typed past the runner count: never written
    // Only the edited race is passed. written counts races patched, so it is 1 here even though
    // ten entries change.
    const CompiSaveResult r = SaveCompiDay(path, {e});
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.written, 1);

    std::string expected2 = race2;
    for (int i = 0; i < 10; ++i) {
        char entry[8];
        // %.2d and %.3d zero-pad, so rank 1 becomes "10085" and rank 10 becomes "01049"; the
        // 8-byte buffer holds the 5 characters and the terminator.
        std::snprintf(entry, sizeof entry, "%.2d%.3d", 10 - i, 85 - i * 4);
        // Only the first 5 bytes of each entry change, so the 2-byte finishing positions and
        // entries 11-12 keep their bytes.
        expected2.replace(46 + static_cast<size_t>(i) * 7, 5, entry);
    }
    // The races on either side come back byte for byte, line ends included.
    EXPECT_EQ(test::ReadFile(path), Crlf({race1, expected2, race3}));
}

TEST(CompiEntry, SaveKeepsWhatARealTimeFetchWroteAfterTheLoad) {
    test::TempDir dir;
    const auto path = dir / "NKNJRA/2026/1213.DAT";
    const std::string race1 = Race(1, Blank(3));
    const std::string race2 = Race(2, Blank(3));
    test::WriteFile(path, Crlf({race1, race2}));
    const CompiDay day = LoadCompiDay(path);
    ASSERT_EQ(day.races.size(), 2u);

    // The user types race 1: horses 2, 1, 3 with 80, 70, 60.
    CompiRaceEntry typed = CompiEntryOf(day.races[0]);
    typed.horses = Row({2, 1, 3});
    typed.values = Row({80, 70, 60});

    // Meanwhile the real-time fetch rewrites the file: going "3" for both races, a finishing
    // position into race 1's first entry, a win payout into race 2, and a new race 3 sorted in.
    std::string fetched1 = race1, fetched2 = race2;
    // Offset 23 lies outside every entry, so the expected text shows that bytes the entry does not
    // own come from the file on disk, not from the loaded copy.
    fetched1[23] = '3';
    fetched2[23] = '3';
    // Offset 51 is the finishing position of race 1's rank 1. It sits right after the 5 bytes the
    // save writes into the same entry.
    fetched1.replace(46 + 5, 2, "04");
    // Bytes 190-200 are the first slot of the win-payout block (191 counted from 1): a 2-byte
    // combination followed by a 9-byte payout.
    fetched2.replace(190, 11, "01000000340");
    const std::string race3 = Race(3, Blank(2));
    test::WriteFile(path, Crlf({fetched1, fetched2, race3}));

    // The save finds race 1 by key in the file as it is now, so the inserted race 3 and race 2's
    // new payout neither shift nor get lost.
    const CompiSaveResult r = SaveCompiDay(path, {typed});
    EXPECT_TRUE(r.ok) << r.error;
    std::string expected1 = fetched1;
    // Ranks 1-3 start at offsets 46, 53 and 60, each taking horse then value, e.g. "02080" is
    // horse 2 with 80. The fetched "04" at offset 51 survives.
    expected1.replace(46, 5, "02080");
    expected1.replace(53, 5, "01070");
    expected1.replace(60, 5, "03060");
    EXPECT_EQ(test::ReadFile(path), Crlf({expected1, fetched2, race3}));
}

TEST(CompiEntry, TornLastLineIsReportedAndNeverExtended) {
    test::TempDir dir;
    const auto path = dir / "NKNNAN/2026/1213.DAT";
    const std::string race1 = Race(1, Blank(2), "44");
    // 300 bytes of a record with no line end, as an interrupted write would leave.
    const std::string torn = Race(2, Blank(2), "44").substr(0, 300);
    test::WriteFile(path, Crlf({race1}) + torn);

    const CompiDay day = LoadCompiDay(path);
    ASSERT_EQ(day.races.size(), 1u);
    // The torn tail is not counted as a race, but its byte count is kept and appears in the
    // message text.
    EXPECT_EQ(day.tornBytes, 300u);
    EXPECT_NE(CompiTornMessage(day).find("300"), std::string::npos);

    CompiRaceEntry e = CompiEntryOf(day.races[0]);
    e.horses = Row({4, 2});
    e.values = Row({75, 65});
    ASSERT_TRUE(SaveCompiDay(path, {e}).ok);
    std::string expected = race1;
    expected.replace(46, 5, "04075");
    expected.replace(53, 5, "02065");
    // The torn bytes stay as they were: not padded, not given a line end, not dropped.
    EXPECT_EQ(test::ReadFile(path), Crlf({expected}) + torn);

    // A torn line whose race was edited is not a record: the race is reported missing.
    test::WriteFile(path, torn);
    CompiRaceEntry race2;
    // A key taken from the torn bytes matches no race, because the load keeps the torn line out of
    // the races.
    race2.key = torn.substr(0, 12);
    race2.runners = 2;
    race2.horses = Row({1, 2});
    race2.values = Row({50, 40});
    const CompiSaveResult r = SaveCompiDay(path, {race2});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.missing, std::vector<std::string>{race2.key});
    // When the only edited race is missing, the file stays exactly as it was.
    EXPECT_EQ(test::ReadFile(path), torn);
}

TEST(CompiEntry, MissingFileOrRaceWritesNothingWrongly) {
    test::TempDir dir;
    const auto path = dir / "NKNJRA/2026/1213.DAT";
    EXPECT_FALSE(LoadCompiDay(path).found);
    CompiRaceEntry e;
    e.key = "202612130601";
    e.runners = 1;
    e.horses = Row({1});
    e.values = Row({50});
    const CompiSaveResult gone = SaveCompiDay(path, {e});
    EXPECT_FALSE(gone.ok);
    EXPECT_EQ(gone.error, kCompiNoFileMessage);
    // The failed save does not create the file.
    EXPECT_FALSE(Exists(path));

    // The edited race 1 was removed from the file; race 2's edit is still written.
    const std::string race2 = Race(2, Blank(1));
    test::WriteFile(path, Crlf({race2}));
    CompiRaceEntry e2 = e;
    e2.key = "202612130602";
    // Edits are applied race by race: the missing race 1 does not stop race 2, and ok is false
    // because one key was not found.
    const CompiSaveResult r = SaveCompiDay(path, {e, e2});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.written, 1);
    EXPECT_EQ(r.missing, std::vector<std::string>{"202612130601"});
    std::string expected = race2;
    expected.replace(46, 5, "01050");
    EXPECT_EQ(test::ReadFile(path), Crlf({expected}));
}

TEST(CompiEntry, AFailedSaveLeavesTheOldFile) {
    test::TempDir dir;
    const auto path = dir / "NKNJRA/2026/1213.DAT";
    const std::string before = Crlf({Race(1, Blank(2)), Race(2, Blank(2))});
    // ParseCompiDay reads the same text from memory, giving race 2's entry without touching the
    // file under test.
    CompiRaceEntry e = CompiEntryOf(ParseCompiDay(before).races[1]);
    e.horses = Row({2, 1});
    e.values = Row({90, 40});
    std::string after = before;
    // Each line is the 687-byte record plus CRLF, so race 2 starts at offset 689.
    after.replace(689 + 46, 5, "02090");
    after.replace(689 + 53, 5, "01040");
    // Each step restores the old file, then fails one more file operation of the save, until no
    // operation is left to fail.
    for (int step = 1;; ++step) {
        test::WriteFile(path, before);
        test::FaultFileSystem files;
        // Step n makes the n-th file operation of the save come up short.
        files.FailAt(step, test::Fault::ShortWrite);
        CompiSaveResult r;
        {
            ScopedFileSystem use(files);
            r = SaveCompiDay(path, {e});
        }
        // Once the step is past the save's last file operation, the fault never fires, so every
        // failure point has been tried.
        if (!files.Fired()) break;
        SCOPED_TRACE(files.TraceText());
        // Either the old file or the new one, never a mix; a failure is said.
        const std::string now = test::ReadFile(path);
        EXPECT_TRUE(now == before || now == after);
        if (!r.ok) {
            EXPECT_FALSE(r.error.empty());
        }
        if (now == before) {
            // An unchanged file must never come with a success result. A failure with the new file
            // already in place is allowed.
            EXPECT_FALSE(r.ok);
        }
        // Stops the loop if the fault keeps firing past 50 steps.
        ASSERT_LT(step, 50);
    }
}

} // namespace
} // namespace varnello
