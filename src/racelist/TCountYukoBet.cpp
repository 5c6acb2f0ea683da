/*
 * Counts the bet points that a pattern record yields for the current race, following the page
 * rules of the race list. Each page selects ranks by marks, by an index range or by a share of the
 * runners. The ranks are expanded into rank combinations for the bet type and form, mapped to
 * horse numbers through the kind's race line, filtered by odds and stored for that page. The
 * pages' horse sets are then ANDed into m_final and counted. Selections, the bound arrays, m_rank,
 * m_horse and m_final are member state shared by these steps, so one count must finish before
 * another starts.
 */
#include "racelist/TCountYukoBet.h"

#include "index/IndexRecord.h"
#include "platform/RecordFields.h"
#include "racelist/TPattern.h"

#include <algorithm>
#include <cstdint>

namespace varnello {

namespace {

// Used as the upper index bound whenever a page gives none.
constexpr int32_t kDefaultUpperIndex = 90;
constexpr int64_t kNoUpperOdds = 1000000; // odds, when no upper bound is given

// Empty texts and texts that are not numbers take the default.
int32_t IntOr(std::string_view text, int32_t fallback) {
    std::optional<int64_t> v = ParseInt(text);
    // Out-of-range values also fall back, so an oversized number cannot wrap in the cast.
    if (!v || *v < INT32_MIN || *v > INT32_MAX) return fallback;
    return static_cast<int32_t>(*v);
}

int RunnersOf(std::string_view line) {
    // The runner count is clamped to 0..kMaxHorseNumber, so a bad field cannot ask ForEachSet for
    // more horses than exist.
    return static_cast<int>(std::clamp<int64_t>(FieldInt(line, 17, 2, 0), 0, kMaxHorseNumber));
}

} // namespace

TCountYukoBet::TCountYukoBet(TPattern& pattern, RaceOdds* odds) : m_pattern(pattern), m_odds(odds) {}

int TCountYukoBet::CountYukoBet(int p) {
    return CountYukoBet(m_pattern.PatternAt(p));
}

int TCountYukoBet::CountYukoBet(const PatternRec& rec) {
    // Cleared first so that an early return of 0 leaves no horses from an earlier record in
    // m_final.
    ClearFinal();
    const Side side = m_pattern.CurrentSide();
    for (int q = 0; q < kPatternPages; ++q) {
        const TPatternBetPage& page = rec.bets[q];
        if (page.kind.empty()) {
            AllHorses(q); // a page without index kind restricts nothing
            continue;
        }
        const int kind = m_pattern.KnownKind(side, page.kind);
        // A page whose kind is not in the kind list cannot choose any horse, just as the bets of
        // the race list cannot be built from it; its empty choice makes the AND empty.
        if (kind < 0) return 0;
        if (!m_pattern.KindFileLoaded(side, kind)) return 0;
        // Without this race's line of the kind there are no horses to choose from.
        if (!m_pattern.KindFound(side, kind)) return 0;
        const std::string_view line = m_pattern.KindLine(side, kind);

        switch (page.mode) {
        case kSelectMarks:
            SelectByMarks(page);
            break;
        case kSelectIndex:
            // For each of the 3 positions: a range takes both bounds, defaulting to 0 and 90. A
            // single number selects exactly that index, so "55" gives 55..55. No number selects
            // 0..90.
            for (int k = 0; k < 3; ++k) {
                const TPatternBetPosition& pos = page.positions[k];
                if (pos.range) {
                    LowerIndex[k] = IntOr(pos.indexFrom, 0);
                    UpperIndex[k] = IntOr(pos.indexTo, kDefaultUpperIndex);
                } else if (ParseInt(pos.indexFrom)) {
                    LowerIndex[k] = UpperIndex[k] = IntOr(pos.indexFrom, 0);
                } else {
                    LowerIndex[k] = 0;
                    UpperIndex[k] = kDefaultUpperIndex;
                }
            }
            SelectByIndex(line);
            break;
        case kSelectPercent:
            for (int k = 0; k < 3; ++k)
                Percent[k] = IntOr(page.positions[k].percent, 100);
            SelectByPercent(line);
            break;
        default:
            // An unknown mode selects nothing, so the expansion below returns 0 and ends the
            // count.
            Selections = {};
            break;
        }
        // A page that expands to no combination ends the count at 0, since the AND over the pages
        // would be empty anyway.
        if (ExpandRanks(rec.betType, rec.betForm, q, rec.multi) == 0) return 0;
        if (HasOddsCondition(rec)) EnsureOdds(line);
        RanksToHorses(line, rec.betType, rec, q);
    }
    CombinePages();
    return CountFinal(rec.betType);
}

int TCountYukoBet::CountRankMarks(int betType, int betForm, bool multi,
                                  const std::array<std::array<bool, kPatternRanks>, 3>& marks) {
    // Marks are indexed from 0 and selection flags from 1, so flag 0 stays unset. The matrix is
    // local, so no member state changes.
    SelectionFlags flags{};
    for (int p = 0; p < 3; ++p)
        for (int k = 0; k < kPatternRanks; ++k)
            flags[p][k + 1] = marks[p][k];
    CombinationMatrix m;
    return ExpandSelections(betType, betForm, multi, flags, m);
}

void TCountYukoBet::SelectByMarks(const TPatternBetPage& page) {
    Selections = {};
    for (int p = 0; p < 3; ++p)
        for (int k = 0; k < kPatternRanks; ++k)
            Selections[p][k + 1] = page.marks[p][k];
}

void TCountYukoBet::SelectByIndex(std::string_view raceLine) {
    Selections = {};
    const IndexRecord rec(raceLine);
    for (int i = 1; i <= kIndexRunnerSlots; ++i) {
        const int v = rec.Runner(i).index;
        for (int p = 0; p < 3; ++p)
            Selections[p][i] = LowerIndex[p] <= v && v <= UpperIndex[p];
    }
}

void TCountYukoBet::SelectByPercent(std::string_view raceLine) {
    Selections = {};
    const int64_t runners = FieldInt(raceLine, 17, 2, 0);
    for (int p = 0; p < 3; ++p) {
        // Example: 14 runners at 50% select ranks 1 to 7, and at 10% only rank 1, since 1.4 is
        // truncated.
        const int64_t last = runners * Percent[p] / 100; // truncated
        for (int i = 1; i <= kIndexRunnerSlots; ++i)
            Selections[p][i] = i <= last;
    }
}

int TCountYukoBet::ExpandRanks(int betType, int betForm, int page, bool multi) {
    return ExpandSelections(betType, betForm, multi, Selections, m_rank[page]);
}

void TCountYukoBet::RanksToHorses(std::string_view raceLine, int betType, const PatternRec& rec, int page) {
    CombinationMatrix& horses = m_horse[page];
    horses.Clear();
    const IndexRecord race(raceLine);
    // Rank 0 marks an unused place and maps to horse 0.
    auto horseOf = [&](int rank) { return rank == 0 ? 0 : race.Runner(rank).horse; };
    const bool ordered = IsOrderedType(betType);
    const int places = PlacesOfType(betType);
    m_rank[page].ForEachSet(
        betType,
        [&](int ra, int rb, int rc) {
            int h[3] = {horseOf(ra), horseOf(rb), horseOf(rc)};
            // Only the places the bet type uses are checked; unused places hold 0.
            for (int i = 0; i < places; ++i)
                if (h[i] < 1 || h[i] > kMaxHorseNumber) return; // a rank without a horse
            if (places >= 2 && h[0] == h[1]) return;
            if (places >= 3 && (h[0] == h[2] || h[1] == h[2])) return;
            // Unordered types are sorted ascending so that each combination is stored in a single
            // form: horses 7, 2, 5 become 2, 5, 7.
            if (!ordered) {
                if (places >= 2 && h[0] > h[1]) std::swap(h[0], h[1]);
                if (places >= 3) {
                    if (h[1] > h[2]) std::swap(h[1], h[2]);
                    if (h[0] > h[1]) std::swap(h[0], h[1]);
                }
            }
            if (OddsAllowed(betType, h[0], rec, h[1], h[2])) horses.Set(h[0], h[1], h[2]);
        },
        RunnersOf(raceLine));
}

void TCountYukoBet::AllHorses(int page) {
    // A page without a kind allows every combination, so it leaves the AND unchanged.
    m_horse[page].SetAll();
}

void TCountYukoBet::ClearFinal() {
    m_final.Clear();
}

void TCountYukoBet::CombinePages() {
    m_final = m_horse[0];
    m_final.AndWith(m_horse[1]);
    m_final.AndWith(m_horse[2]);
}

int TCountYukoBet::CountFinal(int betType) const {
    return m_final.CountPoints(betType);
}

bool TCountYukoBet::OddsAllowed(int betType, int first, const PatternRec& rec, int second, int third) {
    if (!HasOddsCondition(rec)) return true;
    // Bounds and odds compared in ten-thousandths, so 10.0 and "10" are the same bound exactly.
    const int64_t lower = ParseDecimal4(rec.oddsFrom).value_or(0);
    // Without a range, oddsFrom is only a lower bound, and the upper bound is 1,000,000 expressed
    // in ten-thousandths.
    int64_t upper = kNoUpperOdds * 10000;
    if (rec.oddsRange) upper = ParseDecimal4(rec.oddsTo).value_or(kNoUpperOdds * 10000);
    // When the record has an odds condition but there is no odds source, every combination is
    // rejected.
    if (!m_odds) return false;
    // Odds arrive in tenths, and multiplying by 1000 gives ten-thousandths. Example: 12.5 arrives
    // as 125 and becomes 125000, equal to the bound "12.5". Zero odds are always rejected.
    const int64_t odds = static_cast<int64_t>(m_odds->OddsTenths(betType, first, second, third)) * 1000;
    return odds != 0 && odds >= lower && odds <= upper;
}

void TCountYukoBet::EnsureOdds(std::string_view raceLine) {
    if (!m_odds) return;
    // The date fields at positions 1, 5 and 7, the two-character field at 9 and the race number at
    // 11 identify the race for EnsureRace.
    const Date date{static_cast<int>(FieldInt(raceLine, 1, 4)), static_cast<int>(FieldInt(raceLine, 5, 2)),
                    static_cast<int>(FieldInt(raceLine, 7, 2))};
    m_odds->EnsureRace(date, FieldAt(raceLine, 9, 2), static_cast<int>(FieldInt(raceLine, 11, 2)));
}

} // namespace varnello
