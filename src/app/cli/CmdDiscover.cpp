// varnello-cli discover: tries every rule of a bounded space on a training period and reports the
// best ones on a later validation period (walk-forward over several folds), with the intervals and
// the multiple-testing figures that tell an edge from luck. Progress goes to standard error; Ctrl+C
// stops the run.
#include "CliCommands.h"
#include "CliConfig.h"
#include "CliImport.h"

#include "index/TSisu.h"
#include "platform/DateTime.h"
#include "platform/FileIo.h"
#include "racelist/TPattern.h"
#include "racelist/TRaceOdds.h"
#include "simulation/RuleDiscovery.h"
#include "store/TRace.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <mutex>
#include <ostream>
#include <system_error>

namespace varnello::cli {
namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kUsage = "usage: discover --side jra|nar --kind CODE --train FROM-TO --validate FROM-TO "
                               "[--folds N] [--space FILE] [--top N] [--save-dir DIR] [--json]";

// Rounds to one decimal with std::round, halves away from zero: 12.345 becomes 123.45, then 123,
// then 12.3.
double Round1(double v) {
    return std::round(v * 10.0) / 10.0;
}

// The value is taken as already in percent and is not multiplied: 105.04 prints as "105.0%".
std::string Pct(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.1f%%", v);
    return b;
}

// Joins two yyyymmdd integers with a hyphen for the fold headings.
std::string Period(int32_t from, int32_t to) {
    return std::to_string(from) + "-" + std::to_string(to);
}

// Adapts the stored odds tables to the RaceOdds interface that discovery calls. Members are built
// in declaration order, so `race` exists before `odds(race)` binds to it, and swapping the two
// fields would hand TRaceOdds an unconstructed TRace.
struct TableOdds : RaceOdds {
    explicit TableOdds(TConfig& config) : race(config, nullptr), odds(race) {}
    void EnsureRace(const Date& d, std::string_view course, int raceNo) override { odds.EnsureRace(d, course, raceNo); }
    int32_t OddsTenths(int type, int a, int b, int c) override { return odds.OddsTenths(type, a, b, c); }
    TRace race;
    TRaceOdds odds;
};

// Validates all arguments and reads the optional space file before opening the configuration. It
// then runs the search, optionally writes pattern files, and prints JSON or Japanese text. Bad
// arguments give exit 2 through UsageError, and read or search failures give exit 1.
int RunDiscover(CliContext& ctx) {
    const bool json = ctx.args.Flag("json");
    const auto side = ctx.args.Option("side"), kind = ctx.args.Option("kind");
    const auto train = ctx.args.Option("train"), validate = ctx.args.Option("validate");
    if (!side || !kind || !train || !validate) return UsageError(ctx, kUsage);
    DiscoveryRequest req;
    const std::optional<Side> s = ParseSideWord(*side);
    if (!s) return UsageError(ctx, "--side: jra or nar");
    req.side = *s;
    req.kind = *kind;
    // ParsePeriod writes both ends of the period into the request fields directly.
    if (!ParsePeriod(*train, req.trainFrom, req.trainTo)) return UsageError(ctx, "--train: yyyymmdd-yyyymmdd");
    if (!ParsePeriod(*validate, req.validateFrom, req.validateTo))
        return UsageError(ctx, "--validate: yyyymmdd-yyyymmdd");
    // The validation period must start strictly after training ends. A validation start equal to
    // the last training day is rejected.
    if (req.validateFrom <= req.trainTo) return UsageError(ctx, "--validate must begin after --train ends");
    // An absent option keeps the default already in the request. A present one must be consumed
    // entirely by stoi and lie in 1..hi, so "3x" (used 1 of 2 characters) fails. stoi's
    // invalid_argument and out_of_range exceptions are caught and turned into false.
    auto count = [&](const char* name, int& out, int hi) -> bool {
        const auto v = ctx.args.Option(name);
        if (!v) return true;
        try {
            size_t used = 0;
            out = std::stoi(*v, &used);
            return used == v->size() && out >= 1 && out <= hi;
        } catch (const std::exception&) {
            return false;
        }
    };
    if (!count("folds", req.folds, 24)) return UsageError(ctx, "--folds: 1 to 24");
    if (!count("top", req.top, 1000)) return UsageError(ctx, "--top: 1 to 1000");
    // Without --space the request keeps its default space. A file that cannot be read or parsed
    // ends the run with exit 1, not a usage error.
    if (const auto spaceFile = ctx.args.Option("space")) {
        const std::optional<std::string> text = ReadFileBytes(*spaceFile);
        if (!text) {
            ctx.err << "varnello-cli: cannot read " << *spaceFile << "\n";
            return 1;
        }
        std::string error;
        std::optional<DiscoverySpace> space = ParseDiscoverySpace(*text, error);
        if (!space) {
            ctx.err << "varnello-cli: " << *spaceFile << ": " << error << "\n";
            return 1;
        }
        req.space = *space;
    }

    auto c = OpenCliConfig(ctx, false);
    if (!c) return 1;
    TSisu sisu(*c->config, nullptr);
    std::error_code ec;
    // The JV link counts as available when the Link/JVLinkDir folder (default: dataDir/link/jv) is
    // a directory. The error_code overload makes a missing or inaccessible path plain false
    // instead of an exception.
    c->config->JVLinkAvailable = std::filesystem::is_directory(
        c->config->Ini().ReadString("Link", "JVLinkDir", (ctx.dataDir / "link" / "jv").string()), ec);
    // The kinds of both sides are loaded, whatever --side says.
    sisu.LoadJraKinds();
    sisu.LoadNarKinds();

    CancelToken cancel;
    // Ties Ctrl+C to the token for as long as `stop` lives, which covers the whole DiscoverRules
    // call.
    StopOnSignal stop(cancel);
    IndexLineStore store(sisu);
    std::string lastWhat;
    // The progress callback takes this lock before touching lastWhat and the error stream, so the
    // reports stay whole if the callback is entered from several threads.
    std::mutex lock;
    const DiscoveryReport r = DiscoverRules(
        sisu, store, req, &cancel,
        [&](const DiscoveryProgress& p) {
            std::lock_guard<std::mutex> guard(lock);
            // Integer percent: 37 done of 150 gives 3700 / 150 = 24. A total of 0 shows 0 instead
            // of dividing by zero.
            const int percent = p.total > 0 ? p.done * 100 / p.total : 0;
            // A line is printed only when the stage text changes, so each stage appears once with
            // the percent at its first report.
            if (p.what != lastWhat) {
                ctx.err << p.what << " (" << percent << "%)\n";
                ctx.err.flush();
                lastWhat = p.what;
            }
        },
        [&]() -> std::unique_ptr<RaceOdds> { return std::make_unique<TableOdds>(*c->config); });
    // A non-zero result prints the message on standard error and, with --json, also a
    // result/message object on standard output. The exit is 1, and nothing is saved.
    if (r.result != 0) {
        ctx.err << r.message << "\n";
        if (json) ctx.out << Json{{"result", r.result}, {"message", r.message}}.dump() << "\n";
        return 1;
    }

    // Optionally every reported rule as a pattern file (rank.DAT in the folder).
    if (const auto dir = ctx.args.Option("save-dir")) {
        // The file name holds the rule's fold and its position in the whole list, not within the
        // fold: the first rule, in fold 2, becomes "rule02-01.DAT". The first write that fails
        // ends the run with exit 1, and files already written stay.
        for (size_t i = 0; i < r.rules.size(); ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "rule%02d-%02zu.DAT", r.rules[i].fold, i + 1);
            std::filesystem::create_directories(*dir, ec);
            std::string err;
            PatternRec p = r.rules[i].pattern;
            if (!WritePatternFile(std::filesystem::path(*dir) / name, p, &err)) {
                ctx.err << "varnello-cli: " << err << "\n";
                return 1;
            }
        }
    }

    // Percent figures are rounded to one decimal and dates are given as strings. The train object
    // also carries the fold, the chance figure and the validation dates, so each rule's entry
    // stands on its own.
    if (json) {
        Json rules = Json::array();
        for (const DiscoveredRule& rule : r.rules) {
            const PeriodFigures &t = rule.train, &v = rule.validate;
            rules.push_back({{"pattern", rule.description},
                             {"train",
                              {{"fold", rule.fold},
                               {"from", std::to_string(t.from)},
                               {"to", std::to_string(t.to)},
                               {"races", t.races},
                               {"hits", t.hits},
                               {"hitRaces", t.hitRaces},
                               {"returnRate", Round1(t.returnRate)},
                               {"profit", t.Profit()},
                               {"maxDrawdown", t.maxDrawdown},
                               {"returnRateLowAdjusted", Round1(t.returnRateLow)},
                               {"expectedByChance", Round1(rule.expectedByChance)},
                               {"validateFrom", std::to_string(v.from)},
                               {"validateTo", std::to_string(v.to)}}},
                             {"validate",
                              {{"races", v.races},
                               {"hits", v.hits},
                               {"returnRate", Round1(v.returnRate)},
                               {"profit", v.Profit()},
                               {"maxDrawdown", v.maxDrawdown},
                               {"returnRateLow", Round1(v.returnRateLow)},
                               {"returnRateHigh", Round1(v.returnRateHigh)}}}});
        }
        ctx.out << Json{{"result", 0},
                        {"candidates", r.candidates},
                        {"rules", rules},
                        {"expectedByChance", Round1(r.expectedByChance)}}
                       .dump(-1, ' ', false, Json::error_handler_t::replace)
                << "\n";
        return 0;
    }

    // Text mode prints the candidate counts, then the rules grouped under one heading per fold,
    // then the out-of-sample total and the verdict.
    ctx.out << "候補ルール数: " << r.candidates << "（学習期間のレース数が条件を満たす候補: " << r.eligibleCandidates
            << "）\n";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f", r.expectedByChance);
    ctx.out << "学習期間の最良ルールに偶然だけで届く候補の期待数: " << buf << "\n";
    // lastFold starts at 0, so the first rule prints a heading unless its fold is 0. The rank
    // restarts at 1 under each heading, which relies on the rules of one fold being adjacent.
    int lastFold = 0, rank = 0;
    for (const DiscoveredRule& rule : r.rules) {
        const PeriodFigures &t = rule.train, &v = rule.validate;
        if (rule.fold != lastFold) {
            ctx.out << "\n学習 " << Period(t.from, t.to) << "  検証 " << Period(v.from, v.to) << "\n";
            lastFold = rule.fold;
            rank = 0;
        }
        // "＊" marks the rules whose Profitable() is true. The validation return rate is followed
        // by its low and high bounds in brackets.
        ctx.out << ++rank << ". " << rule.description << "\n"
                << "   学習: レース " << t.races << "  的中 " << t.hits << "  回収率 " << Pct(t.returnRate) << "  収支 "
                << FormatThousands(t.Profit()) << "  最大ドローダウン " << FormatThousands(t.maxDrawdown)
                << "  補正後の下限 " << Pct(t.returnRateLow) << "  偶然の期待数 " << Round1(rule.expectedByChance)
                << "\n"
                << "   検証: レース " << v.races << "  的中 " << v.hits << "  回収率 " << Pct(v.returnRate) << " ["
                << Pct(v.returnRateLow) << " - " << Pct(v.returnRateHigh) << "]  収支 " << FormatThousands(v.Profit())
                << "  最大ドローダウン " << FormatThousands(v.maxDrawdown) << (rule.Profitable() ? "  ＊" : "") << "\n";
    }
    // The combined result of betting the selected rules over their validation periods, followed by
    // the report's verdict line.
    const PeriodFigures& o = r.outOfSample;
    ctx.out << "\n選んだルールを検証期間に賭けた合計: レース " << o.races << "  回収率 " << Pct(o.returnRate) << " ["
            << Pct(o.returnRateLow) << " - " << Pct(o.returnRateHigh) << "]  収支 " << FormatThousands(o.Profit())
            << "\n"
            << r.verdict << "\n";
    return 0;
}

// Every value-taking option is listed here and json is a flag. This registrar writes the usage
// text out in full instead of using kUsage + 7.
const CliCommandRegistrar kRegistrar({"discover",
                                      "discover --side jra|nar --kind CODE --train FROM-TO --validate FROM-TO "
                                      "[--folds N] [--space FILE] [--top N] [--save-dir DIR] [--json]",
                                      "searches a bounded space of rules on a training period and reports the best "
                                      "on a later validation period",
                                      RunDiscover,
                                      {"side", "kind", "train", "validate", "folds", "space", "top", "save-dir"},
                                      {"json"}});

} // namespace
} // namespace varnello::cli
