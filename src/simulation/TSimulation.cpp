/*
 * Runs one rule over the index lines of one period. CollectIndexLines maps the six slots (the
 * three condition tabs, then the three bet tabs) to one line list per distinct kind code and fills
 * those lists from the line store. RunSimulation must follow it, because it reads only those
 * lists. It walks slot 3, the first bet page, as the driver. Forward-only cursors find the same
 * race key in the other slots, so each list's keys must ascend in walk order. Every race the
 * evaluator counts is added to the totals, period rows and per-race rows, and a sorted pass at the
 * end derives drawdown, streak, largest payout and the profit curve.
 */
#include "simulation/TSimulation.h"

#include "frame/CodeTables.h"
#include "index/IndexRecord.h"
#include "index/TSisu.h"
#include "platform/DateTime.h"
#include "platform/RecordFields.h"
#include "platform/ResultCodes.h"
#include "racelist/BetModel.h"
#include "racelist/TCountYukoBet.h"
#include "racelist/TPattern.h"
#include "simulation/RuleEvaluator.h"

#include <algorithm>
#include <cstring>

namespace varnello {

namespace {

// Fixed-width field readers on a well-formed line (the store checked the digits).
inline int Digits(const char* p, int n) {
    // The digits are not checked here; "12" gives 12, and a non-digit byte would give a
    // meaningless value.
    int v = 0;
    for (int i = 0; i < n; ++i)
        v = v * 10 + (p[i] - '0');
    return v;
}
// A forward-only cursor over a slot's lines.
struct Cursor {
    const IndexLine* cur = nullptr;
    const IndexLine* end = nullptr;
    bool Empty() const { return cur == end; }
    // Advances past smaller keys; the line with the key, or null.
    const IndexLine* Seek(int64_t key) {
        // Keys below the sought one are passed over for good. A later Seek for a smaller key
        // therefore finds nothing, so callers must seek in ascending order.
        while (cur != end && cur->key < key)
            ++cur;
        return (cur != end && cur->key == key) ? cur : nullptr;
    }
};

std::string CutUtf8(std::string text, size_t maxChars) {
    size_t chars = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // Counts a character at each byte that is not a UTF-8 continuation byte. The text is cut
        // at the start of the character after maxChars, so with maxChars 2, "aéb" becomes "aé" and
        // a multi-byte character is never split.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (chars == maxChars) {
                text.resize(i);
                break;
            }
            ++chars;
        }
    }
    return text;
}

} // namespace

std::string SkippedLinesMessage(int64_t skipped) {
    return "読み飛ばした行: " + std::to_string(skipped);
}

TSimulation::TSimulation(const TSisu& sisu, IndexLineStore* store) : m_sisu(sisu), m_store(store) {
    // Without a shared store the simulation makes and owns its own, so m_store is never null after
    // construction.
    if (!m_store) {
        m_ownStore = std::make_unique<IndexLineStore>(sisu);
        m_store = m_ownStore.get();
    }
    m_slotList.fill(-1);
}

const std::vector<IndexLine>& TSimulation::SlotLines(int slot) const {
    static const std::vector<IndexLine> kNone;
    // Out-of-range slots and slots without a kind share one static empty list, so callers can
    // always take data() and size().
    if (slot < 0 || slot >= kSlots || m_slotList[slot] < 0) return kNone;
    return m_lists[static_cast<size_t>(m_slotList[slot])];
}

int64_t TSimulation::SkippedLines() const {
    return m_skipped;
}

int TSimulation::CollectIndexLines(const SimulationConditions& c, const CancelToken* cancel, CollectStatus& status,
                                   const CollectProgress& progress) {
    // Every call starts from scratch: kinds, lists, slot map, skipped count and status are reset
    // before any read.
    m_kinds.clear();
    m_lists.clear();
    m_slotList.fill(-1);
    m_skipped = 0;
    status = {};

    std::array<std::string, kSlots> codes = {c.conditionKinds[0], c.conditionKinds[1], c.conditionKinds[2],
                                             c.bets[0].kind,      c.bets[1].kind,      c.bets[2].kind};
    // Distinct kinds in slot order; a slot of an already listed kind shares its list.
    for (int s = 0; s < kSlots; ++s) {
        if (codes[s].empty()) continue;
        auto it = std::find(m_kinds.begin(), m_kinds.end(), codes[s]);
        if (it == m_kinds.end()) {
            m_kinds.push_back(codes[s]);
            m_slotList[s] = static_cast<int>(m_kinds.size()) - 1;
        } else {
            m_slotList[s] = static_cast<int>(it - m_kinds.begin());
        }
    }
    m_lists.resize(m_kinds.size());

    // The kinds of the run: the side's kind of each code, and with both sides the other side's
    // kind at the same list position.
    struct Job {
        size_t list;
        Side side;
        int pos;
    };
    std::vector<Job> jobs;
    for (size_t i = 0; i < m_kinds.size(); ++i) {
        const int pos = SimulationKindPosition(m_sisu, c.side, m_kinds[i]);
        if (pos < 0) continue; // unknown kind: no lines (the checks refuse such a rule)
        jobs.push_back({i, c.side, pos});
        // With both sides, the NAR kind at the same list position is added only when NAR has that
        // many kinds. Its lines are appended after the JRA lines in the same list.
        if (c.bothSides && pos < m_sisu.KindCount(Side::NAR)) jobs.push_back({i, Side::NAR, pos});
    }
    int done = 0;
    for (const Job& job : jobs) {
        auto step = [&](int d, int total) {
            // Each read gets 1000 progress units; half of the second of three reads reports 1500
            // of 3000. The max keeps a total of 0 from dividing by zero.
            if (progress) progress(done * 1000 + d * 1000 / std::max(total, 1), static_cast<int>(jobs.size()) * 1000);
        };
        const IndexLineList* list =
            m_store->Collect(job.side, job.pos, c.dateFrom, c.dateTo, status, cancel, CollectProgress(step));
        // A failed or cancelled read returns at once, leaving the lists partly filled; status
        // carries the result and message.
        if (!list) return status.result;
        std::vector<IndexLine>& lines = m_lists[job.list];
        lines.insert(lines.end(), list->lines.begin(), list->lines.end());
        m_skipped += list->skippedLines;
        ++done;
    }
    return 0;
}

SimulationResult TSimulation::Simulate(const SimulationConditions& c, RaceOdds* odds, const CancelToken* cancel,
                                       bool withBetText, const CollectProgress& progress) {
    CollectStatus status;
    const int rc = CollectIndexLines(c, cancel, status, progress);
    if (rc != 0) {
        SimulationResult r;
        r.result = rc;
        // A cancel gets the fixed cancel message; any other failure passes on the store's message.
        r.message = rc == kResultCancelled ? kSimulationCancelledMessage : status.message;
        return r;
    }
    return RunSimulation(c, odds, cancel, withBetText);
}

SimulationResult TSimulation::RunSimulation(const SimulationConditions& c, RaceOdds* odds, const CancelToken* cancel,
                                            bool withBetText) {
    SimulationResult res;
    res.skippedLines = m_skipped;
    const std::vector<IndexLine>& driver = SlotLines(3);
    // Without driver lines the result is empty but still carries the skipped-line count.
    if (driver.empty()) return res;

    std::array<Cursor, kSlots> cursors;
    for (int s = 0; s < kSlots; ++s) {
        const std::vector<IndexLine>& l = SlotLines(s);
        cursors[s] = {l.data(), l.data() + l.size()};
    }
    std::array<bool, 3> pageRanOut{};
    const int32_t dateFrom = c.DateFromInt(), dateTo = c.DateToInt();
    const int betType = c.betType;
    const SimulationRule rule = SimulationRule::Compile(c);

    // Per-race outcome in walk order, for the curve and the streak figures; reserved once.
    struct Outcome {
        int32_t date;
        bool hit;
        int64_t purchase;
        int64_t payout;
    };
    std::vector<Outcome> outcomes;
    outcomes.reserve(driver.size());
    if (c.aggregation == 1) res.rows.reserve(driver.size());

    bool periodOpen = false;
    int32_t periodKey = 0;
    SimulationTotals period;
    auto flushPeriod = [&]() {
        SimulationRow row;
        row.isPeriod = true;
        row.date = c.aggregation == 3 ? ZeroPad(periodKey, 6) : ZeroPad(periodKey, 8);
        row.figures = period;
        res.rows.push_back(std::move(row));
        period = {};
    };

    std::array<DecodedLine, 3> pageDecoded, condDecoded;
    DecodedLine* pages[3] = {nullptr, nullptr, nullptr};
    const DecodedLine* conds[3] = {nullptr, nullptr, nullptr};
    EvaluationScratch scratch;
    RaceEvaluation ev;
    for (size_t i = 0; i < driver.size(); ++i) {
        if (cancel && cancel->Cancelled()) {
            res.result = kResultCancelled;
            res.message = kSimulationCancelledMessage;
            break;
        }
        const IndexLine& line = driver[i];
        const int32_t date = line.Date();
        if (date < dateFrom || date > dateTo) continue;

        bool skip = false;
        for (int q = 1; q < 3; ++q) {
            pages[q] = nullptr;
            // A bet page without a kind, or whose lines ran out, puts no limit on the race. A page
            // with lines left but none for this race key drops the race.
            if (c.bets[q].kind.empty() || pageRanOut[q]) continue;
            Cursor& cur = cursors[3 + q];
            const IndexLine* found = cur.Seek(line.key);
            if (cur.Empty()) {
                pageRanOut[q] = true; // no further lines: the page no longer restricts
                continue;
            }
            if (!found) {
                skip = true;
                break;
            }
            pageDecoded[q].Decode(*found);
            pages[q] = &pageDecoded[q];
        }
        if (skip) continue;
        pageDecoded[0].Decode(line);
        pages[0] = &pageDecoded[0];
        // A condition tab that is on but has no line for the race is passed as null; EvaluateRace
        // decides what that means.
        for (size_t p = 0; p < 3; ++p) {
            conds[p] = nullptr;
            if (!rule.conditions[p].on) continue;
            if (const IndexLine* cl = cursors[p].Seek(line.key)) {
                condDecoded[p].Decode(*cl);
                conds[p] = &condDecoded[p];
            }
        }

        EvaluateRace(rule, pages, conds, odds, scratch, ev);
        if (ev.stage == RaceEvaluation::kFiltered) continue;
        // A period opens for every race that passes the filters, even one that is not counted, so
        // a period row can have zero races. Monthly keys are yyyymm (date / 100).
        if (c.aggregation >= 2) {
            const int32_t key = c.aggregation == 3 ? date / 100 : date;
            if (!periodOpen || key != periodKey) {
                if (periodOpen) flushPeriod();
                periodOpen = true;
                periodKey = key;
            }
        }
        if (ev.stage != RaceEvaluation::kCounted) continue;

        SimulationTotals race;
        race.races = 1;
        race.hitRaces = ev.hits > 0 ? 1 : 0;
        race.points = ev.points;
        race.hits = ev.hits;
        race.purchase = ev.purchase;
        race.payout = ev.payout;
        auto add = [](SimulationTotals& t, const SimulationTotals& r) {
            t.races += r.races;
            t.hitRaces += r.hitRaces;
            t.points += r.points;
            t.hits += r.hits;
            t.purchase += r.purchase;
            t.payout += r.payout;
        };
        add(res.totals, race);
        if (c.aggregation >= 2) add(period, race);
        outcomes.push_back({date, ev.hits > 0, ev.purchase, ev.payout});
        if (c.aggregation == 1) {
            SimulationRow row;
            row.date = ZeroPad(date, 8);
            row.course.assign(line.data + 8, 2);
            row.race = Digits(line.data + 10, 2);
            row.figures = race;
            if (withBetText) {
                if (c.oddsFilter) {
                    row.betText =
                        CutUtf8(KaimeMatrixToText(betType, c.multi, false, kMaxHorseNumber, scratch.matrix), 4101);
                } else {
                    SelectionFlags flags{};
                    for (size_t j = 0; j < 3; ++j)
                        for (int h = 1; h <= kMaxHorseNumber; ++h)
                            flags[j][static_cast<size_t>(h)] = (ev.chosen[j] >> h) & 1u;
                    Selections sel{kEmptySelection, kEmptySelection, kEmptySelection};
                    ApplyFlagsToSelections(flags, sel);
                    row.betText = KaimeToText(betType, c.betForm, c.multi, sel, false);
                }
            }
            res.rows.push_back(std::move(row));
        }
    }
    // The last open period is flushed here, as the loop flushes only when the key changes.
    if (periodOpen && c.aggregation >= 2) flushPeriod();

    // Figures in date order (a two-side run walks JRA first, then southern Kanto).
    std::stable_sort(outcomes.begin(), outcomes.end(),
                     [](const Outcome& a, const Outcome& b) { return a.date < b.date; });
    int64_t cumulative = 0, peak = 0, streak = 0;
    ProfitCurvePoint point;
    for (const Outcome& o : outcomes) {
        // The peak starts at 0, so early losses count toward drawdown. For the race results -100,
        // +300 and -200, the cumulative sums are -100, 200 and 0, and the maximum drawdown is 200.
        cumulative += o.payout - o.purchase;
        peak = std::max(peak, cumulative);
        res.maxDrawdown = std::max(res.maxDrawdown, peak - cumulative);
        streak = o.hit ? 0 : streak + 1;
        res.longestLosingStreak = std::max(res.longestLosingStreak, streak);
        res.largestPayout = std::max(res.largestPayout, o.payout);
        // The point is never reset, so each curve point holds the running purchase and payout up
        // to the end of its date. A date of 0 marks that no point exists yet.
        if (point.date != 0 && point.date != o.date) res.curve.push_back(point);
        point.date = o.date;
        point.purchase += o.purchase;
        point.payout += o.payout;
    }
    if (point.date != 0) res.curve.push_back(point);
    return res;
}

} // namespace varnello
