/*
 * Drives the JRA and NAR odds table classes through their open, reflect and close calls on a
 * temporary database folder, then reads back the day files they write. The tests cover when an
 * incoming record replaces the stored one of the same race, the ordering of lines, saving when the
 * day or kind changes, which kinds each side accepts, race-day change records held in memory,
 * rejection of bad records, forecast odds in a folder of their own and NAR multi-race bets. Each
 * test builds its own tables object on the fixture's config and error log.
 */
#include "store/TOddsTables.h"

#include "frame/TConfig.h"
#include "frame/TErrorLog.h"
#include "platform/FileIo.h"
#include "support/RaceFixtures.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace varnello;
using namespace varnello::test;
namespace fs = std::filesystem;

namespace {

// Members are initialized in declaration order, so dir must come before config and log, which read
// its path.
class TablesTest : public ::testing::Test {
protected:
    TempDir dir;
    TConfig config{dir.Path(), nullptr};
    TErrorLog log{dir / "logs", nullptr};

    // The year part is fixed because the races used here all fall in 2024.
    fs::path Table(const char* side, const char* kind, const char* day = "0309") {
        return dir.Path() / "db" / side / kind / "2024" / (std::string(day) + ".DAT");
    }
    std::vector<std::string> Lines(const fs::path& p) { return SplitLines(ReadFile(p)); }
    // True when any logged line contains the text as a substring.
    bool Logged(const std::string& text) {
        for (const auto& l : log.Lines())
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
};

// Every race is on the same day, and only the race number and course vary.
RaceId Race(int n, const char* course = "05") {
    return {"20240309", course, n};
}

// Sets only the creation and announcement fields; the other options keep their defaults.
OddsOptions Opt(const char* created, const char* announce) {
    OddsOptions o;
    o.created = created;
    o.announce = announce;
    return o;
}

} // namespace

// Which of a stored line and an incoming record of the same race survives.
struct ReplaceCase {
    const char* kind;
    // Creation dates are eight digits or blanks, and announcement times are eight digits.
    const char* storedCreated;
    const char* storedAnnounce;
    const char* newCreated;
    const char* newAnnounce;
    // realTime sends the incoming record through ReflectSokuhoRecord instead of ReflectRecord;
    // replaced is the expected survivor.
    bool realTime;
    bool replaced;
    char storedKind = '4'; // data kinds: "1" intermediate, "3" final, "4" confirmed, ...
    char newKind = '4';
};

// A short description of the case names the test (ctest lists it).
void PrintTo(const ReplaceCase& c, std::ostream* os) {
    *os << c.kind << (c.realTime ? " rt " : " ") << c.storedKind << "." << c.storedCreated << "." << c.storedAnnounce
        << " to " << c.newKind << "." << c.newCreated << "." << c.newAnnounce;
}

// Runs the replacement test once for each ReplaceCase given below.
class ReplacementRule : public TablesTest, public ::testing::WithParamInterface<ReplaceCase> {};

TEST_P(ReplacementRule, KeepsTheNewerRecord) {
    const ReplaceCase& c = GetParam();
    TJVTables tables(config, &log);
    ASSERT_EQ(tables.OpenTables(c.kind), 0);
    OddsOptions storedOptions = Opt(c.storedCreated, c.storedAnnounce), newOptions = Opt(c.newCreated, c.newAnnounce);
    storedOptions.dataKind = c.storedKind;
    newOptions.dataKind = c.newKind;
    const std::string stored = MakeOdds(c.kind, Race(1), storedOptions);
    std::string incoming = MakeOdds(c.kind, Race(1), newOptions);
    // Without this flipped byte, two records with equal options would be identical and the
    // survivor could not be told apart.
    incoming[100] = incoming[100] == '1' ? '2' : '1'; // tell the two apart
    // The stored record carries CR LF. The incoming one goes to ReflectRecord without it, so both
    // forms of input are exercised.
    ASSERT_EQ(tables.ReflectRecord(stored + "\r\n"), 0);
    ASSERT_EQ(c.realTime ? tables.ReflectSokuhoRecord(incoming + "\r\n") : tables.ReflectRecord(incoming), 0);
    ASSERT_EQ(tables.CloseTables(c.kind, true), 0);
    auto lines = Lines(Table("JRA", c.kind));
    // Both records share one race key, so a single line must remain.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], c.replaced ? incoming : stored);
}

// The last payout case has an impossible creation date with month 13 and day 99, and it is
// expected not to replace.
INSTANTIATE_TEST_SUITE_P(Tables, ReplacementRule,
                         ::testing::Values(
                             // odds: later creation date, or the same date and a later announcement time
                             ReplaceCase{"O2", "20240308", "03091530", "20240309", "03091500", false, true},
                             ReplaceCase{"O2", "20240309", "03091530", "20240309", "03091500", false, false},
                             ReplaceCase{"O2", "20240309", "03091530", "20240309", "03091545", false, true},
                             ReplaceCase{"O2", "20240309", "03091530", "20240309", "03091530", false, false},
                             ReplaceCase{"O6", "20240310", "03091530", "20240309", "03091545", false, false},
                             ReplaceCase{"O1", "00000000", "03091530", "20240309", "03091500", false, true},
                             // a record without creation date counts as 1980-01-01 in stored data
                             ReplaceCase{"O1", "00000000", "03091530", "        ", "03091545", false, true},
                             // ... and as older than any date in real-time data
                             ReplaceCase{"O1", "00000000", "03091530", "        ", "03091545", true, false},
                             ReplaceCase{"O3", "20240309", "03091530", "20240309", "03091531", true, true},
                             // the same day's stages: only intermediate odds carry an announcement time; final and
                             // confirmed odds carry zeros and still replace them, and a later stage the earlier one
                             ReplaceCase{"O1", "20240309", "03091530", "20240309", "00000000", false, true, '1', '4'},
                             ReplaceCase{"O1", "20240309", "03091530", "20240309", "00000000", true, true, '1', '3'},
                             ReplaceCase{"O6", "20240309", "03091530", "20240309", "00000000", true, true, '1', '5'},
                             ReplaceCase{"O1", "20240309", "00000000", "20240309", "03091545", true, false, '4', '1'},
                             ReplaceCase{"O2", "20240309", "00000000", "20240309", "00000000", true, true, '3', '4'},
                             ReplaceCase{"O2", "20240309", "00000000", "20240309", "00000000", true, false, '4', '3'},
                             ReplaceCase{"O2", "20240309", "00000000", "20240309", "00000000", true, false, '4', '4'},
                             ReplaceCase{"O1", "20240309", "03091545", "20240309", "03091530", true, false, '1', '1'},
                             ReplaceCase{"O1", "20240309", "03091530", "20240309", "03091545", true, true, '1', '1'},
                             // a later creation date wins whatever the stage
                             ReplaceCase{"O1", "20240308", "00000000", "20240309", "03091000", false, true, '2', '1'},
                             ReplaceCase{"O1", "20240309", "00000000", "20240308", "00000000", false, false, '1', '4'},
                             // deleted and cancelled records go by announcement time as before
                             ReplaceCase{"O1", "20240309", "03091530", "20240309", "00000000", true, false, '1', '9'},
                             ReplaceCase{"O1", "20240309", "03091530", "20240309", "03091600", true, true, '1', '0'},
                             ReplaceCase{"O1", "20240309", "00000000", "20240309", "03091600", true, true, '4', '9'},
                             // payouts: the same or a later creation date
                             ReplaceCase{"HR", "20240309", "00000000", "20240309", "00000000", false, true},
                             ReplaceCase{"HR", "20240310", "00000000", "20240309", "00000000", false, false},
                             ReplaceCase{"HR", "20240309", "00000000", "20240311", "00000000", false, true},
                             ReplaceCase{"HR", "20240309", "00000000", "20241399", "00000000", false, false}));

// Records arrive out of order across three courses, and the written file must list them by course
// and then by race number.
TEST_F(TablesTest, RecordsAreKeptInRaceKeyOrder) {
    TJVTables tables(config, &log);
    ASSERT_EQ(tables.OpenTables("O2"), 0);
    for (auto [race, course] : std::vector<std::pair<int, const char*>>{
             {7, "05"}, {1, "05"}, {3, "05"}, {5, "05"}, {12, "05"}, {1, "09"}, {2, "06"}})
        ASSERT_EQ(tables.ReflectRecord(MakeO2(Race(race, course))), 0);
    ASSERT_EQ(tables.CloseTables("O2", true), 0);
    std::vector<std::string> keys;
    for (const auto& l : Lines(Table("JRA", "O2")))
        keys.push_back(l.substr(19, 2) + "-" + l.substr(25, 2));
    EXPECT_EQ(keys, (std::vector<std::string>{"05-01", "05-03", "05-05", "05-07", "05-12", "06-02", "09-01"}));
}

// A record of another day makes the tables write out the loaded day before taking the new one. A
// record of another kind does the same, and closing writes whichever table is still loaded.
TEST_F(TablesTest, ChangingDayOrKindSavesTheLoadedFile) {
    TJVTables tables(config, &log);
    ASSERT_EQ(tables.OpenTables("O1"), 0);
    ASSERT_EQ(tables.ReflectRecord(MakeO1(Race(1))), 0);
    RaceId sunday{"20240310", "05", 1};
    ASSERT_EQ(tables.ReflectRecord(MakeO1(sunday)), 0);
    // The first day is on disk before the tables are closed.
    EXPECT_EQ(Lines(Table("JRA", "O1")).size(), 1u);
    // An HR record while O1 is loaded switches the kind, so the second day's O1 table must already
    // be on disk.
    ASSERT_EQ(tables.ReflectRecord(MakeHR(sunday)), 0);
    EXPECT_EQ(Lines(Table("JRA", "O1", "0310")).size(), 1u);
    ASSERT_EQ(tables.CloseTables("HR", true), 0);
    EXPECT_EQ(Lines(Table("JRA", "HR", "0310")).size(), 1u);
}

// Every call returns 0 even when a record is dropped, so only the files show what was kept. Course
// 30 keeps its HR line but no O1 or OA line, while the OA line of course 44 is stored.
TEST_F(TablesTest, NarOddsTakeOnlySouthernKantoCourses) {
    TNVTables tables(config, &log);
    ASSERT_EQ(tables.OpenTables("O1"), 0);
    EXPECT_EQ(tables.ReflectRecord(MakeO1(Race(1, "30"))), 0);
    EXPECT_EQ(tables.ReflectRecord(MakeOA(Race(1, "30"))), 0);
    EXPECT_EQ(tables.ReflectRecord(MakeHR(Race(1, "30"))), 0);
    EXPECT_EQ(tables.ReflectRecord(MakeOA(Race(2, "44"))), 0);
    ASSERT_EQ(tables.CloseTables("OA", true), 0);
    EXPECT_FALSE(fs::exists(Table("NAR", "O1")));
    EXPECT_EQ(Lines(Table("NAR", "HR")).size(), 1u);
    auto oa = Lines(Table("NAR", "OA"));
    ASSERT_EQ(oa.size(), 1u);
    EXPECT_EQ(oa[0].substr(19, 2), "44");
}

// open and close are the return codes expected from OpenTables and CloseTables for that kind on
// that side.
struct KindCase {
    bool nar;
    const char* kind;
    int open;
    int close;
};

// NAR WF differs from the other rejected kinds: OpenTables refuses it, yet CloseTables returns 0.
TEST_F(TablesTest, KindsAcceptedByOpenAndClose) {
    const KindCase cases[] = {
        {false, "HR", 0, 0},       {false, "O6", 0, 0}, {false, "OA", -903, -900}, {false, "WF", -903, -900},
        {false, "SE", -903, -900}, {true, "OA", 0, 0},  {true, "WF", -903, 0},     {true, "JC", -903, -900},
    };
    for (const auto& c : cases) {
        TJVTables jv(config, &log);
        TNVTables nv(config, &log);
        // Both objects are rebuilt each round, and the reference picks one through their common
        // base class.
        TOddsTables& t = c.nar ? static_cast<TOddsTables&>(nv) : jv;
        EXPECT_EQ(t.OpenTables(c.kind), c.open) << c.kind;
        EXPECT_EQ(t.CloseTables(c.kind, true), c.close) << c.kind;
    }
}

// JC and WE records are accepted without any table being opened and are kept as change records in
// memory, so no db folder appears. SE is rejected with -903, which leaves two change records.
TEST_F(TablesTest, RaceDayChangesStayInMemory) {
    TJVTables tables(config, &log);
    // The record is sent with CR LF, but the stored change record is compared without it.
    const std::string jc = RecordHead("JC", Race(3), {}) + std::string(50, '0');
    EXPECT_EQ(tables.ReflectRecord(jc + "\r\n"), 0);
    EXPECT_EQ(tables.ReflectSokuhoRecord(RecordHead("WE", Race(3), {})), 0);
    EXPECT_EQ(tables.ReflectRecord(RecordHead("SE", Race(3), {})), -903);
    EXPECT_EQ(tables.CloseTables("HR", true), 0);
    ASSERT_EQ(tables.ChangeRecords().size(), 2u);
    EXPECT_EQ(tables.ChangeRecords()[0], jc);
    EXPECT_FALSE(fs::exists(dir.Path() / "db"));
}

// Each bad form must return -900, and after a further close the file written earlier must be
// byte-for-byte the same.
TEST_F(TablesTest, BadRecordsFailAndLeaveTheTableAlone) {
    TJVTables tables(config, &log);
    ASSERT_EQ(tables.OpenTables("O2"), 0);
    ASSERT_EQ(tables.ReflectRecord(MakeO2(Race(1))), 0);
    ASSERT_EQ(tables.CloseTables("O2", true), 0);
    const std::string before = ReadFile(Table("JRA", "O2"));

    // Cut to 1500 characters, short of a full O2 record, which is 2040 characters in the fixtures.
    std::string shortRecord = MakeO2(Race(2)).substr(0, 1500);
    std::string badKey = MakeO2(Race(2));
    badKey[25] = 'x'; // race number
    std::string badDate = MakeO2(Race(2));
    badDate.replace(15, 4, "1340"); // month 13
    // The one-character "O" is too short to hold even a record kind.
    for (const std::string& bad : {shortRecord, badKey, badDate, std::string("O")}) {
        EXPECT_EQ(tables.ReflectRecord(bad), -900);
        EXPECT_EQ(tables.CloseTables("O2", true), 0);
        EXPECT_EQ(ReadFile(Table("JRA", "O2")), before);
    }
    // Both the per-kind reader and ReflectRecord write log lines under their own names.
    EXPECT_TRUE(Logged("ClassTablesJV - ReflectO2Text"));
    EXPECT_TRUE(Logged("ClassTablesJV - ReflectRecord"));
}

// A folder stands where the O1 day file should be. The reflect fails with -900 instead of
// replacing it, and the close still returns 0.
TEST_F(TablesTest, UnreadableTableIsNeverOverwritten) {
    // A folder where the day file should be: it cannot be read as a table.
    fs::create_directories(Table("JRA", "O1"));
    TJVTables tables(config, &log);
    EXPECT_EQ(tables.ReflectRecord(MakeO1(Race(1))), -900);
    EXPECT_EQ(tables.CloseTables("O1", true), 0);
    EXPECT_TRUE(fs::is_directory(Table("JRA", "O1")));
    EXPECT_TRUE(Logged("ClassTablesJV - ReflectO1Text"));
}

// A forecast record is a 12-character head of date, course and race, followed by 18 entries. It is
// stored as a 960-character O1-shaped line under the Solvanta folder, in a subfolder named by the
// second argument.
TEST_F(TablesTest, ForecastOddsGoToTheSolvantaFolder) {
    config.SolvantaDir = (dir.Path() / "solv").string();
    std::string record = "20240309"
                         "44"
                         "11";
    // Each entry is 8 characters: a two-digit horse number, four-digit odds of h times 10, and
    // "00", which makes 144 characters in all.
    for (int h = 1; h <= 18; ++h)
        record += ZeroPad(h, 2) + ZeroPad(h * 10, 4) + "00";
    TNVTables nv(config, &log);
    ASSERT_EQ(nv.OpenTables("O1"), 0);
    ASSERT_EQ(nv.ReflectYosoOddsRecord(record + "\r\n", "ABV"), 0);
    std::string again = record;
    // Overwrites the first entry's odds with 0999, so the stored line can show that the second
    // record won.
    again.replace(14, 4, "0999");
    ASSERT_EQ(nv.ReflectYosoOddsRecord(again, "ABV"), 0); // same race: always replaced
    ASSERT_EQ(nv.CloseTables("O1", true), 0);
    auto lines = Lines(dir.Path() / "solv" / "db" / "NAR" / "ABV" / "2024" / "0309.DAT");
    ASSERT_EQ(lines.size(), 1u);
    const std::string& l = lines[0];
    // The stored line is laid out as kind "O18", the date at offset 11, course 44 widened to
    // "44000011", 16 zeros, the 144-character body at offset 43 and 773 blanks, giving 43 + 144 +
    // 773 = 960.
    ASSERT_EQ(l.size(), 960u);
    EXPECT_EQ(l.substr(0, 3), "O18");
    EXPECT_EQ(l.substr(11, 8), "20240309");
    EXPECT_EQ(l.substr(19, 8), "44000011");
    EXPECT_EQ(l.substr(27, 16), std::string(16, '0'));
    EXPECT_EQ(l.substr(43, 144), again.substr(12, 144));
    EXPECT_EQ(l.substr(187), std::string(773, ' '));

    // JRA writes under its own side folder. A record cut to 100 characters and a name with a
    // parent-folder step are both rejected with -900.
    TJVTables jv(config, &log);
    EXPECT_EQ(jv.ReflectYosoOddsRecord("20240309"
                                       "05"
                                       "01" +
                                           record.substr(12),
                                       "ABV"),
              0);
    EXPECT_EQ(jv.ReflectYosoOddsRecord(record.substr(0, 100), "ABV"), -900);
    EXPECT_EQ(jv.ReflectYosoOddsRecord(record, "../x"), -900);
    EXPECT_EQ(jv.CloseTables("O1", true), 0);
    EXPECT_TRUE(fs::exists(dir.Path() / "solv" / "db" / "JRA" / "ABV" / "2024" / "0309.DAT"));
}

// In real-time mode, NAR WF records with race 0 and course 00 go to their own WF table, and the
// record with the later creation date replaces the first.
TEST_F(TablesTest, NarMultiRaceBetsHaveATableOfTheirOwn) {
    TNVTables tables(config, &log);
    ASSERT_EQ(tables.BeginRealTimeOdds(), 0);
    ASSERT_EQ(tables.ReflectSokuhoRecord(MakeO1(Race(1, "44"))), 0);
    ASSERT_EQ(tables.ReflectSokuhoRecord(MakeWF(Race(0, "00"))), 0);
    ASSERT_EQ(tables.ReflectSokuhoRecord(MakeWF(Race(0, "00"), Opt("20240310", "00000000"))), 0);
    // Ending real-time mode writes the tables, so the files are read only after it.
    ASSERT_EQ(tables.EndRealTimeOdds(), 0);
    EXPECT_EQ(Lines(Table("NAR", "O1")).size(), 1u);
    auto wf = Lines(Table("NAR", "WF"));
    ASSERT_EQ(wf.size(), 1u);
    EXPECT_EQ(wf[0].substr(3, 8), "20240310");
    TJVTables jv(config, &log);
    // JRA rejects WF records with -903.
    EXPECT_EQ(jv.ReflectSokuhoRecord(MakeWF(Race(0, "00"))), -903);
}
