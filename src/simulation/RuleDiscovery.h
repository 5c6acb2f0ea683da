#pragma once
// Rule discovery ("ルール探索"): tries every rule of a space the user bounds on a training period
// and reports the best ones on a later validation period, with the figures that tell a real edge
// from luck.
//
// A candidate rule is an ordinary pattern: a bet (type, form, a set of index ranks on the first
// bet page), an index bound (the index of one rank within [from, to] on the first condition page),
// an odds bound, and race conditions (racecourse, distance band, field size). The candidates that
// share a bet and bounds differ only in race conditions, so the walk judges each such bet once per
// race (through the batch of the simulation) and adds the race into every race-condition cell it
// falls in; the figures of a cell are exactly those of a backtest of the candidate's pattern.
//
// Walk-forward: the validation period is cut into `folds` consecutive slices of whole days. For
// fold k the training period is the given one followed by the slices before fold k (it grows as
// time goes on), the best `top` candidates of that training are chosen and then judged on fold k
// alone, as a punter would have used them. Reported per rule: races, hits, return rate, profit and
// maximum drawdown on both periods; on validation a 95% interval for the return rate (bootstrap
// over race days, fixed seed, so a run is repeatable).
//
// Multiple testing: the expectedByChance of a rule is the number of candidates expected to reach its
// training return if no candidate had any edge (every true return 100%, each candidate's spread
// and skew from its own races); a training winner is only interesting when this is well below 1. The adjusted bound of
// a rule is its training return less the Bonferroni margin for the candidates tried. A rule is called profitable out of
// sample only when the lower end of its validation interval is above 100%.
//
// Money is whole yen in 64 bits, rates are percentages. Texts are UTF-8 except the pattern's
// fields (CP932 as stored). The cancel flag may be set from another thread.
#include "index/Side.h"
#include "platform/CancelToken.h"
#include "racelist/PatternFile.h"
#include "simulation/SimulationBatch.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace varnello {

class IndexLineStore;
class RaceOdds;
class TSisu;

struct IntRange {
    int from = 0, to = 0;
    bool operator==(const IntRange&) const = default;
};

// The space of candidate rules. Every list holds the choices of one dimension; an empty range
// ({0, 0}) in a bound or band list is the choice "no condition".
struct DiscoverySpace {
    std::vector<int> betTypes{1, 2};       // 1 win, 2 place, 4 quinella, 5 wide, 6 exacta, 7 trio, 8 trifecta
    std::vector<std::string> forms{"box"}; // "box": the rank set boxed (win/place: a point per rank);
                                           // "wheel": the set's first rank as axis, the rest as partners
    int maxRank = 5;                       // ranks 1..maxRank
    int maxSetSize = 2;                    // rank sets up to this size (at least the bet's places)
    int boundRank = 1;                     // the rank whose index the bounds limit
    std::vector<IntRange> indexBounds{{0, 0}, {70, 90}, {75, 90}, {80, 90}, {85, 90}};
    std::vector<std::pair<double, double>> oddsBounds{{0, 0}}; // odds of every point, from stored odds
    bool eachCourse = true;                                    // every racecourse of the side besides all of them
    std::vector<IntRange> distanceBands{{0, 0}, {1000, 1400}, {1401, 1800}, {1801, 2200}, {2201, 4000}};
    std::vector<IntRange> fieldSizes{{0, 0}, {5, 10}, {11, 14}, {15, 18}};
    int minRaces = 100;   // fewest training races a candidate needs
    int64_t stake = 100;  // yen per point
    int resamples = 2000; // bootstrap resamples
    uint64_t seed = 1;
};

// Reads a space from JSON text (keys as the struct's fields; missing keys keep the defaults).
// nullopt with error when the text is not such an object or a value is out of range.
std::optional<DiscoverySpace> ParseDiscoverySpace(const std::string& json, std::string& error);

struct DiscoveryRequest {
    Side side = Side::JRA;
    std::string kind;                         // index kind code ("NKNJRA")
    int32_t trainFrom = 0, trainTo = 0;       // yyyymmdd
    int32_t validateFrom = 0, validateTo = 0; // yyyymmdd, after the training period
    int folds = 1;
    int top = 10;
    DiscoverySpace space;
};

// Figures of one rule over one period.
struct PeriodFigures {
    int32_t from = 0, to = 0;
    int64_t races = 0, hits = 0, hitRaces = 0;
    int64_t purchase = 0, payout = 0;
    int64_t maxDrawdown = 0;
    double returnRate = 0;     // percent
    double returnRateLow = 0;  // validation: 95% bootstrap interval over race days;
    double returnRateHigh = 0; // training: the multiple-testing adjusted lower bound in Low
    int64_t Profit() const { return payout - purchase; }
};

struct DiscoveredRule {
    int fold = 1;
    std::string description; // "単勝 1位 / 1位指数 80-90 / 東京 / 1401-1800m / 11-14頭"
    PatternRec pattern;      // the rule as a pattern (dates open, stake of the space)
    PeriodFigures train, validate;
    double expectedByChance = 0; // candidates of the fold expected to reach its training return by chance
    bool Profitable() const { return validate.returnRateLow > 100.0; }
};

struct DiscoveryReport {
    int result = 0; // 0; kResultCancelled; kResultNoData no race of the kind in the training period; kResultException a
                    // read error
    std::string message;
    int64_t candidates = 0;            // rules tried per fold
    int64_t eligibleCandidates = 0;    // of them with at least minRaces training races (first fold)
    double expectedByChance = 0;       // of the best rule of the first fold
    std::vector<DiscoveredRule> rules; // fold by fold, best training return first
    // Pooled over the chosen rules of every fold, on their folds: the walk-forward result.
    PeriodFigures outOfSample;
    std::string verdict; // plain words: whether any rule beats the takeout out of sample
};

struct DiscoveryProgress {
    int done = 0, total = 0; // thousandths of the steps (reading, each fold's training and validation)
    std::string what;        // UTF-8
};

// Runs a discovery; progress may be called from worker threads (one call at a time).
DiscoveryReport DiscoverRules(const TSisu& sisu, IndexLineStore& store, const DiscoveryRequest& request,
                              const CancelToken* cancel,
                              const std::function<void(const DiscoveryProgress&)>& progress = {},
                              const std::function<std::unique_ptr<RaceOdds>()>& makeOdds = {});

// "yyyymmdd-yyyymmdd" into two dates; false when not two valid dates in order.
bool ParsePeriod(const std::string& text, int32_t& from, int32_t& to);

// The bootstrap interval (percent) of payout / purchase over days resampled with replacement.
void BootstrapReturnInterval(const std::vector<DayFigures>& days, int resamples, uint64_t seed, double& low,
                             double& high);

} // namespace varnello
