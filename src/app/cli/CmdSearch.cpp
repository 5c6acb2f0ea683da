// varnello-cli search: the race condition search of the search screen on the command line. The
// conditions are options named after the screen's fields; the found races and the three
// appearance-rate tables (by rank, by index value, by share of the field) are printed.
#include "CliCommands.h"
#include "CliConfig.h"
#include "frame/LinkDirs.h"

#include "frame/CodeTables.h"
#include "index/IndexRecord.h"
#include "index/TSisu.h"
#include "platform/Cp932.h"
#include "platform/RecordFields.h"
#include "platform/ResultCodes.h"
#include "racelist/RaceListBuilder.h"
#include "racelist/RaceListOutputs.h"
#include "simulation/RaceSearch.h"
#include "simulation/SimulationConditions.h"

#include <nlohmann/json.hpp>

#include <ostream>
#include <system_error>

namespace varnello::cli {
namespace {

using Json = nlohmann::ordered_json;

// Fills a RaceSearchForm from options named after the screen's fields, checks it against the
// loaded index kinds, and runs the compiled search over the stored index lines. Each line the
// search hands to the callback is added to the appearance statistics and kept either as a JSON
// object or as a tab-separated text line. The three rate tables are derived from those statistics
// after the search ends, so they cover every race the callback received. A refusal prints its
// message to stderr and, with --json, also a result-1 object to stdout. Finding nothing is not a
// failure.
constexpr const char* kUsage =
    "usage: search --side jra|nar|both --kind CODE [--tozai N] [--jyo N] [--year1 Y --month1 M --day1 D] "
    "[--year2 Y --month2 M --day2 D --chkdate] [--racenum1 N [--racenum2 N --chkracenum]] "
    "[--tosu1 N [--tosu2 N --chktosu]] [--kyori1 M [--kyori2 M --chkkyori]] [--track N] [--babajyotai N] "
    "[--racename TEXT [--chkracename]] [--haito1-T YEN] [--haito2-T YEN] [--rank-N R --sisu1-N V [--sisu2-N V]] "
    "[--ranksa1-N A --ranksa2-N B --sisusa1-N V [--sisusa2-N V]] [--json]";

// A missing option gives 0, and text that does not read as a number gets ToIntDef's default 0 as
// well, so "--jyo x" acts like no --jyo.
int Index(const std::optional<std::string>& v) {
    return v ? static_cast<int>(ToIntDef(*v, 0)) : 0;
}

int RunSearch(CliContext& ctx) {
    const CliArgs& a = ctx.args;
    const auto side = a.Option("side");
    const auto kind = a.Option("kind");
    if (!side || (*side != "jra" && *side != "nar" && *side != "both") || !kind) return UsageError(ctx, kUsage);

    RaceSearchForm f;
    // The side picks the default tozai index: jra 1, nar 5, both 0. --tozai replaces it and must
    // stay within 0 to 5.
    f.tozaiIndex = *side == "jra" ? 1 : *side == "nar" ? 5 : 0;
    if (auto t = a.Option("tozai")) f.tozaiIndex = Index(t);
    if (f.tozaiIndex < 0 || f.tozaiIndex > 5) return UsageError(ctx, "--tozai: 0 to 5");
    f.jyoIndex = Index(a.Option("jyo"));
    // An absent option becomes an empty string, which is the form's value for an empty field, so
    // each text field can be copied without a check.
    auto text = [&](const char* name) { return a.Option(name).value_or(""); };
    f.year1 = text("year1"), f.month1 = text("month1"), f.day1 = text("day1");
    f.year2 = text("year2"), f.month2 = text("month2"), f.day2 = text("day2");
    f.chkDate = a.Flag("chkdate");
    f.raceNum1 = text("racenum1"), f.raceNum2 = text("racenum2"), f.chkRaceNum = a.Flag("chkracenum");
    f.tosu1 = text("tosu1"), f.tosu2 = text("tosu2"), f.chkTosu = a.Flag("chktosu");
    f.kyori1 = text("kyori1"), f.kyori2 = text("kyori2"), f.chkKyori = a.Flag("chkkyori");
    f.trackIndex = Index(a.Option("track"));
    f.babaJyotaiIndex = Index(a.Option("babajyotai"));
    f.raceName = text("racename"), f.chkRaceName = a.Flag("chkracename");
    // Payout rows are numbered 1 to 8 in option names and stored at index n-1, so --haito1-3 fills
    // haito1[2].
    for (int n = 1; n <= 8; ++n) {
        const size_t i = static_cast<size_t>(n - 1);
        f.haito1[i] = text(("haito1-" + std::to_string(n)).c_str());
        f.haito2[i] = text(("haito2-" + std::to_string(n)).c_str());
    }
    for (int n = 1; n <= 9; ++n) {
        const size_t i = static_cast<size_t>(n - 1);
        const std::string s = std::to_string(n);
        f.rank[i] = text(("rank-" + s).c_str());
        f.sisu1[i] = text(("sisu1-" + s).c_str());
        f.sisu2[i] = text(("sisu2-" + s).c_str());
        // A rank row is switched on by its rank or its lower index bound; --sisu2-N alone leaves
        // the row off.
        f.chkRank1[i] = !f.rank[i].empty() || !f.sisu1[i].empty();
        f.rankSa1[i] = text(("ranksa1-" + s).c_str());
        f.rankSa2[i] = text(("ranksa2-" + s).c_str());
        f.sisuSa1[i] = text(("sisusa1-" + s).c_str());
        f.sisuSa2[i] = text(("sisusa2-" + s).c_str());
        // A difference row is switched on by either of its ranks or by its lower difference bound;
        // --sisusa2-N alone leaves it off.
        f.chkRankSa1[i] = !f.rankSa1[i].empty() || !f.rankSa2[i].empty() || !f.sisuSa1[i].empty();
    }

    auto c = OpenCliConfig(ctx, false);
    if (!c) return 1;
    TConfig& config = *c->config;
    config.JVLinkAvailable = LinkInstalled(ReadLinkDirs(config.Ini(), ctx.dataDir), LinkKind::JV);
    TSisu sisu(config, nullptr);
    // Both lists are loaded because --side both covers JRA and NAR; the kind's position is then
    // looked up on the side the form derives.
    sisu.LoadJraKinds();
    sisu.LoadNarKinds();
    f.kindPosition = SimulationKindPosition(sisu, f.SideOf(), *kind);
    const bool json = a.Flag("json");
    auto refuse = [&](const std::string& message) {
        // With --json the message goes to stdout as a result-1 object as well as to stderr; the
        // exit status is 1 either way.
        if (json) ctx.out << Json{{"result", 1}, {"message", message}}.dump() << "\n";
        ctx.err << message << "\n";
        return 1;
    };
    // The form check runs before the kind check, so a form error is the one reported even when the
    // kind code is also unknown.
    if (auto failure = CheckRaceSearchForm(f, sisu)) return refuse(failure->message);
    if (f.kindPosition < 0) return refuse("商品コードが一致しません[商品コード:" + *kind + "]");

    AppearanceStats stats;
    Json races = Json::array();
    std::vector<std::string> lines;
    // stats.Add receives the raw line before the record is parsed for output.
    const RaceSearchStatus status = RunRaceSearch(CompileRaceSearch(f), sisu, [&](Side, std::string_view line) {
        stats.Add(line);
        const IndexRecord r(line);
        // The first eight characters of the line are taken as the date in yyyymmdd form.
        const std::string date(line.substr(0, 8)), course(r.CourseCode());
        // The race name is converted from CP932 to UTF-8 with its blanks trimmed, and the result
        // is used by both outputs.
        const std::string name = Cp932ToUtf8(TrimBlanks(r.RaceName()));
        if (json)
            races.push_back({{"date", date}, {"course", course}, {"race", r.RaceNumber()}, {"name", name}});
        else
            lines.push_back(date.substr(0, 4) + "/" + date.substr(4, 2) + "/" + date.substr(6, 2) + "\t" +
                            CourseName(course) + "\t" + std::to_string(r.RaceNumber()) + "R\t" + name);
    });
    for (const std::string& e : status.readErrors)
        ctx.err << e << "\n";
    // Read errors only produce warnings; only an exception result stops the command, and it does
    // so after those errors are shown.
    if (status.result == kResultException) return refuse(status.message);
    if (status.skippedLines > 0) ctx.err << "読み飛ばした行: " << status.skippedLines << "\n";

    // Each table is a list of rows of cell texts, used as they are by both the JSON and the
    // tab-separated plain form.
    const auto rank = RankRateTable(stats), index = IndexRateTable(stats), percent = PercentRateTable(stats);
    if (json) {
        Json out = {{"result", 0}, {"found", status.found}, {"races", races}};
        out["statistics"] = {{"rank", rank}, {"index", index}, {"percent", percent}};
        ctx.out << out.dump(-1, ' ', false, Json::error_handler_t::replace) << "\n";
    } else {
        for (const std::string& l : lines)
            ctx.out << l << "\n";
        ctx.out << "該当レース数: " << status.found << "\n";
        auto table = [&](const char* title, const std::vector<std::vector<std::string>>& t) {
            ctx.out << title << "\n";
            for (const auto& row : t) {
                for (size_t i = 0; i < row.size(); ++i)
                    ctx.out << (i ? "\t" : "") << row[i];
                ctx.out << "\n";
            }
        };
        table("[ランク] 1着/2着/3着出現率 (1位-18位)", rank);
        table("[指数] 着順ごとの指数と出現率", index);
        table("[パーセント] 1着/2着/3着出現率 (90%以内-10%以内)", percent);
    }
    // An empty result still exits 0; the notice goes to stderr, so stdout stays well-formed
    // output.
    if (status.found == 0) ctx.err << kRaceSearchNothingFound << "\n";
    return 0;
}

// The value options: the screen's fields, the numbered ones per row.
std::vector<std::string> SearchValueOptions() {
    // There are 19 single names, then 16 payout names and 63 rank-row names, 98 in all. They must
    // match the names RunSearch reads, which are built the same way.
    std::vector<std::string> names = {"side",   "kind",   "tozai", "jyo",        "year1",    "month1", "day1",
                                      "year2",  "month2", "day2",  "racenum1",   "racenum2", "tosu1",  "tosu2",
                                      "kyori1", "kyori2", "track", "babajyotai", "racename"};
    for (int n = 1; n <= 8; ++n)
        for (const char* row : {"haito1-", "haito2-"})
            names.push_back(row + std::to_string(n));
    // e.g. n = 2 adds rank-2, sisu1-2, sisu2-2, ranksa1-2, ranksa2-2, sisusa1-2 and sisusa2-2.
    for (int n = 1; n <= 9; ++n)
        for (const char* row : {"rank-", "sisu1-", "sisu2-", "ranksa1-", "ranksa2-", "sisusa1-", "sisusa2-"})
            names.push_back(row + std::to_string(n));
    return names;
}

// The flags are the screen's check boxes plus json; every other option comes from
// SearchValueOptions.
const CliCommandRegistrar kRegistrar({"search",
                                      "search --side jra|nar|both --kind CODE [conditions named after the search "
                                      "screen's fields] [--json]",
                                      "finds past races by race, payout and index conditions, with the appearance "
                                      "rates",
                                      RunSearch,
                                      SearchValueOptions(),
                                      {"chkdate", "chkracenum", "chktosu", "chkkyori", "chkracename", "json"}});

} // namespace
} // namespace varnello::cli
