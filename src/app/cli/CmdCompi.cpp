// varnello-cli compi show|set: the manual entry of the daily computer index without the screen.
// "show" prints the races of a day file with the horse numbers and index values typed so far;
// "set" types the horse numbers and index values of one race from rank 1 on, with the checks and
// messages of the entry screen (a refused value saves nothing and exits 1), and saves the race.
#include "CliCommands.h"
#include "CliConfig.h"

#include "frame/CodeTables.h"
#include "index/CompiEntry.h"
#include "index/TSisu.h"
#include "platform/DateTime.h"

#include <nlohmann/json.hpp>

#include <ostream>

namespace varnello::cli {
namespace {

constexpr const char* kUsage =
    "usage: compi show --side jra|nar --date yyyymmdd [--json] | "
    "compi set --side jra|nar --date yyyymmdd --course CC --race N [--horses 5,3,...] [--values 82,75,...]";

using Json = nlohmann::ordered_json;

// Empty text gives no items at all, not one empty item, so an empty --horses types nothing.
std::vector<std::string> SplitCommas(const std::string& text) {
    std::vector<std::string> items;
    if (text.empty()) return items;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        items.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return items;
}

std::string RaceLabel(const CompiRace& race) {
    return CourseName(race.course) + " " + std::to_string(race.race) + "R";
}

Json RaceJson(const CompiRace& race) {
    Json horses = Json::array(), values = Json::array();
    // Only the first runners entries are shown, whatever size the arrays have.
    for (int i = 0; i < race.runners; ++i) {
        horses.push_back(race.horses[i]);
        values.push_back(race.values[i]);
    }
    return Json{{"course", race.course},     {"courseName", CourseName(race.course)},
                {"race", race.race},         {"start", race.start},
                {"runners", race.runners},   {"track", race.track},
                {"distance", race.distance}, {"horses", horses},
                {"values", values}};
}

void PrintRace(std::ostream& out, const CompiRace& race) {
    // A four-character start such as 1530 prints as 15:30; any other length prints unchanged.
    const std::string start =
        race.start.size() == 4 ? race.start.substr(0, 2) + ":" + race.start.substr(2) : race.start;
    out << race.course << "\t" << RaceLabel(race) << "\t" << start << "\t" << race.runners << "頭\t"
        << TrackName(race.track) << race.distance << "\t馬番";
    for (int i = 0; i < race.runners; ++i)
        out << " " << race.horses[i];
    out << "\t指数";
    for (int i = 0; i < race.runners; ++i)
        out << " " << race.values[i];
    out << "\n";
}

int RunCompi(CliContext& ctx) {
    const auto words = ctx.args.Positional();
    // Exactly one positional word is allowed, and it picks the mode.
    if (words.size() != 1 || (words[0] != "show" && words[0] != "set")) return UsageError(ctx, kUsage);
    const bool show = words[0] == "show";
    const auto sideText = ctx.args.Option("side");
    const auto dateText = ctx.args.Option("date");
    if (!sideText || !dateText) return UsageError(ctx, kUsage);
    if (*sideText != "jra" && *sideText != "nar") return UsageError(ctx, "--side must be jra or nar");
    const std::optional<Date> date = Date::FromYmd(*dateText);
    if (!date) return UsageError(ctx, "--date must be a date yyyymmdd");
    const Side side = *sideText == "jra" ? Side::JRA : Side::NAR;

    // No accounts are needed, so the keychain and the user store are never opened.
    auto c = OpenCliConfig(ctx, false);
    if (!c) return 1;
    TSisu sisu(*c->config, nullptr);
    // The kinds must be loaded before the day file path can be worked out from them.
    sisu.LoadKinds(side);
    const std::filesystem::path path = CompiDayFilePath(sisu, side, date->year, date->month, date->day);
    // An empty path means this side has no index kind to name a file.
    if (path.empty()) {
        ctx.err << "varnello-cli: no index kinds on this side (" << TSisu::kJraProductFile << ", "
                << TSisu::kNarProductFile << ")\n";
        return 1;
    }
    const CompiDay day = LoadCompiDay(path);
    // An empty error means the file simply is not there, so the standard no-file message is used.
    if (!day.found) {
        ctx.err << "varnello-cli: " << (day.error.empty() ? kCompiNoFileMessage : day.error) << " (" << path.string()
                << ")\n";
        return 1;
    }
    // Torn bytes only bring a warning; the races that were read are still shown or edited.
    if (day.tornBytes > 0) ctx.err << "varnello-cli: " << CompiTornMessage(day) << "\n";

    if (show) {
        if (ctx.args.Flag("json")) {
            Json races = Json::array();
            for (const CompiRace& race : day.races)
                races.push_back(RaceJson(race));
            // The kind is the side's code at index 0, and the file is given relative to the data
            // folder.
            const Json out = {
                {"side", *sideText},          {"date", date->Ymd()},
                {"kind", sisu.Code(side, 0)}, {"file", path.lexically_relative(ctx.dataDir).generic_string()},
                {"tornBytes", day.tornBytes}, {"races", races}};
            // Invalid UTF-8 in the day's text is replaced instead of making dump throw.
            ctx.out << out.dump(-1, ' ', false, Json::error_handler_t::replace) << "\n";
        } else {
            for (const CompiRace& race : day.races)
                PrintRace(ctx.out, race);
        }
        return 0;
    }

    const auto course = ctx.args.Option("course");
    const auto raceText = ctx.args.Option("race");
    const auto horsesText = ctx.args.Option("horses");
    const auto valuesText = ctx.args.Option("values");
    if (!course || !raceText || (!horsesText && !valuesText)) return UsageError(ctx, kUsage);
    // The race number is read with the entry screen's own value parser.
    const int raceNumber = CompiValueOfText(*raceText);
    // A one-character course is padded, so "5" matches the stored course "05".
    const std::string courseCode = course->size() == 1 ? "0" + *course : *course;
    const CompiRace* race = nullptr;
    // If several races match, the last one wins.
    for (const CompiRace& r : day.races)
        if (r.course == courseCode && r.race == raceNumber) race = &r;
    if (!race) {
        ctx.err << "varnello-cli: " << *course << " " << *raceText << "R: no such race in " << path.string() << "\n";
        return 1;
    }

    // Typed as in the grid: the horse-number row from rank 1, then the index row from rank 1.
    CompiRaceEntry entry = CompiEntryOf(*race);
    struct RowInput {
        CompiRow row;
        const char* name;
        std::array<int, kCompiMaxHorse>* values;
        std::vector<std::string> items;
    };
    // A missing option gives an empty list, which leaves that row of the entry as loaded.
    RowInput rows[] = {{CompiRow::Horse, "馬番", &entry.horses, SplitCommas(horsesText.value_or(""))},
                       {CompiRow::Value, "指数", &entry.values, SplitCommas(valuesText.value_or(""))}};
    for (RowInput& input : rows) {
        for (size_t i = 0; i < input.items.size(); ++i) {
            const int rank = static_cast<int>(i) + 1;
            // Each value is written back before the next rank is checked, so the check sees the
            // ranks typed before it.
            const CompiCheck check = CheckCompiEntry(input.row, *input.values, entry.runners, rank, input.items[i]);
            const std::string where =
                RaceLabel(*race) + " " + std::to_string(rank) + "位 " + input.name + " " + input.items[i] + ": ";
            if (!check.accepted) {
                ctx.err << "varnello-cli: " << where << check.message << "\n";
                return 1;
            }
            // An accepted value that comes with a message is a note, printed on stdout, and the
            // value is kept.
            if (!check.message.empty()) ctx.out << where << check.message << "\n";
            (*input.values)[i] = check.value;
        }
    }
    // Only this one race's entry is saved. An empty error on failure means the race has left the
    // day file.
    const CompiSaveResult saved = SaveCompiDay(path, {entry});
    if (!saved.ok) {
        ctx.err << "varnello-cli: "
                << (saved.error.empty() ? RaceLabel(*race) + ": the race is no longer in the day file" : saved.error)
                << "\n";
        return 1;
    }
    ctx.out << kCompiSavedMessage << "\n";
    return 0;
}

const CliCommandRegistrar kRegistrar({"compi",
                                      kUsage + 7,
                                      "the manual entry of the daily computer index: shows a day, types one race",
                                      RunCompi,
                                      {"side", "date", "course", "race", "horses", "values"},
                                      {"json"}});

} // namespace
} // namespace varnello::cli
