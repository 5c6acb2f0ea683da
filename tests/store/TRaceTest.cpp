/*
 * Tests the race model, which loads one race's odds from the stored day table of each kind into
 * cells of tenths for each bet type. It then answers lookups, vote totals, place and wide
 * settings, final-odds checks and win rates from an index record. Day files are written straight
 * into a temporary database folder by the fixture builders. SetRace then picks the course, race
 * and day, and LoadJRA or LoadNAR reads the files. SetRace clears the cells, so the cases that
 * reuse one model call it again before every load. The first test pins the fixture records to
 * known byte positions, and the later tests rely on those layouts.
 */
#include "store/TRace.h"

#include "frame/TConfig.h"
#include "frame/TErrorLog.h"
#include "platform/FileIo.h"
#include "support/LayoutRecords.h"
#include "support/RaceFixtures.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace varnello;
using namespace varnello::test;
namespace fs = std::filesystem;

namespace {

// Every stored table and every SetRace call here uses this day, which matches the file name built
// by Table.
const Date kDay{2024, 3, 9};

class RaceTest : public ::testing::Test {
protected:
    TempDir dir;
    TConfig config{dir.Path(), nullptr};
    TErrorLog log{dir / "logs", nullptr};

    // Builds db/<side>/<kind>/2024/0309.DAT under the temporary folder.
    fs::path Table(const char* kind, const char* side = "JRA") {
        return dir.Path() / "db" / side / kind / "2024" / "0309.DAT";
    }
    // Writes the day file of a kind: the given race lines, CR LF each.
    void Store(const char* kind, const std::vector<std::string>& lines, const char* side = "JRA") {
        WriteFile(Table(kind, side), JoinLinesCrLf(lines));
    }
    // Writes a one-race day file for each of the six odds kinds, so that a load finds every bet
    // type.
    void StoreAll(const RaceId& race, const OddsOptions& o = {}) {
        for (const char* kind : {"O1", "O2", "O3", "O4", "O5", "O6"})
            Store(kind, {MakeOdds(kind, race, o)});
    }
    // True when any logged line contains the text as a substring.
    bool Logged(const std::string& text) {
        for (const auto& l : log.Lines())
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
};

RaceId Race(int n) {
    return {"20240309", "05", n};
}

// Overwrites the odds text of entry `slot` (width `entryWidth` from position 41, odds after
// `horseBytes`) with `text`.
void PatchEntry(std::string& record, size_t first, size_t entryWidth, int slot, size_t oddsOffset,
                const std::string& text) {
    // The offset is first + slot * entryWidth + oddsOffset. For the O1 win block with first 44,
    // width 8, slot 2 and odds offset 2, this gives 44 + 16 + 2 = 62.
    SetField(record, first + static_cast<size_t>(slot) * entryWidth + oddsOffset, text.size(), text);
}

} // namespace

// The odds records the tests build hold their entries at the published 1-based positions, written
// out here (the tests below then pin the reader to these records): first and last entry of each
// block, the vote totals and the lengths.
TEST(OddsFixtures, EntriesSitAtThePublishedPositions) {
    // Positions are 1-based, and the check below subtracts one for substr.
    const RaceId race{"20240309", "05", 1};
    struct Case {
        const char* kind;
        size_t length;
        std::vector<std::pair<size_t, std::string>> fields; // position, text
    };
    // O1 holds win, place and bracket blocks and three vote totals. Each other kind holds one
    // block, and its case checks the first entry, the last entry's key and the vote total.
    const Case cases[] = {
        {"O1",
         960,
         {{44, "01" + ZeroPad(WinOddsOf(1), 4) + "01"}, // win: 28 entries of 8
          {44 + 17 * 8, "18" + ZeroPad(WinOddsOf(18), 4) + "18"},
          {268, "01" + ZeroPad(PlaceLowOf(1), 4) + ZeroPad(PlaceHighOf(1), 4)}, // place: 28 of 12
          {604, "11" + ZeroPad(BracketOddsOf(1, 1), 5)},                        // bracket quinella: 36 of 9
          {604 + 35 * 9, "88" + ZeroPad(BracketOddsOf(8, 8), 5)},
          {928, "00000100000"},
          {939, "00000200000"},
          {950, "00000300000"}}},
        {"O2", 2040, {{41, "0102" + ZeroPad(QuinellaOddsOf(1, 2), 6) + "001"}, {2017, "1718"}, {2030, "00000400000"}}},
        {"O3",
         2652,
         {{41, "0102" + ZeroPad(WideLowOf(1, 2), 5) + ZeroPad(WideHighOf(1, 2), 5)},
          {2625, "1718"},
          {2642, "00000500000"}}},
        {"O4",
         4029,
         {{41, "0102" + ZeroPad(ExactaOddsOf(1, 2), 6)}, {54, "0103"}, {4006, "1817"}, {4019, "00000600000"}}},
        {"O5", 12291, {{41, "010203" + ZeroPad(TrioOddsOf(1, 2, 3), 6)}, {12266, "161718"}, {12281, "00000700000"}}},
        {"O6",
         83283,
         {{41, "010203" + ZeroPad(TrifectaOddsOf(1, 2, 3), 7) + "0001"}, {83256, "181716"}, {83273, "00000800000"}}},
    };
    for (const Case& c : cases) {
        const std::string rec = MakeOdds(c.kind, race);
        EXPECT_EQ(rec.size(), c.length) << c.kind;
        // The 27-character head holds the kind, data kind '4', two dates, course 05 and the race
        // fields.
        EXPECT_EQ(rec.substr(0, 27), std::string(c.kind) + "4"
                                                           "20240309"
                                                           "20240309"
                                                           "05"
                                                           "0101"
                                                           "01")
            << c.kind;
        // The announcement time follows the head, and the lookup test reads it back as "15:30".
        EXPECT_EQ(rec.substr(27, 8), "03091530") << c.kind;
        for (const auto& [pos, text] : c.fields)
            EXPECT_EQ(rec.substr(pos - 1, text.size()), text) << c.kind << " at " << pos;
    }
}

// type is the bet type from 1 to 8, a, b and c are horses or brackets, tenths is the expected cell
// value and key is the expected lookup key.
struct LookupCase {
    int type, a, b, c;
    int tenths;
    const char* key;
};

// Types map to kinds as 1 to 3 from O1, 4 from O2, 5 from O3, 6 from O4, 7 from O5 and 8 from O6.
// Unordered types accept either horse order and join the key with '-' in the order given, as the
// 07-03 and 03-07 quinella cases show. Ordered types use '>', and place and wide return the low
// bound under the default setting.
TEST_F(RaceTest, LooksUpEveryBetType) {
    StoreAll(Race(11));
    TRace race(config, &log);
    race.SetRace("05", 11, kDay);
    ASSERT_EQ(race.LoadJRA(), 0);
    EXPECT_TRUE(race.IsLoaded());
    const LookupCase cases[] = {
        {1, 3, 0, 0, WinOddsOf(3), "03"},
        {2, 12, 0, 0, PlaceLowOf(12), "12"},
        {3, 3, 1, 0, BracketOddsOf(1, 3), "03-01"},
        {3, 4, 4, 0, BracketOddsOf(4, 4), "04-04"},
        {4, 7, 3, 0, QuinellaOddsOf(3, 7), "07-03"},
        {4, 3, 7, 0, QuinellaOddsOf(3, 7), "03-07"},
        {5, 18, 2, 0, WideLowOf(2, 18), "18-02"},
        {6, 3, 7, 0, ExactaOddsOf(3, 7), "03>07"},
        {6, 7, 3, 0, ExactaOddsOf(7, 3), "07>03"},
        {7, 13, 1, 2, TrioOddsOf(1, 2, 13), "13-01-02"},
        {8, 13, 1, 2, TrifectaOddsOf(13, 1, 2), "13>01>02"},
        {8, 18, 17, 16, TrifectaOddsOf(18, 17, 16), "18>17>16"},
    };
    for (const auto& c : cases) {
        double odds = -1;
        std::string key;
        ASSERT_TRUE(race.LookupOdds(c.type, c.a, c.b, c.c, odds, key)) << c.type;
        EXPECT_DOUBLE_EQ(odds, c.tenths / 10.0) << c.type << " " << c.key;
        EXPECT_EQ(key, c.key);
        // OddsOf gives the same value as the lookup, which is the tenths cell divided by ten.
        EXPECT_DOUBLE_EQ(race.OddsOf(c.type, c.a, c.b, c.c), c.tenths / 10.0);
        EXPECT_TRUE(race.IsTypeLoaded(c.type));
    }
    // Type 8 reads the O6 vote total, which is 800000 in the fixture.
    EXPECT_EQ(race.VoteTotal(8), 800000);
    EXPECT_EQ(race.AnnounceTime(), "15:30");
    EXPECT_EQ(race.PlacePayCount(), 3);
    EXPECT_EQ(race.OddsDataKind(), '4');
}

// Each case breaks one rule: type 9, a repeated horse, horse 19, bracket 9, a repeated trio horse
// and horse 0. A failed lookup sets odds to 0 and writes a log line.
TEST_F(RaceTest, InvalidLookupsFail) {
    StoreAll(Race(1));
    TRace race(config, &log);
    race.SetRace("05", 1, kDay);
    ASSERT_EQ(race.LoadJRA(), 0);
    const LookupCase bad[] = {{9, 1, 2, 0, 0, ""}, {4, 3, 3, 0, 0, ""}, {8, 1, 2, 19, 0, ""},
                              {3, 9, 1, 0, 0, ""}, {7, 1, 1, 2, 0, ""}, {1, 0, 0, 0, 0, ""}};
    for (const auto& c : bad) {
        double odds = -1;
        std::string key;
        EXPECT_FALSE(race.LookupOdds(c.type, c.a, c.b, c.c, odds, key)) << c.type;
        EXPECT_EQ(odds, 0);
    }
    EXPECT_TRUE(Logged("RaceClass - オッズ参照関数"));
}

// first, width, slot and oddsOffset locate the patched text; type, a, b and c name the cell read
// back, and expected is its value.
struct SentinelCase {
    const char* kind;
    size_t first, width;
    int slot;
    size_t oddsOffset;
    std::string text;
    int type, a, b, c;
    int expected; // tenths
};

// All-zero odds text means no votes and loads as the largest number the field width holds, for
// example 9999 for four digits. Dashes, asterisks and blanks instead leave the cell as it was.
TEST_F(RaceTest, NoVotesGiveSentinelsAndOtherTextsLeaveTheCell) {
    const SentinelCase cases[] = {
        {"O1", 44, 8, 2, 2, "0000", 1, 3, 0, 0, 9999},
        {"O1", 268, 12, 2, 2, "0000", 2, 3, 0, 0, 9999},
        {"O1", 604, 9, 0, 2, "00000", 3, 1, 1, 0, 99999},
        {"O2", 41, 13, PairSlot(3, 7), 4, "000000", 4, 7, 3, 0, 999999},
        {"O3", 41, 17, PairSlot(3, 7), 4, "00000", 5, 3, 7, 0, 99999},
        {"O4", 41, 13, OrderedPairSlot(7, 3), 4, "000000", 6, 7, 3, 0, 999999},
        {"O5", 41, 15, TripleSlot(1, 2, 3), 6, "000000", 7, 3, 2, 1, 999999},
        {"O6", 41, 17, OrderedTripleSlot(3, 2, 1), 6, "0000000", 8, 3, 2, 1, 9999999},
        // cancelled or not sold: the cell keeps its value (0 after SetRace)
        {"O1", 44, 8, 2, 2, "----", 1, 3, 0, 0, 0},
        {"O2", 41, 13, PairSlot(3, 7), 4, "******", 4, 3, 7, 0, 0},
        {"O6", 41, 17, OrderedTripleSlot(3, 2, 1), 6, "       ", 8, 3, 2, 1, 0},
    };
    // One model is reused across cases. SetRace clears its cells before each load, so a skipped
    // text reads 0.
    TRace race(config, &log);
    for (const auto& c : cases) {
        StoreAll(Race(1));
        std::string rec = MakeOdds(c.kind, Race(1));
        PatchEntry(rec, c.first, c.width, c.slot, c.oddsOffset, c.text);
        Store(c.kind, {rec});
        race.SetRace("05", 1, kDay);
        ASSERT_EQ(race.LoadJRA(), 0) << c.kind;
        EXPECT_EQ(race.OddsCell(c.type, c.a, c.b, c.c), c.expected) << c.kind << " " << c.text;
        EXPECT_TRUE(race.IsTypeLoaded(c.type));
    }
    // The last case left the trifecta cell at 0, so OddsOf also gives 0.
    EXPECT_DOUBLE_EQ(race.OddsOf(8, 3, 2, 1), 0.0);
}

// Seven zeros load as 9999999 tenths, which OddsOf returns as 999999.9.
TEST_F(RaceTest, TrifectaWithoutVotesIsShownAsSentinelOdds) {
    StoreAll(Race(1));
    std::string rec = MakeO6(Race(1));
    PatchEntry(rec, 41, 17, OrderedTripleSlot(1, 2, 3), 6, "0000000");
    Store("O6", {rec});
    TRace race(config, &log);
    race.SetRace("05", 1, kDay);
    ASSERT_EQ(race.LoadJRA(), 0);
    EXPECT_DOUBLE_EQ(race.OddsOf(8, 1, 2, 3), 999999.9);
}

// saleFlags gives one digit per O1 pool in the order win, place, bracket. In these cases '7' marks
// a sold pool, and '1' or '0' an unsold one whose cells stay 0 and whose type reports not loaded,
// while the race itself still loads.
TEST_F(RaceTest, UnsoldPoolsOfTheWinPlaceRecordStayEmpty) {
    OddsOptions o;
    o.saleFlags = "177"; // win not sold
    StoreAll(Race(1), o);
    TRace race(config, &log);
    race.SetRace("05", 1, kDay);
    ASSERT_EQ(race.LoadJRA(), 0);
    EXPECT_TRUE(race.IsLoaded());
    EXPECT_FALSE(race.IsTypeLoaded(1));
    for (int h = 1; h <= 18; ++h)
        EXPECT_EQ(race.OddsCell(1, h), 0);
    EXPECT_EQ(race.OddsCell(2, 5), PlaceLowOf(5));
    EXPECT_EQ(race.OddsCell(3, 2, 5), BracketOddsOf(2, 5));

    o.saleFlags = "700";
    StoreAll(Race(1), o);
    race.SetRace("05", 1, kDay);
    ASSERT_EQ(race.LoadJRA(), 0);
    EXPECT_EQ(race.OddsCell(1, 5), WinOddsOf(5));
    EXPECT_EQ(race.OddsCell(2, 5), 0);
    EXPECT_FALSE(race.IsTypeLoaded(2));
    EXPECT_FALSE(race.IsTypeLoaded(3));
}

TEST_F(RaceTest, PlaceAndWideSettingsChooseTheOdds) {
    StoreAll(Race(1));
    std::string o1 = MakeO1(Race(1));
    PatchEntry(o1, 268, 12, 0, 2, "00120020"); // horse 1: 1.2 to 2.0
    Store("O1", {o1});
    std::string o3 = MakeO3(Race(1));
    PatchEntry(o3, 41, 17, PairSlot(1, 2), 4, "0012300150"); // 12.3 to 15.0
    Store("O3", {o3});
    struct {
        int setting;
        int place;
        int wide;
    } cases[] = {{0, 12, 123}, {1, 16, 136}, {2, 20, 150}, {3, 0, 0}, {-1, 0, 0}};
    TRace race(config, &log);
    for (const auto& c : cases) {
        config.DenmaFukushoTekiyo = static_cast<int8_t>(c.setting);
        config.DenmaWideTekiyo = static_cast<int8_t>(c.setting);
        race.SetRace("05", 1, kDay);
        ASSERT_EQ(race.LoadJRA(), 0);
        EXPECT_EQ(race.OddsCell(2, 1), c.place) << c.setting;
        EXPECT_EQ(race.OddsCell(5, 2, 1), c.wide) << c.setting;
        // The same rules given as settings of their own.
        TRace fixed(RaceSettings(config.DbDir, c.setting, c.setting), &log);
        fixed.SetRace("05", 1, kDay);
        ASSERT_EQ(fixed.LoadJRA(), 0);
        EXPECT_EQ(fixed.OddsCell(2, 1), c.place) << c.setting;
        EXPECT_EQ(fixed.OddsCell(5, 2, 1), c.wide) << c.setting;
    }
}

// Each file holds several races, and the loader picks the line whose course and race match.
TEST_F(RaceTest, FindsTheRaceAmongTheDaysLinesAndClearsBetweenRaces) {
    for (const char* kind : {"O1", "O2", "O3", "O4", "O5", "O6"})
        Store(kind, {MakeOdds(kind, Race(1)), MakeOdds(kind, Race(2)), MakeOdds(kind, {"20240309", "06", 2})});
    // Race 3 has only win/place odds.
    Store("O1", {MakeO1(Race(1)), MakeO1(Race(2)), MakeO1(Race(3)), MakeO1({"20240309", "06", 2})});
    TRace race(config, &log);
    race.SetRace("06", 2, kDay);
    ASSERT_EQ(race.LoadJRA(), 0);
    EXPECT_EQ(race.OddsCell(8, 1, 2, 3), TrifectaOddsOf(1, 2, 3));
    // Race 3 has only an O1 line, so the trifecta cell stays 0 and type 8 reports not loaded.
    race.SetRace("05", 3, kDay);
    ASSERT_EQ(race.LoadJRA(), 0);
    EXPECT_EQ(race.OddsCell(1, 1), WinOddsOf(1));
    EXPECT_EQ(race.OddsCell(8, 1, 2, 3), 0);
    EXPECT_FALSE(race.IsTypeLoaded(8));
    // A race or day with no line gives -902, clears the loaded state and leaves the cells at 0.
    race.SetRace("05", 4, kDay);
    EXPECT_EQ(race.LoadJRA(), -902);
    EXPECT_FALSE(race.IsLoaded());
    EXPECT_EQ(race.OddsCell(1, 1), 0);
    race.SetRace("05", 1, Date{2024, 3, 10});
    EXPECT_EQ(race.LoadJRA(), -902);
    EXPECT_EQ(race.LoadNAR(), -902);
}

// A bad O2 entry drops only quinella (type 4) while the load still returns 0. A bad O1 entry fails
// the whole load with -900.
TEST_F(RaceTest, BadEntriesStopTheWinPartOrDropOneBetType) {
    StoreAll(Race(1));
    std::string o2 = MakeO2(Race(1));
    PatchEntry(o2, 41, 13, 5, 0, "x1");
    Store("O2", {o2});
    TRace race(config, &log);
    race.SetRace("05", 1, kDay);
    EXPECT_EQ(race.LoadJRA(), 0);
    EXPECT_FALSE(race.IsTypeLoaded(4));
    EXPECT_TRUE(race.IsTypeLoaded(8));
    EXPECT_TRUE(Logged("RaceClass - 馬連オッズ読込"));

    std::string o1 = MakeO1(Race(1));
    PatchEntry(o1, 44, 8, 4, 0, "4x");
    Store("O1", {o1});
    race.SetRace("05", 1, kDay);
    EXPECT_EQ(race.LoadJRA(), -900);
    EXPECT_FALSE(race.IsLoaded());
    EXPECT_TRUE(Logged("RaceClass - 単複枠オッズ読込"));
}

// A folder in place of the O1 day file makes the load fail with -900 and write a log line.
TEST_F(RaceTest, UnreadableTableReportsAFailure) {
    fs::create_directories(Table("O1"));
    TRace race(config, &log);
    race.SetRace("05", 1, kDay);
    EXPECT_EQ(race.LoadJRA(), -900);
    EXPECT_TRUE(Logged("RaceClass - 単複枠オッズ読込"));
}

// IsFinalOddsStored loads the race. Among the data kinds tried, only those above '3' count as
// final. A missing race gives false and leaves nothing loaded, and OddsFileExists looks only at
// the given side's day file.
TEST_F(RaceTest, FinalOddsAndOddsFiles) {
    TRace race(config, &log);
    EXPECT_FALSE(race.OddsFileExists("2024", "0309", Side::NAR));
    EXPECT_FALSE(race.IsFinalOddsStored(Side::NAR, "44", 1, kDay));
    for (char kind : {'1', '2', '3', '4', '5', '9'}) {
        OddsOptions o;
        o.dataKind = kind;
        Store("O1", {MakeO1({"20240309", "44", 1}, o)}, "NAR");
        EXPECT_EQ(race.IsFinalOddsStored(Side::NAR, "44", 1, kDay), kind > '3') << kind;
        EXPECT_TRUE(race.IsLoaded());
    }
    EXPECT_FALSE(race.IsFinalOddsStored(Side::NAR, "44", 2, kDay));
    EXPECT_FALSE(race.IsLoaded());
    EXPECT_TRUE(race.OddsFileExists("2024", "0309", Side::NAR));
    EXPECT_FALSE(race.OddsFileExists("2024", "0309", Side::JRA));
}

// The link keeps a slot for every combination of a full field and leaves the slots of an
// 11-runner race's missing combinations blank: the race model reads the combinations there are.
TEST_F(RaceTest, FixedSlotRecordsWithBlankSlotsOfAnElevenRunnerField) {
    // An 11-runner race is laid out with a slot for every combination of a full field. Each slot's
    // odds come from its combination as 10 + 100a + 10b + c.
    const RaceId id = Race(3);
    // For example, the quinella pair 1-11 gives 10 + 100 + 110 = 220 tenths.
    const SlotOdds odds = [](const SlotCombo& c) { return 10 + 100 * c[0] + 10 * c[1] + c[2]; };
    Store("O1", {LayoutO1('4', "20240309", "00000000", id, 11, odds, odds, odds, odds)});
    std::string o2;
    for (const char* kind : {"O2", "O3", "O4", "O5", "O6"}) {
        const std::string rec = LayoutOdds(kind, '4', "20240309", "00000000", id, 11, odds);
        if (std::string(kind) == "O2") o2 = rec;
        Store(kind, {rec});
    }
    const layout::OddsBlock& q = layout::o2::kBlock;
    // Slot 10 of the quinella block belongs to pair 01-12 and stays blank, while slot 17 holds the
    // pair 02-03.
    EXPECT_EQ(o2.substr(q.pos - 1 + 10 * q.EntryWidth(), q.EntryWidth()), std::string(q.EntryWidth(), ' ')) << "01-12";
    EXPECT_EQ(o2.substr(q.pos - 1 + 17 * q.EntryWidth(), 4), "0203");
    // Brackets 1-5 hold one horse each: their slots "11" to "55" stay blank.
    const std::string o1 = SplitLines(ReadFile(Table("O1")))[0];
    const layout::OddsBlock& br = layout::o1::kBracket;
    const std::vector<SlotCombo> brackets = SlotCombos(SlotOrder::BracketPairs);
    for (size_t slot = 0; slot < brackets.size(); ++slot) {
        const int a = brackets[slot][0], b = brackets[slot][1];
        // With 11 runners, brackets 6 to 8 hold two horses each, so their same-bracket slots carry
        // keys and only 11 to 55 stay blank.
        const std::string expected = a == b && a <= 5 ? "  " : std::to_string(a) + std::to_string(b);
        EXPECT_EQ(o1.substr(br.pos - 1 + slot * br.EntryWidth(), 2), expected) << slot;
    }

    TRace race(config, &log);
    race.SetRace("05", 3, kDay);
    ASSERT_EQ(race.LoadJRA(), 0);
    // Win 11 gives 10 + 1100. Horse 12 and the bracket pair 1-1 had blank slots, so their cells
    // stay 0.
    const LookupCase cases[] = {
        {1, 11, 0, 0, 10 + 1100, "11"},
        {1, 12, 0, 0, 0, ""},
        {3, 6, 6, 0, 10 + 600 + 60, ""},
        {3, 1, 1, 0, 0, ""},
        {3, 5, 8, 0, 10 + 500 + 80, ""},
        {4, 2, 3, 0, 10 + 200 + 30, ""},
        {4, 1, 11, 0, 10 + 100 + 110, ""},
        {4, 1, 12, 0, 0, ""},
        {5, 10, 11, 0, 10 + 1000 + 110, ""},
        {6, 11, 1, 0, 10 + 1100 + 10, ""},
        {7, 9, 10, 11, 10 + 900 + 100 + 11, ""},
        {8, 11, 10, 9, 10 + 1100 + 100 + 9, ""},
        {8, 12, 1, 2, 0, ""},
    };
    for (const LookupCase& c : cases)
        EXPECT_EQ(race.OddsCell(c.type, c.a, c.b, c.c), c.tenths) << c.type << " " << c.a << "-" << c.b << "-" << c.c;
}

// entries are the index record's runners, refunded lists runners marked as refunded, expected
// gives horse and tenths pairs, and total is the expected sum in tenths.
struct WinRateCase {
    const char* name;
    std::vector<IndexEntry> entries;
    std::vector<int> refunded;
    std::vector<std::pair<int, int>> expected; // horse, tenths
    int total;                                 // tenths
};

// Each case sets the race, builds an index record from the entries and refund list, and checks the
// tenths of the listed horses and the total.
TEST_F(RaceTest, WinRatesFromTheIndexRecord) {
    const WinRateCase cases[] = {
        {"two runners", {{5, 90}, {2, 40}}, {}, {{5, 981}, {2, 19}, {1, 0}, {19, 1}}, 1000},
        // 33.3 x 3 = 99.9: the first runner in list order gains the missing tenth
        {"three equal", {{3, 60}, {1, 60}, {2, 60}}, {}, {{1, 334}, {2, 333}, {3, 333}}, 1000},
        // a refunded runner is left as it is
        {"refunded", {{3, 60}, {1, 60}, {2, 60}}, {1}, {{1, 333}, {2, 334}, {3, 333}}, 1000},
        // 16.7 x 6 = 100.2: the lowest runners give up a tenth each
        {"six equal",
         {{1, 50}, {2, 50}, {3, 50}, {4, 50}, {5, 50}, {6, 50}},
         {},
         {{1, 167}, {4, 167}, {5, 166}, {6, 166}},
         1000},
        {"no weight", {{1, 39}, {2, 39}}, {}, {{1, 1}, {2, 1}}, 0},
    };
    TRace race(config, &log);
    for (const auto& c : cases) {
        race.SetRace("05", 1, kDay);
        EXPECT_EQ(race.WinRatesFromIndex(MakeIndexRecord(Race(1), c.entries, c.refunded)), 0);
        for (auto [horse, tenths] : c.expected)
            EXPECT_EQ(race.WinRateTenths(horse), tenths) << c.name << " " << horse;
        // The total is a double, and adding 0.5 before truncating rounds it to whole tenths.
        EXPECT_EQ(static_cast<int>(race.WinRateTotal() * 10 + 0.5), c.total) << c.name;
    }
    EXPECT_DOUBLE_EQ(race.WinRate(5), 0.1);
}
