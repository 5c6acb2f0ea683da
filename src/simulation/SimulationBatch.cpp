/*
 * Runs many backtest rules over index lines held in a store. Collect reads into the store, in
 * parallel, each (side, kind position) that any rule reads and the store does not yet hold for the
 * rules' combined date span. Run groups the rules by their driving line sequence and cuts each
 * group into blocks. Worker threads walk a block's driver once; the other lists follow with
 * forward cursors, and each of their lines is decoded at most once per race for all the rules of
 * the block. Counted races feed one Accumulator per rule, and its figures go to the rule's own
 * slot of the output.
 */
#include "simulation/SimulationBatch.h"

#include "index/TSisu.h"
#include "platform/ResultCodes.h"
#include "racelist/TRaceOdds.h"
#include "simulation/RuleEvaluator.h"

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>

namespace varnello {

// Zero asks for the hardware count; hardware_concurrency may report 0, hence the floor of 1.
unsigned BatchThreads(unsigned requested) {
    if (requested > 0) return requested;
    return std::max(1u, std::thread::hardware_concurrency());
}

namespace {

// The ordering lets a std::set drop kind lists that several rules or slots share.
struct KindRef {
    Side side;
    int pos;
    bool operator<(const KindRef& o) const { return std::tie(side, pos) < std::tie(o.side, o.pos); }
};

// The kind lists a rule reads (both sides: the JRA kind and the NAR kind at the same position).
std::vector<KindRef> ListsOfSlot(const TSisu& sisu, const SimulationConditions& c, const std::string& code) {
    std::vector<KindRef> out;
    const int pos = SimulationKindPosition(sisu, c.side, code);
    // An unknown code gives no list; the NAR twin is added only when that position exists among
    // the NAR kinds.
    if (pos < 0) return out;
    out.push_back({c.side, pos});
    if (c.bothSides && pos < sisu.KindCount(Side::NAR)) out.push_back({Side::NAR, pos});
    return out;
}

// Slots 0-2 are the condition pages and 3-5 bet pages 0-2, so slot 3 is the driving kind; an empty
// string leaves a slot unused.
std::array<std::string, 6> SlotCodes(const SimulationConditions& c) {
    return {c.conditionKinds[0], c.conditionKinds[1], c.conditionKinds[2],
            c.bets[0].kind,      c.bets[1].kind,      c.bets[2].kind};
}

// A non-owning view of lines; size 0 means there is nothing to walk or look up.
struct Span {
    const IndexLine* data = nullptr;
    size_t size = 0;
};

// A forward-only cursor; seeked at every driving line, so with lines in key order it finds exactly
// the line of each key.
struct Cursor {
    const IndexLine* cur = nullptr;
    const IndexLine* end = nullptr;
    bool Empty() const { return cur == end; }
    // The cursor never moves back, so keys must not decrease between calls. With keys 10, 20, 30:
    // Seek(20) returns the 20 line, Seek(25) stops on 30 and returns null, and a later Seek(20)
    // also returns null.
    const IndexLine* Seek(int64_t key) {
        while (cur != end && cur->key < key)
            ++cur;
        return (cur != end && cur->key == key) ? cur : nullptr;
    }
};

// The running figures of one rule in date order.
class Accumulator {
public:
    explicit Accumulator(bool withDays) : m_withDays(withDays) {}
    // Calls must come in date order, because the balance, streak and day entries depend on
    // sequence. The balance is payout minus purchase, summed; the peak starts at 0, so an opening
    // loss counts as drawdown. Nets of +500, -300 and -400 give balances 500, 200, -200, a peak of
    // 500 and a drawdown of 700. Any race with a hit resets the losing streak.
    void Add(int32_t date, const RaceEvaluation& ev) {
        SimulationTotals& t = m_fig.totals;
        ++t.races;
        t.hitRaces += ev.hits > 0 ? 1 : 0;
        t.points += ev.points;
        t.hits += ev.hits;
        t.purchase += ev.purchase;
        t.payout += ev.payout;
        m_cumulative += ev.payout - ev.purchase;
        m_peak = std::max(m_peak, m_cumulative);
        m_fig.maxDrawdown = std::max(m_fig.maxDrawdown, m_peak - m_cumulative);
        m_streak = ev.hits > 0 ? 0 : m_streak + 1;
        m_fig.longestLosingStreak = std::max(m_fig.longestLosingStreak, m_streak);
        m_fig.largestPayout = std::max(m_fig.largestPayout, ev.payout);
        if (m_withDays) {
            // A new day entry opens only when the date differs from the last entry's.
            if (m_fig.days.empty() || m_fig.days.back().date != date) m_fig.days.push_back({date, 0, 0, 0, 0});
            DayFigures& d = m_fig.days.back();
            ++d.races;
            d.hitRaces += ev.hits > 0 ? 1 : 0;
            d.purchase += ev.purchase;
            d.payout += ev.payout;
        }
    }
    // Moves the figures out; Add or Take after this works on a moved-from object.
    BatchFigures Take() { return std::move(m_fig); }

private:
    bool m_withDays;
    BatchFigures m_fig;
    int64_t m_cumulative = 0, m_peak = 0, m_streak = 0;
};

// A rule of a block with the lists of its slots (indexes into the block's lists, -1: none).
struct BlockRule {
    // Position of the rule in the rules vector and in the output.
    size_t index;
    SimulationRule rule;
    bool bothSides;
    std::array<int, 3> condList{-1, -1, -1};
    std::array<int, 3> pageList{-1, -1, -1}; // pages 1 and 2 (0 is the driver)
};

// A counted race of a both-side rule, held until its walk ends.
struct Outcome {
    int32_t date;
    RaceEvaluation ev;
};

} // namespace

int SimulationBatch::Collect(const std::vector<SimulationConditions>& rules, const CancelToken* cancel,
                             CollectStatus& status, unsigned threads, const CollectProgress& progress) {
    // The dates are eight-digit strings, so string min and max give the union of the rules' spans.
    status = {};
    std::string from = "99999999", to = "00000000";
    std::set<KindRef> kinds;
    for (const SimulationConditions& c : rules) {
        from = std::min(from, c.dateFrom);
        to = std::max(to, c.dateTo);
        for (const std::string& code : SlotCodes(c))
            if (!code.empty())
                for (const KindRef& k : ListsOfSlot(m_sisu, c, code))
                    kinds.insert(k);
    }
    std::vector<KindRef> todo;
    for (const KindRef& k : kinds)
        if (!m_store.Holds(k.side, k.pos, from, to)) todo.push_back(k);
    // Everything is already held: no folder is read, and status stays cleared.
    if (todo.empty()) return 0;

    // A worker writes only the index it took, so lists and results need no lock; the
    // post-increment on next hands each index to exactly one worker.
    std::vector<std::unique_ptr<IndexLineList>> lists(todo.size());
    std::vector<CollectStatus> results(todo.size());
    std::atomic<size_t> next{0};
    std::atomic<int> filesDone{0};
    std::mutex progressLock;
    auto worker = [&]() {
        for (size_t i = next++; i < todo.size(); i = next++) {
            lists[i] = std::make_unique<IndexLineList>();
            lists[i]->side = todo[i].side;
            const std::filesystem::path folder = m_sisu.KindFolderPath(todo[i].side, todo[i].pos);
            // A kind without a folder keeps an empty list and a default result, and is still
            // stored below.
            if (folder.empty()) continue;
            int last = 0;
            // The callback's done is per folder and cumulative, so only its rise since the last
            // call goes into the shared count. The total is that folder's total times the list
            // count, an estimate.
            results[i] = CollectKindFolder(folder, todo[i].side, from, to, *lists[i], cancel, [&](int done, int total) {
                filesDone += done - last;
                last = done;
                if (progress) {
                    std::lock_guard<std::mutex> lock(progressLock);
                    progress(filesDone.load(), total * static_cast<int>(todo.size()));
                }
            });
        }
    };
    // No more threads than lists; the calling thread works too, so n - 1 are spawned.
    const unsigned n = std::min<unsigned>(BatchThreads(threads), static_cast<unsigned>(todo.size()));
    std::vector<std::thread> pool;
    for (unsigned i = 1; i < n; ++i)
        pool.emplace_back(worker);
    worker();
    for (std::thread& t : pool)
        t.join();
    for (size_t i = 0; i < todo.size(); ++i) {
        if (results[i].result != 0) {
            status = results[i];
            return status.result;
        }
    }
    for (size_t i = 0; i < todo.size(); ++i)
        m_store.Put(todo[i].side, todo[i].pos, from, to, std::move(lists[i]));
    return 0;
}

int SimulationBatch::Run(const std::vector<SimulationConditions>& rules, const BatchOptions& options,
                         std::vector<BatchFigures>& out) const {
    // Every rule gets an entry; one with no driver lines or no counted race keeps zero figures.
    out.assign(rules.size(), {});

    // The line sequence of every (side, kind position, both sides) the rules walk or look up: the
    // held list itself, or the JRA lines followed by the NAR lines.
    std::deque<std::vector<IndexLine>> joined;
    // The joined vectors live in a deque, whose emplace_back leaves earlier elements in place, so
    // spans into them stay valid.
    std::map<std::tuple<int, int, bool>, Span> spans;
    auto spanOf = [&](const SimulationConditions& c, const std::string& code) -> Span {
        const int pos = SimulationKindPosition(m_sisu, c.side, code);
        if (pos < 0) return {};
        // bothSides is part of the key because the same list can be walked alone or joined with
        // the NAR list.
        const auto key = std::make_tuple(static_cast<int>(c.side), pos, c.bothSides);
        if (auto it = spans.find(key); it != spans.end()) return it->second;
        Span s;
        const IndexLineList* first = m_store.Find(c.side, pos);
        const IndexLineList* second =
            c.bothSides && pos < m_sisu.KindCount(Side::NAR) ? m_store.Find(Side::NAR, pos) : nullptr;
        // The lists are joined only when both have lines; otherwise the non-empty first is used,
        // or else the second, even when it is empty.
        if (second && !second->lines.empty() && first && !first->lines.empty()) {
            std::vector<IndexLine>& v = joined.emplace_back();
            v.reserve(first->lines.size() + second->lines.size());
            v.insert(v.end(), first->lines.begin(), first->lines.end());
            v.insert(v.end(), second->lines.begin(), second->lines.end());
            s = {v.data(), v.size()};
        } else if (first && !first->lines.empty()) {
            s = {first->lines.data(), first->lines.size()};
        } else if (second) {
            s = {second->lines.data(), second->lines.size()};
        }
        // Caching gives every rule with the same key the same data pointer, which the grouping and
        // listIndex compare.
        spans[key] = s;
        return s;
    };

    // Groups by driving lines, in rule order.
    struct Group {
        Span driver;
        std::vector<size_t> rules;
    };
    std::vector<Group> groups;
    std::map<const IndexLine*, size_t> groupOf;
    std::vector<std::array<Span, 6>> slotSpans(rules.size());
    for (size_t i = 0; i < rules.size(); ++i) {
        const SimulationConditions& c = rules[i];
        const auto codes = SlotCodes(c);
        for (size_t s = 0; s < 6; ++s)
            if (!codes[s].empty()) slotSpans[i][s] = spanOf(c, codes[s]);
        const Span driver = slotSpans[i][3];
        if (driver.size == 0) continue; // nothing to walk: zero figures
        // Rules are grouped by the driver's data pointer, so rules sharing a cached span share one
        // walk.
        auto [it, added] = groupOf.emplace(driver.data, groups.size());
        if (added) groups.push_back({driver, {}});
        groups[it->second].rules.push_back(i);
    }

    // Blocks: enough for every thread to have a few, few enough that each race is decoded rarely.
    const unsigned threads = BatchThreads(options.threads);
    struct Task {
        size_t group;
        size_t begin, end;
    };
    std::vector<Task> tasks;
    for (size_t g = 0; g < groups.size(); ++g) {
        const size_t n = groups[g].rules.size();
        // ceil(n / (2 * threads)), clamped to 1-128. With 8 threads, 100 rules give blocks of 7
        // (15 tasks), and 5000 rules give 128.
        const size_t block = std::clamp<size_t>((n + threads * 2 - 1) / (threads * 2), 1, 128);
        for (size_t b = 0; b < n; b += block)
            tasks.push_back({g, b, std::min(n, b + block)});
    }
    // Longest walks first.
    std::stable_sort(tasks.begin(), tasks.end(), [&](const Task& a, const Task& b) {
        // Cost is driver lines times rules, largest first, so short tasks fill in at the end; the
        // stable sort keeps group order among ties.
        return groups[a.group].driver.size * (a.end - a.begin) > groups[b.group].driver.size * (b.end - b.begin);
    });

    std::atomic<size_t> next{0};
    std::atomic<int64_t> done{0};
    std::atomic<bool> cancelled{false};
    std::mutex progressLock;
    // Progress counts tasks, not races.
    const int64_t total = static_cast<int64_t>(tasks.size());

    auto runTask = [&](const Task& task, RaceOdds* odds) {
        const Group& group = groups[task.group];
        // The lists of the block besides the driver, each with one cursor and one decoded line.
        std::vector<Span> lists;
        // Spans match by data and size, so rules of the block that read the same list share one
        // cursor and one decoded line.
        auto listIndex = [&](Span s) -> int {
            for (size_t i = 0; i < lists.size(); ++i)
                if (lists[i].data == s.data && lists[i].size == s.size) return static_cast<int>(i);
            lists.push_back(s);
            return static_cast<int>(lists.size()) - 1;
        };
        std::vector<BlockRule> block;
        block.reserve(task.end - task.begin);
        // The block's date span, used to skip driver lines that no rule of the block wants.
        int32_t minDate = 99999999, maxDate = 0;
        for (size_t k = task.begin; k < task.end; ++k) {
            const size_t i = group.rules[k];
            BlockRule br{i, SimulationRule::Compile(rules[i]), rules[i].bothSides, {-1, -1, -1}, {-1, -1, -1}};
            for (size_t p = 0; p < 3; ++p)
                if (br.rule.conditions[p].on) br.condList[p] = listIndex(slotSpans[i][p]);
            for (size_t q = 1; q < 3; ++q)
                if (!rules[i].bets[q].kind.empty()) br.pageList[q] = listIndex(slotSpans[i][3 + q]);
            minDate = std::min(minDate, br.rule.dateFrom);
            maxDate = std::max(maxDate, br.rule.dateTo);
            block.push_back(std::move(br));
        }
        std::vector<Cursor> cursors(lists.size());
        for (size_t l = 0; l < lists.size(); ++l)
            cursors[l] = {lists[l].data, lists[l].data + lists[l].size};
        std::vector<const IndexLine*> found(lists.size());
        // empty marks a cursor that has passed its last line; decodedFlag is reset at every driver
        // line.
        std::vector<char> empty(lists.size()), decodedFlag(lists.size());
        std::vector<DecodedLine> decoded(lists.size());
        DecodedLine driverLine;

        std::vector<Accumulator> acc;
        acc.reserve(block.size());
        for (size_t r = 0; r < block.size(); ++r)
            acc.emplace_back(options.withDays);
        std::vector<std::vector<Outcome>> pending(block.size()); // both-sides rules: sorted at the end

        // Decodes the found line on its first request for this driver line and reuses it after;
        // null when the list has no line with the driver's key.
        auto line = [&](int l) -> DecodedLine* {
            if (!found[static_cast<size_t>(l)]) return nullptr;
            if (!decodedFlag[static_cast<size_t>(l)]) {
                decoded[static_cast<size_t>(l)].Decode(*found[static_cast<size_t>(l)]);
                decodedFlag[static_cast<size_t>(l)] = 1;
            }
            return &decoded[static_cast<size_t>(l)];
        };

        EvaluationScratch scratch;
        RaceEvaluation ev;
        for (size_t i = 0; i < group.driver.size; ++i) {
            // Cancellation is polled every 256 driver lines; a cancelled task returns without
            // writing its rules' output.
            if ((i & 255) == 0 && options.cancel && options.cancel->Cancelled()) {
                cancelled = true;
                return;
            }
            const IndexLine& dl = group.driver.data[i];
            const int32_t date = dl.Date();
            if (date < minDate || date > maxDate) continue;
            for (size_t l = 0; l < lists.size(); ++l) {
                found[l] = cursors[l].Seek(dl.key);
                empty[l] = cursors[l].Empty();
                decodedFlag[l] = 0;
            }
            bool driverDecoded = false;
            for (size_t r = 0; r < block.size(); ++r) {
                const BlockRule& br = block[r];
                if (date < br.rule.dateFrom || date > br.rule.dateTo) continue;
                DecodedLine* pages[3] = {nullptr, nullptr, nullptr};
                bool skip = false;
                for (size_t q = 1; q < 3 && !skip; ++q) {
                    const int l = br.pageList[q];
                    // A list with lines left but none for this key drops the race for this rule.
                    if (l < 0 || empty[static_cast<size_t>(l)]) continue; // no further lines: no restriction
                    pages[q] = line(l);
                    if (!pages[q]) skip = true;
                }
                if (skip) continue;
                // The driver is decoded once per line, and only when some rule gets past its page
                // lookups.
                if (!driverDecoded) {
                    driverLine.Decode(dl);
                    driverDecoded = true;
                }
                pages[0] = &driverLine;
                const DecodedLine* conds[3] = {nullptr, nullptr, nullptr};
                for (size_t p = 0; p < 3; ++p)
                    if (br.condList[p] >= 0) conds[p] = line(br.condList[p]);
                EvaluateRace(br.rule, pages, conds, odds, scratch, ev);
                // onCounted runs on worker threads with no lock held.
                if (ev.stage != RaceEvaluation::kCounted) continue;
                if (options.onCounted) options.onCounted(br.index, dl, ev);
                // Both-side outcomes are held so the Accumulator still sees dates in order.
                if (br.bothSides)
                    pending[r].push_back({date, ev});
                else
                    acc[r].Add(date, ev);
            }
        }
        for (size_t r = 0; r < block.size(); ++r) {
            // A two-side walk goes through JRA, then southern Kanto: the figures go by date.
            std::stable_sort(pending[r].begin(), pending[r].end(),
                             [](const Outcome& a, const Outcome& b) { return a.date < b.date; });
            for (const Outcome& o : pending[r])
                acc[r].Add(o.date, o.ev);
            // Each rule belongs to exactly one task, so each output entry is written by one
            // thread.
            out[block[r].index] = acc[r].Take();
        }
    };

    auto worker = [&]() {
        // Each worker makes its own RaceOdds, used by all of its tasks; once any worker sees
        // cancellation, no new task is taken.
        std::unique_ptr<RaceOdds> odds = options.makeOdds ? options.makeOdds() : nullptr;
        for (size_t t = next++; t < tasks.size() && !cancelled; t = next++) {
            runTask(tasks[t], odds.get());
            const int64_t d = ++done;
            if (options.progress) {
                std::lock_guard<std::mutex> lock(progressLock);
                options.progress(d, total);
            }
        }
    };
    // At least one worker, the caller, runs even with no tasks.
    const unsigned n = std::min<unsigned>(threads, static_cast<unsigned>(std::max<size_t>(tasks.size(), 1)));
    std::vector<std::thread> pool;
    for (unsigned i = 1; i < n; ++i)
        pool.emplace_back(worker);
    worker();
    for (std::thread& t : pool)
        t.join();
    // After a cancel, rules in tasks that did not finish keep zero figures.
    return cancelled ? kResultCancelled : 0;
}

} // namespace varnello
