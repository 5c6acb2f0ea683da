/*
 * Builds the fixed-width records of the demo data one at a time at the end of an output string.
 * Rec appends a block of the record's length filled with '0' or ' ', and numbers and CP932 text
 * are then written into it at 1-based positions. Head writes the key that the JV-Data records
 * share, and each Append function fills the rest of one layout. Odds entries and payouts go to
 * fixed slots: OddsSlots numbers every combination of a full field once, on first use. AppendOdds
 * ranks votes into popularity inside the RaceData before writing, which is why it takes the race
 * by non-const reference.
 */
#include "DemoRecords.h"

#include "platform/CommaText.h"
#include "platform/Cp932.h"
#include "platform/RecordFields.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numeric>
#include <utility>

// GCC 12 reports a false -Wrestrict on inlined assignments of short literals to std::string at -O2
// and above (GCC bug 105329); the pattern items below are made of such assignments.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
#pragma GCC diagnostic ignored "-Wrestrict"
#endif

namespace varnello::demo {

namespace {

// Writes a right-aligned, "0"-padded number into width bytes at p (hot path of the odds records).
inline void PutNum(char* p, int64_t v, int width) {
    // Fills from the last byte leftwards, one digit per byte, so once v reaches zero the leading
    // bytes become '0': v 42 with width 4 gives "0042". Digits above the width are dropped: v 1234
    // with width 3 gives "234".
    for (int i = width - 1; i >= 0; --i) {
        p[i] = static_cast<char>('0' + v % 10);
        v /= 10;
    }
}
// Fills width bytes with one character; it writes the dashes of invalid odds entries and the zeros
// of unused payout slots.
inline void PutChars(char* p, char c, int width) {
    std::memset(p, c, static_cast<size_t>(width));
}

// A record being built inside an output buffer: positions are 1-based like the layouts.
class Rec {
public:
    // The record starts at the string's size before the append, and every field left unwritten
    // keeps the fill byte.
    Rec(std::string& out, size_t length, char fill) : m_out(out), m_base(out.size()) { out.append(length, fill); }
    // Recomputed from data() on every call rather than cached, so the address stays right even if
    // the string was reallocated; pos 1 is the record's first byte.
    char* At(size_t pos) { return m_out.data() + m_base + pos - 1; }
    void Num(size_t pos, size_t len, int64_t v) { PutNum(At(pos), v, static_cast<int>(len)); }
    void Num(layout::Field f, int64_t v) { Num(f.pos, f.width, v); }
    void Text(layout::Field f, std::string_view cp932) { Text(f.pos, f.width, cp932); }
    // Exactly len bytes of what Cp932Fit returns are copied, so the whole field is always
    // overwritten and that result must hold at least len bytes.
    void Text(size_t pos, size_t len, std::string_view cp932) {
        const std::string fitted = Cp932Fit(cp932, len);
        std::memcpy(At(pos), fitted.data(), len);
    }
    void Char(size_t pos, char c) { *At(pos) = c; }

private:
    std::string& m_out;
    size_t m_base;
};

// Date as the number yyyymmdd: 2024-03-05 gives 20240305.
int64_t Ymd(const Date& d) {
    return d.year * 10000LL + d.month * 100 + d.day;
}

// Common head of the JV-Data race records: kind, data kind, creation date, race key.
void Head(Rec& r, const char* kind, char dataKind, const Date& created, const RaceData& race, bool withRaceNo = true) {
    r.Char(layout::kKind.pos, kind[0]);
    r.Char(layout::kKind.pos + 1, kind[1]);
    r.Char(layout::kDataKind.pos, dataKind);
    r.Num(layout::kCreated, Ymd(created));
    r.Num(layout::kRaceDate, Ymd(race.date));
    r.Num(layout::kCourse, race.course);
    r.Num(layout::kKai, race.kai);
    r.Num(layout::kNichi, race.nichi);
    if (withRaceNo) r.Num(layout::kRaceNumber, race.raceNo);
}

// A settled race's records are dated on race day; a race not run yet gets the day before.
Date CreatedOf(const RaceData& race) {
    return race.settled ? race.date : race.date.AddDays(-1);
}

// Ten minutes before the start, "hhmm".
int64_t BeforeStart(int startHhmm) {
    // Converts to minutes, subtracts ten and converts back, so the hour borrows: 1505 is 905
    // minutes, less ten is 895, which gives 1455; 1000 gives 950.
    const int minutes = startHhmm / 100 * 60 + startHhmm % 100 - 10;
    return minutes / 60 * 100 + minutes % 60;
}

// Ranks combinations by votes, highest first, and writes each rank at the combination's own index.
// Valid combinations sort ahead of invalid ones, and invalid ones get 0. stable_sort keeps equal
// votes in combination order, so ties still get distinct ranks. Example: votes 5, 9, 7 give
// popularity 3, 1, 2.
void FillPopularity(PoolMarket& pm) {
    std::vector<int> idx(pm.votes.size());
    std::iota(idx.begin(), idx.end(), 0);
    std::stable_sort(idx.begin(), idx.end(), [&](int x, int y) {
        if (pm.valid[x] != pm.valid[y]) return pm.valid[x] > pm.valid[y];
        return pm.votes[x] > pm.votes[y];
    });
    int rank = 0;
    for (int i : idx)
        pm.popularity[i] = pm.valid[i] ? ++rank : 0;
}

// Slot of a combination in its block: every block keeps a fixed slot for each combination of a
// full field (28 horses for win and place, brackets 1-8, 18 horses otherwise), in ascending order
// of the combination; the slots of combinations a race lacks stay blank.
class OddsSlots {
public:
    // Each pool's table has 19*19*19 cells indexed by (a*19+b)*19+c, with an unused number as 0;
    // -1 marks a combination without a slot. Win and place use horse number minus 1 for horses
    // 1-18.
    OddsSlots() {
        for (int p = 0; p < kPoolCount; ++p)
            m_slot[p].assign(19 * 19 * 19, -1);
        int n = 0;
        for (int a = 1; a <= 18; ++a)
            Set(kWin, a, 0, 0, a - 1), Set(kPlace, a, 0, 0, a - 1);
        n = 0;
        // Bracket quinella counts pairs with a <= b, same bracket included: (1,1) is 0, (1,8) is
        // 7, (2,2) is 8, 36 slots in all.
        for (int a = 1; a <= 8; ++a)
            for (int b = a; b <= 8; ++b)
                Set(kBracketQ, a, b, 0, n++);
        n = 0;
        // Bracket exacta takes all 64 ordered pairs, same bracket included.
        for (int a = 1; a <= 8; ++a)
            for (int b = 1; b <= 8; ++b)
                Set(kBracketE, a, b, 0, n++);
        n = 0;
        // Quinella and wide share one numbering of the 153 ascending pairs: (1,2) is 0, (1,18) is
        // 16, (2,3) is 17.
        for (int a = 1; a <= 18; ++a)
            for (int b = a + 1; b <= 18; ++b)
                Set(kQuinella, a, b, 0, n), Set(kWide, a, b, 0, n++);
        n = 0;
        // Exacta skips a == b, so (1,2) is 0 and (2,1) is 17; 306 slots.
        for (int a = 1; a <= 18; ++a)
            for (int b = 1; b <= 18; ++b)
                if (a != b) Set(kExacta, a, b, 0, n++);
        n = 0;
        // Trio numbers the 816 ascending triples; trifecta below numbers the 4896 ordered triples
        // of distinct horses.
        for (int a = 1; a <= 18; ++a)
            for (int b = a + 1; b <= 18; ++b)
                for (int c = b + 1; c <= 18; ++c)
                    Set(kTrio, a, b, c, n++);
        n = 0;
        for (int a = 1; a <= 18; ++a)
            for (int b = 1; b <= 18; ++b)
                for (int c = 1; c <= 18; ++c)
                    if (a != b && b != c && a != c) Set(kTrifecta, a, b, c, n++);
    }
    // Gives -1 for a combination the tables never set, such as a win combination with a nonzero b
    // or a quinella pair with b below a.
    int Of(Pool pool, const Combo& c) const { return m_slot[pool][Index(c.a, c.b, c.c)]; }

private:
    static size_t Index(int a, int b, int c) { return static_cast<size_t>((a * 19 + b) * 19 + c); }
    void Set(Pool pool, int a, int b, int c, int slot) { m_slot[pool][Index(a, b, c)] = slot; }
    std::array<std::vector<int>, kPoolCount> m_slot;
};

// Built on the first call only; a function-local static is initialized once, even when first calls
// are concurrent.
const OddsSlots& Slots() {
    static const OddsSlots slots;
    return slots;
}

// One block of odds entries: combination digits, odds (one or two values), popularity, each at the
// combination's fixed slot. Combinations with a scratched horse show dashes.
void OddsEntries(Rec& r, const layout::OddsBlock& block, const PoolMarket& pm, Pool pool) {
    const int comboDigits = static_cast<int>(block.comboWidth);
    const bool range = block.range;
    const int popDigits = static_cast<int>(block.popularityWidth);
    const int oddsDigits = static_cast<int>(block.oddsWidth);
    const int width = static_cast<int>(block.EntryWidth());
    // An unsold pool writes nothing, so its entries keep the spaces that AppendOdds fills the
    // record with.
    if (!pm.sold) return; // not sold: the entries stay blank
    const OddsSlots& slots = Slots();
    for (size_t i = 0; i < pm.combos.size(); ++i) {
        const Combo& c = pm.combos[i];
        const int slot = slots.Of(pool, c);
        // Combinations without a slot, or with a slot past the block's entry count, are skipped.
        if (slot < 0 || slot >= block.entries) continue;
        // Entries sit back to back, so slot s starts s * width bytes after the block's position.
        char* p = r.At(block.pos) + static_cast<ptrdiff_t>(slot) * width;
        char* q = p;
        // A two-digit combination in a pool other than win and place is a bracket pair written one
        // digit each (brackets 3 and 5 as "35"). Otherwise each horse takes two digits, as many as
        // comboDigits holds.
        if (comboDigits == 2 && pool != kWin && pool != kPlace) { // brackets, one digit each
            q[0] = static_cast<char>('0' + c.a);
            q[1] = static_cast<char>('0' + c.b);
        } else {
            PutNum(q, c.a, 2);
            if (comboDigits >= 4) PutNum(q + 2, c.b, 2);
            if (comboDigits >= 6) PutNum(q + 4, c.c, 2);
        }
        q += comboDigits;
        // valid, odds, oddsHigh and popularity are read at index i, parallel to combos. An invalid
        // combination gets '-' in every byte after its combination digits.
        if (!pm.valid[i]) {
            PutChars(q, '-', width - comboDigits);
            continue;
        }
        PutNum(q, pm.odds[i], oddsDigits);
        q += oddsDigits;
        // Range blocks carry a low and a high odds value, each oddsDigits wide, before the
        // popularity.
        if (range) {
            PutNum(q, pm.oddsHigh[i], oddsDigits);
            q += oddsDigits;
        }
        PutNum(q, pm.popularity[i], popDigits);
    }
}

// Each entry is the combination, nine digits of yen, then popDigits of popularity (none when 0),
// so an entry is comboDigits + 9 + popDigits bytes wide: 4 + 9 + 0 = 13 for a pair without
// popularity.
void PayoutSlots(Rec& r, size_t pos, int slots, const std::vector<PayoutSlot>& pays, int comboDigits, int popDigits,
                 bool bracket) {
    const int width = comboDigits + 9 + popDigits;
    for (int i = 0; i < slots; ++i) {
        char* p = r.At(pos) + i * width;
        // Slots beyond the race's payouts are written as all '0', so the block is filled even when
        // a race has fewer payouts than slots.
        if (i >= static_cast<int>(pays.size())) {
            PutChars(p, '0', width);
            continue;
        }
        const PayoutSlot& s = pays[static_cast<size_t>(i)];
        if (bracket) {
            p[0] = static_cast<char>('0' + s.combo.a);
            p[1] = static_cast<char>('0' + s.combo.b);
        } else {
            PutNum(p, s.combo.a, 2);
            if (comboDigits >= 4) PutNum(p + 2, s.combo.b, 2);
            if (comboDigits >= 6) PutNum(p + 4, s.combo.c, 2);
        }
        PutNum(p + comboDigits, s.yen, 9);
        if (popDigits) PutNum(p + comboDigits + 9, s.popularity, popDigits);
    }
}

} // namespace

// The index record starts as all '0', so unused runner entries, flags and payout slots read as
// zero.
void AppendIndexRecord(std::string& out, const RaceData& race, int kind) {
    namespace il = index_layout;
    Rec r(out, kIndexRecordLength, '0');
    r.Num(il::kDate.pos, il::kDate.width, Ymd(race.date));
    r.Num(il::kCourse.pos, il::kCourse.width, race.course);
    r.Num(il::kRaceNumber.pos, il::kRaceNumber.width, race.raceNo);
    r.Num(il::kStartTime.pos, il::kStartTime.width, race.startHhmm);
    r.Num(il::kRunners.pos, il::kRunners.width, race.registered);
    r.Num(il::kTrack.pos, il::kTrack.width, race.trackType);
    r.Num(il::kDistance.pos, il::kDistance.width, race.distance);
    r.Num(il::kGoing.pos, il::kGoing.width, race.going);
    r.Num(il::kEastWest.pos, il::kEastWest.width, race.tozai);
    r.Text(il::kRaceName.pos, il::kRaceName.width, race.shortName);
    r.Char(il::kGrade.pos, race.grade);
    size_t pos = kIndexRunnerPos;
    // Runners are listed in the kind's rank order. Each horse number there is 1-based and picks
    // runners[horse - 1], and each entry advances kIndexRunnerWidth bytes.
    for (int horse : race.rankOrder[static_cast<size_t>(kind)]) {
        const Runner& h = race.runners[static_cast<size_t>(horse - 1)];
        r.Num(pos + il::kEntryHorse.pos, il::kEntryHorse.width, h.horseNo);
        r.Num(pos + il::kEntryIndex.pos, il::kEntryIndex.width, h.index[static_cast<size_t>(kind)]);
        r.Num(pos + il::kEntryFinish.pos, il::kEntryFinish.width, h.finish);
        pos += kIndexRunnerWidth;
    }
    // One refund byte per horse, horse 1 at kIndexRefundPos; it is set only for scratched horses
    // of a settled race.
    for (const Runner& h : race.runners)
        if (h.scratched && race.settled) r.Char(kIndexRefundPos - 1 + static_cast<size_t>(h.horseNo), '1');
    // A race not run yet keeps its payout blocks at zero.
    if (!race.settled) return;
    // The payout blocks are by bet type 1..8: the pools kWin..kTrifecta in order.
    for (int pool = kWin; pool <= kTrifecta; ++pool) {
        // Block pool + 1 holds that pool's payouts, so block 0 is not written here.
        const il::PayoutBlock& b = il::kPayoutBlocks[pool + 1];
        // Popularity width 0 limits entries to combination and yen; only bracket quinella uses the
        // one-digit bracket form.
        PayoutSlots(r, b.pos, b.slots, race.payouts[pool], static_cast<int>(b.comboWidth), 0, pool == kBracketQ);
    }
}

void AppendRa(std::string& out, const RaceData& race) {
    Rec r(out, kRaLength, '0');
    // Data kind '7' for a settled race and '2' otherwise, with the creation date from CreatedOf.
    Head(r, "RA", race.settled ? '7' : '2', CreatedOf(race), race);
    const int dow = race.date.DayOfWeek();
    // Day code from DayOfWeek: 6 gives '1', 0 gives '2', and 1 gives '3' only on the JRA side; any
    // other day gives '0'.
    r.Char(28, dow == 6 ? '1' : (dow == 0 ? '2' : (dow == 1 && race.side == Side::Jra ? '3' : '0')));
    r.Text(33, 60, race.fullName);
    // Empty text still goes through Text, so these fields hold what Cp932Fit gives for it rather
    // than the '0' fill.
    r.Text(93, 480, ""); // subtitles and the names in Latin letters
    r.Text(layout::ra::kShortName, race.shortName);
    // The short name is written again into a 12-byte and a 6-byte field, each fitted to its own
    // width.
    r.Text(593, 12, race.shortName);
    r.Text(605, 6, race.shortName);
    r.Char(layout::ra::kGrade.pos, race.grade);
    r.Char(616, ' ');
    r.Num(617, 2, race.raceKind);
    r.Text(638, 60, "");
    r.Num(layout::ra::kDistance, race.distance);
    r.Num(layout::ra::kTrackCode, race.trackCode);
    r.Text(710, 4, "");
    // Prize by grade: A 30,000,000, B or C 4,000,000, otherwise 700,000. It is stored divided by
    // 100 on the JRA side and by 1000 otherwise, so grade A gives 300000 or 30000.
    const int64_t prize = race.grade == 'A' ? 30000000 : (race.grade == 'B' || race.grade == 'C' ? 4000000 : 700000);
    r.Num(714, 8, race.side == Side::Jra ? prize / 100 : prize / 1000);
    r.Num(layout::ra::kStartTime, race.startHhmm);
    r.Num(layout::ra::kRegistered, race.registered);
    r.Num(884, 2, race.starters);
    // This count equals the starters only for a settled race and is 0 before the race is run.
    r.Num(886, 2, race.settled ? race.starters : 0);
    r.Num(888, 1, race.weather);
    // Turf going is written only on the JRA side; dirt going is written for both sides.
    r.Num(layout::ra::kTurfGoing, race.side == Side::Jra ? race.turfGoing : 0);
    r.Num(layout::ra::kDirtGoing, race.dirtGoing);
}

void AppendSe(std::string& out, const RaceData& race, const Runner& h) {
    Rec r(out, kSeLength, '0');
    Head(r, "SE", race.settled ? '7' : '2', CreatedOf(race), race);
    // Bracket numbers above 8 are written as 8.
    r.Num(layout::se::kBracket, h.bracket > 8 ? 8 : h.bracket);
    r.Num(layout::se::kHorse, h.horseNo);
    r.Num(layout::se::kRegistration, h.registration);
    r.Text(41, 36, h.name);
    r.Num(79, 1, h.sex);
    r.Num(80, 1, 1);
    // Fields without data of their own are derived from the registration number, so one horse
    // always gets the same values. registration % 7 makes this 1-7; the fields at 86, 99 and 297
    // likewise stay in 1000-1499, 100000-999998 and 1000-1299.
    r.Num(81, 2, 1 + static_cast<int>(h.registration % 7));
    r.Num(83, 2, h.age);
    // The NAR side gives 3; otherwise tozai 2 gives 2 and anything else gives 1.
    r.Num(85, 1, race.side == Side::Nar ? 3 : (race.tozai == 2 ? 2 : 1));
    r.Num(86, 5, 1000 + h.registration % 500);
    r.Text(91, 8, "");
    r.Num(99, 6, 100000 + h.registration % 899999);
    r.Text(105, 184, "");
    r.Num(289, 3, h.weightCarried / 10);
    r.Num(297, 5, 1000 + h.registration % 300);
    r.Text(307, 8, h.jockey);
    r.Text(315, 8, "");
    // Body weight and its change are written only for a settled race and a horse that ran;
    // otherwise the '0' fill stays.
    if (race.settled && !h.scratched) {
        r.Num(325, 3, h.bodyWeight);
        // A sign byte, then the size of the change: -4 is written '-' and "004", and 0 is a space
        // and "000".
        r.Char(328, h.bodyWeightDiff > 0 ? '+' : (h.bodyWeightDiff < 0 ? '-' : ' '));
        r.Num(329, 3, h.bodyWeightDiff < 0 ? -h.bodyWeightDiff : h.bodyWeightDiff);
    }
    r.Char(332, h.scratched ? '1' : '0');
    r.Num(333, 2, h.finish);
    r.Num(layout::se::kFinish, h.finish);
    r.Char(337, h.deadHeat ? '1' : '0');
    r.Num(338, 1, h.deadHeat ? 1 : 0);
    // Time is written only for a finish above 0. Tenths become the minute, then the seconds in
    // tenths: 945 (94.5 s) gives 1*1000 + 345 = 1345.
    if (h.finish > 0) {
        const int t = h.timeTenths;
        r.Num(339, 4, (t / 600) * 1000 + (t % 600));
    }
}

void AppendHr(std::string& out, const RaceData& race) {
    Rec r(out, kHrLength, '0');
    // Data kind '2' and the race date as creation date, whatever the race's state.
    Head(r, "HR", '2', race.date, race);
    namespace hr = layout::hr;
    r.Num(hr::kRegistered.pos, hr::kRegistered.width, race.registered);
    r.Num(hr::kStarters.pos, hr::kStarters.width, race.starters);
    // Fewer starters than registered horses means something was scratched, and then every refund
    // flag is set.
    const bool refund = race.starters < race.registered;
    for (const Runner& h : race.runners)
        if (h.scratched) r.Char(hr::kScratchedFlagBase + static_cast<size_t>(h.horseNo), '1');
    if (refund) PutChars(r.At(hr::kRefundFlags.pos), '1', static_cast<int>(hr::kRefundFlags.width));
    // Each bet type's block takes its popularity width from the layout.
    auto slots = [&](const layout::PayoutBlock& b, Pool pool, bool bracket) {
        PayoutSlots(r, b.pos, b.slots, race.payouts[pool], static_cast<int>(b.comboWidth),
                    static_cast<int>(b.popularityWidth), bracket);
    };
    slots(hr::kWin, kWin, false);
    slots(hr::kPlace, kPlace, false);
    // The bracket block is filled from the bracket quinella payouts in one-digit form.
    slots(hr::kBracket, kBracketQ, true);
    slots(hr::kQuinella, kQuinella, false);
    slots(hr::kWide, kWide, false);
    slots(hr::kExacta, kExacta, false);
    slots(hr::kTrio, kTrio, false);
    slots(hr::kTrifecta, kTrifecta, false);
}

void AppendWe(std::string& out, const CourseDay& day) {
    Rec r(out, kWeLength, '0');
    // WE has no race, so a RaceData holding only the day's key feeds Head, which skips the race
    // number.
    RaceData key;
    key.date = day.date;
    key.course = day.course;
    key.kai = day.kai;
    key.nichi = day.nichi;
    Head(r, "WE", '1', day.date, key, false);
    // Announced as MMDDhhmm at 09:00 of the day: March 5 gives 305 * 10000 + 900 = 3050900, which
    // Num pads to "03050900".
    r.Num(layout::we::kAnnounced, (day.date.month * 100 + day.date.day) * 10000LL + 900);
    r.Char(layout::we::kChangeKind.pos, '1');
    r.Num(layout::we::kWeather, day.weather);
    // Turf going only for course codes up to 10; other courses write 0.
    r.Num(layout::we::kTurfGoing, day.course <= 10 ? day.turfGoing : 0);
    r.Num(layout::we::kDirtGoing, day.dirtGoing);
}

void AppendOdds(std::string& out, RaceData& race, int kind, OddsStage stage) {
    // Indexed by kind 1-7; entry 0 is never used.
    static constexpr size_t lengths[8] = {0,         kO1Length, kO2Length, kO3Length,
                                          kO4Length, kO5Length, kO6Length, kOaLength};
    static constexpr const char* names[8] = {"", "O1", "O2", "O3", "O4", "O5", "O6", "OA"};
    // Odds records start filled with spaces, so unsold pools and missing combinations stay blank.
    Rec r(out, lengths[kind], ' ');
    // Current is resolved first: confirmed odds for a settled race, intermediate odds otherwise.
    if (stage == OddsStage::Current) stage = race.settled ? OddsStage::Confirmed : OddsStage::Intermediate;
    // Indexed by the OddsStage value: Intermediate '1', Final '3', Confirmed '4'. The Current
    // entry is never read because Current was resolved above.
    static constexpr char dataKinds[] = {'4', '1', '3', '4'};
    // Early odds of a race not run yet are those of the evening before; a race run has its
    // intermediate odds of race day. Only intermediate odds carry an announcement time.
    const Date created = stage == OddsStage::Intermediate && !race.settled ? race.date.AddDays(-1) : race.date;
    Head(r, names[kind], dataKinds[static_cast<int>(stage)], created, race);
    int64_t announced = 0;
    // A race with start 1540 on June 9, settled, gives 609 * 10000 + 1530 = 6091530. Final and
    // confirmed odds keep 0.
    if (stage == OddsStage::Intermediate)
        announced = (created.month * 100 + created.day) * 10000LL + (race.settled ? BeforeStart(race.startHhmm) : 1700);
    r.Num(layout::kAnnounced, announced);
    r.Num(layout::kRegistered, race.registered);
    r.Num(layout::kStarters, race.starters);
    // Sale flag '7' for a sold pool, '0' otherwise.
    auto flag = [&](Pool p) { return race.market[p].sold ? '7' : '0'; };
    // Writes popularity into race.market in place before the entries are written, so the caller's
    // RaceData changes; unsold pools are left as they are.
    auto prepare = [&](Pool p) {
        if (race.market[p].sold) FillPopularity(race.market[p]);
    };
    switch (kind) {
    case 1: {
        namespace o1 = layout::o1;
        prepare(kWin), prepare(kPlace), prepare(kBracketQ);
        r.Char(o1::kWinSoldPos, flag(kWin));
        r.Char(o1::kPlaceSoldPos, flag(kPlace));
        r.Char(o1::kBracketSoldPos, flag(kBracketQ));
        // Place pays two horses with 7 starters or fewer and three otherwise; '0' when place is
        // not sold.
        r.Char(o1::kPlacePayCountPos, race.market[kPlace].sold ? (race.starters <= 7 ? '2' : '3') : '0');
        const std::pair<layout::OddsBlock, Pool> o1Blocks[] = {
            {o1::kWin, kWin}, {o1::kPlace, kPlace}, {o1::kBracket, kBracketQ}};
        // O1 carries three blocks, each followed by its own vote total.
        for (const auto& [block, pool] : o1Blocks) {
            OddsEntries(r, block, race.market[pool], pool);
            r.Num(block.totalPos, layout::kVoteTotalWidth, race.market[pool].total);
        }
        break;
    }
    default: {
        // One block per record for kinds 2-7; entries 0 and 1 are empty because kind 1 takes the
        // case above.
        static constexpr std::pair<const layout::OddsBlock*, Pool> blocks[8] = {{},
                                                                                {},
                                                                                {&layout::o2::kBlock, kQuinella},
                                                                                {&layout::o3::kBlock, kWide},
                                                                                {&layout::o4::kBlock, kExacta},
                                                                                {&layout::o5::kBlock, kTrio},
                                                                                {&layout::o6::kBlock, kTrifecta},
                                                                                {&layout::oa::kBlock, kBracketE}};
        const auto& [block, pool] = blocks[kind];
        prepare(pool);
        r.Char(layout::kSoldPos, flag(pool));
        OddsEntries(r, *block, race.market[pool], pool);
        r.Num(block->totalPos, layout::kVoteTotalWidth, race.market[pool].total);
        break;
    }
    }
}

void AppendDm(std::string& out, const RaceData& race, char dataKind) {
    Rec r(out, kDmLength, ' ');
    Head(r, "DM", dataKind, CreatedOf(race), race);
    namespace dm = layout::dm;
    // Data kind '3' is stamped startHhmm minus 30, but no earlier than 900; other kinds get 1800.
    r.Num(dm::kCreatedTime, dataKind == '3' ? std::max(900, race.startHhmm - 30) : 1800);
    // One entry per runner in runners order, each kEntryWidth bytes after the previous one.
    size_t pos = dm::kEntriesPos;
    for (const Runner& h : race.runners) {
        // miningTime is in seconds, rounded to hundredths, and written as minutes, then seconds in
        // hundredths: 95.37 s is 9537 hundredths, 1 minute and 3537, giving 13537.
        const int hundredths = static_cast<int>(std::lround(h.miningTime * 100));
        const int minutes = hundredths / 6000;
        r.Num(pos, 2, h.horseNo);
        r.Num(pos + dm::kEntryTime.pos, dm::kEntryTime.width, minutes * 10000 + (hundredths % 6000));
        // Two figures derived from the horse number alone: horse 7 gives 40 + 2*10 = 60 and 50 +
        // 1*10 = 60.
        r.Num(pos + 7, 4, 40 + h.horseNo % 5 * 10);
        r.Num(pos + 11, 4, 50 + h.horseNo % 3 * 10);
        pos += dm::kEntryWidth;
    }
}

void AppendTm(std::string& out, const RaceData& race, char dataKind) {
    Rec r(out, kTmLength, ' ');
    Head(r, "TM", dataKind, CreatedOf(race), race);
    namespace tm = layout::tm;
    // Same head and creation-time rule as AppendDm, with one score per runner.
    r.Num(tm::kCreatedTime, dataKind == '3' ? std::max(900, race.startHhmm - 30) : 1800);
    size_t pos = tm::kEntriesPos;
    for (const Runner& h : race.runners) {
        r.Num(pos, 2, h.horseNo);
        r.Num(pos + tm::kEntryScore.pos, tm::kEntryScore.width, h.miningScore);
        pos += tm::kEntryWidth;
    }
}

const char* KindCode(Side side, int kind) {
    static constexpr const char* jra[kIndexKinds] = {"NKNJRA", "ABVJRA", "HITJRA"};
    static constexpr const char* nar[kIndexKinds] = {"NKNNAN", "ABVNAN", "HITNAN"};
    // kind is 0-2, the same order as the index kinds of AppendIndexRecord.
    return side == Side::Jra ? jra[kind] : nar[kind];
}

std::vector<std::string> ProductLines(Side side) {
    // Each line is comma text of caption, kind code, vendor, first, "1" and product code; the
    // Japanese caption and vendor go through Sj and the other fields are written as they are.
    auto line = [](const char* caption, const char* code, const char* vendor, const char* first, const char* product) {
        return ToCommaText({Sj(caption), code, Sj(vendor), first, "1", product});
    };
    if (side == Side::Jra)
        return {line("日刊コンピ指数", "NKNJRA", "手入力用データ", "201604", "NKN101"),
                line("アビリティ指数", "ABVJRA", "競馬ブランティス", "201001", "ABV101"),
                line("ヒット指数", "HITJRA", "ミルダ", "201204", "HIT101")};
    return {line("日刊コンピ指数", "NKNNAN", "手入力用データ", "201604", "NKN102"),
            line("アビリティ指数", "ABVNAN", "競馬ブランティス", "201104", "ABV102"),
            line("ヒット指数", "HITNAN", "ミルダ", "201304", "HIT102")};
}

} // namespace varnello::demo
