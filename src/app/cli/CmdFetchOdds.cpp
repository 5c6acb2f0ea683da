// varnello-cli fetch-odds --side jra|nar --date yyyymmdd --course CC --race N [--json]: the
// real-time odds of one race from the link into the odds tables.
#include "CliCommands.h"
#include "CliConfig.h"
#include "CliImport.h"

#include "frame/TErrorLog.h"
#include "platform/RecordFields.h"
#include "store/TOddsTables.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <ostream>

namespace varnello::cli {
namespace {

constexpr const char* kUsage = "usage: fetch-odds --side jra|nar --date yyyymmdd --course CC --race N [--json]";

// Checks all four options. The side word must parse, the date must be yyyymmdd, the course must be
// two characters, and the race must be 1-99. It then imports that race's odds through the side's
// link and prints the result code and the race key.
int RunFetchOdds(CliContext& ctx) {
    const auto sideWord = ctx.args.Option("side");
    const auto dateText = ctx.args.Option("date");
    const auto course = ctx.args.Option("course");
    const auto raceText = ctx.args.Option("race");
    if (!sideWord || !dateText || !course || !raceText) return UsageError(ctx, kUsage);
    const auto side = ParseSideWord(*sideWord);
    if (!side) return UsageError(ctx, "--side must be jra or nar");
    const auto date = Date::FromYmd(*dateText);
    if (!date) return UsageError(ctx, "--date must be a date yyyymmdd");
    // Exactly two characters that parse as a non-negative integer: "05" passes, and "-5" parses
    // but is negative, so it is rejected.
    if (course->size() != 2 || !ParseInt(*course) || *ParseInt(*course) < 0)
        return UsageError(ctx, "--course must be a two-digit racecourse code");
    const auto race = ParseInt(*raceText);
    if (!race || *race < 1 || *race > 99) return UsageError(ctx, "--race must be a race number 1-99");

    auto c = OpenCliConfig(ctx, false);
    if (!c) return 1;
    TConfig& config = *c->config;
    auto link = OpenSideLink(config, *side);
    TErrorLog log(ctx.dataDir / "logs", nullptr);
    std::unique_ptr<TOddsTables> tables;
    // JRA odds go into the JV tables and NAR odds into the NV tables. The import below writes
    // through this pointer, so it must be set before TLinkImport is built.
    if (*side == Side::JRA)
        tables = std::make_unique<TJVTables>(config, &log);
    else
        tables = std::make_unique<TNVTables>(config, &log);
    CliImportProgress progress(ctx.err);
    CancelToken cancel;
    // Ctrl+C sets the token for the lifetime of `stop`, which spans the fetch.
    StopOnSignal stop(cancel);
    TLinkImport import(*side, *link, *tables, config, &log, progress, cancel);
    const int result = import.FetchRaceOdds(*course, static_cast<int>(*race), *date);
    char raceNo[8];
    // %.2d pads the race to two digits (race 7 becomes "07"), so the key is always yyyymmdd, the
    // two-digit course and the two-digit race. It is printed whatever the fetch result.
    std::snprintf(raceNo, sizeof raceNo, "%.2d", static_cast<int>(*race));
    const std::string key = date->Ymd() + *course + raceNo;

    if (ctx.args.Flag("json")) {
        nlohmann::ordered_json out = {{"result", result}, {"key", key}, {"log", progress.Lines()}};
        ctx.out << out.dump() << "\n";
    } else {
        ctx.out << "result " << result << "\n"
                << "key " << key << "\n";
    }
    // kLinkNoData counts as success, so exit 1 means an actual failure code.
    return result == 0 || result == kLinkNoData ? 0 : 1;
}

// kUsage + 7 skips "usage: ". side, date, course and race take values, and json is a flag.
const CliCommandRegistrar kRegistrar({"fetch-odds",
                                      kUsage + 7,
                                      "fetches the real-time odds of one race from the link",
                                      RunFetchOdds,
                                      {"side", "date", "course", "race"},
                                      {"json"}});

} // namespace
} // namespace varnello::cli
