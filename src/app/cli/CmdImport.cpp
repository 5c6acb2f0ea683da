// varnello-cli import --side jra|nar [--mode diff|individual|setup] [--from yyyymmddhhnnss]
// [--from-year Y --from-month M] [--setup-mode] [--json]: the import of the import dialog's modes
// from the folder-backed link into the odds and payout tables. The import log goes to standard
// error line by line; Ctrl+C stops the run as the dialog's stop button does.
#include "CliCommands.h"
#include "CliConfig.h"
#include "CliImport.h"

#include "frame/TErrorLog.h"
#include "store/TOddsTables.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <ostream>

namespace varnello::cli {
namespace {

// The same text serves as the usage error and as the registered synopsis. The registrar passes
// kUsage + 7, which skips the seven characters of "usage: ".
constexpr const char* kUsage = "usage: import --side jra|nar [--mode diff|individual|setup] [--from yyyymmddhhnnss] "
                               "[--from-year Y --from-month M] [--setup-mode] [--json]";

// Holds for an empty string too, because all_of over no characters is true. The individual-mode
// check therefore tests for a length of 14 before calling it.
bool AllDigits(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Reads the side and the mode into ImportModeInputs and checks them against the side's stored RACE
// fetch stamp. It then opens the side's link and tables and runs one import. The totals go to
// standard output, as JSON or as "name value" lines.
int RunImport(CliContext& ctx) {
    const auto sideWord = ctx.args.Option("side");
    if (!sideWord) return UsageError(ctx, kUsage);
    const auto side = ParseSideWord(*sideWord);
    if (!side) return UsageError(ctx, "--side must be jra or nar");
    // Without --mode the run is differential.
    const std::string modeWord = ctx.args.Option("mode").value_or("diff");

    auto c = OpenCliConfig(ctx, false);
    if (!c) return 1;
    TConfig& config = *c->config;
    ImportModeInputs in;
    if (modeWord == "diff") {
        in.mode = ImportMode::Differential;
    } else if (modeWord == "individual") {
        const auto from = ctx.args.Option("from");
        // The stamp must be exactly fourteen digits. The first eight become the date and the last
        // six the time.
        if (!from || from->size() != 14 || !AllDigits(*from))
            return UsageError(ctx, "--mode individual needs --from yyyymmddhhnnss");
        in.mode = ImportMode::Individual;
        in.kobetsuDate = from->substr(0, 8);
        in.kobetsuTime = from->substr(8);
        // --setup-mode is read only in individual mode; the other modes ignore it.
        in.optionSetup = ctx.args.Flag("setup-mode");
    } else if (modeWord == "setup") {
        const auto year = ctx.args.Option("from-year"), month = ctx.args.Option("from-month");
        if (!year || !month) return UsageError(ctx, "--mode setup needs --from-year Y --from-month M");
        in.mode = ImportMode::Setup;
        // Year and month are passed on as text. This command does not check them as numbers;
        // MakeImportParameters below decides whether they are usable.
        in.setupYear = *year;
        in.setupMonth = *month;
    } else {
        return UsageError(ctx, "--mode must be diff, individual or setup");
    }
    // The last fetch stamp comes from the side's own config entry. It stays empty if the getter
    // leaves it untouched.
    std::string stored;
    if (*side == Side::JRA)
        config.GetLastFetchJV("RACE", stored);
    else
        config.GetLastFetchNV("RACE", stored);
    // A failed parameter check is reported through UsageError with the check's own message, before
    // any link is opened.
    const ImportParameterCheck check = MakeImportParameters(*side, in, stored);
    if (!check.ok) return UsageError(ctx, check.message);

    auto link = OpenSideLink(config, *side);
    TErrorLog log(ctx.dataDir / "logs", nullptr);
    // Both table kinds sit behind TOddsTables, so TLinkImport sees one interface whichever side
    // was chosen.
    std::unique_ptr<TOddsTables> tables;
    if (*side == Side::JRA)
        tables = std::make_unique<TJVTables>(config, &log);
    else
        tables = std::make_unique<TNVTables>(config, &log);
    // Progress writes each log line to standard error and keeps it, so the JSON output can repeat
    // the log under "log".
    CliImportProgress progress(ctx.err);
    CancelToken cancel;
    // The signal handler sets the cancel token that the import polls. It is declared before the
    // import, so it stays armed for the whole run.
    StopOnSignal stop(cancel);
    TLinkImport import(*side, *link, *tables, config, &log, progress, cancel);
    log.AddTagged(*side == Side::JRA ? "JRA-VAN Data Lab.データ インポート処理" : "地方競馬データ インポート処理",
                  "「ダウンロード実行」ボタン");
    const int result = import.RunImport(check.parameters, in.mode);
    const ImportTotals& t = import.Totals();

    if (ctx.args.Flag("json")) {
        nlohmann::ordered_json out = {{"result", result},
                                      {"records", t.records},
                                      {"files", t.files},
                                      {"skippedFiles", t.skippedFiles},
                                      {"lastFileTimestamp", t.lastFileTimestamp},
                                      {"log", progress.Lines()}};
        ctx.out << out.dump() << "\n";
    } else {
        ctx.out << "result " << result << "\n"
                << "records " << t.records << "\n"
                << "files " << t.files << "\n"
                << "skippedFiles " << t.skippedFiles << "\n"
                << "lastFileTimestamp " << t.lastFileTimestamp << "\n";
    }
    // kLinkNoData counts as success (status 0), so an import with nothing new does not fail a
    // script. Any other nonzero result gives status 1.
    return result == 0 || result == kLinkNoData ? 0 : 1;
}

// The first list names the options that take a value, the second the bare flags.
const CliCommandRegistrar kRegistrar({"import",
                                      kUsage + 7,
                                      "imports odds, payouts and race-day changes from the link folder",
                                      RunImport,
                                      {"side", "mode", "from", "from-year", "from-month"},
                                      {"setup-mode", "json"}});

} // namespace
} // namespace varnello::cli
