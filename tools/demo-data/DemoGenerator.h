#pragma once
// Writes a complete demo data folder: product files, index day files of every kind, the payout and
// odds tables below "db", the folder-backed link folders ("link/jv", "link/nv") with stored and
// real-time data, sample pattern files and the link version files. The output depends only on the
// options: the same options give byte-identical files.
#include "DemoModel.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <string>

namespace varnello::demo {

struct DemoOptions {
    std::filesystem::path out;
    Date from;
    Date to;
    Date today;           // races after this day have cards, indices and early odds but no results
    int oddsWeeks = 8;    // odds tables and link folders for the last weeks of the period
    int realtimeDays = 7; // real-time link files for the last days of the period
    uint64_t seed = 1;
    bool jra = true;
    bool nar = true;
    bool parallel = true;   // generate the two sides on two threads
    bool force = false;     // write into a folder that already holds files
    bool writeFiles = true; // false: build every race and count the realism figures only
    // Keeps every day file of the vendor kinds (ABV, HIT) also in DemoVendor/<kind>/<yyyy>/ for
    // the demo vendor service (varnello-demo-vendor), and holds back each side's newest race day
    // of those kinds from the folder, so that a download brings it.
    bool vendorService = false;
};

// Stake and return of one betting rule over the settled races, in yen, counted the way a backtest
// of the rule counts them: a race counts when the rule buys at least one point and its bet type
// has payouts; a point on a scratched horse is bought and lost.
struct RuleReturn {
    int64_t races = 0, stake = 0, payout = 0;
    void Add(int64_t stakeYen, int64_t payoutYen) {
        ++races;
        stake += stakeYen;
        payout += payoutYen;
    }
    double Rate() const { return stake > 0 ? static_cast<double>(payout) / static_cast<double>(stake) : 0.0; }
};

// The years the model's calendar covers; the period and --today must lie within them.
constexpr int kFirstDemoYear = 1970;
constexpr int kLastDemoYear = 2099;
// Empty when the dates of the options lie within the supported years, else what is wrong.
std::string DemoPeriodProblem(const DemoOptions& options);

// Realism figures of what was written, per side.
struct SideStats {
    int64_t dates = 0, courseDays = 0, races = 0, settledRaces = 0, runners = 0;
    int64_t favouriteWins = 0;
    double favouriteOddsSum = 0;
    std::array<int64_t, kIndexKinds> rank1Wins{};
    std::array<int64_t, kIndexKinds> rank1ValueSum{};
    std::array<double, kPoolCount> inverseOddsSum{};
    std::array<int64_t, kPoolCount> soldRaces{};
    std::array<double, kPoolCount> inverseOddsMin{}, inverseOddsMax{};
    std::array<int64_t, kPoolCount> payoutSum{}; // yen per 100 over settled races
    // Simple rules a punter tries first, 100 yen a point: win on the favourite; win or place on
    // index rank r (r = 1..18, races with at least r runners); place on ranks 1-3 (three points);
    // the trifecta box of ranks 1-5 (60 points).
    RuleReturn favouriteWin;
    std::array<std::array<RuleReturn, kMaxRunners>, kIndexKinds> winOnRank{}, placeOnRank{};
    std::array<RuleReturn, kIndexKinds> placeOnTop3{}, trifectaBoxTop5{};
    int64_t deadHeats = 0, scratches = 0, gradedRaces = 0;
    int64_t filesWritten = 0, bytesWritten = 0;
};

struct DemoResult {
    SideStats jra, nar;
};

// Progress lines ("jra 2019: 3456 races") go to this sink when set.
using ProgressSink = std::function<void(const std::string&)>;

// Generates the folder; throws std::runtime_error when a file cannot be written, when the folder
// already holds files and force is not set (a data folder in use is never overwritten by mistake),
// or, before anything is written, when a date lies outside the supported years.
DemoResult GenerateDemoData(const DemoOptions& options, const ProgressSink& progress = {});

// The --stats JSON of a run.
nlohmann::ordered_json StatsJson(const DemoOptions& options, const DemoResult& result);

} // namespace varnello::demo
