#pragma once
// Many rules over one period at once (every saved pattern, the candidates of rule discovery).
//
// Collect reads each index kind the rules use once, over the union of their date ranges (the day
// files of different kinds on several threads). Run groups the rules by the lines that drive their
// walk (the first bet page's kind and side), cuts each group into blocks and hands the blocks to a
// pool of threads sized to the machine; a block walks its group's races once, decodes each race's
// lines once and judges every rule of the block on it with the per-race work of the one-rule run
// (RuleEvaluator). The figures of a rule are therefore those of TSimulation on the same rule.
//
// Money is whole yen in 64 bits. Not owned: the kind lists (TSisu) and the line store. The cancel
// flag may be set from any thread; it is tested between files and every few hundred races. The
// progress callback is called from the worker threads, one call at a time.
#include "platform/CancelToken.h"
#include "simulation/IndexLineStore.h"
#include "simulation/SimulationConditions.h"
#include "simulation/TSimulation.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace varnello {

class RaceOdds;
class TSisu;
struct RaceEvaluation;

// The counted races of one race day.
struct DayFigures {
    int32_t date = 0; // yyyymmdd
    int32_t races = 0, hitRaces = 0;
    int64_t purchase = 0, payout = 0;
};

// The figures of one rule, as TSimulation gives them (maximum drawdown, losing streak and largest
// payout in date order over the counted races).
struct BatchFigures {
    SimulationTotals totals;
    int64_t maxDrawdown = 0;
    int64_t longestLosingStreak = 0;
    int64_t largestPayout = 0;
    std::vector<DayFigures> days; // in date order, when asked for
};

struct BatchOptions {
    unsigned threads = 0; // 0: one per core
    const CancelToken* cancel = nullptr;
    std::function<void(int64_t done, int64_t total)> progress;
    bool withDays = false;
    // Called for every counted race of a rule, in walk order, from the thread that walks the rule
    // (a rule is walked by one thread), so per-rule state needs no lock.
    std::function<void(size_t rule, const IndexLine& line, const RaceEvaluation& ev)> onCounted;
    // The odds source of one worker (rules with an odds filter read it); null: no odds.
    std::function<std::unique_ptr<RaceOdds>()> makeOdds;
};

// The pool size for threads = 0: the machine's cores (at least one).
unsigned BatchThreads(unsigned requested);

class SimulationBatch {
public:
    SimulationBatch(const TSisu& sisu, IndexLineStore& store) : m_sisu(sisu), m_store(store) {}

    // Reads every kind list the rules need that the store does not hold over the union of their
    // ranges. 0; kResultCancelled; kResultException a read error (status.message tells which).
    int Collect(const std::vector<SimulationConditions>& rules, const CancelToken* cancel, CollectStatus& status,
                unsigned threads = 0, const CollectProgress& progress = {});

    // Runs every rule over the collected lists; out gets one entry per rule. 0; kResultCancelled (the
    // figures are incomplete).
    int Run(const std::vector<SimulationConditions>& rules, const BatchOptions& options,
            std::vector<BatchFigures>& out) const;

private:
    const TSisu& m_sisu;
    IndexLineStore& m_store;
};

} // namespace varnello
