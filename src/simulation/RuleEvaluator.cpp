/*
 * Judges one race against a compiled simulation rule. SimulationRule::Compile turns the text
 * conditions into lookup tables and bounds, DecodedLine::Decode turns an index line into numbers
 * and horse masks, and EvaluateRace filters the race, chooses horses per bet position and prices
 * the bet against the line's payouts. A horse set is a bit mask with bit n for horse number n, so
 * choices combine with and/or and are counted with popcount. CountBetPoints gives how many points
 * a bet buys, and BetHolds tells whether one paid combination is among them. The odds filter
 * instead expands the bet into a combination matrix and drops points by their stored odds.
 */
#include "simulation/RuleEvaluator.h"

#include "index/IndexRecord.h"
#include "racelist/TCountYukoBet.h"
#include "racelist/TPattern.h"
#include "racelist/TRaceOdds.h"

#include <algorithm>
#include <bit>
#include <string>

namespace varnello {

namespace {

// Reads n characters as decimal digits, most significant first, so "0412" gives 412.
inline int Digits(const char* p, int n) {
    int v = 0;
    for (int i = 0; i < n; ++i)
        v = v * 10 + (p[i] - '0');
    return v;
}

// A payout slot's number at place i (two digits); blanks read as 0.
inline int ComboNumber(const char* p, int i) {
    // Place i uses characters 2i and 2i+1, so place 2 of "010203" reads "03".
    const char a = p[2 * i], b = p[2 * i + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9') return 0;
    return (a - '0') * 10 + (b - '0');
}

// A slot whose combination characters are all '0' or blank is unused, and PayoutsOf stops at the
// first such slot.
bool ComboUnused(const char* p, int width) {
    for (int i = 0; i < width; ++i)
        if (p[i] != '0' && p[i] != ' ') return false;
    return true;
}

// Numbers outside 1..kMaxHorseNumber give the empty mask, so a zero or blank payout number matches
// no chosen horse.
inline HorseMask Bit(int n) {
    return n >= 1 && n <= kMaxHorseNumber ? (1u << n) : 0u;
}

inline int Count(HorseMask m) {
    return std::popcount(m);
}

// Unordered pairs from k items: Choose2(4) is 6.
inline int64_t Choose2(int64_t k) {
    return k * (k - 1) / 2;
}

// Unordered triples from k items: Choose3(5) is 10.
inline int64_t Choose3(int64_t k) {
    return k * (k - 1) * (k - 2) / 6;
}

// Keeps the numbers above n. For n = 2, 2u << 2 is 0b1000, less one is 0b111, and its complement
// keeps bit 3 upward; an n of 31 or more gives the empty mask and avoids shifting past the width.
inline HorseMask Above(int n) {
    return n >= 31 ? 0u : ~((2u << n) - 1u);
}

// The lowest set bit's number.
inline int First(HorseMask m) {
    return std::countr_zero(m);
}

// Distinct unordered triples with one number from each set.
int64_t TrioFormationPoints(HorseMask a, HorseMask b, HorseMask c) {
    // Each triple is found once, as x < y < z. For each pair x < y of the union, z collects the
    // set left over by every way of giving x and y two different sets, and only numbers above y
    // count. With a = {1}, b = {2,3}, c = {2,3,4}, the pairs (1,2) and (1,3) add {3,4} and {4}, so
    // there are 3 points: 123, 124 and 134.
    const HorseMask u = a | b | c;
    int64_t n = 0;
    for (HorseMask xs = u; xs; xs &= xs - 1) {
        const int x = First(xs);
        const HorseMask bx = 1u << x;
        for (HorseMask ys = u & Above(x); ys; ys &= ys - 1) {
            const int y = First(ys);
            const HorseMask by = 1u << y;
            HorseMask z = 0;
            if (((a & bx) && (b & by)) || ((a & by) && (b & bx))) z |= c;
            if (((a & bx) && (c & by)) || ((a & by) && (c & bx))) z |= b;
            if (((b & bx) && (c & by)) || ((b & by) && (c & bx))) z |= a;
            n += Count(z & Above(y));
        }
    }
    return n;
}

// Distinct ordered triples (x from a, y from b, z from c, all different).
int64_t TrifectaFormationPoints(HorseMask a, HorseMask b, HorseMask c) {
    // For each first place x there are |b−x|·|c−x| ordered pairs, less the |b∩c−x| pairs that
    // repeat a horse. With a = {1}, b = {1,2}, c = {2,3} this gives 1·2 − 1 = 1 point, 1-2-3.
    int64_t n = 0;
    for (HorseMask xs = a; xs; xs &= xs - 1) {
        // xs & (~xs + 1) isolates the lowest set bit.
        const HorseMask bx = xs & (~xs + 1);
        const HorseMask bs = b & ~bx;
        n += static_cast<int64_t>(Count(bs)) * Count(c & ~bx) - Count(bs & c);
    }
    return n;
}

} // namespace

// ---------------------------------------------------------------------------------------------

int CountBetPoints(int betType, int form, bool multi, std::array<HorseMask, 3>& m) {
    // m is cleaned in place: bits beyond kAllHorses are dropped, and wheel axes are removed from
    // the partner positions. BetHolds later tests these cleaned masks. A form not listed for a
    // type, or too few horses in a position, gives 0 points.
    HorseMask &a = m[0], &b = m[1], &c = m[2];
    a &= kAllHorses, b &= kAllHorses, c &= kAllHorses;
    // A wheel's partner list never holds its axes.
    switch (betType) {
    case kBetUmaren:
    case kBetWide:
        if (form == kFormWheel1) b &= ~a;
        break;
    case kBetUmatan:
        if (form == kFormWheel1 || form == kFormWheel2) b &= ~a;
        break;
    case kBetSanrenpuku:
        if (form == kFormWheel1 || form == kFormWheel12) b &= ~a;
        break;
    case kBetSanrentan:
        if (form >= kFormWheel1 && form <= kFormWheel3) b &= ~a;
        if (form >= kFormWheel12 && form <= kFormWheel23) c &= ~(a | b);
        break;
    default:
        break;
    }
    const int ca = Count(a), cb = Count(b), cc = Count(c);
    const int inter = Count(a & b);
    int64_t n = 0;
    switch (betType) {
    case kBetTansho:
    case kBetFukusho:
        n = ca;
        break;
    // A formation has ca·cb ordered choices, less the inter choices that pick one horse twice,
    // less Choose2(inter) pairs counted in both orders. a = {1,2}, b = {1,2,3} gives 6 − 2 − 1 = 3
    // points: 12, 13 and 23.
    case kBetUmaren:
    case kBetWide:
        if (form == kFormSingle && ca == 2)
            n = 1;
        else if (form == kFormFormation && ca >= 1 && cb >= 1)
            n = static_cast<int64_t>(ca) * cb - inter - Choose2(inter);
        else if (form == kFormBox && ca >= 2)
            n = Choose2(ca);
        else if (form == kFormWheel1 && ca == 1 && cb >= 1)
            n = cb;
        break;
    // Order matters here. A formation drops only the inter same-horse choices, a box buys
    // ca·(ca−1) orders, and multi doubles a single or a wheel by adding the reversed order.
    case kBetUmatan:
        if (form == kFormSingle && ca == 1 && cb == 1)
            n = a == b ? 0 : (multi ? 2 : 1);
        else if (form == kFormFormation && ca >= 1 && cb >= 1)
            n = static_cast<int64_t>(ca) * cb - inter;
        else if (form == kFormBox && ca >= 2)
            n = static_cast<int64_t>(ca) * (ca - 1);
        else if ((form == kFormWheel1 || form == kFormWheel2) && ca == 1 && cb >= 1)
            n = static_cast<int64_t>(cb) * (multi ? 2 : 1);
        break;
    // Wheel1 pairs one axis with every pair of partners, Choose2(cb). Wheel12 has two axes and one
    // partner per point, so it gives cb points.
    case kBetSanrenpuku:
        if (form == kFormSingle && ca == 3)
            n = 1;
        else if (form == kFormFormation && ca >= 1 && cb >= 1 && cc >= 1)
            n = TrioFormationPoints(a, b, c);
        else if (form == kFormBox && ca >= 3)
            n = Choose3(ca);
        else if (form == kFormWheel1 && ca == 1 && cb >= 2)
            n = Choose2(cb);
        else if (form == kFormWheel12 && ca == 2 && cb >= 1)
            n = cb;
        break;
    // With one axis in a fixed place, a wheel buys cb·(cb−1) = 2·Choose2(cb) ordered partner
    // pairs; multi lets the axis stand in any of three places, giving 6·Choose2(cb). Two axes with
    // cc partners give cc points, or 6·cc with multi, one for each order of the three.
    case kBetSanrentan:
        if (form == kFormSingle && ca == 1 && cb == 1 && cc == 1)
            n = (a != b && b != c && a != c) ? 1 : 0;
        else if (form == kFormFormation && ca >= 1 && cb >= 1 && cc >= 1)
            n = TrifectaFormationPoints(a, b, c);
        else if (form == kFormBox && ca >= 3)
            n = static_cast<int64_t>(ca) * (ca - 1) * (ca - 2);
        else if (form >= kFormWheel1 && form <= kFormWheel3 && ca == 1 && cb >= 2)
            n = Choose2(cb) * (multi ? 6 : 2);
        else if (form >= kFormWheel12 && form <= kFormWheel23 && ca == 1 && cb == 1 && cc >= 1)
            n = a == b ? 0 : static_cast<int64_t>(cc) * (multi ? 6 : 1);
        break;
    default: // bracket quinella and unknown types: never expanded
        break;
    }
    return static_cast<int>(n);
}

// Tells whether the paid combination n0, n1, n2 is among the bet's points, using masks already
// cleaned by CountBetPoints. Unused places must be 0, and repeated or out-of-range numbers never
// hold.
bool BetHolds(int betType, int form, bool multi, const std::array<HorseMask, 3>& m, int n0, int n1, int n2) {
    const HorseMask a = m[0], b = m[1], c = m[2];
    const HorseMask x = Bit(n0), y = Bit(n1), z = Bit(n2);
    switch (betType) {
    case kBetTansho:
    case kBetFukusho:
        return n1 == 0 && n2 == 0 && (a & x);
    case kBetUmaren:
    case kBetWide:
        if (!x || !y || x == y || n2 != 0) return false;
        // Single and box read position a only. Formation and wheel accept either number in a with
        // the other in b.
        if (form == kFormSingle || form == kFormBox) return (a & x) && (a & y);
        return ((a & x) && (b & y)) || ((a & y) && (b & x));
    case kBetUmatan:
        if (!x || !y || x == y || n2 != 0) return false;
        if (form == kFormSingle) return ((a & x) && (b & y)) || (multi && (a & y) && (b & x));
        if (form == kFormFormation) return (a & x) && (b & y);
        if (form == kFormBox) return (a & x) && (a & y);
        if (form == kFormWheel1) return ((a & x) && (b & y)) || (multi && (a & y) && (b & x));
        return ((a & y) && (b & x)) || (multi && (a & x) && (b & y)); // axis second
    case kBetSanrenpuku: {
        if (!x || !y || !z || x == y || y == z || x == z) return false;
        if (form == kFormSingle || form == kFormBox) return (a & x) && (a & y) && (a & z);
        if (form == kFormWheel1)
            return ((a & x) && (b & y) && (b & z)) || ((a & y) && (b & x) && (b & z)) ||
                   ((a & z) && (b & x) && (b & y));
        if (form == kFormWheel12) {
            // Both axes in a must be among the three numbers, and the remaining number must be a
            // partner from b.
            const HorseMask t = x | y | z;
            return (t & a) == a && (t & ~a & b);
        }
        // Formation: some order of the three takes one number from each set.
        auto fits = [&](HorseMask p, HorseMask q, HorseMask r) { return (a & p) && (b & q) && (c & r); };
        return fits(x, y, z) || fits(x, z, y) || fits(y, x, z) || fits(y, z, x) || fits(z, x, y) || fits(z, y, x);
    }
    case kBetSanrentan: {
        if (!x || !y || !z || x == y || y == z || x == z) return false;
        if (form == kFormSingle || form == kFormFormation) return (a & x) && (b & y) && (c & z);
        if (form == kFormBox) return (a & x) && (a & y) && (a & z);
        const HorseMask t = x | y | z;
        if (form >= kFormWheel1 && form <= kFormWheel3) {
            // With multi the axis may take any place, so one of the three must be the axis and the
            // other two must be partners.
            if (multi) return (t & a) && Count(t & b) == 2;
            if (form == kFormWheel1) return (a & x) && (b & y) && (b & z);
            if (form == kFormWheel2) return (a & y) && (b & x) && (b & z);
            return (a & z) && (b & x) && (b & y);
        }
        // With multi the two axes and the partner may come in any order.
        if (multi) return (t & a) && (t & b) && (t & c);
        if (form == kFormWheel12) return (a & x) && (b & y) && (c & z);
        if (form == kFormWheel13) return (a & x) && (b & z) && (c & y);
        return (a & y) && (b & z) && (c & x); // axes second and third
    }
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------------------------

void DecodedLine::Decode(const IndexLine& l) {
    // Only a pointer to the line is kept; PayoutsOf and the race-name test read from it later, so
    // the line must outlive this decode.
    line = &l;
    const char* d = l.data;
    // A line has results when the two-digit number at position 190 is neither zero nor blank;
    // RaceConditionsPass rejects every line without results.
    hasResults = ComboNumber(d + 190, 0) != 0;
    jra = l.key < IndexLine::kSideKeyOffset;
    eastWest = d[24];
    course = static_cast<uint8_t>(Digits(d + 8, 2));
    race = static_cast<uint8_t>(Digits(d + 10, 2));
    runners = static_cast<uint8_t>(Digits(d + 16, 2));
    track = static_cast<uint8_t>(d[18] - '0');
    going = static_cast<uint8_t>(d[23] - '0');
    distance = static_cast<int16_t>(Digits(d + 19, 4));
    scratched = 0;
    // A '1' in horse h's flag sets bit h of scratched.
    for (int h = 1; h <= kMaxHorseNumber; ++h)
        if (d[171 + h] == '1') scratched |= 1u << h;
    HorseMask upTo = 0;
    // Each rank entry has seven characters: a two-digit horse number, then a three-digit index.
    // firstRanks[r] is the union of the horses ranked 1..r, so horses 7, 2 and 11 at ranks 1 to 3
    // give firstRanks[3] bits 2, 7 and 11.
    for (int r = 1; r <= kIndexRunnerSlots; ++r) {
        const char* e = d + 46 + 7 * (r - 1);
        horseOfRank[static_cast<size_t>(r)] = Bit(Digits(e, 2));
        indexOfRank[static_cast<size_t>(r)] = static_cast<int16_t>(Digits(e + 2, 3));
        upTo |= horseOfRank[static_cast<size_t>(r)];
        firstRanks[static_cast<size_t>(r)] = upTo;
    }
    // PayoutsOf reads payouts lazily, and clearing read forgets those of the previous line.
    for (Payouts& p : payouts)
        p.read = false;
}

const DecodedLine::Payouts& DecodedLine::PayoutsOf(int betType) {
    // An unknown type gets an empty record already marked read, so callers see no payouts and need
    // no separate type check.
    static const Payouts kNone{true, false, 0, {}, {}};
    if (!betmath::IsKnownBetType(betType)) return kNone;
    Payouts& p = payouts[static_cast<size_t>(betType)];
    if (p.read) return p;
    p = {};
    p.read = true;
    const index_layout::PayoutBlock& block = index_layout::kPayoutBlocks[betType];
    const int width = static_cast<int>(block.comboWidth);
    const int places = PlacesOfType(betType);
    const bool ordered = IsOrderedType(betType);
    // Slots are width + 9 characters apart: the combination, then a nine-digit yen amount. At most
    // seven slots are read.
    for (int s = 0; s < block.slots && s < 7; ++s) {
        const char* q = line->data + block.pos - 1 + s * (width + 9);
        if (ComboUnused(q, width)) break;
        p.any = true;
        int n[3] = {ComboNumber(q, 0), places >= 2 ? ComboNumber(q, 1) : 0, places >= 3 ? ComboNumber(q, 2) : 0};
        // Numbers of unordered types are sorted ascending, so 07-03-05 becomes 03-05-07 and each
        // combination has a single form.
        if (!ordered) {
            if (places >= 2 && n[0] > n[1]) std::swap(n[0], n[1]);
            if (places >= 3) {
                if (n[1] > n[2]) std::swap(n[1], n[2]);
                if (n[0] > n[1]) std::swap(n[0], n[1]);
            }
        }
        p.numbers[static_cast<size_t>(p.count)] = {static_cast<uint8_t>(n[0]), static_cast<uint8_t>(n[1]),
                                                   static_cast<uint8_t>(n[2])};
        p.yen[static_cast<size_t>(p.count)] = Digits(q + width, 9);
        ++p.count;
    }
    return p;
}

// ---------------------------------------------------------------------------------------------

SimulationRule SimulationRule::Compile(const SimulationConditions& c) {
    // Precomputes everything EvaluateRace tests per race, so the race-name match is the only text
    // work left per race.
    SimulationRule r;
    r.dateFrom = c.DateFromInt();
    r.dateTo = c.DateToInt();
    // The east-west test is on only for codes "1" to "3", and RaceConditionsPass applies it to JRA
    // lines alone.
    r.jraEastWest = c.eastWest == "1" || c.eastWest == "2" || c.eastWest == "3";
    r.eastWestCode = c.eastWest.empty() ? '5' : c.eastWest[0];
    // Two-digit fields are compared as texts, as the stored bounds are.
    for (int v = 0; v < 100; ++v) {
        // All 100 texts "00".."99" are compared once, so a decoded number becomes a table lookup;
        // bounds "05" and "10" admit 5 through 10.
        const std::string t{static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)};
        r.courseOk[static_cast<size_t>(v)] = t >= c.courseFrom && t <= c.courseTo;
        r.raceOk[static_cast<size_t>(v)] = t >= c.raceFrom && t <= c.raceTo;
        r.runnersOk[static_cast<size_t>(v)] = t >= c.runnersFrom && t <= c.runnersTo;
    }
    r.distanceFrom = c.distanceFrom, r.distanceTo = c.distanceTo;
    r.trackFrom = c.trackFrom, r.trackTo = c.trackTo;
    r.goingFrom = c.goingFrom, r.goingTo = c.goingTo;
    // The name is matched through a PatternRec that holds only the name fields, shared by every
    // copy of the rule.
    r.nameTest = !c.raceName.empty();
    if (r.nameTest) {
        auto name = std::make_shared<PatternRec>();
        name->raceName = c.raceName;
        name->raceNameExact = c.raceNameExact;
        r.namePattern = std::move(name);
    }
    for (size_t p = 0; p < 3; ++p) {
        CondPage& page = r.conditions[p];
        // A condition page is tested only when it has a kind. Ranks of 0 and inactive differences
        // are skipped, and the counts record how many entries are filled.
        page.on = !c.conditionKinds[p].empty();
        for (const SimRankCondition& rc : c.ranks[p])
            if (rc.rank > 0) page.ranks[static_cast<size_t>(page.rankCount++)] = {rc.rank, rc.from, rc.to};
        for (const SimDiffCondition& dc : c.diffs[p])
            if (dc.active) page.diffs[static_cast<size_t>(page.diffCount++)] = {dc.rankA, dc.rankB, dc.from, dc.to};
    }
    for (size_t q = 0; q < 3; ++q) {
        const SimBetPage& src = c.bets[q];
        BetPage& page = r.bets[q];
        // The first bet page is always evaluated, and the others only when they name a kind. Mark
        // k of position j becomes bit k+1, the rank that Choose looks up in horseOfRank.
        page.on = q == 0 || !src.kind.empty();
        page.mode = src.mode;
        for (size_t j = 0; j < 3; ++j) {
            HorseMask m = 0;
            for (size_t k = 0; k < static_cast<size_t>(kPatternRanks); ++k)
                if (src.marks[j][k]) m |= 1u << (k + 1);
            page.marks[j] = m;
        }
        page.indexFrom = src.indexFrom;
        page.indexTo = src.indexTo;
        page.percent = src.percent;
    }
    r.betType = c.betType;
    r.betForm = c.betForm;
    r.multi = c.multi;
    r.oddsFilter = c.oddsFilter;
    r.oddsLower = c.oddsLower;
    r.oddsUpper = c.oddsUpper;
    r.stake = c.stake;
    r.excludeScratched = c.excludeScratched;
    return r;
}

namespace {

bool RaceConditionsPass(const SimulationRule& r, const DecodedLine& l) {
    // The race name is the 20 characters at offset 25 of the line.
    if (!l.hasResults) return false;
    if (r.jraEastWest && l.jra && l.eastWest != r.eastWestCode) return false;
    if (!r.courseOk[l.course] || !r.raceOk[l.race] || !r.runnersOk[l.runners]) return false;
    if (l.distance < r.distanceFrom || l.distance > r.distanceTo) return false;
    if (l.track < r.trackFrom || l.track > r.trackTo) return false;
    if (l.going < r.goingFrom || l.going > r.goingTo) return false;
    if (r.nameTest && !MatchRaceName(*r.namePattern, std::string_view(l.line->data + 25, 20))) return false;
    return true;
}

// Every active condition page needs its line. A rank above 18 or above the field size fails the
// race rather than being skipped. A difference is rankA's index minus rankB's, so 85 − 72 = 13
// must lie within [from, to].
bool IndexConditionsPass(const SimulationRule& r, const DecodedLine* const conditions[3]) {
    for (size_t p = 0; p < 3; ++p) {
        const SimulationRule::CondPage& page = r.conditions[p];
        if (!page.on) continue;
        const DecodedLine* cl = conditions[p];
        if (!cl) return false;
        const int runners = cl->runners;
        for (int i = 0; i < page.rankCount; ++i) {
            const SimulationRule::RankTest& t = page.ranks[static_cast<size_t>(i)];
            if (t.rank > 18 || runners < t.rank) return false;
            const int v = cl->indexOfRank[static_cast<size_t>(t.rank)];
            if (v < t.from || v > t.to) return false;
        }
        for (int i = 0; i < page.diffCount; ++i) {
            const SimulationRule::DiffTest& t = page.diffs[static_cast<size_t>(i)];
            if (t.rankA < 1 || t.rankA > 18 || t.rankB < 1 || t.rankB > 18) return false;
            if (runners < t.rankA || runners < t.rankB) return false;
            const int diff =
                cl->indexOfRank[static_cast<size_t>(t.rankA)] - cl->indexOfRank[static_cast<size_t>(t.rankB)];
            if (diff < t.from || diff > t.to) return false;
        }
    }
    return true;
}

// The horses a page chooses per position.
void Choose(const SimulationRule& r, const SimulationRule::BetPage& page, const DecodedLine& l,
            std::array<HorseMask, 3>& out) {
    out = {0, 0, 0};
    // Marks map ranks to horses. Index mode takes every horse whose index lies within a position's
    // bounds. Percent mode takes the first runners·percent/100 ranks, rounded down: 16 runners at
    // 25% give ranks 1 to 4, while 3 runners give none.
    switch (page.mode) {
    case kSelectMarks:
        for (size_t j = 0; j < 3; ++j)
            for (HorseMask ranks = page.marks[j]; ranks; ranks &= ranks - 1)
                out[j] |= l.horseOfRank[static_cast<size_t>(First(ranks))];
        break;
    case kSelectIndex:
        for (size_t i = 1; i <= static_cast<size_t>(kIndexRunnerSlots); ++i) {
            const int v = l.indexOfRank[i];
            for (size_t j = 0; j < 3; ++j)
                if (page.indexFrom[j] <= v && v <= page.indexTo[j]) out[j] |= l.horseOfRank[i];
        }
        break;
    case kSelectPercent:
        for (size_t j = 0; j < 3; ++j) {
            const int last = std::min(l.runners * page.percent[j] / 100, kIndexRunnerSlots);
            if (last > 0) out[j] = l.firstRanks[static_cast<size_t>(last)];
        }
        break;
    default:
        break; // a page with a kind and no mode chooses nothing
    }
    // Scratched horses are removed after choosing, so they buy no points and match no payout.
    if (r.excludeScratched)
        for (HorseMask& m : out)
            m &= ~l.scratched;
}

} // namespace

void EvaluateRace(const SimulationRule& r, DecodedLine* const pages[3], const DecodedLine* const conditions[3],
                  RaceOdds* odds, EvaluationScratch& scratch, RaceEvaluation& out) {
    // Results are reset first, so a race that stops early reports its stage with no money.
    // pages[0] must be present. The stage becomes kCounted only when points were bought and the
    // line has payouts.
    out.stage = RaceEvaluation::kFiltered;
    out.points = 0;
    out.hits = out.purchase = out.payout = 0;
    if (!RaceConditionsPass(r, *pages[0]) || !IndexConditionsPass(r, conditions)) return;
    out.stage = RaceEvaluation::kFirstPagePassed;
    // Other pages that are supplied must also pass race conditions; a null page is not evaluated.
    for (int q = 1; q < 3; ++q)
        if (pages[q] && !RaceConditionsPass(r, *pages[q])) return;

    // Horses chosen by every evaluated page; a page not evaluated chooses every horse.
    std::array<HorseMask, 3> chosen = {kAllHorses, kAllHorses, kAllHorses};
    // Positions are intersected across pages, so {3,5,8} from one page and {5,8,9} from another
    // leave {5,8}.
    std::array<HorseMask, 3> pageMasks;
    for (size_t q = 0; q < 3; ++q) {
        if (!pages[q]) continue;
        Choose(r, r.bets[q], *pages[q], pageMasks);
        for (size_t j = 0; j < 3; ++j)
            chosen[j] &= pageMasks[j];
    }
    // chosen is stored before CountBetPoints cleans it, so out.chosen still holds the masks as the
    // pages chose them.
    out.chosen = chosen;

    DecodedLine& line = *pages[0];
    const DecodedLine::Payouts& pay = line.PayoutsOf(r.betType);
    int64_t hits = 0, payout = 0;
    int points = 0;
    if (!r.oddsFilter) {
        // CountBetPoints cleans chosen in place, and every payout slot is then tested against the
        // cleaned masks.
        points = CountBetPoints(r.betType, r.betForm, r.multi, chosen);
        if (points <= 0 || !pay.any) return;
        for (int s = 0; s < pay.count; ++s) {
            const auto& n = pay.numbers[static_cast<size_t>(s)];
            if (BetHolds(r.betType, r.betForm, r.multi, chosen, n[0], n[1], n[2])) {
                ++hits;
                // Payouts are per 100 yen of stake, so a 350-yen slot at stake 300 returns
                // 350·300/100 = 1050.
                payout += static_cast<int64_t>(pay.yen[static_cast<size_t>(s)]) * r.stake / 100;
            }
        }
    } else {
        // The bet is expanded into the matrix, and each point whose stored odds are missing or
        // outside [oddsLower, oddsUpper] is cleared before recounting. Without an odds source
        // every point is cleared, and the race stays at kFirstPagePassed.
        SelectionFlags flags{};
        for (size_t j = 0; j < 3; ++j)
            for (int h = 1; h <= kMaxHorseNumber; ++h)
                flags[j][static_cast<size_t>(h)] = (chosen[j] >> h) & 1u;
        CombinationMatrix& matrix = scratch.matrix;
        points = ExpandSelections(r.betType, r.betForm, r.multi, flags, matrix);
        if (points > 0) {
            const char* d = line.line->data;
            // The race's odds are loaded first, keyed by the date, the course text and the race
            // number read from the line.
            if (odds)
                odds->EnsureRace(Date{Digits(d, 4), Digits(d + 4, 2), Digits(d + 6, 2)}, std::string_view(d + 8, 2),
                                 Digits(d + 10, 2));
            const int type = r.betType;
            matrix.ForEachSet(type, [&](int a, int b, int cc) {
                const int64_t o = odds ? static_cast<int64_t>(odds->OddsTenths(type, a, b, cc)) * 1000 : 0;
                if (o == 0 || o < r.oddsLower || o > r.oddsUpper) matrix.Set(a, b, cc, false);
            });
            points = matrix.CountPoints(type);
        }
        if (points <= 0 || !pay.any) return;
        for (int s = 0; s < pay.count; ++s) {
            const auto& n = pay.numbers[static_cast<size_t>(s)];
            // Hits are read from the filtered matrix, so a paid combination whose point was
            // dropped for its odds earns nothing.
            if (matrix.Get(n[0], n[1], n[2])) {
                ++hits;
                payout += static_cast<int64_t>(pay.yen[static_cast<size_t>(s)]) * r.stake / 100;
            }
        }
    }
    out.stage = RaceEvaluation::kCounted;
    out.points = points;
    out.hits = hits;
    out.payout = payout;
    // Purchase is the stake per point, so 6 points at 100 yen cost 600.
    out.purchase = r.stake * points;
}

} // namespace varnello
