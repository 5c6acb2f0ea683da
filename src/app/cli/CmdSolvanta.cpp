// varnello-cli solvanta --from YYYYMMDD --to YYYYMMDD [--jra] [--nar] [--json]: the expected win
// odds of the AB index days of the range, written into Solvanta's data folder. Without --jra and
// --nar both sides are exported. Memo lines go to standard error.
#include "CliCommands.h"
#include "CliConfig.h"

#include "export/SolvantaExport.h"
#include "frame/TErrorLog.h"

#include <nlohmann/json.hpp>

#include <ostream>

namespace varnello::cli {
namespace {

// Both the usage errors and the registrar use this text; the registrar gets kUsage + 7, which
// skips the seven characters of "usage: ".
constexpr const char* kUsage = "usage: solvanta --from YYYYMMDD --to YYYYMMDD [--jra] [--nar] [--json]";

int RunSolvanta(CliContext& ctx) {
    const auto fromText = ctx.args.Option("from");
    const auto toText = ctx.args.Option("to");
    // Both dates are required, so a missing one is a usage error before either is parsed.
    if (!fromText || !toText) return UsageError(ctx, kUsage);
    const auto from = Date::FromYmd(*fromText);
    const auto to = Date::FromYmd(*toText);
    if (!from) return UsageError(ctx, "--from must be a date YYYYMMDD");
    if (!to) return UsageError(ctx, "--to must be a date YYYYMMDD");
    // Equal dates pass this check, so a single day can be exported.
    if (*to < *from) return UsageError(ctx, "--to must not be before --from");
    bool jra = ctx.args.Flag("jra"), nar = ctx.args.Flag("nar");
    // With neither flag given, both sides are exported.
    if (!jra && !nar) jra = nar = true;

    // An empty result ends the command with exit code 1.
    auto c = OpenCliConfig(ctx, false);
    if (!c) return 1;
    TConfig& config = *c->config;
    // This check runs before the log and the exporter are built, so a missing folder leaves no log
    // entry.
    if (config.SolvantaDir.empty()) {
        ctx.err << "varnello-cli: Solvantaのインストールフォルダが見つかりません。"
                   "([CustomSetting] SolvantaDir of Varnello.ini)\n";
        return 1;
    }
    TErrorLog log(ctx.dataDir / "logs", nullptr);
    log.AddTagged("varnello-cli", "「Solvanta出力」起動");
    SolvantaExport exporter(config, &log);
    // Memo lines go to standard error, which keeps standard output for the result lines or the
    // single JSON line.
    exporter.memo = [&](const std::string& line) { ctx.err << line << "\n"; };
    const SolvantaResult r = exporter.Run(*from, *to, jra, nar);

    // ordered_json keeps the keys in the order they are written here. The plain form leaves out
    // result and skippedRecords.
    if (ctx.args.Flag("json")) {
        nlohmann::ordered_json files = nlohmann::ordered_json::array();
        for (const auto& f : r.files)
            files.push_back({{"path", f.path}, {"records", f.records}});
        nlohmann::ordered_json out = {
            {"result", r.result}, {"records", r.records}, {"skippedRecords", r.skippedRecords}, {"files", files}};
        ctx.out << out.dump() << "\n";
    } else {
        for (const auto& f : r.files)
            ctx.out << f.path << " " << f.records << "\n";
        ctx.out << "records " << r.records << "\n";
    }
    // Any nonzero exporter result becomes exit code 1.
    return r.result == 0 ? 0 : 1;
}

// The value options are from and to, and the flags are jra, nar and json.
const CliCommandRegistrar kRegistrar({"solvanta",
                                      kUsage + 7,
                                      "writes the expected win odds of the AB index days into Solvanta's folder",
                                      RunSolvanta,
                                      {"from", "to"},
                                      {"jra", "nar", "json"}});

} // namespace
} // namespace varnello::cli
