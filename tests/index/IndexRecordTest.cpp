/*
 * Checks IndexRecord, which reads a fixed-length record purely by byte position: its named fields,
 * the eight payout blocks with their slot counts and widths, and lines cut short or with a broken
 * key, which read as empty or partial instead of failing. MakeIndexRecord builds a 687-byte
 * record, and SetField overwrites a field at a position counted from 1 before the record is
 * parsed. IndexDayCursor is checked as a forward-only search over a day's lines that needs Reset
 * to look back. ReadIndexDayFile is checked as the reader that turns a day file into lines,
 * dropping blank lines and line ends.
 */
#include "index/IndexRecord.h"

#include "platform/FileIo.h"
#include "support/RaceFixtures.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace varnello;
using namespace varnello::test;

TEST(IndexRecord, ReadsFieldsByBytePosition) {
    // The key is date + course + two-digit race number: 20240309 + 44 + 11. Each entry is horse,
    // index, finish, and horse 12 is marked refunded.
    std::string rec = MakeIndexRecord({"20240309", "44", 11}, {{7, 75, 1}, {12, 64, 3}, {3, 52, 2}}, {12});
    // race name: ten double-byte characters fill the 20 bytes
    SetField(rec, 26, 20, "\x83\x65\x83\x58\x83\x67\x83\x8c\x81\x5b\x83\x58\x82\x50\x82\x51\x82\x52\x82\x53");
    SetField(rec, 191, 11, "07000000350"); // win payout 350 yen for horse 7
    // Trifecta slot 1: the 6-digit combination 070312 followed by the 9-digit payout 12345.
    SetField(rec, 598, 15, "070312000012345");
    const IndexRecord r(rec);
    ASSERT_TRUE(r.IsWellFormed());
    EXPECT_EQ(r.Key(), 202403094411LL);
    EXPECT_EQ(r.KeyText(), "202403094411");
    EXPECT_EQ(r.Year(), 2024);
    EXPECT_EQ(r.Month(), 3);
    EXPECT_EQ(r.Day(), 9);
    EXPECT_EQ(r.CourseCode(), "44");
    EXPECT_EQ(r.RaceNumber(), 11);
    // Start time, track, distance and grade are not set in this test, so these are the values
    // MakeIndexRecord fills in.
    EXPECT_EQ(r.StartTime(), "1530");
    EXPECT_EQ(r.Runners(), 3);
    EXPECT_EQ(r.Track(), "1");
    EXPECT_EQ(r.Distance(), 1600);
    // The size is in bytes, because the name comes back as its 20 raw bytes.
    EXPECT_EQ(r.RaceName().size(), 20u);
    EXPECT_EQ(r.Grade(), "0");
    EXPECT_EQ(r.RunnerCount(), 3);
    EXPECT_EQ(r.Runner(2).horse, 12);
    EXPECT_EQ(r.Runner(2).index, 64);
    EXPECT_EQ(r.Runner(2).finish, 3);
    EXPECT_EQ(r.RankOfHorse(3), 3);
    EXPECT_EQ(r.RankOfHorse(4), 0);
    EXPECT_EQ(r.IndexOfHorse(7), 75);
    EXPECT_FALSE(r.IndexOfHorse(18).has_value());
    EXPECT_TRUE(r.IsRefunded(12));
    EXPECT_FALSE(r.IsRefunded(7));
    EXPECT_EQ(r.Payout(1, 0).combination, "07");
    EXPECT_EQ(r.Payout(1, 0).payout, 350);
    EXPECT_TRUE(r.Payout(1, 0).IsUsed());
    EXPECT_FALSE(r.Payout(1, 1).IsUsed());
    EXPECT_EQ(r.Payout(8, 0).combination, "070312");
    EXPECT_EQ(r.Payout(8, 0).payout, 12345);
    // Slot 6 is past the six trifecta slots, so it reads as a zero payout.
    EXPECT_EQ(r.Payout(8, 6).payout, 0); // no seventh trifecta slot
    EXPECT_EQ(r.MiningDataType(), 0);
    // The fourth argument sets the mining data type, which reads back as 3.
    EXPECT_EQ(IndexRecord(MakeIndexRecord({}, {{1, 50}}, {}, 3)).MiningDataType(), 3);
}

TEST(IndexRecord, PayoutBlocksSitWhereTheLayoutSays) {
    // First position of each bet type's block and its slot shape.
    const struct {
        int type;
        size_t pos;
        int slots;
        size_t width;
    } blocks[] = {{1, 191, 3, 2}, {2, 224, 5, 2}, {3, 279, 3, 2}, {4, 345, 3, 4},
                  {5, 384, 7, 4}, {6, 475, 6, 4}, {7, 553, 3, 6}, {8, 598, 6, 6}};
    // Every slot of every block filled at once with its own combination and payout: each reads back
    // its own, so no two blocks overlap and none is shifted.
    std::string rec = MakeIndexRecord({}, {{1, 50}});
    // The combination is type * 10 + slot + 1, zero-padded to the block width, e.g. type 5 slot 2
    // gives "0053", so every slot has distinct text.
    auto combo = [](int type, int slot, size_t width) { return ZeroPad(type * 10 + slot + 1, width); };
    for (const auto& b : blocks)
        for (int i = 0; i < b.slots; ++i) {
            // Slots follow each other with a stride of width + 9, e.g. type 4 slot 2 starts at 345
            // + 2 * 13 = 371. Type 1's three 11-byte slots end at 223, just before type 2.
            const size_t at = b.pos + static_cast<size_t>(i) * (b.width + 9);
            SetField(rec, at, b.width, combo(b.type, i, b.width));
            SetField(rec, at + b.width, 9, ZeroPad(b.type * 1000 + i, 9));
        }
    // None of the field writes changed the record's length.
    ASSERT_EQ(rec.size(), 687u);
    // Positions 312-344, between bet types 3 and 4, belong to no block and stay '0'.
    EXPECT_EQ(rec.substr(312 - 1, 33), std::string(33, '0')) << "the reserved block is left alone";
    // The last trifecta slot starts at 598 + 5 * 15 = 673, so its payout at 679 ends exactly at
    // byte 687.
    EXPECT_EQ(rec.substr(679 - 1, 9), ZeroPad(8 * 1000 + 5, 9)) << "the last trifecta payout ends the record";
    const IndexRecord r(rec);
    for (const auto& b : blocks) {
        ASSERT_EQ(IndexRecord::PayoutSlotCount(b.type), b.slots);
        for (int i = 0; i < b.slots; ++i) {
            const IndexPayoutSlot slot = r.Payout(b.type, i);
            EXPECT_EQ(slot.combination, combo(b.type, i, b.width)) << b.type << " slot " << i + 1;
            EXPECT_EQ(slot.payout, b.type * 1000 + i) << b.type << " slot " << i + 1;
            EXPECT_TRUE(slot.IsUsed());
        }
        // Slot b.slots, one past the last, reads 0.
        EXPECT_EQ(r.Payout(b.type, b.slots).payout, 0) << "no slot after the last";
    }
}

TEST(IndexRecord, ShortAndGarbledLinesReadAsEmpty) {
    const IndexRecord empty("");
    EXPECT_EQ(empty.Key(), -1);
    EXPECT_EQ(empty.RunnerCount(), 0);
    EXPECT_FALSE(empty.IsWellFormed());
    std::string rec = MakeIndexRecord({}, {{1, 50}, {2, 60}, {3, 70}});
    // A 56-byte line holds entry 2's horse at bytes 53-54 but only one index digit; the runner
    // still counts and its index reads 0. At 54 bytes only one byte of that entry is present, and
    // it is not counted.
    const IndexRecord cut(std::string_view(rec).substr(0, 56)); // ends inside the second entry
    EXPECT_EQ(cut.RunnerCount(), 2);
    EXPECT_EQ(IndexRecord(std::string_view(rec).substr(0, 54)).RunnerCount(), 1);
    EXPECT_EQ(cut.Runner(2).horse, 2);
    EXPECT_EQ(cut.Runner(2).index, 0);
    EXPECT_FALSE(cut.IsRefunded(1));
    EXPECT_EQ(cut.Payout(8, 0).payout, 0);
    // A non-digit inside the first 12 bytes makes the key -1 and the record not well formed, even
    // at full length.
    rec[3] = 'x';
    EXPECT_EQ(IndexRecord(rec).Key(), -1);
    EXPECT_FALSE(IndexRecord(rec).IsWellFormed());
}

TEST(IndexDayCursor, FindsRacesInAscendingOrder) {
    auto line = [](const char* course, int race) { return MakeIndexRecord({"20240309", course, race}, {{1, 50}}); };
    IndexDayCursor cursor({line("05", 1), line("05", 3), "garbage", line("05", 7), line("09", 1)});
    // The match is returned as an address inside Lines(), not as a copy.
    EXPECT_EQ(cursor.Seek(202403090501LL), &cursor.Lines()[0]);
    EXPECT_EQ(cursor.Seek(202403090502LL), nullptr); // no record: the cursor stays on race 3
    // Position 1 means the failed search stopped on race 3, the first line with a larger key.
    EXPECT_EQ(cursor.Position(), 1u);
    EXPECT_NE(cursor.Seek(202403090503LL), nullptr);
    EXPECT_NE(cursor.Seek(202403090507LL), nullptr);
    EXPECT_NE(cursor.Seek(202403090901LL), nullptr);
    // No line has this key, and the cursor has run past every line.
    EXPECT_EQ(cursor.Seek(202403091001LL), nullptr);
    // Looking back needs a reset.
    EXPECT_EQ(cursor.Seek(202403090501LL), nullptr);
    cursor.Reset();
    EXPECT_NE(cursor.Seek(202403090501LL), nullptr);

    // A file out of key order makes later lookups miss races.
    IndexDayCursor unordered({line("05", 7), line("05", 1)});
    // The first line already has a larger key, so the search for race 1 stops there without a
    // match.
    EXPECT_EQ(unordered.Seek(202403090501LL), nullptr);
    EXPECT_NE(unordered.Seek(202403090507LL), nullptr);
}

TEST(IndexDayFile, ReadsLinesOfTheDayFile) {
    TempDir dir;
    const auto path = dir / "NKNJRA" / "2024" / "0309.DAT";
    // A missing file gives no value at all, not an empty list.
    EXPECT_FALSE(ReadIndexDayFile(path).has_value());
    // A blank line sits between two records, and every line ends in CRLF.
    WriteFile(path, MakeIndexRecord({}, {{1, 50}}) + "\r\n\r\n" + MakeIndexRecord({"20240309", "05", 2}, {}) + "\r\n");
    auto lines = ReadIndexDayFile(path);
    ASSERT_TRUE(lines.has_value());
    ASSERT_EQ(lines->size(), 2u);
    // The second line comes back at the full record length, so its CRLF has been stripped.
    EXPECT_EQ((*lines)[1].size(), kIndexRecordLength);
}
