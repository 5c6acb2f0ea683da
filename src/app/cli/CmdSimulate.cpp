// varnello-cli simulate: backtests a saved pattern over the stored index files, exactly as the
// simulation screen runs it, or ranks every saved pattern over a period (--all-patterns), using
// every core of the machine.
#include "CliCommands.h"
#include "CliConfig.h"
#include "frame/LinkDirs.h"

#include "frame/CodeTables.h"
#include "index/TSisu.h"
#include "platform/Cp932.h"
#include "platform/Prompter.h"
#include "platform/RecordFields.h"
#include "racelist/PatternFile.h"
#include "racelist/TPattern.h"
#include "racelist/TRaceOdds.h"
#include "simulation/SimulationBatch.h"
#include "simulation/SimulationConditions.h"
#include "simulation/TSimulation.h"
#include "store/TRace.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ostream>
#include <system_error>
#include <thread>

namespace varnello::cli {
namespace {

using Json = nlohmann::ordered_json;

// Runs one saved pattern through TSimulation, or loads every saved pattern and runs the usable
// ones together through SimulationBatch. Both paths read the pattern file into a PatternRec and
// let --from and --to change it; for a single pattern, --stake and --unit can change it as well.
// Each path then checks the stake before the conditions and builds SimulationConditions from the
// record. Odds come from a TRaceOdds over a TRace, and the batch path gets one such pair per call
// of its makeOdds factory. Results print as JSON or as tab-separated lines, with rates and yen
// texts formatted here from the simulation's totals; skipped index lines are reported on stderr
// after the output.
constexpr const char* kUsage = "usage: simulate --pattern FILE [--from yyyymmdd] [--to yyyymmdd] [--stake YEN] "
                               "[--unit total|race|day|month] [--exclude-scratched] [--json]\n"
                               "       simulate --all-patterns [--from yyyymmdd] [--to yyyymmdd] [--json]";

// Checks only for eight digits; a date such as 20241399 passes here.
bool IsDate8(const std::string& s) {
    return s.size() == 8 && std::all_of(s.begin(), s.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
}

// --from / --to override the pattern's dates: the range goes on, a bound not given keeps the
// pattern's (a single date of the pattern bounds both ends).
void OverrideDates(PatternRec& rec, const std::optional<std::string>& from, const std::optional<std::string>& to) {
    // With neither option given, the pattern keeps its own dates, including a single-date pattern.
    if (!from && !to) return;
    // A single-date pattern first copies its date to the end, so the bound that is not overridden
    // keeps it: a pattern on 20240301 with --from 20240101 runs from 20240101 to 20240301.
    if (!rec.dateRange) {
        rec.endYear = rec.startYear;
        rec.endMonth = rec.startMonth;
        rec.endDay = rec.startDay;
    }
    rec.dateRange = true;
    if (from) {
        // Split as yyyy, mm and dd, relying on IsDate8 having checked the length.
        rec.startYear = from->substr(0, 4);
        rec.startMonth = from->substr(4, 2);
        rec.startDay = from->substr(6, 2);
    }
    if (to) {
        rec.endYear = to->substr(0, 4);
        rec.endMonth = to->substr(4, 2);
        rec.endDay = to->substr(6, 2);
    }
}

std::string Yen(int64_t v) {
    std::string digits = std::to_string(v < 0 ? -v : v);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before each digit that has a multiple of three digits after it: 1234567
        // gives "1,234,567", and -1500 gives "-1,500".
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return (v < 0 ? "-" : "") + out;
}

std::string Rate(int64_t num, int64_t den) {
    // A zero denominator gives 0.0% rather than dividing by zero.
    if (den == 0) return "0.0%";
    char buf[32];
    // e.g. 3 hits out of 8 points gives "37.5%".
    std::snprintf(buf, sizeof buf, "%.1f%%", static_cast<double>(num) * 100.0 / static_cast<double>(den));
    return buf;
}

double RateValue(int64_t num, int64_t den) {
    if (den == 0) return 0.0;
    // Rounds to one decimal by adding 0.5 to the per-mille value and truncating: 2 of 3 is 666.67,
    // then 667, then 66.7.
    return static_cast<double>(
               static_cast<int64_t>(static_cast<double>(num) * 1000.0 / static_cast<double>(den) + 0.5)) /
           10.0;
}

// The kind lists as the program has them (JV-Link adds the mining kinds to the JRA list).
void LoadKinds(CliContext& ctx, TConfig& config, TSisu& sisu) {
    // Must be set before LoadJraKinds, because the JRA list depends on it.
    config.JVLinkAvailable = LinkInstalled(ReadLinkDirs(config.Ini(), ctx.dataDir), LinkKind::JV);
    sisu.LoadJraKinds();
    sisu.LoadNarKinds();
}

int RunOne(CliContext& ctx) {
    const bool json = ctx.args.Flag("json");
    const auto patternPath = ctx.args.Option("pattern");
    const auto from = ctx.args.Option("from"), to = ctx.args.Option("to");
    const auto stake = ctx.args.Option("stake"), unit = ctx.args.Option("unit");
    if ((from && !IsDate8(*from)) || (to && !IsDate8(*to))) return UsageError(ctx, "--from/--to: yyyymmdd");
    // The position in this list becomes rec.aggregation: total 0, race 1, day 2, month 3.
    static const char* const kUnits[] = {"total", "race", "day", "month"};
    int unitIndex = -1;
    if (unit) {
        for (int i = 0; i < 4; ++i)
            if (*unit == kUnits[i]) unitIndex = i;
        if (unitIndex < 0) return UsageError(ctx, "--unit: total, race, day or month");
    }

    PatternRec rec;
    try {
        // patternPath holds a value here because RunSimulate calls RunOne only after checking
        // --pattern.
        ReadPatternFile(*patternPath, rec, true);
    } catch (const std::exception& e) {
        ctx.err << "varnello-cli: " << TPattern::kLoadErrorMessage << ": " << e.what() << " (" << *patternPath << ")\n";
        return 1;
    }
    OverrideDates(rec, from, to);
    // --stake is copied as text and goes through CheckSimulationStake just like a saved stake.
    if (stake) rec.stake = *stake;
    if (unitIndex >= 0) rec.aggregation = unitIndex;

    auto c = OpenCliConfig(ctx, false);
    if (!c) return 1;
    TSisu sisu(*c->config, nullptr);
    LoadKinds(ctx, *c->config, sisu);
    // The stake is checked first, so a bad stake is the one reported even when the conditions are
    // also wrong.
    auto failure = CheckSimulationStake(rec.stake);
    if (!failure) failure = CheckSimulationConditions(rec, sisu);
    if (failure) {
        if (json)
            ctx.out << Json{{"result", 1}, {"message", failure->message}, {"control", failure->control}}.dump() << "\n";
        ctx.err << failure->message << "\n";
        return 1;
    }

    const SimulationConditions cond = BuildSimulationConditions(rec, ctx.args.Flag("exclude-scratched"));
    TRace race(*c->config, nullptr);
    TRaceOdds odds(race);
    TSimulation sim(sisu);
    const SimulationResult r = sim.Simulate(cond, &odds, nullptr, !json);
    // A failing result prints its message on stderr and, with --json, a result object carrying its
    // code; the exit status is 1.
    if (r.result != 0) {
        ctx.err << r.message << "\n";
        if (json) ctx.out << Json{{"result", r.result}, {"message", r.message}}.dump() << "\n";
        return 1;
    }
    const SimulationTotals& t = r.totals;
    if (json) {
        Json out = {{"result", 0},
                    {"races", t.races},
                    {"hitRaces", t.hitRaces},
                    {"points", t.points},
                    {"hits", t.hits},
                    {"purchase", t.purchase},
                    {"payout", t.payout},
                    {"profit", t.Profit()},
                    {"maxDrawdown", r.maxDrawdown},
                    {"longestLosingStreak", r.longestLosingStreak}};
        Json rows = Json::array();
        for (const SimulationRow& row : r.rows) {
            const SimulationTotals& f = row.figures;
            // Period rows carry race counts in place of course and race; race rows carry the
            // course and race number.
            if (row.isPeriod)
                rows.push_back({{"period", row.date},
                                {"points", f.points},
                                {"hits", f.hits},
                                {"purchase", f.purchase},
                                {"payout", f.payout},
                                {"races", f.races},
                                {"hitRaces", f.hitRaces}});
            else
                rows.push_back({{"date", row.date},
                                {"course", row.course},
                                {"race", row.race},
                                {"points", f.points},
                                {"hits", f.hits},
                                {"purchase", f.purchase},
                                {"payout", f.payout}});
        }
        out["rows"] = std::move(rows);
        ctx.out << out.dump() << "\n";
    } else {
        for (const SimulationRow& row : r.rows) {
            const SimulationTotals& f = row.figures;
            std::string date = row.date.substr(0, 4) + "/" + row.date.substr(4, 2);
            // An 8-character date gets its day; a shorter one, such as "202401", prints as
            // 2024/01.
            if (row.date.size() == 8) date += "/" + row.date.substr(6, 2);
            // Period rows leave the course and race columns empty. The columns are date, course,
            // race, bet text, hit mark, purchase, payout, point hit rate, race hit rate and
            // profit.
            ctx.out << date << "\t" << (row.isPeriod ? "" : CourseName(row.course)) << "\t"
                    << (row.isPeriod ? "" : std::to_string(row.race)) << "\t" << row.betText << "\t"
                    << (f.hits > 0 ? "的中" : "×") << "\t" << Yen(f.purchase) << "\t" << Yen(f.payout) << "\t"
                    << Rate(f.hits, f.points) << "\t" << Rate(f.hitRaces, f.races) << "\t" << Yen(f.Profit()) << "\n";
        }
        // The return rate is payout over purchase; the point and race hit rates are hits over
        // points and hit races over races.
        ctx.out << "対象レース数: " << t.races << "  的中レース数: " << t.hitRaces << "\n"
                << "購入金額: " << Yen(t.purchase) << "  配当金: " << Yen(t.payout) << "  収支: " << Yen(t.Profit())
                << "\n"
                << "回収率: " << Rate(t.payout, t.purchase) << "  点的中率: " << Rate(t.hits, t.points)
                << "  ﾚｰｽ的中率: " << Rate(t.hitRaces, t.races) << "\n"
                << "最大ドローダウン: " << Yen(r.maxDrawdown) << "  最長連敗: " << r.longestLosingStreak
                << "  最高配当: " << Yen(r.largestPayout) << "\n";
    }
    if (r.skippedLines > 0) ctx.err << SkippedLinesMessage(r.skippedLines) << "\n";
    return 0;
}

// One entry per pattern file, in list order. A non-empty message marks a pattern that could not be
// read or failed a check; its totals stay at their defaults.
struct Ranked {
    std::string name;
    std::string message; // refused: the check's message
    SimulationTotals totals;
    int64_t maxDrawdown = 0;
};

int RunAll(CliContext& ctx) {
    const bool json = ctx.args.Flag("json");
    const auto from = ctx.args.Option("from"), to = ctx.args.Option("to");
    if ((from && !IsDate8(*from)) || (to && !IsDate8(*to))) return UsageError(ctx, "--from/--to: yyyymmdd");

    auto c = OpenCliConfig(ctx, false);
    if (!c) return 1;
    TSisu sisu(*c->config, nullptr);
    LoadKinds(ctx, *c->config, sisu);
    SilentPrompter prompter;
    TPattern patterns(ctx.dataDir, sisu, prompter, nullptr);
    patterns.LoadPatternList();
    const std::vector<std::string>& files = patterns.FileNames();

    // Every pattern with its stake and unit as saved, refused ones kept with their message.
    std::vector<Ranked> ranked(files.size());
    // conds[i] is set only for patterns that passed both checks, and it keeps the same index as
    // ranked[i].
    std::vector<std::optional<SimulationConditions>> conds(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        // The pattern list's name for the pattern is what gets printed, not the file name.
        ranked[i].name = patterns.PatternAt(static_cast<int>(i)).name;
        PatternRec rec;
        try {
            ReadPatternFile(patterns.PatternDir() / files[i], rec, true);
        } catch (const std::exception& e) {
            ranked[i].message = std::string(TPattern::kLoadErrorMessage) + ": " + e.what();
            continue;
        }
        OverrideDates(rec, from, to);
        // Forced to 0, the value --unit total selects, so all patterns are compared on a single
        // total.
        rec.aggregation = 0;
        auto failure = CheckSimulationStake(rec.stake);
        if (!failure) failure = CheckSimulationConditions(rec, sisu);
        if (failure) {
            ranked[i].message = failure->message;
            continue;
        }
        conds[i] = BuildSimulationConditions(rec, false);
    }

    // Every kind the patterns use is read once, over the union of their ranges; then the patterns
    // are judged race by race in blocks on every core.
    std::vector<SimulationConditions> runnable;
    std::vector<size_t> runnableIndex;
    // runnableIndex[k] maps runnable[k] back to its slot in ranked, since refused patterns leave
    // gaps.
    for (size_t i = 0; i < conds.size(); ++i)
        if (conds[i]) runnable.push_back(*conds[i]), runnableIndex.push_back(i);
    IndexLineStore store(sisu);
    SimulationBatch batch(sisu, store);
    CollectStatus status;
    // Collect must run before Run; a failure here ends the command before any pattern is judged.
    if (batch.Collect(runnable, nullptr, status) != 0) {
        ctx.err << status.message << "\n";
        return 1;
    }
    BatchOptions options;
    // Each call builds its own TRace and TRaceOdds, so no two users of the factory share race
    // state.
    options.makeOdds = [&]() -> std::unique_ptr<RaceOdds> {
        struct Odds : RaceOdds {
            // race is declared before odds, so it is constructed first and odds is built over a
            // finished TRace; swapping the members would hand TRaceOdds a race that is not yet
            // constructed.
            explicit Odds(TConfig& config) : race(config, nullptr), odds(race) {}
            void EnsureRace(const Date& d, std::string_view course, int raceNo) override {
                odds.EnsureRace(d, course, raceNo);
            }
            int32_t OddsTenths(int type, int a, int b, int c) override { return odds.OddsTenths(type, a, b, c); }
            TRace race;
            TRaceOdds odds;
        };
        return std::make_unique<Odds>(*c->config);
    };
    std::vector<BatchFigures> figures;
    // figures[k] holds the results of runnable[k], which the loop below relies on.
    batch.Run(runnable, options, figures);
    for (size_t k = 0; k < runnable.size(); ++k) {
        ranked[runnableIndex[k]].totals = figures[k].totals;
        ranked[runnableIndex[k]].maxDrawdown = figures[k].maxDrawdown;
    }

    // Refused patterns sort after all others, and the rest go by profit, highest first.
    // stable_sort keeps the file-list order among equal profits and among the refused patterns.
    std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
        if (a.message.empty() != b.message.empty()) return a.message.empty();
        return a.totals.Profit() > b.totals.Profit();
    });
    if (json) {
        Json list = Json::array(), refused = Json::array();
        for (const Ranked& p : ranked) {
            if (!p.message.empty()) {
                refused.push_back({{"name", p.name}, {"message", p.message}});
                continue;
            }
            const SimulationTotals& t = p.totals;
            list.push_back({{"name", p.name},
                            {"profit", t.Profit()},
                            {"returnRate", RateValue(t.payout, t.purchase)},
                            {"races", t.races},
                            {"hitRaces", t.hitRaces},
                            {"hitRate", RateValue(t.hitRaces, t.races)},
                            {"purchase", t.purchase},
                            {"payout", t.payout},
                            {"maxDrawdown", p.maxDrawdown}});
        }
        // The replace handler writes invalid UTF-8 in names or messages as U+FFFD instead of
        // throwing.
        ctx.out << Json{{"result", 0}, {"patterns", list}, {"refused", refused}}.dump(-1, ' ', false,
                                                                                      Json::error_handler_t::replace)
                << "\n";
    } else {
        // Only ranked patterns take a number; refused ones print "-" with their message instead.
        int rank = 0;
        for (const Ranked& p : ranked) {
            if (!p.message.empty()) {
                ctx.out << "-\t" << p.name << "\t" << p.message << "\n";
                continue;
            }
            const SimulationTotals& t = p.totals;
            ctx.out << ++rank << "\t" << p.name << "\t収支 " << Yen(t.Profit()) << "\t回収率 "
                    << Rate(t.payout, t.purchase) << "\tレース " << t.races << "\t的中率 " << Rate(t.hitRaces, t.races)
                    << "\n";
        }
    }
    // The skipped-line count comes from the shared store, so it is counted once over all patterns.
    if (store.SkippedLines() > 0) ctx.err << SkippedLinesMessage(store.SkippedLines()) << "\n";
    return 0;
}

int RunSimulate(CliContext& ctx) {
    // --all-patterns takes precedence over --pattern when both are given.
    if (ctx.args.Flag("all-patterns")) return RunAll(ctx);
    if (!ctx.args.Option("pattern")) return UsageError(ctx, kUsage);
    return RunOne(ctx);
}

// --pattern is listed as an ordinary value option because --all-patterns needs none; RunSimulate
// checks for it.
const CliCommandRegistrar kRegistrar({"simulate",
                                      "simulate --pattern FILE [--from yyyymmdd] [--to yyyymmdd] [--stake YEN] "
                                      "[--unit total|race|day|month] [--exclude-scratched] [--json] | simulate "
                                      "--all-patterns [--from yyyymmdd] [--to yyyymmdd] [--json]",
                                      "backtests a pattern over the stored index files, or ranks every pattern",
                                      RunSimulate,
                                      {"pattern", "from", "to", "stake", "unit"},
                                      {"json", "exclude-scratched", "all-patterns"}});

} // namespace
} // namespace varnello::cli
