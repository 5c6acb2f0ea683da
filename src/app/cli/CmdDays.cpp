// varnello-cli days --side jra|nar --kind CODE [--json]: the 20 newest race days of an index kind
// with their racecourses and graded races, as the race-day selection lists them.
#include "CliCommands.h"
#include "CliConfig.h"

#include "frame/LinkDirs.h"
#include "index/TSisu.h"
#include "store/RaceDayList.h"

#include <nlohmann/json.hpp>

#include <ostream>

namespace varnello::cli {
namespace {

constexpr const char* kUsage = "usage: days --side jra|nar --kind CODE [--json]";

// Requires --side and --kind. The side must be exactly "jra" or "nar", and anything else is a
// usage error (exit 2) before any file is opened.
int RunDays(CliContext& ctx) {
    const auto sideText = ctx.args.Option("side");
    const auto code = ctx.args.Option("kind");
    if (!sideText || !code) return UsageError(ctx, kUsage);
    if (*sideText != "jra" && *sideText != "nar") return UsageError(ctx, "--side must be jra or nar");
    const Side side = *sideText == "jra" ? Side::JRA : Side::NAR;

    auto c = OpenCliConfig(ctx, false);
    if (!c) return 1;
    TConfig& config = *c->config;
    // The JV link flag is set on the configuration from the link folders read via Varnello.ini and
    // the data folder, before the index kinds are loaded.
    config.JVLinkAvailable = LinkInstalled(ReadLinkDirs(config.Ini(), ctx.dataDir), LinkKind::JV);
    TSisu sisu(config, nullptr);
    sisu.LoadKinds(side);
    int kind = -1;
    // A kind matches by its full code or by its ShortCode. The loop does not stop at a match, so
    // when several kinds match, the last one wins. If none matches, `kind` stays -1.
    for (int k = 0; k < sisu.KindCount(side); ++k)
        if (sisu.Code(side, k) == *code || TSisu::ShortCode(sisu.Code(side, k)) == *code) kind = k;
    if (kind < 0) return UsageError(ctx, "--kind: no index kind " + *code + " on this side");

    // The race days are read from the chosen kind's folder on this side.
    const std::vector<RaceDayRow> days = ListRaceDays(sisu.KindFolderPath(side, kind), side);
    // ordered_json keeps the keys in insertion order (date, title, courses, graded). dump(-1, ...)
    // writes one line, and the replace handler substitutes invalid UTF-8 instead of throwing.
    if (ctx.args.Flag("json")) {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const RaceDayRow& d : days)
            list.push_back(
                {{"date", d.date.Ymd()}, {"title", d.title}, {"courses", d.courses}, {"graded", d.gradedRaces}});
        nlohmann::ordered_json out = {{"side", *sideText}, {"kind", sisu.Code(side, kind)}, {"days", list}};
        ctx.out << out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
    } else {
        // Text output is one tab-separated line per race day, with the courses and graded races
        // each flattened to text by the row's own helpers.
        for (const RaceDayRow& d : days)
            ctx.out << d.date.Ymd() << "\t" << d.title << "\t" << d.CoursesText() << "\t" << d.GradedText() << "\n";
    }
    return 0;
}

// kUsage + 7 skips the seven characters of "usage: ", so the help text starts at "days --side".
// side and kind take values and json is a flag.
const CliCommandRegistrar kRegistrar({"days",
                                      kUsage + 7,
                                      "the newest race days of an index kind with racecourses and graded races",
                                      RunDays,
                                      {"side", "kind"},
                                      {"json"}});

} // namespace
} // namespace varnello::cli
