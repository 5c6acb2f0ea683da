// varnello-cli racelist --side jra|nar --date YYYYMMDD [--kind CODE] [--json] [--csv FILE] [--report]:
// the race list of a day (races ranked by index, win odds, payouts, matched patterns and hits),
// its CSV export and the hit report file.
#include "CliCommands.h"
#include "CliConfig.h"

#include "frame/ExceptionLog.h"
#include "frame/LinkDirs.h"
#include "frame/TErrorLog.h"
#include "index/TSisu.h"
#include "platform/FileIo.h"
#include "platform/Prompter.h"
#include "platform/ResultCodes.h"
#include "racelist/RaceListBuilder.h"
#include "racelist/RaceListOutputs.h"
#include "racelist/TPattern.h"
#include "store/TRace.h"

#include <nlohmann/json.hpp>

#include <ostream>
#include <system_error>

namespace varnello::cli {
namespace {

// Builds the race list of one day and side for one index kind and prints it as JSON, as plain
// lines or as a CSV file, or instead writes the hit report. The configuration, the link
// directories and the index kinds are read first. The kind comes from the side's selected position
// unless --kind names one. TPattern, TRace and RaceListBuilder then share the TSisu and one error
// log, which has its dialog turned off and works with a silent prompter. A missing day file still
// lets the CSV and JSON outputs be written, and then ends the command with exit 1.
constexpr const char* kUsage =
    "usage: racelist --side jra|nar --date YYYYMMDD [--kind CODE] [--json] [--csv FILE] [--report]";

// Ranks are numbered from 1 in the row's order. Win odds of 0 or below are written as null rather
// than 0.0, and a stored 57 tenths becomes 5.7.
nlohmann::ordered_json RaceJson(const RaceListRow& row) {
    nlohmann::ordered_json ranks = nlohmann::ordered_json::array();
    for (size_t r = 0; r < row.ranks.size(); ++r) {
        const RaceListRank& k = row.ranks[r];
        nlohmann::ordered_json odds = nullptr;
        if (k.winOddsTenths > 0) odds = k.winOddsTenths / 10.0;
        ranks.push_back(
            {{"rank", r + 1}, {"horse", k.horse}, {"index", k.index}, {"finish", k.finish}, {"winOdds", odds}});
    }
    nlohmann::ordered_json patterns = nlohmann::ordered_json::array();
    for (const RaceListMatch& m : row.matches) {
        nlohmann::ordered_json hit = nullptr;
        // A pattern not yet judged gets a null hitPayout, which tells it apart from a judged miss
        // with payout 0.
        if (m.judged) hit = m.hitPayout;
        patterns.push_back({{"name", m.name},
                            {"column", row.columns[static_cast<size_t>(m.column)].label},
                            {"points", m.points},
                            {"hitPayout", hit}});
    }
    return {{"course", row.courseCode}, {"race", row.raceNumber},       {"start", row.startTime},
            {"runners", row.runners},   {"track", row.track},           {"distance", row.distance},
            {"going", row.going},       {"eastWest", row.eastWest},     {"name", row.raceName},
            {"ranks", ranks},           {"payoutText", row.payoutText}, {"patterns", patterns}};
}

void PrintPlain(std::ostream& out, const RaceListResult& r) {
    // The marker after the caption appears only when no odds are stored.
    out << r.title << " " << r.kindCaption << (r.oddsStored ? "" : " ｵｯｽﾞ未取得") << "\n";
    for (const RaceListRow& row : r.rows) {
        out << row.courseCode << " " << row.raceNumber << "R " << StartTimeText(row.startTime) << " "
            << TrackCellText(row) << " " << row.raceName << "\n ";
        for (const RaceListRank& k : row.ranks)
            out << " " << k.horse << ":" << k.index << (k.finish > 0 ? "(" + std::to_string(k.finish) + ")" : "")
                << (k.winOddsTenths > 0 ? " " + OddsCellText(k.winOddsTenths) : "");
        out << "\n";
        if (!row.payoutText.empty()) out << "  " << row.payoutText << "\n";
        for (const RaceListMatch& m : row.matches) {
            out << "  " << m.name << " " << m.points << "点";
            // Only a payout above 0 is marked as a hit; otherwise the line shows the points alone.
            if (m.hitPayout > 0) out << " " << m.hitPayout << "円的中";
            out << "\n";
        }
    }
}

int RunRacelist(CliContext& ctx) {
    const auto sideText = ctx.args.Option("side");
    const auto dateText = ctx.args.Option("date");
    if (!sideText || !dateText) return UsageError(ctx, kUsage);
    if (*sideText != "jra" && *sideText != "nar") return UsageError(ctx, "--side must be jra or nar");
    const auto date = Date::FromYmd(*dateText);
    if (!date) return UsageError(ctx, "--date must be a date YYYYMMDD");
    const Side side = *sideText == "jra" ? Side::JRA : Side::NAR;

    auto c = OpenCliConfig(ctx, false);
    if (!c) return 1;
    TConfig& config = *c->config;
    // Set before the kinds are loaded below, because the kind list depends on it.
    config.JVLinkAvailable = LinkInstalled(ReadLinkDirs(config.Ini(), ctx.dataDir), LinkKind::JV);
    TSisu sisu(config, nullptr);
    sisu.LoadKinds(side);

    int kind = sisu.SelectedPosition(side);
    if (const auto code = ctx.args.Option("kind")) {
        kind = -1;
        // Accepts the full code or its short form; with several matches the last index wins, since
        // the loop does not stop early.
        for (int k = 0; k < sisu.KindCount(side); ++k)
            if (sisu.Code(side, k) == *code || TSisu::ShortCode(sisu.Code(side, k)) == *code) kind = k;
        if (kind < 0) return UsageError(ctx, "--kind: no index kind " + *code + " on this side");
    }
    // Also catches a side with no kinds at all, where the selected position has nothing behind it.
    if (!sisu.KindAt(side, kind)) {
        ctx.err << "varnello-cli: the side has no index kind (" << sisu.ProductFilePath(side).string() << ")\n";
        return 1;
    }

    SilentPrompter prompter;
    ExceptionLog exceptions(ctx.dataDir / "logs", "varnello-cli");
    TErrorLog log(ctx.dataDir / "logs", nullptr);
    log.SetShowDialog(false);
    TPattern pattern(ctx.dataDir, sisu, prompter, &exceptions);
    TRace race(config, &log);
    RaceListBuilder builder(sisu, pattern, race, &log, &exceptions);

    // The report path returns before BuildDay, so --kind, --csv and --json play no part in it.
    if (ctx.args.Flag("report")) {
        const TekichuResult r = WriteTekichuReport(builder, sisu, side, *date, ctx.dataDir);
        if (r.result != 0) {
            ctx.err << "varnello-cli: 的中ファイル出力例外: " << r.error << "\n";
            return 1;
        }
        // Prints the path of the report file under the data folder and the number of hits.
        ctx.out << (ctx.dataDir / "Data" / "Tekichu.txt").string() << " " << r.hits << "件\n";
        return 0;
    }

    const RaceListResult result = builder.BuildDay(side, *date, kind);
    // Skipped pattern files and unreadable lines only produce warnings; the list is built from
    // what could be read.
    for (const std::string& f : result.skippedPatterns)
        ctx.err << "varnello-cli: pattern file skipped: " << f << "\n";
    if (!result.badLines.empty())
        ctx.err << "varnello-cli: " << result.badLines.size() << " unreadable line(s) of the day file skipped\n";
    // code goes only into the JSON result field; the exit status is decided at the end.
    const int code = result.dayFileFound ? 0 : kResultNoData;

    if (const auto csv = ctx.args.Option("csv")) {
        std::string err;
        // The CSV is written before anything goes to stdout, so a write failure exits 1 with
        // nothing printed.
        if (!WriteFileAtomic(*csv, RaceListCsvFile(result), &err)) {
            ctx.err << "varnello-cli: " << err << "\n";
            return 1;
        }
    }
    if (ctx.args.Flag("json")) {
        nlohmann::ordered_json races = nlohmann::ordered_json::array();
        for (const RaceListRow& row : result.rows)
            races.push_back(RaceJson(row));
        nlohmann::ordered_json out = {{"result", code},
                                      {"side", *sideText},
                                      {"date", date->Ymd()},
                                      {"kind", result.kindCode},
                                      {"oddsStored", result.oddsStored},
                                      {"races", races}};
        ctx.out << out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
    } else if (!ctx.args.Option("csv")) {
        PrintPlain(ctx.out, result);
    }
    // Checked after the outputs, so a JSON caller still receives the result field before the exit
    // status 1.
    if (!result.dayFileFound) {
        ctx.err << "varnello-cli: no index file of " << result.kindCode << " for " << date->Ymd() << "\n";
        return 1;
    }
    return 0;
}

// kUsage + 7 drops "usage: "; the value options and flags listed are the ones RunRacelist reads.
const CliCommandRegistrar kRegistrar({"racelist",
                                      kUsage + 7,
                                      "the race list of a day: ranks, odds, payouts, matched patterns and hits",
                                      RunRacelist,
                                      {"side", "date", "kind", "csv"},
                                      {"json", "report"}});

} // namespace
} // namespace varnello::cli
