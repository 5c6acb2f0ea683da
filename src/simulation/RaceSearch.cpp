/*
 * Checks, compiles and runs the race search. CheckRaceSearchForm validates the form in a fixed
 * order and returns the first failure with the field to focus. CompileRaceSearch turns texts and
 * list positions into numeric and two-character bounds. RaceSearchPasses applies those bounds to
 * one fixed-layout index line. RunRaceSearch lists the day files of the chosen index kind for one
 * or both sides, reads them line by line and hands each passing line to the caller.
 * CompileRaceSearch refuses nothing, so the checks are the only place where entries are rejected.
 */
#include "simulation/RaceSearch.h"

#include "frame/CodeTables.h"
#include "index/IndexRecord.h"
#include "index/TSisu.h"
#include "platform/Cp932.h"
#include "platform/FileIo.h"
#include "platform/RecordFields.h"
#include "platform/ResultCodes.h"
#include "racelist/TPattern.h"

#include <algorithm>
#include <tuple>

namespace varnello {

namespace {

std::optional<int64_t> Int(std::string_view text) {
    return ParseInt(text);
}

// Builds the failure value; row -1 is used for fields that are not part of a numbered row.
std::optional<RaceSearchCheckFailure> Fail(const char* message, ConditionField id, int row = -1) {
    return RaceSearchCheckFailure{message, {id, row}};
}

// Bounds the rank and runner entries: 16 on the southern-Kanto side, 18 otherwise.
int MaxRunners(Side side) {
    return side == Side::NAR ? 16 : 18;
}

// Bounds of a value edit with its range box; an empty edit keeps the default bound.
void Bounds(const std::string& a, const std::string& b, bool range, int64_t defMin, int64_t defMax, int64_t& min,
            int64_t& max) {
    // With the range box off, "1200" sets both bounds to 1200. With it on, an empty a and a b of
    // "2000" keep min at defMin and set max to 2000. With the box off and a empty, both defaults
    // stay.
    min = defMin;
    max = defMax;
    if (range) {
        if (!a.empty()) min = ToIntDef(a, defMin);
        if (!b.empty()) max = ToIntDef(b, defMax);
    } else if (!a.empty()) {
        min = max = ToIntDef(a, defMin);
    }
}

// Reads n fixed-width characters as a decimal number and counts any non-digit, such as a padding
// blank, as 0. So "  7" with n 3 reads as 7, and an all-blank field reads as 0.
inline int Digits(const char* p, int n) {
    int v = 0;
    for (int i = 0; i < n; ++i)
        v = v * 10 + (p[i] >= '0' && p[i] <= '9' ? p[i] - '0' : 0);
    return v;
}

// Reads the same way as Digits but in 64 bits, for payout fields too wide for int.
inline int64_t Digits64(const char* p, int n) {
    int64_t v = 0;
    for (int i = 0; i < n; ++i)
        v = v * 10 + (p[i] >= '0' && p[i] <= '9' ? p[i] - '0' : 0);
    return v;
}

bool AllOf(const char* p, int n, char ch) {
    for (int i = 0; i < n; ++i)
        if (p[i] != ch) return false;
    return true;
}

// Scans the payout slots of one bet type in the line. The race passes when any slot's payout lies
// in [min, max] and fails when slots were read but none matched. It also passes when the first
// slot is blank or zero, since nothing was compared.
bool PayoutPasses(const RaceSearchConditions::Payout& b, int type, const char* line) {
    // Payout condition t is on bet type t + 1.
    const index_layout::PayoutBlock& k = index_layout::kPayoutBlocks[type + 1];
    const int width = static_cast<int>(k.comboWidth);
    bool failed = false;
    for (int s = 0; s < k.slots; ++s) {
        // Slot s starts at the block's one-based position plus s slot widths. Each slot holds the
        // combination text followed by kPayoutWidth payout digits.
        const char* p = line + k.pos - 1 + static_cast<size_t>(s) * k.SlotWidth();
        if (type == 7 && AllOf(p, width, '0')) return false; // no trifecta result
        // A blank combination or a zero payout marks the end of the filled slots, so later slots
        // are never read.
        if (AllOf(p, width, ' ')) break;
        const int64_t payout = Digits64(p + width, static_cast<int>(index_layout::kPayoutWidth));
        if (payout == 0) break;
        if (payout >= b.min && payout <= b.max) return true;
        failed = true;
    }
    return !failed;
}

} // namespace

namespace {

using E = RaceConditionEntries;
using R = RaceSearchForm;
// One table maps each form field to its place in RaceConditionEntries. Read and Write below
// therefore move the same twelve texts and four check boxes in both directions and cannot drift
// apart.
const RaceEntryPlaces<RaceSearchForm> kSearchRaceEntries{{{{&R::year1, &E::year1},
                                                           {&R::month1, &E::month1},
                                                           {&R::day1, &E::day1},
                                                           {&R::year2, &E::year2},
                                                           {&R::month2, &E::month2},
                                                           {&R::day2, &E::day2},
                                                           {&R::raceNum1, &E::raceFrom},
                                                           {&R::raceNum2, &E::raceTo},
                                                           {&R::tosu1, &E::runnersFrom},
                                                           {&R::tosu2, &E::runnersTo},
                                                           {&R::kyori1, &E::distanceFrom},
                                                           {&R::kyori2, &E::distanceTo}}},
                                                         {{{&R::chkDate, &E::dateRange},
                                                           {&R::chkRaceNum, &E::raceRange},
                                                           {&R::chkTosu, &E::runnersRange},
                                                           {&R::chkKyori, &E::distanceRange}}}};

} // namespace

RaceConditionEntries RaceEntriesOf(const RaceSearchForm& f) {
    return kSearchRaceEntries.Read(f);
}

void SetRaceEntries(RaceSearchForm& f, const RaceConditionEntries& e) {
    kSearchRaceEntries.Write(f, e);
}

// Runs the checks in order: shared race conditions, payouts, index kind, rank rows, then
// difference rows. It returns the first failure; nullopt means the form may be compiled.
std::optional<RaceSearchCheckFailure> CheckRaceSearchForm(const RaceSearchForm& f, const TSisu& sisu) {
    const Side side = f.SideOf();
    // The side's runner maximum also bounds the rank entries below, so a rank of 17 passes on the
    // JRA side and is refused on the southern-Kanto side.
    const int maxRunners = MaxRunners(side);
    // The race number within a day's races, the runners within a field, a single-day range refused.
    RaceConditionLimits limits;
    limits.sameDayRange = false;
    limits.raceMin = 1, limits.raceMax = 12;
    limits.runnersMin = 1, limits.runnersMax = maxRunners;
    limits.distanceMin = 0, limits.distanceMax = 9998, limits.distanceEndMin = 1, limits.distanceEndMax = 9999;
    if (auto r = CheckRaceConditions(RaceEntriesOf(f), limits)) return r;
    using F = ConditionField;
    // Each of the eight payout rows is checked over 0..999999999 at both ends, with row n-1 as the
    // focus row.
    for (int n = 1; n <= 8; ++n) {
        const size_t i = static_cast<size_t>(n - 1);
        const int row = n - 1;
        if (auto r = CheckNumberRange(f.haito1[i], f.haito2[i], f.chkHaito[i], 0, 999999999, 0, 999999999,
                                      "不正な配当値です。", "不正な配当範囲指定です。", {F::PayoutFrom, row},
                                      {F::PayoutTo, row}))
            return r;
    }
    // With no index kinds for the side there is nothing to search, so this is refused before any
    // rank row is looked at.
    if (sisu.KindCount(side) == 0) return Fail(TSisu::kIndexNotReadyMessage, F::IndexKind);
    const bool anyIndex = std::any_of(f.chkRank1.begin(), f.chkRank1.end(), [](bool b) { return b; }) ||
                          std::any_of(f.chkRankSa1.begin(), f.chkRankSa1.end(), [](bool b) { return b; });
    // kindPosition must be a valid position in the side's kind list only when some rank or
    // difference row is ticked; otherwise -1 is accepted.
    if (anyIndex && (f.kindPosition < 0 || f.kindPosition >= sisu.KindCount(side)))
        return Fail("ランク値、指数値を指定する場合は指数区分の選択も必要です。", F::IndexKind);
    for (int n = 1; n <= 9; ++n) {
        const size_t i = static_cast<size_t>(n - 1);
        // Unticked rows are skipped entirely, so texts left in them are never checked.
        if (!f.chkRank1[i]) continue;
        if (f.rank[i].empty()) return Fail("ランク値が未入力です。", F::Rank, n - 1);
        if (!IsWholeNumber(f.rank[i]) || *Int(f.rank[i]) < 1 || *Int(f.rank[i]) > maxRunners)
            return Fail("不正なランク値です。", F::Rank, n - 1);
        if (f.sisu1[i].empty()) return Fail("指数値が未入力です。", F::IndexFrom, n - 1);
        if (!IsWholeNumber(f.sisu1[i])) return Fail("不正な指数値です。", F::IndexFrom, n - 1);
        // The upper index is checked only when its range box is on and it was typed. It must then
        // be a whole number not below the lower one, so 50 to 40 is refused.
        if (f.chkRank2[i] && !f.sisu2[i].empty()) {
            if (!IsWholeNumber(f.sisu2[i])) return Fail("不正な指数値です。", F::IndexTo, n - 1);
            if (*Int(f.sisu2[i]) < *Int(f.sisu1[i])) return Fail("不正な指数範囲指定です。", F::IndexTo, n - 1);
        }
    }
    // Difference rows need two ranks with 1 <= a < b <= maxRunners, which is why b starts at 2.
    // The index checks then follow the same rules as the rank rows.
    for (int n = 1; n <= 9; ++n) {
        const size_t i = static_cast<size_t>(n - 1);
        if (!f.chkRankSa1[i]) continue;
        if (f.rankSa1[i].empty()) return Fail("ランクが未入力です。", F::DiffRankA, n - 1);
        if (f.rankSa2[i].empty()) return Fail("ランクが未入力です。", F::DiffRankB, n - 1);
        const std::optional<int64_t> a = Int(f.rankSa1[i]), b = Int(f.rankSa2[i]);
        if (!a || *a < 1 || *a > maxRunners) return Fail("不正なランク値です。", F::DiffRankA, n - 1);
        if (!b || *b < 2 || *b > maxRunners) return Fail("不正なランク値です。", F::DiffRankB, n - 1);
        if (*a >= *b) return Fail("不正なランク範囲指定です。", F::DiffRankB, n - 1);
        if (f.sisuSa1[i].empty()) return Fail("指数値が未入力です。", F::DiffFrom, n - 1);
        if (!IsWholeNumber(f.sisuSa1[i])) return Fail("不正な指数値です。", F::DiffFrom, n - 1);
        if (f.chkRankSa2[i] && !f.sisuSa2[i].empty()) {
            if (!IsWholeNumber(f.sisuSa2[i])) return Fail("不正な指数値です。", F::DiffTo, n - 1);
            if (*Int(f.sisuSa2[i]) < *Int(f.sisuSa1[i])) return Fail("不正な指数範囲指定です。", F::DiffTo, n - 1);
        }
    }
    return std::nullopt;
}

// Turns a form into bounds without rejecting anything; entries that do not parse fall back to the
// defaults handed to Bounds and ToIntDef.
RaceSearchConditions CompileRaceSearch(const RaceSearchForm& f) {
    RaceSearchConditions c;
    c.side = f.SideOf();
    // A blank east/west list (index 0, or below) searches the JRA side followed by the
    // southern-Kanto side.
    c.bothSides = f.tozaiIndex <= 0;
    c.kindPosition = f.kindPosition;
    std::tie(c.dateFrom, c.dateTo) = RaceDateBounds(RaceEntriesOf(f));
    // Maps the list position to a two-digit course code. On the southern-Kanto side, position 1
    // becomes "42". With both sides, positions above 10 are the local courses, so 11 becomes "42".
    // Otherwise the position is the code, so 3 becomes "03".
    if (f.jyoIndex > 0) {
        int code = f.jyoIndex;
        if (c.side == Side::NAR)
            code = f.jyoIndex + 41;
        else if (c.bothSides && f.jyoIndex > 10)
            code = f.jyoIndex + 31;
        c.courseFrom = c.courseTo = ZeroPad(code, 2);
    } else if (c.side == Side::NAR) {
        c.courseFrom = "42", c.courseTo = "45";
    } else if (c.bothSides) {
        c.courseFrom = "01", c.courseTo = "45";
    }
    // List positions 1..5 become '0'..'4', and anything else becomes '5'. RaceSearchPasses
    // compares only '1'..'4', so '0' and '5' never restrict.
    c.eastWest = f.tozaiIndex >= 1 && f.tozaiIndex <= 5 ? static_cast<char>('0' + f.tozaiIndex - 1) : '5';
    // Set before TwoDigitBounds so that the runner bound starts from the side's maximum rather
    // than the struct's 18.
    c.runnersTo = c.side == Side::NAR ? "16" : "18";
    TwoDigitBounds(f.raceNum1, f.raceNum2, f.chkRaceNum, c.raceFrom, c.raceTo);
    TwoDigitBounds(f.tosu1, f.tosu2, f.chkTosu, c.runnersFrom, c.runnersTo);
    int64_t lo = 0, hi = 0;
    Bounds(f.kyori1, f.kyori2, f.chkKyori, 0, 9999, lo, hi);
    c.distanceFrom = static_cast<int>(lo), c.distanceTo = static_cast<int>(hi);
    // Index 0 is the blank list entry, which leaves the default track and going ranges open.
    if (f.trackIndex > 0) c.trackFrom = c.trackTo = f.trackIndex;
    if (f.babaJyotaiIndex > 0) c.goingFrom = c.goingTo = f.babaJyotaiIndex;
    // Converted to CP932 because index lines hold CP932 bytes and the name is compared byte by
    // byte.
    c.raceName = Utf8ToCp932(f.raceName);
    c.raceNameExact = f.chkRaceName;
    for (size_t i = 0; i < 8; ++i) {
        RaceSearchConditions::Payout& p = c.payouts[i];
        Bounds(f.haito1[i], f.haito2[i], f.chkHaito[i], 0, 999999999, p.min, p.max);
        // A payout condition is on only when a bound differs from the full range, so empty rows
        // skip the slot scan in RaceSearchPasses.
        p.on = p.min != 0 || p.max != 999999999;
    }
    const int maxRunners = MaxRunners(c.side);
    for (size_t i = 0; i < 9; ++i) {
        RaceSearchConditions::Rank& r = c.ranks[i];
        r.on = f.chkRank1[i];
        // Ranks and bounds are compiled for every row, ticked or not; only the on flag decides
        // whether RaceSearchPasses applies them.
        r.rank = static_cast<int>(ToIntDef(f.rank[i], 0));
        Bounds(f.sisu1[i], f.sisu2[i], f.chkRank2[i], 0, 999, lo, hi);
        r.min = static_cast<int>(lo), r.max = static_cast<int>(hi);
        RaceSearchConditions::Diff& d = c.diffs[i];
        d.on = f.chkRankSa1[i];
        d.rankA = static_cast<int>(ToIntDef(f.rankSa1[i], 1));
        // An empty second rank defaults to the side's maximum runners.
        d.rankB = static_cast<int>(ToIntDef(f.rankSa2[i], maxRunners));
        Bounds(f.sisuSa1[i], f.sisuSa2[i], f.chkRankSa2[i], 0, 999, lo, hi);
        d.min = static_cast<int>(lo), d.max = static_cast<int>(hi);
    }
    return c;
}

// Applies the compiled bounds to one index line, cheapest tests first, and returns false at the
// first miss. A line shorter than kIndexRecordLength always fails.
bool RaceSearchPasses(const RaceSearchConditions& c, std::string_view lineView, bool nar) {
    if (lineView.size() < kIndexRecordLength) return false;
    const char* line = lineView.data();
    if (!nar && c.eastWest >= '1' && c.eastWest <= '4' && line[24] != c.eastWest) return false;
    // The two-character fields are zero-padded, so comparing them as strings against two-digit
    // bounds orders them numerically; "05" lies within "01".."12".
    auto textIn = [](const char* p, const std::string& from, const std::string& to) {
        const std::string_view v(p, 2);
        return v >= from && v <= to;
    };
    if (!textIn(line + 8, c.courseFrom, c.courseTo) || !textIn(line + 10, c.raceFrom, c.raceTo) ||
        !textIn(line + 16, c.runnersFrom, c.runnersTo))
        return false;
    const int distance = Digits(line + 19, 4), track = Digits(line + 18, 1), going = Digits(line + 23, 1);
    if (distance < c.distanceFrom || distance > c.distanceTo || track < c.trackFrom || track > c.trackTo ||
        going < c.goingFrom || going > c.goingTo)
        return false;
    if (!c.raceName.empty()) {
        const std::string_view name(line + 25, 20);
        if (c.raceNameExact) {
            // Exact mode compares the 20-byte name field with blanks trimmed from both texts.
            // Otherwise MatchRaceName applies the race list's pattern matching to the same field.
            if (TrimBlanks(name) != TrimBlanks(c.raceName)) return false;
        } else {
            PatternRec p;
            p.raceName = c.raceName;
            if (!MatchRaceName(p, name)) return false;
        }
    }
    if (Digits64(line + 192, 9) == 0) return false; // no results
    // Payout condition t reads the slots of bet type t + 1 inside PayoutPasses.
    for (int t = 0; t < 8; ++t)
        if (c.payouts[static_cast<size_t>(t)].on && !PayoutPasses(c.payouts[static_cast<size_t>(t)], t, line))
            return false;
    const int runners = Digits(line + 16, 2);
    // The index of rank r is three digits at the start of a 7-byte slot beginning at offset 48, so
    // rank 3 reads offset 62.
    auto indexOf = [&](int rank) { return Digits(line + 48 + 7 * (rank - 1), 3); };
    for (const auto& r : c.ranks) {
        if (!r.on) continue;
        // A rank beyond the race's runner count fails the race instead of being skipped.
        if (r.rank < 1 || r.rank > 18 || r.rank > runners) return false;
        const int v = indexOf(r.rank);
        if (v < r.min || v > r.max) return false;
    }
    for (const auto& d : c.diffs) {
        if (!d.on) continue;
        if (d.rankA < 1 || d.rankA > 18 || d.rankB < 1 || d.rankB > 18 || d.rankA > runners || d.rankB > runners)
            return false;
        // The difference is index(rankA) minus index(rankB) and must lie in [min, max], which
        // default to 0..999.
        const int diff = indexOf(d.rankA) - indexOf(d.rankB);
        if (diff < d.min || diff > d.max) return false;
    }
    return true;
}

// Lists every side's files first so the progress total is known before reading starts, then reads
// the parts in the order they were listed.
RaceSearchStatus RunRaceSearch(const RaceSearchConditions& c, const TSisu& sisu,
                               const std::function<void(Side, std::string_view)>& found, const CancelToken* cancel,
                               const CollectProgress& progress) {
    RaceSearchStatus status;
    struct Part {
        Side side;
        std::vector<std::filesystem::path> files;
    };
    std::vector<Part> parts;
    std::vector<Side> sides = {c.side};
    if (c.bothSides) sides.push_back(Side::NAR);
    int total = 0;
    for (Side side : sides) {
        const std::filesystem::path folder = sisu.KindFolderPath(side, c.kindPosition);
        // A side whose kind folder path is empty is skipped without an error.
        if (folder.empty()) continue;
        Part part{side, {}};
        std::string error;
        // A listing failure stops the whole search before any file is read.
        if (!ListDayFiles(folder, c.dateFrom, c.dateTo, part.files, error)) {
            status.result = kResultException;
            status.message = error;
            return status;
        }
        total += static_cast<int>(part.files.size());
        parts.push_back(std::move(part));
    }
    int done = 0;
    for (const Part& part : parts) {
        for (const std::filesystem::path& file : part.files) {
            // Cancellation is tested only between files, so found calls already made for earlier
            // files stand.
            if (cancel && cancel->Cancelled()) {
                status.result = kResultCancelled;
                return status;
            }
            std::optional<std::string> bytes = ReadFileBytes(file);
            if (!bytes) {
                // The file is reported and the search goes on with the next one.
                status.readErrors.push_back("ファイル読込失敗\r\nパス：" + file.string());
            } else {
                for (const std::string& line : SplitLines(*bytes)) {
                    if (line.empty()) continue;
                    // Malformed lines are counted and skipped; they do not stop the file.
                    if (!IsWellFormedIndexLine(line)) {
                        ++status.skippedLines;
                        continue;
                    }
                    if (RaceSearchPasses(c, line, part.side == Side::NAR)) {
                        ++status.found;
                        found(part.side, line);
                    }
                }
            }
            // Progress advances after every file, including unreadable ones, so done reaches total
            // on a full run.
            if (progress) progress(++done, total);
        }
    }
    return status;
}

} // namespace varnello
