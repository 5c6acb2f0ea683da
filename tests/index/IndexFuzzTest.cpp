// Randomised robustness tests of the index record reader and the product-file reader: damaged
// input never crashes and reads as far as it goes.
#include "index/IndexRecord.h"
#include "index/TSisu.h"

#include "frame/TConfig.h"
#include "support/RaceFixtures.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace varnello;
using namespace varnello::test;

namespace {

// Returns one randomly damaged copy: cut to a random length, 1-10 bytes overwritten with any byte
// value, up to 59 random bytes inserted anywhere, or a random prefix dropped.
std::string Damage(std::string s, std::mt19937& rng) {
    // Uniform over 0..n-1, and 0 when n is 0, where that range would be empty.
    auto pick = [&](size_t n) { return n == 0 ? size_t{0} : std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
    switch (pick(4)) {
    case 0:
        // The new length is 0..size, so the whole string may be kept or emptied.
        s.resize(pick(s.size() + 1));
        break;
    case 1:
        for (size_t i = 0, n = 1 + pick(10); i < n && !s.empty(); ++i)
            s[pick(s.size())] = static_cast<char>(pick(256));
        break;
    case 2: {
        std::string garbage;
        for (size_t i = 0, n = pick(60); i < n; ++i)
            garbage += static_cast<char>(pick(256));
        s.insert(pick(s.size() + 1), garbage);
        break;
    }
    default:
        s = s.substr(pick(s.size() + 1));
        break;
    }
    return s;
}

} // namespace

TEST(IndexFuzz, DamagedRecordsReadWithoutFailing) {
    // A fixed seed produces the same 3000 damaged records on every run, so a failing round can be
    // reproduced by its number.
    std::mt19937 rng(42);
    // Three entries, with horse 3 marked refunded.
    const std::string good = MakeIndexRecord({"20240309", "05", 11}, {{7, 75, 1}, {12, 64, 3}, {3, 52, 2}}, {3});
    // The undamaged record is the reference that cut-short copies are compared against.
    const IndexRecord whole(good);
    for (int round = 0; round < 3000; ++round) {
        const std::string rec = Damage(good, rng);
        SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(rec.size()) + " bytes");
        const IndexRecord r(rec);
        int n = r.RunnerCount();
        ASSERT_GE(n, 0);
        ASSERT_LE(n, 18);
        // Ranks 0 and 19 are outside 1..18, yet they must still give an index within 0-999.
        for (int rank = 0; rank <= 19; ++rank) {
            IndexRunner e = r.Runner(rank);
            ASSERT_GE(e.index, 0);
            ASSERT_LE(e.index, 999);
        }
        // Types 0 and 9 and slots -1 and 7 fall outside every block; the only requirement is a
        // non-negative payout.
        for (int type = 0; type <= 9; ++type)
            for (int slot = -1; slot <= 7; ++slot)
                ASSERT_GE(r.Payout(type, slot).payout, 0);
        for (int h = -1; h <= 20; ++h) {
            // A flag is set only where its byte (173 + h - 1) says "1".
            const bool flag = h >= 1 && h <= 18 && rec.size() >= 172u + static_cast<size_t>(h) &&
                              rec[171 + static_cast<size_t>(h)] == '1';
            ASSERT_EQ(r.IsRefunded(h), flag) << h;
            // An index value belongs to an entry among the runners that carries the horse.
            const std::optional<int> index = r.IndexOfHorse(h);
            const int rank = r.RankOfHorse(h);
            if (index) {
                ASSERT_GE(rank, 1);
                ASSERT_LE(rank, n);
                ASSERT_EQ(r.Runner(rank).horse, h);
                ASSERT_EQ(r.Runner(rank).index, *index);
            } else {
                ASSERT_EQ(rank, 0);
                if (h >= 1)
                    for (int k = 1; k <= n; ++k)
                        ASSERT_NE(r.Runner(k).horse, h) << k;
            }
        }
        ASSERT_GE(r.Key(), -1);
        // find_first_not_of gives npos or a position of at least 12 when the first 12 bytes are
        // all digits; a letter at offset 5 gives 5, so there is no key.
        const bool digitsKey = rec.size() >= 12 && rec.find_first_not_of("0123456789") >= 12;
        ASSERT_EQ(r.Key() >= 0, digitsKey);
        // A record of 687 or 688 bytes with a digit key is well formed. The mining type is read
        // from byte 688, so shorter records give 0.
        ASSERT_EQ(r.IsWellFormed(), (rec.size() == 687 || rec.size() == 688) && digitsKey);
        const int mining = r.MiningDataType();
        ASSERT_TRUE(mining >= 0 && mining <= 9);
        if (rec.size() < 688) ASSERT_EQ(mining, 0);
        // A record cut short reads what it still holds as the whole one does.
        if (good.starts_with(rec)) {
            if (rec.size() >= 12) ASSERT_EQ(r.Key(), whole.Key());
            for (int rank = 1; rank <= 3; ++rank) {
                // Rank r occupies bytes 46 + 7(r - 1) through 46 + 7r - 1. A rank is compared only
                // when all 7 of its bytes survive, so rank 1 needs 53 bytes.
                if (46u + 7u * static_cast<size_t>(rank) > rec.size()) break;
                ASSERT_EQ(r.Runner(rank).horse, whole.Runner(rank).horse) << rank;
                ASSERT_EQ(r.Runner(rank).index, whole.Runner(rank).index) << rank;
                ASSERT_EQ(r.Runner(rank).finish, whole.Runner(rank).finish) << rank;
            }
        }
        // A day file in ascending key order: every race with a key is found, walking forward.
        std::vector<std::string> day = {rec, good, Damage(good, rng)};
        // Lines without a key have key -1 and sort first; stable_sort keeps the given order among
        // equal keys.
        std::stable_sort(day.begin(), day.end(),
                         [](const std::string& a, const std::string& b) { return IndexRaceKey(a) < IndexRaceKey(b); });
        IndexDayCursor cursor(day);
        // Lines are sought in ascending key order, because the cursor only moves forward.
        for (const std::string& line : day) {
            const int64_t key = IndexRaceKey(line);
            if (key < 0) continue;
            const std::string* found = cursor.Seek(key);
            ASSERT_NE(found, nullptr);
            // With duplicate keys any matching line will do, so only the key is compared.
            ASSERT_EQ(IndexRaceKey(*found), key);
        }
    }
}

TEST(IndexFuzz, DamagedProductFilesLoad) {
    TempDir dir;
    TConfig config(dir.Path(), nullptr);
    config.JVLinkAvailable = true;
    TSisu sisu(config, nullptr);
    std::mt19937 rng(5);
    // Comma-separated lines: one ending in an empty field, one with a quoted field that holds a
    // comma, and a last line with an open quote and no line end.
    const std::string good = "\x93\xfa\x8a\xa7,NKNJRA,x,201604,0,\r\n\"AB,V\",ABVJRA,y,201001,1,77\r\n\"open";
    for (int round = 0; round < 500; ++round) {
        const std::string text = Damage(good, rng);
        // Both product files get the same damaged text.
        WriteFile(dir / "Data/itemjra.dat", text);
        WriteFile(dir / "Data/itemnan.dat", text);
        sisu.LoadJraKinds();
        sisu.LoadNarKinds();
        // At least two JRA kinds must be counted whatever survives of the text, even after a cut
        // to zero bytes.
        ASSERT_GE(sisu.KindCount(Side::JRA), 2);
        auto fill = sisu.SelectorItemsMiningAsOne(true);
        // The selected position must index into the items.
        ASSERT_LT(fill.selected, static_cast<int>(fill.items.size()));
        // The results are ignored; these calls only must not crash on damaged kinds.
        sisu.FindJraKindByCode("ABV");
        sisu.FindNarKindByCode("ABV");
        // Positions -1 and KindCount lie one outside each end of the valid range.
        for (int pos = -1; pos <= sisu.KindCount(Side::NAR); ++pos)
            sisu.DayFilePath(Side::NAR, pos, "2024", "0309");
    }
}
