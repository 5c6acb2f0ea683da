/*
 * Holds the rows of the voting screen as TohyoList, builds single and multi-point rows, and
 * derives each row's bet text, odds text and payout. CalcTotal keeps the count and stake of the
 * selected rows; it, CheckVote and VoteRows all stop at the first row without bet text. SetStake,
 * SetSelected, ReflectNewOdds and Extract refresh those totals after each change. TohyoRaceOdds
 * loads one race at a time through TRace and answers odds lookups for single bets, reloading only
 * when the race key changes.
 */
#include "betting/TohyoList.h"

#include "betting/THaibun.h"
#include "frame/TConfig.h"
#include "platform/ResultCodes.h"
#include "racelist/BetModel.h"
#include "racelist/RaceListBuilder.h"
#include "store/TRace.h"

#include <algorithm>
#include <charconv>
#include <unordered_set>

namespace varnello {

namespace {

// For these types the order of horses does not matter, so all horses of a single bet share the
// first mask.
bool UnorderedType(int betType) {
    return betType == kBetWakuren || betType == kBetUmaren || betType == kBetWide || betType == kBetSanrenpuku;
}

// Horse h sets index h-1; numbers outside 1..kSelectionLength are skipped, so the 0 of an unused
// position sets nothing. For example, {3, 7, 0} sets indexes 2 and 6.
std::string MaskOf(std::initializer_list<int> horses) {
    std::string m(kSelectionLength, '0');
    for (int h : horses)
        if (h >= 1 && h <= kSelectionLength) m[static_cast<size_t>(h - 1)] = '1';
    return m;
}

// Odds are kept in tenths, so 125 is 12.5. Multi-point rows and rows without odds have no payout.
std::optional<int64_t> PayoutOf(const TohyoRow& row) {
    if (!row.IsSingle() || row.oddsTenths <= 0) return std::nullopt;
    return HaibunPayout(row.oddsTenths / 10.0, row.stake);
}

// Returns -1 when the range runs past the text or is not parsed to its end, for example "9a".
int Digits(std::string_view text, size_t pos, size_t len) {
    int v = 0;
    if (pos + len > text.size()) return -1;
    const auto r = std::from_chars(text.data() + pos, text.data() + pos + len, v);
    if (r.ec != std::errc() || r.ptr != text.data() + pos + len) return -1;
    return v;
}

} // namespace

// 125 gives "12.5", and 0 or less gives an empty text.
std::string TohyoOddsText(int32_t tenths) {
    if (tenths <= 0) return {};
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

// Single rows are turned into masks first, so the same text builder serves both kinds of row.
std::string TohyoKaimeText(const TohyoRow& row) {
    Selections s{kEmptySelection, kEmptySelection, kEmptySelection};
    if (row.IsSingle()) {
        const auto& h = row.horses;
        if (UnorderedType(row.betType))
            s[0] = MaskOf({h[0], h[1], h[2]});
        else
            s = {MaskOf({h[0]}), MaskOf({h[1]}), MaskOf({h[2]})};
        return KaimeToText(row.betType, 0, false, s, true, kSelectionLength);
    }
    for (size_t i = 0; i < 3; ++i)
        s[i] = row.PositionMask(static_cast<int>(i));
    return KaimeToText(row.betType, row.betForm, row.multi, s, true, kSelectionLength);
}

std::array<std::string, 3> TohyoExpansionSelections(const TohyoRow& row) {
    if (row.IsSingle()) {
        const auto& h = row.horses;
        if (UnorderedType(row.betType)) return {MaskOf({h[0], h[1], h[2]}), kEmptySelection, kEmptySelection};
        return {MaskOf({h[0]}), MaskOf({h[1]}), MaskOf({h[2]})};
    }
    const std::array<std::string, 3> m{row.PositionMask(0), row.PositionMask(1), row.PositionMask(2)};
    const bool empty2 = m[1].find_first_not_of('0') == std::string::npos;
    // For this type and form, the horses of the first two masks merge into one mask, and the third
    // mask moves up to second place.
    if (row.betType == kBetSanrenpuku && row.betForm == 6) {
        std::string axes = m[0];
        for (size_t k = 0; k < axes.size(); ++k)
            if (m[1][k] != '0') axes[k] = '1';
        return {axes, m[2], kEmptySelection};
    }
    // Forms 3 to 5 with an empty second mask drop it, so the third mask moves up.
    if (row.betForm >= 3 && row.betForm <= 5 && empty2) return {m[0], m[2], kEmptySelection};
    return m;
}

// "yyyymmdd" gives "mm/dd"; a shorter text is returned unchanged.
std::string TohyoDateText(std::string_view d) {
    if (d.size() < 8) return std::string(d);
    return std::string(d.substr(4, 2)) + "/" + std::string(d.substr(6, 2));
}

// The start time must be exactly "hhmm". An unreadable date or time counts as not started, and the
// race counts as started only strictly after its minute.
bool TohyoRaceStarted(const TohyoRow& row, const DateTime& now) {
    const std::optional<Date> day = Date::FromYmd(row.date);
    if (!day || row.startTime.size() != 4) return false;
    const int hh = Digits(row.startTime, 0, 2), mm = Digits(row.startTime, 2, 2);
    if (hh < 0 || mm < 0) return false;
    return now > DateTime{*day, hh, mm, 0, 0};
}

// This is the reverse of MaskOf. For unordered types, the lowest three horses of the first mask
// are taken in ascending order; for the others, the lowest horse of each mask. Positions with no
// horse stay 0.
std::array<int, 3> SingleBetHorses(int betType, const std::array<std::string, 3>& masks) {
    std::array<int, 3> out{};
    auto setOf = [](const std::string& m) {
        std::vector<int> v;
        for (size_t k = 0; k < m.size() && k < static_cast<size_t>(kSelectionLength); ++k)
            if (m[k] != '0') v.push_back(static_cast<int>(k) + 1);
        return v;
    };
    if (UnorderedType(betType)) {
        const std::vector<int> v = setOf(masks[0]);
        for (size_t i = 0; i < v.size() && i < 3; ++i)
            out[i] = v[i];
        return out;
    }
    for (size_t i = 0; i < 3; ++i) {
        const std::vector<int> v = setOf(masks[i]);
        if (!v.empty()) out[i] = v.front();
    }
    return out;
}

// ---- TohyoList ------------------------------------------------------------------------------------

void TohyoList::ClearKaime() {
    m_rows.clear();
    m_totals = {};
}

// The horses arrive last to first and are stored first to last. Negative odds become 0, and every
// single row counts one point.
TohyoRow& TohyoList::AddKaime(bool selected, const std::string& patternName, int32_t stake, int third, int second,
                              int first, int betType, int raceNumber, const std::string& courseCode,
                              const std::string& date, int32_t oddsTenths) {
    TohyoRow r;
    r.selected = selected;
    r.patternName = patternName;
    r.stake = stake;
    r.horses = {first, second, third};
    r.betType = betType;
    r.betForm = 0;
    r.raceNumber = raceNumber;
    r.courseCode = courseCode;
    r.date = date;
    r.oddsTenths = oddsTenths > 0 ? oddsTenths : 0;
    r.points = 1;
    r.kaimeText = TohyoKaimeText(r);
    return Add(std::move(r));
}

TohyoRow& TohyoList::AddKaimeMulti(bool selected, const std::string& patternName, int32_t stake, int points,
                                   const std::string& mask1, const std::string& mask2, const std::string& mask3,
                                   bool multi, int betForm, int betType, int raceNumber, const std::string& courseCode,
                                   const std::string& date) {
    TohyoRow r;
    r.selected = selected;
    r.patternName = patternName;
    r.stake = stake;
    r.points = points;
    r.masks = {mask1, mask2, mask3};
    // Each mask is padded with '0' or cut to exactly kSelectionLength characters.
    for (std::string& m : r.masks)
        m = std::string(m).append(kSelectionLength, '0').substr(0, kSelectionLength);
    r.multi = multi;
    r.betForm = betForm;
    r.betType = betType;
    r.raceNumber = raceNumber;
    r.courseCode = courseCode;
    r.date = date;
    r.oddsTenths = 0;
    r.kaimeText = TohyoKaimeText(r);
    return Add(std::move(r));
}

TohyoRow& TohyoList::Add(TohyoRow row) {
    // Only single rows keep odds, so a multi-point row never has a payout.
    if (!row.IsSingle()) row.oddsTenths = 0;
    row.payout = PayoutOf(row);
    m_rows.push_back(std::move(row));
    return m_rows.back();
}

// A row without bet text ends the count, so rows after it are ignored by the totals.
const TohyoTotals& TohyoList::CalcTotal() {
    TohyoTotals t;
    for (const TohyoRow& r : m_rows) {
        if (r.kaimeText.empty()) break;
        if (!r.selected) continue;
        ++t.selected;
        t.stake += r.TotalStake();
    }
    m_totals = t;
    return m_totals;
}

bool TohyoList::SetStake(size_t row, int64_t stake) {
    // Rejects a row out of range, a negative stake, one that is not a multiple of 100 (150), or
    // one above 9,999,900; 0 is accepted.
    if (row >= m_rows.size() || stake < 0 || stake % 100 != 0 || stake > 9'999'900) return false;
    TohyoRow& r = m_rows[row];
    r.stake = static_cast<int32_t>(stake);
    r.payout = PayoutOf(r);
    CalcTotal();
    return true;
}

void TohyoList::SetSelected(size_t row, bool selected) {
    if (row >= m_rows.size()) return;
    m_rows[row].selected = selected;
    CalcTotal();
}

void TohyoList::ReflectNewOdds(const std::string& raceKey, const TohyoOddsLookup& lookup) {
    for (TohyoRow& r : m_rows) {
        // Only single rows of the given race are touched; with no lookup, they are all unselected.
        if (!r.IsSingle() || r.RaceKey() != raceKey) continue;
        const int32_t odds = lookup ? lookup(r) : 0;
        if (odds > 0) {
            r.oddsTenths = odds;
        } else {
            // The bet is gone from the odds (scratched, not sold): nothing to vote on.
            r.oddsTenths = 0;
            r.selected = false;
        }
        r.payout = PayoutOf(r);
    }
    CalcTotal();
}

std::string TohyoList::Extract(const OddsCondition& condition) {
    for (TohyoRow& r : m_rows)
        r.extracted = AcceptOdds(condition, TohyoOddsText(r.oddsTenths));
    ReflectKeshiCheck();
    CalcTotal();
    return m_totals.selected == 0 ? kTohyoNoMatchMessage : std::string();
}

void TohyoList::ReflectKeshiCheck() {
    for (TohyoRow& r : m_rows)
        r.selected = r.IsSingle() && r.extracted;
}

TohyoVoteCheck TohyoList::CheckVote(bool jra, bool umaConnInstalled) const {
    TohyoVoteCheck c;
    c.result = kResultRefused;
    // The checks run in this order and the first failure wins, with result kResultRefused. Only a
    // stake failure names a row.
    if (m_rows.empty() || m_totals.selected == 0) {
        c.message = kTohyoNoBetMessage;
        return c;
    }
    if (m_totals.stake == 0) {
        c.message = kTohyoZeroTotalMessage;
        return c;
    }
    const int limit = jra ? kTohyoLimitJra : kTohyoLimitNar;
    if (m_totals.selected > limit) {
        c.message = std::to_string(limit) + "点を超える投票はできません";
        return c;
    }
    // A stake below 100 yen cannot become a bet record; such a row would silently stay unsent.
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].kaimeText.empty()) break;
        if (m_rows[i].selected && m_rows[i].stake < 100) {
            c.message = kTohyoNoStakeMessage;
            c.row = static_cast<int>(i);
            return c;
        }
    }
    if (!jra && !umaConnInstalled) {
        c.message = kTohyoNeedUmaConnMessage;
        c.openInstaller = true;
        return c;
    }
    c.result = 0;
    return c;
}

std::vector<TohyoRow> TohyoList::VoteRows(bool jra) const {
    const size_t limit = static_cast<size_t>(jra ? kTohyoLimitJra : kTohyoLimitNar);
    std::vector<TohyoRow> out;
    for (const TohyoRow& r : m_rows) {
        // Mirrors the record builders of the sender: a row without bet text ends the list, and the
        // limit counts only rows taken.
        if (r.kaimeText.empty() || out.size() >= limit) break;
        if (r.selected && r.stake >= 100) out.push_back(r);
    }
    return out;
}

bool TohyoList::HoldsStartedRace(const DateTime& now, bool selectedOnly) const {
    return std::any_of(m_rows.begin(), m_rows.end(),
                       [&](const TohyoRow& r) { return (!selectedOnly || r.selected) && TohyoRaceStarted(r, now); });
}

// Gives each distinct race key once, with the index of its first row, in row order.
std::vector<std::pair<std::string, size_t>> TohyoList::Races() const {
    std::vector<std::pair<std::string, size_t>> out;
    std::unordered_set<std::string> seen;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        std::string key = m_rows[i].RaceKey();
        if (seen.insert(key).second) out.emplace_back(std::move(key), i);
    }
    return out;
}

void AddHandOffRows(TohyoList& list, const std::vector<TohyoHandOffRow>& rows, const TohyoOddsLookup& lookup) {
    for (const TohyoHandOffRow& h : rows) {
        // A single row gets its odds from a probe holding just the race and horses. AddKaime takes
        // the horses last to first, so they are passed reversed. Every handed-off row starts
        // selected.
        if (h.betForm == kFormSingle) {
            TohyoRow probe;
            probe.date = h.date, probe.courseCode = h.courseCode, probe.raceNumber = h.raceNumber;
            probe.betType = h.betType;
            probe.horses = SingleBetHorses(h.betType, h.selections);
            const int32_t odds = lookup ? lookup(probe) : 0;
            TohyoRow& r = list.AddKaime(true, h.patternName, h.stake, probe.horses[2], probe.horses[1], probe.horses[0],
                                        h.betType, h.raceNumber, h.courseCode, h.date, odds);
            // The start time is set after adding, since neither add call takes it.
            r.startTime = h.startTime;
        } else {
            TohyoRow& r =
                list.AddKaimeMulti(true, h.patternName, h.stake, h.points, h.selections[0], h.selections[1],
                                   h.selections[2], h.multi, h.betForm, h.betType, h.raceNumber, h.courseCode, h.date);
            r.startTime = h.startTime;
        }
    }
}

// ---- TohyoRaceOdds --------------------------------------------------------------------------------

TohyoRaceOdds::TohyoRaceOdds(const TConfig& config, Side side, TErrorLog* log)
    : m_race(std::make_unique<TRace>(config, log)), m_side(side) {}

TohyoRaceOdds::~TohyoRaceOdds() = default;

void TohyoRaceOdds::SetSide(Side side) {
    // A side change clears the key, so the next Lookup reloads.
    if (side != m_side) m_key.clear();
    m_side = side;
}

int TohyoRaceOdds::Load(const TohyoRow& row) {
    const std::optional<Date> day = Date::FromYmd(row.date);
    // The key is stored even when loading fails, so Lookup does not retry the same race until
    // another race comes in between.
    m_key = row.RaceKey();
    if (!day) {
        m_loadResult = kResultRefused;
        return m_loadResult;
    }
    m_race->SetRace(row.courseCode, row.raceNumber, *day);
    m_loadResult = m_race->Load(m_side);
    if (m_loadResult == 0) m_anyLoaded = true;
    return m_loadResult;
}

// Returns 0 for multi-point rows, for a race that did not load, and for cells without positive
// odds.
int32_t TohyoRaceOdds::Lookup(const TohyoRow& row) {
    if (!row.IsSingle()) return 0;
    if (row.RaceKey() != m_key) Load(row);
    if (m_loadResult != 0) return 0;
    const int32_t cell = m_race->OddsCell(row.betType, row.horses[0], row.horses[1], row.horses[2]);
    return cell > 0 ? cell : 0;
}

bool TohyoRaceOdds::IsFinalOddsStored(const TohyoRow& row) {
    const std::optional<Date> day = Date::FromYmd(row.date);
    if (!day) return false;
    // A later Lookup of the same race therefore loads it again.
    m_key.clear(); // the check reuses the model
    return m_race->IsFinalOddsStored(m_side, row.courseCode, row.raceNumber, *day);
}

} // namespace varnello
