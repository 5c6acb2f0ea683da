// varnello-cli odds --side jra|nar --date YYYYMMDD --course CC --race N --type T --horses a[,b[,c]]
// [--json]: the stored odds of one bet, read through the race model.
#include "CliCommands.h"
#include "CliConfig.h"

#include "frame/CodeTables.h"
#include "platform/RecordFields.h"
#include "platform/ResultCodes.h"
#include "store/TRace.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <ostream>

namespace varnello::cli {
namespace {

// Checks every option of one bet, then loads the race through TRace and asks it for the odds of
// that combination. All validation runs before the configuration is opened, so a bad argument
// costs no file access. The bet counts as found only when the load returned 0, the lookup
// succeeded, the bet type is loaded and the stored cell is nonzero. Otherwise the odds are
// reported as 0, while the key from the lookup is still printed. A refused load is reported on
// stderr, still prints its line, and exits 1.
constexpr const char* kUsage =
    "usage: odds --side jra|nar --date YYYYMMDD --course CC --race N --type T --horses a[,b[,c]] [--json]";

// Bet types 1 and 2 take one number, 3 to 6 take two, and 7 and 8 take three; e.g. type 5 gives 2.
int HorsesOfType(int type) {
    return type <= 2 ? 1 : type <= 6 ? 2 : 3;
}

int RunOdds(CliContext& ctx) {
    const auto side = ctx.args.Option("side");
    const auto dateText = ctx.args.Option("date");
    const auto course = ctx.args.Option("course");
    const auto raceText = ctx.args.Option("race");
    const auto typeText = ctx.args.Option("type");
    const auto horsesText = ctx.args.Option("horses");
    if (!side || !dateText || !course || !raceText || !typeText || !horsesText) return UsageError(ctx, kUsage);
    if (*side != "jra" && *side != "nar") return UsageError(ctx, "--side must be jra or nar");
    const auto date = Date::FromYmd(*dateText);
    if (!date) return UsageError(ctx, "--date must be a date YYYYMMDD");
    if (course->size() != 2 || !ParseInt(*course) || *ParseInt(*course) < 0)
        return UsageError(ctx, "--course must be a two-digit racecourse code");
    const auto race = ParseInt(*raceText);
    if (!race || *race < 1 || *race > 99) return UsageError(ctx, "--race must be a race number");
    const auto type = ParseInt(*typeText);
    if (!type || *type < 1 || *type > 8) return UsageError(ctx, "--type must be a bet type 1-8");
    int horses[3] = {0, 0, 0};
    int count = 0;
    // Splits on commas; the last segment ends at the string's size and moves from past it, which
    // ends the loop. For "3,7": "3" (0 to 1), then "7" (2 to 3), then from is 4. A trailing comma
    // leaves an empty last segment for ParseInt.
    for (size_t from = 0; from <= horsesText->size();) {
        size_t comma = horsesText->find(',', from);
        if (comma == std::string::npos) comma = horsesText->size();
        const auto h = ParseInt(std::string_view(*horsesText).substr(from, comma - from));
        const int limit = *type == 3 ? kMaxBracket : *type <= 2 ? kMaxWinHorse : kMaxHorse;
        // The count check refuses a fourth number before it could be written past the three-slot
        // array.
        if (!h || *h < 1 || *h > limit || count == 3)
            return UsageError(ctx, "--horses: numbers 1-" + std::to_string(limit));
        horses[count++] = static_cast<int>(*h);
        from = comma + 1;
    }
    // e.g. type 7 given "3,7" has count 2 against 3 and is refused.
    if (count != HorsesOfType(static_cast<int>(*type)))
        return UsageError(ctx, "--horses: bet type " + *typeText + " takes " +
                                   std::to_string(HorsesOfType(static_cast<int>(*type))) + " number(s)");
    const int t = static_cast<int>(*type);
    // Types 4 and above forbid repeating the first two numbers, and types 7 and 8 also the third;
    // type 3 is not checked, so "2,2" passes there.
    if ((t >= 4 && (horses[0] == horses[1])) || (t >= 7 && (horses[0] == horses[2] || horses[1] == horses[2])))
        return UsageError(ctx, "--horses: the numbers of a combination must differ");

    auto c = OpenCliConfig(ctx, false);
    if (!c) return 1;
    TRace model(*c->config, nullptr);
    model.SetRace(*course, static_cast<int>(*race), *date);
    const int rc = model.Load(*side == "jra" ? Side::JRA : Side::NAR);
    // Only a message: the run goes on, so the key and the not-found text still appear, and the
    // exit code becomes 1 at the end.
    if (rc == kResultRefused) ctx.err << "varnello-cli: the odds tables of the race could not be read\n";
    double odds = 0;
    std::string key;
    const bool looked = model.LookupOdds(t, horses[0], horses[1], horses[2], odds, key);
    const bool found =
        rc == 0 && looked && model.IsTypeLoaded(t) && model.OddsCell(t, horses[0], horses[1], horses[2]) != 0;
    // Any value the lookup wrote is dropped when a condition fails, so no output shows odds for a
    // bet reported as not found.
    if (!found) odds = 0;

    if (ctx.args.Flag("json")) {
        nlohmann::ordered_json out = {{"found", found}, {"odds", odds}, {"key", key}};
        ctx.out << out.dump() << "\n";
    } else if (found) {
        char text[32];
        // One decimal, e.g. 12.34 prints as 12.3.
        std::snprintf(text, sizeof text, "%.1f", odds);
        ctx.out << key << " " << text << "\n";
    } else {
        ctx.out << key << " オッズなし\n";
    }
    return rc == kResultRefused ? 1 : 0;
}

// kUsage + 7 skips the seven characters of "usage: ", leaving the bare synopsis.
const CliCommandRegistrar kRegistrar({"odds",
                                      kUsage + 7,
                                      "prints the stored odds of one bet of a race",
                                      RunOdds,
                                      {"side", "date", "course", "race", "type", "horses"},
                                      {"json"}});

} // namespace
} // namespace varnello::cli
