#pragma once
// The simulation ("馬券シミュレーション"): backtests one betting rule over the stored index lines.
//
// CollectIndexLines reads the index lines of the run's date range for the six index-kind slots
// (condition pages 0-2, bet pages 3-5); slots of one kind share one list, so each day file is read
// once per run. RunSimulation walks the races of the first bet page's list in key order with a
// forward-only cursor per slot, keeps the races that pass the race and index conditions, builds the
// rule's bet for each, judges it against the race's payouts and totals stakes and returns.
//
// Money is whole yen in 64 bits (stake per point x points, payout per 100 yen x stake / 100).
// Row texts are UTF-8; dates are "yyyymmdd" (per month "yyyymm").
//
// Not owned: the kind lists (TSisu), the shared line store when one is given, the odds of the race
// (RaceOdds, only read when the rule filters by odds; may be null, then no bet passes the filter).
// The cancel flag may be set from another thread; it is tested between files and between races.
#include "platform/CancelToken.h"
#include "simulation/IndexLineStore.h"
#include "simulation/SimulationConditions.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace varnello {

class RaceOdds;
class TSisu;

struct SimulationTotals {
    int64_t races = 0;    // races counted (bought)
    int64_t hitRaces = 0; // races with at least one hit
    int64_t points = 0;
    int64_t hits = 0;
    int64_t purchase = 0; // yen
    int64_t payout = 0;   // yen
    int64_t Profit() const { return payout - purchase; }
};

// A result row: one race (aggregation per race) or one period (per day or month).
struct SimulationRow {
    bool isPeriod = false;
    std::string date;   // race: "yyyymmdd"; period: "yyyymmdd" or "yyyymm"
    std::string course; // race: "06"
    int race = 0;
    std::string betText; // race, when asked for: the bet notation
    SimulationTotals figures;
    bool Hit() const { return figures.hits > 0; }
};

// One race day of the profit curve: cumulative figures after the day's counted races.
struct ProfitCurvePoint {
    int32_t date = 0; // yyyymmdd
    int64_t purchase = 0;
    int64_t payout = 0;
    int64_t Profit() const { return payout - purchase; }
};

struct SimulationResult {
    int result = 0; // 0; kResultCancelled (the rows so far stay); kResultException a read error
    std::string message;
    SimulationTotals totals;
    std::vector<SimulationRow> rows;
    // In date order over the counted races: the deepest fall of cumulative profit below its
    // previous peak (yen), the most races in a row without a hit, the largest payout of one race.
    int64_t maxDrawdown = 0;
    int64_t longestLosingStreak = 0;
    int64_t largestPayout = 0;
    int64_t skippedLines = 0; // malformed index lines left out ("読み飛ばした行")
    std::vector<ProfitCurvePoint> curve;
};

inline constexpr const char* kSimulationCancelledMessage = "シミュレーションがキャンセルされました。";

// "読み飛ばした行: N".
std::string SkippedLinesMessage(int64_t skipped);

class TSimulation {
public:
    static constexpr int kSlots = 6;

    // store: a shared store (all patterns at once), or null for one of the simulation's own.
    explicit TSimulation(const TSisu& sisu, IndexLineStore* store = nullptr);

    // Fills the six slots for the conditions' date range and side(s). 0; kResultCancelled;
    // kResultException when a folder could not be listed or a file read (status.message tells which).
    int CollectIndexLines(const SimulationConditions& c, const CancelToken* cancel, CollectStatus& status,
                          const CollectProgress& progress = {});

    // Walks the races of the collected slots. withBetText: fill the bet text of race rows.
    SimulationResult RunSimulation(const SimulationConditions& c, RaceOdds* odds, const CancelToken* cancel,
                                   bool withBetText = true);

    // Collect, then run; a collection failure is the result.
    SimulationResult Simulate(const SimulationConditions& c, RaceOdds* odds, const CancelToken* cancel,
                              bool withBetText = true, const CollectProgress& progress = {});

    // The lines of a slot after collection (JRA lines, then NAR lines in a two-side run).
    const std::vector<IndexLine>& SlotLines(int slot) const;
    int64_t SkippedLines() const;

private:
    const TSisu& m_sisu;
    std::unique_ptr<IndexLineStore> m_ownStore;
    IndexLineStore* m_store;
    // One line list per distinct kind code of the run; slots refer to them.
    std::vector<std::string> m_kinds;
    std::vector<std::vector<IndexLine>> m_lists;
    std::array<int, kSlots> m_slotList{};
    int64_t m_skipped = 0;
};

} // namespace varnello
