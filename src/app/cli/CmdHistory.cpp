// varnello-cli history [--from yyyymmdd] [--to yyyymmdd] [--area jra|nar] [--course CC] [--type T]
// [--json]: folds the vote logs into the betting history, judges the bets against the stored
// payouts and prints the races with their stakes, returns and refunds, and the totals.
#include "CliCommands.h"
#include "CliConfig.h"

#include "betting/ShushiKanri.h"
#include "frame/CodeTables.h"
#include "frame/TErrorLog.h"
#include "platform/RecordFields.h"
#include "platform/ResultCodes.h"

#include <nlohmann/json.hpp>

#include <ostream>

namespace varnello::cli {
namespace {

constexpr const char* kUsage =
    "usage: history [--from yyyymmdd] [--to yyyymmdd] [--area jra|nar] [--course CC] [--type T] [--json]";

// Builds the query from the filters, folds the vote logs, and searches and judges the history. It
// prints JSON or a table. The exit is 1 when folding failed, a judged file was not saved, or the
// output could not be written.
int RunHistory(CliContext& ctx) {
    HistoryQuery query;
    // The conditional expression chooses which optional receives the date, query.from or query.to,
    // and the assignment writes to it.
    for (const char* name : {"from", "to"}) {
        const auto text = ctx.args.Option(name);
        if (!text) continue;
        const auto date = Date::FromYmd(*text);
        if (!date) return UsageError(ctx, std::string("--") + name + " must be a date yyyymmdd");
        (std::string(name) == "from" ? query.from : query.to) = *date;
    }
    // Equal dates are allowed, giving a single day. Only --to strictly before --from is rejected.
    if (query.from && query.to && *query.to < *query.from) return UsageError(ctx, "--to lies before --from");
    if (const auto area = ctx.args.Option("area")) {
        if (*area != "jra" && *area != "nar") return UsageError(ctx, "--area must be jra or nar");
        query.area = *area == "jra" ? HistoryArea::JRA : HistoryArea::NAR;
        // Setting any of area, course or type also sets query.detail.
        query.detail = true;
    }
    if (const auto course = ctx.args.Option("course")) {
        if (course->size() != 2 || !ParseInt(*course) || *ParseInt(*course) < 0)
            return UsageError(ctx, "--course must be a two-digit racecourse code");
        query.course = *course;
        query.detail = true;
    }
    if (const auto type = ctx.args.Option("type")) {
        const auto t = ParseInt(*type);
        // The bet type must be an integer from 1 to 8.
        if (!t || *t < 1 || *t > 8) return UsageError(ctx, "--type must be a bet type 1-8");
        query.betType = static_cast<int>(*t);
        query.detail = true;
    }

    auto c = OpenCliConfig(ctx, false);
    if (!c) return 1;
    TErrorLog log(ctx.dataDir / "logs", nullptr);
    // Folding runs before the search. Its problems go to standard error but do not stop the
    // search; a failed fold only makes the exit 1 later.
    const FoldResult fold = FoldVoteLogs(TohyoLogDir(c->config->ProgramDir));
    if (!fold.ok) ctx.err << "varnello-cli: the vote logs could not be filed: " << fold.error << "\n";
    if (fold.unreadable > 0)
        ctx.err << "varnello-cli: " << fold.unreadable << " unreadable vote-log line(s) kept in "
                << (TohyoLogDir(c->config->ProgramDir) / "unfiled.txt").string() << "\n";
    if (fold.unfiled > 0)
        ctx.err << "varnello-cli: " << fold.unfiled << " vote-log line(s) without a valid race date kept in "
                << (TohyoLogDir(c->config->ProgramDir) / "unfiled.txt").string() << "\n";
    const HistoryResult r = SearchHistory(c->config->ProgramDir, c->config->DbDir, query, &log);
    if (!r.problems.empty()) {
        std::string summary = HistoryProblemSummary(r.problems);
        // The summary's carriage returns are removed so it prints with plain newlines.
        std::erase(summary, '\r');
        ctx.err << "varnello-cli: " << summary << "\n";
    }
    // kResultNoData is not a failure. The run continues with no races and all-zero totals.
    if (r.result != 0 && r.result != kResultNoData) {
        ctx.err << "varnello-cli: " << r.message << "\n";
        return 1;
    }
    // TotalsOf of an empty list gives the totals printed when there was no data.
    const HistoryTotals t = r.result == 0 ? r.totals : TotalsOf({});
    // The races are printed either way; a fold or a judged file that did not reach the disk (a full
    // disk, a folder that cannot be written) still makes the run a failure.
    int exitCode = 0;
    if (r.unsaved > 0) {
        ctx.err << "varnello-cli: " << r.unsaved << " history file(s) could not be saved with their judged bets ("
                << (ctx.dataDir / "logs" / "error.log").string() << ")\n";
        exitCode = 1;
    }
    if (!fold.ok) exitCode = 1;
    // Output that did not reach its file (standard output on a full disk) is a failure too.
    auto finish = [&] {
        ctx.out.flush();
        if (!ctx.out) {
            ctx.err << "varnello-cli: history: the output could not be written\n";
            return 1;
        }
        return exitCode;
    };

    // JSON always reports result 0 here, because earlier failures have already returned. Each race
    // keeps its raw date and course codes.
    if (ctx.args.Flag("json")) {
        nlohmann::ordered_json races = nlohmann::ordered_json::array();
        for (const RaceBetInfo& x : r.races)
            races.push_back({{"date", x.date},
                             {"course", x.course},
                             {"race", x.race},
                             {"bets", x.bets},
                             {"points", x.points},
                             {"amount", x.amount},
                             {"hit", x.hit},
                             {"payout", x.payout},
                             {"refund", x.refund},
                             {"judged", x.judged}});
        nlohmann::ordered_json total = {
            {"races", t.races},   {"amount", t.amount}, {"refund", t.refund},           {"netAmount", t.netAmount},
            {"payout", t.payout}, {"profit", t.profit}, {"raceHitRate", t.raceHitRate}, {"returnRate", t.returnRate}};
        nlohmann::ordered_json out = {{"result", 0}, {"races", races}, {"total", total}};
        ctx.out << out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
        return finish();
    }
    // With no races, the search message is printed instead of the table header.
    if (r.races.empty()) {
        ctx.out << r.message << "\n";
        return finish();
    }
    ctx.out << "日付\t場名\tR\t投票数\t合計点数\t合計購入金額\t的中\t合計払戻金額\t合計返還金額\t合計投票収支\n";
    for (const RaceBetInfo& x : r.races) {
        const auto d = Date::FromYmd(x.date);
        // The date is shown short when it parses, else as stored. The hit column reads "有" for a
        // hit, stays empty for a judged miss, and reads "未判定" when the race is not yet judged.
        ctx.out << (d ? FormatShortDate(*d) : x.date) << "\t" << CourseName(x.course) << "\t" << x.race << "\t"
                << x.bets << "\t" << x.points << "\t" << FormatThousands(x.amount) << "\t"
                << (x.hit      ? "有"
                    : x.judged ? ""
                               : "未判定")
                << "\t" << FormatThousands(x.payout) << "\t" << FormatThousands(x.refund) << "\t"
                << FormatThousands(x.Profit()) << "\n";
    }
    ctx.out << "レース数 " << t.races << "  購入金額 " << FormatThousands(t.amount) << "  返還金額 "
            << FormatThousands(t.refund) << "  正味購入金額 " << FormatThousands(t.netAmount) << "  払戻金額 "
            << FormatThousands(t.payout) << "  収支 " << FormatThousands(t.profit) << "  レース的中率 " << t.raceHitRate
            << "  回収率 " << t.returnRate << "\n";
    return finish();
}

// kUsage + 7 skips "usage: ". Every filter takes a value and json is a flag.
const CliCommandRegistrar kRegistrar({"history",
                                      kUsage + 7,
                                      "files the vote logs, judges the bets against the payouts and prints the "
                                      "betting history with its totals",
                                      RunHistory,
                                      {"from", "to", "area", "course", "type"},
                                      {"json"}});

} // namespace
} // namespace varnello::cli
