/*
 * Turns a saved pattern into the SimulationConditions record of a run and checks a pattern before
 * a run or a save. BuildSimulationConditions reads the pattern's text fields into numbers and
 * two-digit texts; it falls back to defaults where a field is empty or unreadable, so it expects a
 * pattern that already passed CheckSimulationConditions. The check functions return the first
 * failure they meet, with the screen's message and the field, row and tab to focus. The
 * kPatternRaceEntries table maps the race part of a pattern to RaceConditionEntries in both
 * directions, so the race-condition check and the writer read the same fields.
 */
#include "simulation/SimulationConditions.h"

#include "betting/OddsCondition.h"
#include "frame/CodeTables.h"
#include "index/TSisu.h"
#include "platform/RecordFields.h"
#include "racelist/BetModel.h"
#include "racelist/TCountYukoBet.h"

#include <algorithm>
#include <cstdio>
#include <tuple>

namespace varnello {

namespace {

std::optional<int64_t> Int(std::string_view text) {
    return ParseInt(text);
}

// An empty or non-numeric text gives the fallback. A number is clamped to ±999999999 so the cast
// to int cannot overflow; for example "12345678901" gives 999999999.
int IntOr(std::string_view text, int fallback) {
    std::optional<int64_t> v = ParseInt(text);
    if (!v) return fallback;
    return static_cast<int>(std::clamp<int64_t>(*v, -999999999, 999999999));
}

std::optional<SimulationCheckFailure> Fail(std::string message, ConditionField id, int row = -1, int page = -1) {
    return SimulationCheckFailure{std::move(message), {id, row, page}};
}

bool IsWhole(std::string_view text) {
    return Int(text).has_value();
}

// A rank row counts as filled when any of its texts is set; the upper bound counts only when the
// range flag is on.
bool RankRowFilled(const TPatternRankRow& r) {
    return !r.rank.empty() || !r.indexFrom.empty() || (r.range && !r.indexTo.empty());
}

bool DiffRowFilled(const TPatternDiffRow& r) {
    return !r.rankA.empty() || !r.rankB.empty() || !r.diffFrom.empty() || (r.range && !r.diffTo.empty());
}

// Trio patterns stored with kFormWheel2 are read as kFormWheel12; every other form is kept as it
// is. Both the build and the check use this, so they agree on the form.
int FormOf(const PatternRec& rec) {
    // Older files stored the trio two-axis wheel at its list position 4.
    if (rec.betType == kBetSanrenpuku && rec.betForm == kFormWheel2) return kFormWheel12;
    return rec.betForm;
}

std::string UnknownKindMessage(std::string_view code) {
    return "商品コードが一致しません[商品コード:" + std::string(code) + "]";
}

} // namespace

int32_t SimulationConditions::DateFromInt() const {
    return static_cast<int32_t>(ToIntDef(dateFrom, 0));
}

int32_t SimulationConditions::DateToInt() const {
    return static_cast<int32_t>(ToIntDef(dateTo, 99999999));
}

Side SimulationSide(const PatternRec& rec) {
    return rec.eastWest == "4" ? Side::NAR : Side::JRA;
}

// Matches either the full code or its short form, and returns the first position that matches. An
// empty code is always -1, which makes an empty first bet page fail the check.
int SimulationKindPosition(const TSisu& sisu, Side side, std::string_view code) {
    if (code.empty()) return -1;
    const std::vector<TIndexKind>& kinds = sisu.Kinds(side);
    for (size_t i = 0; i < kinds.size(); ++i)
        if (kinds[i].code == code || TSisu::ShortCode(kinds[i].code) == code) return static_cast<int>(i);
    return -1;
}

SimulationConditions BuildSimulationConditions(const PatternRec& rec, bool excludeScratched) {
    SimulationConditions c;
    const std::string& ew = rec.eastWest;
    // Any east/west text other than one digit from '0' to '4' becomes "5", the blank choice that
    // runs both sides.
    const bool known = ew.size() == 1 && ew[0] >= '0' && ew[0] <= '4';
    c.eastWest = known ? ew : "5";
    c.side = c.eastWest == "4" ? Side::NAR : Side::JRA;
    c.bothSides = c.eastWest == "5";

    std::tie(c.dateFrom, c.dateTo) = RaceDateBounds(RaceEntriesOf(rec));

    // The course bounds come from a positive course code, given as two digits (7 gives "07").
    // Otherwise southern Kanto takes 42-45 and both sides take 01-45. A JRA side without a course
    // keeps the struct's 01-10.
    const std::optional<int64_t> course = ParseInt(rec.courseCode);
    if (course && *course > 0) {
        c.courseFrom = c.courseTo = ZeroPad(*course, 2);
    } else if (c.eastWest == "4") {
        c.courseFrom = "42", c.courseTo = "45";
    } else if (c.bothSides) {
        c.courseFrom = "01", c.courseTo = "45";
    }

    TwoDigitBounds(rec.raceFrom, rec.raceTo, rec.raceRange, c.raceFrom, c.raceTo);
    TwoDigitBounds(rec.runnersFrom, rec.runnersTo, rec.runnersRange, c.runnersFrom, c.runnersTo);
    // With the range flag on, an empty bound widens to 0 or 9999. With it off, only a typed lower
    // value sets both ends; an empty one leaves the defaults.
    if (rec.distanceRange) {
        c.distanceFrom = IntOr(rec.distanceFrom, 0);
        c.distanceTo = IntOr(rec.distanceTo, 9999);
    } else if (!rec.distanceFrom.empty()) {
        c.distanceFrom = c.distanceTo = IntOr(rec.distanceFrom, 0);
    }
    // Track and going restrict only when a positive value is typed. Zero, negative or unreadable
    // text keeps the default ranges 1-3 and 1-4.
    if (const int t = IntOr(rec.track, 0); t > 0) c.trackFrom = c.trackTo = t;
    if (const int g = IntOr(rec.going, 0); g > 0) c.goingFrom = c.goingTo = g;
    c.raceName = rec.raceName;
    c.raceNameExact = rec.raceNameExact;

    for (int p = 0; p < 3; ++p) {
        const TPatternConditionPage& page = rec.conditions[p];
        c.conditionKinds[p] = page.kind;
        for (int r = 0; r < 3; ++r) {
            const TPatternRankRow& row = page.ranks[r];
            SimRankCondition& rc = c.ranks[p][r];
            // A negative rank is raised to 0, which turns the row off. Only the checked range 1-18
            // reaches the evaluator as a live row.
            rc.rank = IntOr(row.rank, 0);
            if (rc.rank < 0) rc.rank = 0;
            if (row.range) {
                rc.from = IntOr(row.indexFrom, 0);
                rc.to = IntOr(row.indexTo, 999);
            } else if (!row.indexFrom.empty()) {
                rc.from = rc.to = IntOr(row.indexFrom, 0);
            }
            const TPatternDiffRow& drow = page.diffs[r];
            SimDiffCondition& dc = c.diffs[p][r];
            // A difference row is on only when rank A is typed. Its missing ranks default to 1 and
            // 18, so the difference runs from the top to the last runner.
            dc.active = !drow.rankA.empty();
            dc.rankA = IntOr(drow.rankA, 1);
            dc.rankB = IntOr(drow.rankB, 18);
            if (drow.range) {
                dc.from = IntOr(drow.diffFrom, 0);
                dc.to = IntOr(drow.diffTo, 999);
            } else if (!drow.diffFrom.empty()) {
                dc.from = dc.to = IntOr(drow.diffFrom, 0);
            }
        }
    }

    c.betType = rec.betType;
    c.betForm = FormOf(rec);
    c.multi = rec.multi;
    for (int q = 0; q < 3; ++q) {
        const TPatternBetPage& page = rec.bets[q];
        SimBetPage& b = c.bets[q];
        b.kind = page.kind;
        b.mode = page.mode;
        b.marks = page.marks;
        for (int k = 0; k < 3; ++k) {
            const TPatternBetPosition& pos = page.positions[k];
            // Bet position bounds follow the same rule as the index rows, with 0-90 as the open
            // range. An empty percent means 100.
            if (pos.range) {
                b.indexFrom[k] = IntOr(pos.indexFrom, 0);
                b.indexTo[k] = IntOr(pos.indexTo, 90);
            } else if (!pos.indexFrom.empty()) {
                b.indexFrom[k] = b.indexTo[k] = IntOr(pos.indexFrom, 0);
            }
            b.percent[k] = IntOr(pos.percent, 100);
        }
    }

    // The odds filter needs both the range flag and an upper text. An unreadable upper text keeps
    // the struct's upper default, and an unreadable lower text gives 0.
    c.oddsFilter = rec.oddsRange && !rec.oddsTo.empty();
    if (c.oddsFilter) {
        c.oddsLower = ParseDecimal4(rec.oddsFrom).value_or(0);
        c.oddsUpper = ParseDecimal4(rec.oddsTo).value_or(c.oddsUpper);
    }
    c.stake = ToIntDef(rec.stake, 0);
    // The aggregation mode is clamped to 0-3, so an out-of-range value from a file becomes
    // total-only (0) or per month (3).
    c.aggregation = std::clamp(rec.aggregation, 0, 3);
    c.excludeScratched = excludeScratched;
    return c;
}

namespace {

using E = RaceConditionEntries;
using P = PatternRec;
// Each entry pairs a pattern member with the matching RaceConditionEntries member. The first list
// holds the text fields and the second the range flags, and Read and Write walk the same pairs.
const RaceEntryPlaces<PatternRec> kPatternRaceEntries{{{{&P::startYear, &E::year1},
                                                        {&P::startMonth, &E::month1},
                                                        {&P::startDay, &E::day1},
                                                        {&P::endYear, &E::year2},
                                                        {&P::endMonth, &E::month2},
                                                        {&P::endDay, &E::day2},
                                                        {&P::raceFrom, &E::raceFrom},
                                                        {&P::raceTo, &E::raceTo},
                                                        {&P::runnersFrom, &E::runnersFrom},
                                                        {&P::runnersTo, &E::runnersTo},
                                                        {&P::distanceFrom, &E::distanceFrom},
                                                        {&P::distanceTo, &E::distanceTo}}},
                                                      {{{&P::dateRange, &E::dateRange},
                                                        {&P::raceRange, &E::raceRange},
                                                        {&P::runnersRange, &E::runnersRange},
                                                        {&P::distanceRange, &E::distanceRange}}}};

} // namespace

RaceConditionEntries RaceEntriesOf(const PatternRec& rec) {
    return kPatternRaceEntries.Read(rec);
}

void SetRaceEntries(PatternRec& rec, const RaceConditionEntries& e) {
    kPatternRaceEntries.Write(rec, e);
}

// The tests run in order: empty, not a whole number, under 100, not a multiple of 100. For example
// "50" fails the third test and "150" fails the fourth.
std::optional<SimulationCheckFailure> CheckSimulationStake(std::string_view stakeText) {
    using F = ConditionField;
    if (stakeText.empty()) return Fail("買い目金額を入力して下さい。", F::Stake);
    std::optional<int64_t> v = ParseInt(stakeText);
    if (!v) return Fail("不正な抽出条件です。", F::Stake);
    if (*v < 100) return Fail("買い目金額が不正です(100円単位で金額をご入力下さい)", F::Stake);
    if (*v % 100 != 0) return Fail("買い目金額が不正です(100円単位で金額を入力して下さい)", F::Stake);
    return std::nullopt;
}

std::optional<SimulationCheckFailure> CheckSimulationConditions(const PatternRec& rec, const TSisu& sisu) {
    const Side side = SimulationSide(rec);
    using F = ConditionField;
    // When the side has no kind list loaded, the check stops here, before any field is looked at.
    if (sisu.KindCount(side) == 0) return Fail(TSisu::kIndexNotReadyMessage, F::None);
    // Numbers of the race part are any whole numbers here; a single-day range is a range.
    if (auto f = CheckRaceConditions(RaceEntriesOf(rec), RaceConditionLimits{})) return f;

    // Each condition tab needs a kind and at least one filled row together; either one alone
    // fails. A kind that is set must exist in the side's list.
    for (int p = 0; p < 3; ++p) {
        const TPatternConditionPage& page = rec.conditions[p];
        bool anyRow = false;
        for (int r = 0; r < 3; ++r)
            anyRow = anyRow || RankRowFilled(page.ranks[r]) || DiffRowFilled(page.diffs[r]);
        if (!page.kind.empty() && !anyRow)
            return Fail("指数区分選択時は指数条件を入力してください。", F::IndexKind, -1, p);
        if (page.kind.empty() && anyRow)
            return Fail("ランク値、指数値を指定する場合は指数区分の選択も必要です。", F::IndexKind, -1, p);
        if (!page.kind.empty() && SimulationKindPosition(sisu, side, page.kind) < 0)
            return Fail(UnknownKindMessage(page.kind), F::IndexKind, -1, p);
        for (int r = 1; r <= 3; ++r) {
            const TPatternRankRow& row = page.ranks[r - 1];
            if (!RankRowFilled(row)) continue;
            std::optional<int64_t> rank = Int(row.rank);
            // A filled rank row needs a rank from 1 to 18 and a whole lower index. With the range
            // flag on, a typed upper bound must be whole and not below the lower one.
            if (!rank || *rank < 1 || *rank > 18) return Fail("不正なランク値です。", F::Rank, r - 1, p);
            if (row.indexFrom.empty()) return Fail("指数値が未入力です。", F::IndexFrom, r - 1, p);
            if (!IsWholeNumber(row.indexFrom)) return Fail("不正な指数値です。", F::IndexFrom, r - 1, p);
            if (row.range && !row.indexTo.empty()) {
                if (!IsWholeNumber(row.indexTo)) return Fail("不正な指数値です。", F::IndexTo, r - 1, p);
                if (*Int(row.indexFrom) > *Int(row.indexTo))
                    return Fail("不正な指数範囲指定です。", F::IndexTo, r - 1, p);
            }
        }
        for (int r = 1; r <= 3; ++r) {
            const TPatternDiffRow& row = page.diffs[r - 1];
            if (!DiffRowFilled(row)) continue;
            if (row.rankA.empty()) return Fail("ランク値が未入力です。", F::DiffRankA, r - 1, p);
            if (row.rankB.empty()) return Fail("ランク値が未入力です。", F::DiffRankB, r - 1, p);
            std::optional<int64_t> a = Int(row.rankA), b = Int(row.rankB);
            // Rank A must be from 1 to 18 and rank B from 2 to 18, with A strictly above B in the
            // order (A < B). For example 3 and 3 fails, and 1 and 2 passes.
            if (!a || !b || *a < 1 || *a > 18 || *b < 2 || *b > 18 || *a >= *b)
                return Fail("不正なランク範囲指定です。", F::DiffRankA, r - 1, p);
            if (row.diffFrom.empty()) return Fail("指数値が未入力です。", F::DiffFrom, r - 1, p);
            if (!IsWhole(row.diffFrom)) return Fail("不正な指数値です。", F::DiffFrom, r - 1, p);
            if (row.range && !row.diffTo.empty()) {
                if (!IsWhole(row.diffTo)) return Fail("不正な指数値です。", F::DiffTo, r - 1, p);
                if (*Int(row.diffFrom) > *Int(row.diffTo)) return Fail("不正な指数範囲指定です。", F::DiffTo, r - 1, p);
            }
        }
    }

    // Only these seven bet types pass; anything else, including the unset 0, asks for a bet type.
    static constexpr int kTypes[] = {kBetTansho, kBetFukusho,    kBetUmaren,   kBetWide,
                                     kBetUmatan, kBetSanrenpuku, kBetSanrentan};
    if (std::find(std::begin(kTypes), std::end(kTypes), rec.betType) == std::end(kTypes))
        return Fail("馬券種類を入力して下さい。", F::BetType);
    const int form = FormOf(rec);
    // The first bet page's mode picks which row-count table has to accept the form. Marks or no
    // selection use SelectionRowCount, and index or percent use the by-range count.
    const bool byMarks = rec.bets[0].mode == kSelectMarks || rec.bets[0].mode == kSelectNone;
    if ((byMarks ? SelectionRowCount(rec.betType, form) : SelectionRowCountByRange(rec.betType, form)) == 0)
        return Fail("方式を入力して下さい。", F::BetForm);

    // Tab 0 is always checked, so it needs a known kind. Tabs 1 and 2 are skipped when they have
    // no kind.
    for (int q = 0; q < 3; ++q) {
        const TPatternBetPage& page = rec.bets[q];
        if (q > 0 && page.kind.empty()) continue; // an AND tab without kind restricts nothing
        if (SimulationKindPosition(sisu, side, page.kind) < 0)
            return Fail(UnknownKindMessage(page.kind), F::BetKind, -1, q);
        if (page.mode == kSelectMarks) {
            if (TCountYukoBet::CountRankMarks(rec.betType, form, rec.multi, page.marks) == 0)
                return Fail("有効な買い目がありません。", F::Marks, -1, q);
        } else if (page.mode == kSelectIndex) {
            // Only the rows the bet type and form use are checked. An empty lower index is
            // allowed, and the order test runs only when both bounds are typed.
            const int rows = SelectionRowCountByRange(rec.betType, form);
            for (int k = 1; k <= rows; ++k) {
                const TPatternBetPosition& pos = page.positions[k - 1];
                if (!pos.indexFrom.empty() && !IsWholeNumber(pos.indexFrom))
                    return Fail("不正な値です。", F::BetIndexFrom, k - 1, q);
                if (pos.range && !pos.indexTo.empty()) {
                    if (!IsWholeNumber(pos.indexTo)) return Fail("不正な値です。", F::BetIndexTo, k - 1, q);
                    if (!pos.indexFrom.empty() && *Int(pos.indexFrom) > *Int(pos.indexTo))
                        return Fail("不正な値です。", F::BetIndexTo, k - 1, q);
                }
            }
        } else if (page.mode == kSelectPercent) {
            const int rows = SelectionRowCountByRange(rec.betType, form);
            for (int k = 1; k <= rows; ++k) {
                const std::string& pct = page.positions[k - 1].percent;
                // A typed percent must be whole and at most 100.
                if (!pct.empty() && (!IsWholeNumber(pct) || *Int(pct) > 100))
                    return Fail("不正な値です。", F::BetPercent, k - 1, q);
            }
        }
    }

    // The odds field formats are checked first. CheckOdds then tests the range as a whole, and any
    // nonzero result is reported on the lower field.
    const OddsCondition odds{rec.oddsFrom, rec.oddsTo, rec.oddsRange};
    if (!OddsFieldValid(rec.oddsFrom)) return Fail(kOddsValueMessage, F::OddsFrom);
    if (rec.oddsRange && !OddsFieldValid(rec.oddsTo)) return Fail(kOddsValueMessage, F::OddsTo);
    if (CheckOdds(odds, nullptr) != 0) return Fail(kOddsRangeMessage, F::OddsFrom);
    return std::nullopt;
}

} // namespace varnello
