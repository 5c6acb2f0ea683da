#include "simulation/TSimulation.h"

#include "frame/CodeTables.h"
#include "index/IndexRecord.h"
#include "index/TSisu.h"
#include "platform/DateTime.h"
#include "platform/RecordFields.h"
#include "racelist/BetModel.h"
#include "racelist/TCountYukoBet.h"
#include "racelist/TPattern.h"

#include <algorithm>
#include <cstring>

namespace varnello {

namespace {

// Fixed-width field readers on a well-formed line (the store checked the digits).
inline int Digits(const char* p, int n) {
    int v = 0;
    for (int i = 0; i < n; ++i)
        v = v * 10 + (p[i] - '0');
    return v;
}
inline int At(const IndexLine& l, int pos, int n) {
    return Digits(l.data + pos - 1, n);
}
inline bool TextIn(const char* p, const std::string& from, const std::string& to) {
    // Two-byte texts compared as texts.
    const std::string_view v(p, 2);
    return v >= from && v <= to;
}
inline int RunnersOf(const IndexLine& l) {
    return At(l, 17, 2);
}
inline int HorseOfRank(const IndexLine& l, int rank) {
    return At(l, 47 + 7 * (rank - 1), 2);
}
inline int IndexOfRank(const IndexLine& l, int rank) {
    return At(l, 49 + 7 * (rank - 1), 3);
}

// A payout slot's number at place i (two digits); blanks read as 0.
inline int ComboNumber(const char* p, int i) {
    const char a = p[2 * i], b = p[2 * i + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9') return 0;
    return (a - '0') * 10 + (b - '0');
}

struct PayoutBlock {
    int pos;        // 1-based position of the first slot
    int comboWidth; // characters of the combination
    int slots;
};

PayoutBlock BlockOf(int betType) {
    if (!betmath::IsKnownBetType(betType)) return {0, 0, 0};
    const index_layout::PayoutBlock& b = index_layout::kPayoutBlocks[betType];
    return {static_cast<int>(b.pos), static_cast<int>(b.comboWidth), b.slots};
}

bool ComboUnused(const char* p, int width) {
    for (int i = 0; i < width; ++i)
        if (p[i] != '0' && p[i] != ' ') return false;
    return true;
}

// A forward-only cursor over a slot's lines.
struct Cursor {
    const IndexLine* cur = nullptr;
    const IndexLine* end = nullptr;
    bool Empty() const { return cur == end; }
    // Advances past smaller keys; the line with the key, or null.
    const IndexLine* Seek(int64_t key) {
        while (cur != end && cur->key < key)
            ++cur;
        return (cur != end && cur->key == key) ? cur : nullptr;
    }
};

std::string CutUtf8(std::string text, size_t maxChars) {
    size_t chars = 0;
    for (size_t i = 0; i < text.size(); ++i) {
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
    if (!m_store) {
        m_ownStore = std::make_unique<IndexLineStore>(sisu);
        m_store = m_ownStore.get();
    }
    m_slotList.fill(-1);
}

const std::vector<IndexLine>& TSimulation::SlotLines(int slot) const {
    static const std::vector<IndexLine> kNone;
    if (slot < 0 || slot >= kSlots || m_slotList[slot] < 0) return kNone;
    return m_lists[static_cast<size_t>(m_slotList[slot])];
}

int64_t TSimulation::SkippedLines() const {
    return m_skipped;
}

int TSimulation::CollectIndexLines(const SimulationConditions& c, const std::atomic<bool>* cancel,
                                   CollectStatus& status, const CollectProgress& progress) {
    m_kinds.clear();
    m_lists.clear();
    m_slotList.fill(-1);
    m_skipped = 0;
    status = {};

    std::array<std::string, kSlots> codes = {c.conditionKinds[0], c.conditionKinds[1], c.conditionKinds[2],
                                            c.bets[0].kind,           c.bets[1].kind,           c.bets[2].kind};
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
        if (c.bothSides && pos < m_sisu.KindCount(Side::NAR)) jobs.push_back({i, Side::NAR, pos});
    }
    int done = 0;
    for (const Job& job : jobs) {
        auto step = [&](int d, int total) {
            if (progress) progress(done * 1000 + d * 1000 / std::max(total, 1), static_cast<int>(jobs.size()) * 1000);
        };
        const IndexLineList* list =
            m_store->Collect(job.side, job.pos, c.dateFrom, c.dateTo, status, cancel, CollectProgress(step));
        if (!list) return status.result;
        std::vector<IndexLine>& lines = m_lists[job.list];
        lines.insert(lines.end(), list->lines.begin(), list->lines.end());
        m_skipped += list->skippedLines;
        ++done;
    }
    return 0;
}

SimulationResult TSimulation::Simulate(const SimulationConditions& c, RaceOdds* odds, const std::atomic<bool>* cancel,
                                       bool withBetText, const CollectProgress& progress) {
    CollectStatus status;
    const int rc = CollectIndexLines(c, cancel, status, progress);
    if (rc != 0) {
        SimulationResult r;
        r.result = rc;
        r.message = rc == -901 ? kSimulationCancelledMessage : status.message;
        return r;
    }
    return RunSimulation(c, odds, cancel, withBetText);
}

SimulationResult TSimulation::RunSimulation(const SimulationConditions& c, RaceOdds* odds,
                                            const std::atomic<bool>* cancel, bool withBetText) {
    SimulationResult res;
    res.skippedLines = m_skipped;
    const std::vector<IndexLine>& driver = SlotLines(3);
    if (driver.empty()) return res;

    std::array<Cursor, kSlots> cursors;
    for (int s = 0; s < kSlots; ++s) {
        const std::vector<IndexLine>& l = SlotLines(s);
        cursors[s] = {l.data(), l.data() + l.size()};
    }
    std::array<bool, 3> pageRanOut{};
    const int32_t dateFrom = c.DateFromInt(), dateTo = c.DateToInt();
    const int betType = c.betType;
    const bool jraEastWest = c.eastWest == "1" || c.eastWest == "2" || c.eastWest == "3";
    const char eastWestCode = c.eastWest.empty() ? '5' : c.eastWest[0];
    const PayoutBlock block = BlockOf(betType);
    const int places = PlacesOfType(betType);
    const bool ordered = IsOrderedType(betType);
    PatternRec namePattern; // the race-name test of the pattern engine
    namePattern.raceName = c.raceName;
    namePattern.raceNameExact = c.raceNameExact;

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

    CombinationMatrix matrix;
    SelectionFlags chosen{};
    SelectionFlags pageFlags{};

    // The race test of one page's line; the first page also moves the period on.
    auto raceTest = [&](const IndexLine& l, bool first) -> bool {
        const char* d = l.data;
        if (ComboNumber(d + 190, 0) == 0) return false; // no results yet
        if (jraEastWest && l.key < IndexLine::kSideKeyOffset && d[24] != eastWestCode) return false;
        if (!TextIn(d + 8, c.courseFrom, c.courseTo)) return false;
        if (!TextIn(d + 10, c.raceFrom, c.raceTo)) return false;
        if (!TextIn(d + 16, c.runnersFrom, c.runnersTo)) return false;
        const int distance = Digits(d + 19, 4), track = d[18] - '0', going = d[23] - '0';
        if (distance < c.distanceFrom || distance > c.distanceTo) return false;
        if (track < c.trackFrom || track > c.trackTo) return false;
        if (going < c.goingFrom || going > c.goingTo) return false;
        if (!c.raceName.empty() && !MatchRaceName(namePattern, std::string_view(d + 25, 20))) return false;
        for (int p = 0; p < 3; ++p) {
            if (c.conditionKinds[p].empty()) continue;
            Cursor& cur = cursors[p];
            if (SlotLines(p).empty()) return false;
            const IndexLine* cl = cur.Seek(l.key);
            if (!cl) return false;
            const int runners = RunnersOf(*cl);
            for (const SimRankCondition& rc : c.ranks[p]) {
                if (rc.rank <= 0) continue;
                if (rc.rank > 18 || runners < rc.rank) return false;
                const int v = IndexOfRank(*cl, rc.rank);
                if (v < rc.from || v > rc.to) return false;
            }
            for (const SimDiffCondition& dc : c.diffs[p]) {
                if (!dc.active) continue;
                if (dc.rankA < 1 || dc.rankA > 18 || dc.rankB < 1 || dc.rankB > 18) return false;
                if (runners < dc.rankA || runners < dc.rankB) return false;
                const int diff = IndexOfRank(*cl, dc.rankA) - IndexOfRank(*cl, dc.rankB);
                if (diff < dc.from || diff > dc.to) return false;
            }
        }
        if (first && c.aggregation >= 2) {
            const int32_t date = l.Date();
            const int32_t key = c.aggregation == 3 ? date / 100 : date;
            if (!periodOpen || key != periodKey) {
                if (periodOpen) flushPeriod();
                periodOpen = true;
                periodKey = key;
            }
        }
        return true;
    };

    // The page's choice of horses per position into pageFlags.
    auto choose = [&](const IndexLine& l, const SimBetPage& page) {
        for (auto& row : pageFlags)
            row.fill(false);
        const int runners = RunnersOf(l);
        auto pick = [&](int pos, int rank) {
            const int h = HorseOfRank(l, rank);
            if (h < 1 || h > kMaxHorseNumber) return;
            if (c.excludeScratched && l.data[171 + h] == '1') return;
            pageFlags[pos][h] = true;
        };
        switch (page.mode) {
        case kSelectMarks:
            for (int j = 0; j < 3; ++j)
                for (int k = 0; k < kPatternRanks; ++k)
                    if (page.marks[j][k]) pick(j, k + 1);
            break;
        case kSelectIndex:
            for (int i = 1; i <= kIndexRunnerSlots; ++i) {
                const int v = IndexOfRank(l, i);
                for (int j = 0; j < 3; ++j)
                    if (page.indexFrom[j] <= v && v <= page.indexTo[j]) pick(j, i);
            }
            break;
        case kSelectPercent:
            for (int j = 0; j < 3; ++j) {
                const int last = std::min(runners * page.percent[j] / 100, kIndexRunnerSlots);
                for (int i = 1; i <= last; ++i)
                    pick(j, i);
            }
            break;
        default:
            break; // a page with a kind and no mode chooses nothing
        }
    };

    const IndexLine* pageLine[3] = {nullptr, nullptr, nullptr};
    for (size_t i = 0; i < driver.size(); ++i) {
        if (cancel && cancel->load(std::memory_order_relaxed)) {
            res.result = -901;
            res.message = kSimulationCancelledMessage;
            break;
        }
        const IndexLine& line = driver[i];
        const int32_t date = line.Date();
        if (date < dateFrom || date > dateTo) continue;

        pageLine[0] = &line;
        bool skip = false;
        for (int q = 1; q < 3; ++q) {
            pageLine[q] = nullptr;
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
            pageLine[q] = found;
        }
        if (skip) continue;

        bool passed = true;
        for (int q = 0; q < 3 && passed; ++q)
            if (pageLine[q]) passed = raceTest(*pageLine[q], q == 0);
        if (!passed) continue;

        // Horses chosen by every evaluated page; a page not evaluated chooses every horse.
        for (auto& row : chosen)
            row.fill(true);
        for (int q = 0; q < 3; ++q) {
            if (!pageLine[q]) continue;
            choose(*pageLine[q], c.bets[q]);
            for (int j = 0; j < 3; ++j)
                for (int h = 1; h <= kMaxHorseNumber; ++h)
                    chosen[j][h] = chosen[j][h] && pageFlags[j][h];
        }
        for (auto& row : chosen)
            row[0] = false;
        const SelectionFlags chosenBeforeExpansion = chosen;
        int points = ExpandSelections(betType, c.betForm, c.multi, chosen, matrix);
        if (points > 0 && c.oddsFilter) {
            const char* d = line.data;
            if (odds) odds->EnsureRace(Date{Digits(d, 4), Digits(d + 4, 2), Digits(d + 6, 2)}, std::string_view(d + 8, 2),
                                       Digits(d + 10, 2));
            matrix.ForEachSet(betType, [&](int a, int b, int cc) {
                const int64_t o = odds ? static_cast<int64_t>(odds->OddsTenths(betType, a, b, cc)) * 1000 : 0;
                if (o == 0 || o < c.oddsLower || o > c.oddsUpper) matrix.Set(a, b, cc, false);
            });
            points = matrix.CountPoints(betType);
        }
        if (points <= 0) continue;

        // Judge against every payout entry of the type in the first page's line.
        bool hasResults = false;
        int64_t hits = 0, payout = 0;
        if (block.slots > 0) {
            const int width = block.comboWidth;
            for (int s = 0; s < block.slots; ++s) {
                const char* p = line.data + block.pos - 1 + s * (width + 9);
                if (ComboUnused(p, width)) break;
                hasResults = true;
                int n[3] = {ComboNumber(p, 0), places >= 2 ? ComboNumber(p, 1) : 0, places >= 3 ? ComboNumber(p, 2) : 0};
                if (!ordered) {
                    if (places >= 2 && n[0] > n[1]) std::swap(n[0], n[1]);
                    if (places >= 3) {
                        if (n[1] > n[2]) std::swap(n[1], n[2]);
                        if (n[0] > n[1]) std::swap(n[0], n[1]);
                    }
                }
                if (matrix.Get(n[0], n[1], n[2])) {
                    ++hits;
                    payout += static_cast<int64_t>(Digits(p + width, 9)) * c.stake / 100;
                }
            }
        }
        if (!hasResults) continue; // no sale of the type: not counted

        const int64_t purchase = c.stake * points;
        SimulationTotals race;
        race.races = 1;
        race.hitRaces = hits > 0 ? 1 : 0;
        race.points = points;
        race.hits = hits;
        race.purchase = purchase;
        race.payout = payout;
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
        outcomes.push_back({date, hits > 0, purchase, payout});
        if (c.aggregation == 1) {
            SimulationRow row;
            row.date = ZeroPad(date, 8);
            row.course.assign(line.data + 8, 2);
            row.race = Digits(line.data + 10, 2);
            row.figures = race;
            if (withBetText) {
                if (c.oddsFilter) {
                    row.betText = CutUtf8(KaimeMatrixToText(betType, c.multi, false, kMaxHorseNumber, matrix), 4101);
                } else {
                    Selections sel{kEmptySelection, kEmptySelection, kEmptySelection};
                    ApplyFlagsToSelections(chosenBeforeExpansion, sel);
                    row.betText = KaimeToText(betType, c.betForm, c.multi, sel, false);
                }
            }
            res.rows.push_back(std::move(row));
        }
    }
    if (periodOpen && c.aggregation >= 2) flushPeriod();

    // Figures in date order (a two-side run walks JRA first, then southern Kanto).
    std::stable_sort(outcomes.begin(), outcomes.end(), [](const Outcome& a, const Outcome& b) { return a.date < b.date; });
    int64_t cumulative = 0, peak = 0, streak = 0;
    ProfitCurvePoint point;
    for (const Outcome& o : outcomes) {
        cumulative += o.payout - o.purchase;
        peak = std::max(peak, cumulative);
        res.maxDrawdown = std::max(res.maxDrawdown, peak - cumulative);
        streak = o.hit ? 0 : streak + 1;
        res.longestLosingStreak = std::max(res.longestLosingStreak, streak);
        res.largestPayout = std::max(res.largestPayout, o.payout);
        if (point.date != 0 && point.date != o.date) res.curve.push_back(point);
        point.date = o.date;
        point.purchase += o.purchase;
        point.payout += o.payout;
    }
    if (point.date != 0) res.curve.push_back(point);
    return res;
}

} // namespace varnello
