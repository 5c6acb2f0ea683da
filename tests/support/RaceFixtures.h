/*
 * Builds odds, payout and index records by appending fields in record order, so positions follow
 * from the sum of field widths rather than from explicit offsets. RecordHead gives the 35-byte
 * head. Each MakeO* then adds runner counts, sale flags and one fixed slot per combination of an
 * 18-horse field, blanks the slots whose horses exceed OddsOptions::runners, and ends with a vote
 * total. The *Of formulas let a test recompute the odds of any combination, and the *Slot
 * functions give the entry index where that combination sits in a record.
 */
#pragma once
// Builders of valid JV-Data odds and payout records and of index records, for tests and
// benchmarks (header-only so the benchmark programs can use it without the test library).
// Records are CP932 byte strings without CR LF. Odds follow simple formulas (below) so a test
// can state the expected value of any combination; tests patch single fields with SetField.
#include "platform/RecordFields.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace varnello::test {

struct RaceId {
    std::string date = "20240309"; // yyyymmdd
    std::string course = "05";
    int race = 1;
};

struct OddsOptions {
    char dataKind = '4';               // position 3: "1"-"3" intermediate, others final
    std::string created = "20240309";  // creation date, positions 4-11
    std::string announce = "03091530"; // mmddhhmm, positions 28-35
    int runners = 18;                  // entries for horse numbers above are left blank
    std::string saleFlags = "777";     // "O1" positions 40-42: win, place, bracket quinella
};

// Odds formulas in tenths.
inline int WinOddsOf(int h) {
    // Horse 3 gets 10 + 39 = 49 tenths, odds of 4.9.
    return 10 + h * 13;
}
inline int PlaceLowOf(int h) {
    return 10 + h * 2;
}
inline int PlaceHighOf(int h) {
    // Always 9 tenths above the low odds, so horse 3 spans 16 to 25.
    return PlaceLowOf(h) + 9;
}
inline int BracketOddsOf(int a, int b) {
    return 20 + a * 10 + b;
}
inline int QuinellaOddsOf(int a, int b) {
    return 100 * a + b;
}
inline int WideLowOf(int a, int b) {
    return 10 * a + b;
}
inline int WideHighOf(int a, int b) {
    return WideLowOf(a, b) + 21;
}
inline int ExactaOddsOf(int a, int b) {
    // The largest pair, 18 then 17, gives 2817, which fits the record's 6-digit field.
    return 1000 + 100 * a + b;
}
inline int TrioOddsOf(int a, int b, int c) {
    // Ranges from 1-2-3 = 10203 up to 16-17-18 = 161718, which fits the 6-digit field.
    return 10000 * a + 100 * b + c;
}
inline int TrifectaOddsOf(int a, int b, int c) {
    // 18-17-16 gives 1181716, exactly the 7 digits of its field.
    return 1000000 + 10000 * a + 100 * b + c;
}

// Entry numbers (0-based) of a combination in the record's fixed order.
inline int PairSlot(int a, int b) { // a < b, 1..18
    // Counts every pair whose first horse is below a (18 - x pairs for each such x), then adds b's
    // offset after a. So (2, 3) gives 17 + 0 = 17, and (17, 18), the last pair, gives 152.
    int slot = 0;
    for (int x = 1; x < a; ++x)
        slot += 18 - x;
    return slot + (b - a - 1);
}
inline int OrderedPairSlot(int a, int b) {
    // Each first horse has 17 possible seconds, and b's index skips a itself. So (2, 1) gives 17 +
    // 0 = 17 and (2, 3) gives 17 + 1 = 18.
    return (a - 1) * 17 + (b < a ? b - 1 : b - 2);
}
inline int TripleSlot(int a, int b, int c) { // a < b < c
    // Walks the trio order one slot at a time until the triple matches. Answers -1 for anything
    // that is not an increasing triple within 1..18.
    int slot = 0;
    for (int x = 1; x <= 16; ++x)
        for (int y = x + 1; y <= 17; ++y)
            for (int z = y + 1; z <= 18; ++z) {
                if (x == a && y == b && z == c) return slot;
                ++slot;
            }
    return -1;
}
inline int OrderedTripleSlot(int a, int b, int c) {
    // Walks the trifecta order the same way, skipping triples with a repeated horse. Answers -1
    // when a horse repeats or falls outside 1..18.
    int slot = 0;
    for (int x = 1; x <= 18; ++x)
        for (int y = 1; y <= 18; ++y)
            for (int z = 1; z <= 18; ++z) {
                if (x == y || x == z || y == z) continue;
                if (x == a && y == b && z == c) return slot;
                ++slot;
            }
    return -1;
}

// Positions 1-35 of an odds or payout record.
inline std::string RecordHead(std::string_view kind, const RaceId& race, const OddsOptions& o) {
    // The appended widths reach exactly position 35 only when created and announce are 8 bytes
    // each.
    std::string r;
    r += kind;
    r += o.dataKind;
    r += o.created;
    r += race.date;
    r += race.course;
    r += "0101";
    r += ZeroPad(race.race, 2);
    r += o.announce;
    return r;
}

inline std::string MakeO1(const RaceId& race, const OddsOptions& o = {}) {
    std::string r = RecordHead("O1", race, o);
    r += ZeroPad(o.runners, 2) + ZeroPad(o.runners, 2); // 36-39 registered and starting runners
    r += o.saleFlags;                                   // 40-42
    r += o.runners >= 8 ? "3" : "2";                    // 43 places paid
    for (int h = 1; h <= 28; ++h) {                     // 44: win
        // A slot above the runner count becomes 8 blanks. A filled slot writes the horse number
        // again as popularity, so popularity equals the horse number.
        if (h > o.runners)
            r += std::string(8, ' ');
        else
            r += ZeroPad(h, 2) + ZeroPad(WinOddsOf(h), 4) + ZeroPad(h, 2);
    }
    // 28 win slots of 8 bytes end at 267, and 28 place slots of 12 bytes run from 268 to 603.
    for (int h = 1; h <= 28; ++h) { // 268: place
        if (h > o.runners)
            r += std::string(12, ' ');
        else
            r += ZeroPad(h, 2) + ZeroPad(PlaceLowOf(h), 4) + ZeroPad(PlaceHighOf(h), 4) + ZeroPad(h, 2);
    }
    // All 36 bracket pairs are filled whatever the runner count, each with popularity "01". At 9
    // bytes each they end at 927, so the totals start at 928.
    for (int a = 1; a <= 8; ++a) // 604: bracket quinella
        for (int b = a; b <= 8; ++b)
            r += ZeroPad(a, 1) + ZeroPad(b, 1) + ZeroPad(BracketOddsOf(a, b), 5) + "01";
    r += "00000100000"
         "00000200000"
         "00000300000"; // 928, 939, 950: votes totals
    return r;
}

inline std::string MakeO2(const RaceId& race, const OddsOptions& o = {}) {
    // The head, the two counts and the sale flag "7" make 40 bytes, followed by 153 slots of 13
    // bytes. Since a < b, a slot is blanked only when b exceeds the runners.
    std::string r = RecordHead("O2", race, o) + ZeroPad(o.runners, 2) + ZeroPad(o.runners, 2) + "7";
    for (int a = 1; a <= 17; ++a)
        for (int b = a + 1; b <= 18; ++b) {
            if (b > o.runners)
                r += std::string(13, ' ');
            else
                r += ZeroPad(a, 2) + ZeroPad(b, 2) + ZeroPad(QuinellaOddsOf(a, b), 6) + "001";
        }
    return r + "00000400000";
}

inline std::string MakeO3(const RaceId& race, const OddsOptions& o = {}) {
    std::string r = RecordHead("O3", race, o) + ZeroPad(o.runners, 2) + ZeroPad(o.runners, 2) + "7";
    for (int a = 1; a <= 17; ++a)
        for (int b = a + 1; b <= 18; ++b) {
            if (b > o.runners)
                r += std::string(17, ' ');
            else
                r += ZeroPad(a, 2) + ZeroPad(b, 2) + ZeroPad(WideLowOf(a, b), 5) + ZeroPad(WideHighOf(a, b), 5) + "001";
        }
    return r + "00000500000";
}

inline std::string MakeO4(const RaceId& race, const OddsOptions& o = {}) {
    std::string r = RecordHead("O4", race, o) + ZeroPad(o.runners, 2) + ZeroPad(o.runners, 2) + "7";
    for (int a = 1; a <= 18; ++a)
        for (int b = 1; b <= 18; ++b) {
            if (a == b) continue;
            // Either horse may be the higher one, so both are checked. There are 306 ordered
            // pairs.
            if (a > o.runners || b > o.runners)
                r += std::string(13, ' ');
            else
                r += ZeroPad(a, 2) + ZeroPad(b, 2) + ZeroPad(ExactaOddsOf(a, b), 6) + "001";
        }
    return r + "00000600000";
}

inline std::string MakeO5(const RaceId& race, const OddsOptions& o = {}) {
    std::string r = RecordHead("O5", race, o) + ZeroPad(o.runners, 2) + ZeroPad(o.runners, 2) + "7";
    for (int a = 1; a <= 16; ++a)
        for (int b = a + 1; b <= 17; ++b)
            for (int c = b + 1; c <= 18; ++c) {
                // c is the highest of a < b < c, so only c needs testing.
                if (c > o.runners)
                    r += std::string(15, ' ');
                else
                    r += ZeroPad(a, 2) + ZeroPad(b, 2) + ZeroPad(c, 2) + ZeroPad(TrioOddsOf(a, b, c), 6) + "001";
            }
    return r + "00000700000";
}

inline std::string MakeO6(const RaceId& race, const OddsOptions& o = {}) {
    std::string r = RecordHead("O6", race, o) + ZeroPad(o.runners, 2) + ZeroPad(o.runners, 2) + "7";
    // 40 head bytes + 4896 triples × 17 bytes + 11 total bytes = 83283, the finished length.
    r.reserve(83283);
    for (int a = 1; a <= 18; ++a)
        for (int b = 1; b <= 18; ++b)
            for (int c = 1; c <= 18; ++c) {
                if (a == b || a == c || b == c) continue;
                if (a > o.runners || b > o.runners || c > o.runners)
                    r += std::string(17, ' ');
                else
                    r += ZeroPad(a, 2) + ZeroPad(b, 2) + ZeroPad(c, 2) + ZeroPad(TrifectaOddsOf(a, b, c), 7) + "0001";
            }
    return r + "00000800000";
}

// Records of kinds without parsed entries ("HR", "OA", "WF"): the head, then "0" up to the length.
inline std::string MakeFilled(std::string_view kind, size_t length, const RaceId& race, const OddsOptions& o = {}) {
    std::string r = RecordHead(kind, race, o);
    // A length below 35 would cut into the head.
    r.resize(length, '0');
    return r;
}
inline std::string MakeHR(const RaceId& race, const OddsOptions& o = {}) {
    return MakeFilled("HR", 717, race, o);
}
inline std::string MakeOA(const RaceId& race, const OddsOptions& o = {}) {
    return MakeFilled("OA", 691, race, o);
}
inline std::string MakeWF(const RaceId& race, const OddsOptions& o = {}) {
    return MakeFilled("WF", 7213, race, o);
}

inline std::string MakeOdds(std::string_view kind, const RaceId& race, const OddsOptions& o = {}) {
    if (kind == "O1") return MakeO1(race, o);
    if (kind == "O2") return MakeO2(race, o);
    if (kind == "O3") return MakeO3(race, o);
    if (kind == "O4") return MakeO4(race, o);
    if (kind == "O5") return MakeO5(race, o);
    if (kind == "O6") return MakeO6(race, o);
    if (kind == "OA") return MakeOA(race, o);
    if (kind == "HR") return MakeHR(race, o);
    // Any kind not named above, not just "WF", yields a WF record.
    return MakeWF(race, o);
}

struct IndexEntry {
    int horse;
    int index;
    int finish = 0;
};

// An index record of 687 bytes (688 with a mining data type other than 0).
inline std::string MakeIndexRecord(const RaceId& race, const std::vector<IndexEntry>& entries,
                                   const std::vector<int>& refunded = {}, int miningType = 0) {
    // Date, course and race take 12 bytes, so the start time begins at 13, as the position notes
    // say.
    std::string r = race.date + race.course + ZeroPad(race.race, 2);
    r += "1530";                                           // 13 start time
    r += ZeroPad(static_cast<int64_t>(entries.size()), 2); // 17 runners
    r += "1";                                              // 19 turf
    r += "1600";                                           // 20 distance
    r += "1";                                              // 24 good
    r += "1";                                              // 25 east
    r += std::string(20, ' ');                             // 26 race name
    r += "0";                                              // 46 grade
    // Exactly 18 entries of 7 bytes (horse, index, finish) are written. Entries past 18 are
    // dropped, and missing ones are all zeros.
    for (size_t i = 0; i < 18; ++i) {
        if (i < entries.size())
            r += ZeroPad(entries[i].horse, 2) + ZeroPad(entries[i].index, 3) + ZeroPad(entries[i].finish, 2);
        else
            r += "0000000";
    }
    std::string refunds(18, '0');
    // Horse numbers outside 1..18 are ignored, and a repeated number sets the same flag again.
    for (int h : refunded)
        if (h >= 1 && h <= 18) refunds[static_cast<size_t>(h - 1)] = '1';
    r += refunds;
    // Pads or cuts the record to 687 bytes before the optional mining byte is added.
    r.resize(687, '0');
    // '0' + miningType gives one digit only for 1..9.
    if (miningType != 0) r += static_cast<char>('0' + miningType);
    return r;
}

} // namespace varnello::test
