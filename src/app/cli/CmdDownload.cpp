// varnello-cli download --side jra|nar --kind CODE [--past month|quarter|year --period yyyymm|yyyy]
//                       [--from-month yyyymm]
// A vendor kind (ABV, HIT): one vendor index download with the stored vendor and accounts, as the
// download dialog runs it, printed as JSON:
//   {"result":0,"lines":N,"refused":N,"duplicates":N,"dayFiles":[...],"log":[...memo lines...]}.
// Nothing is asked on the terminal: a missing vendor or account ends the run with a hint on
// standard error.
// A kind built from link data (NKN, MIN): the link fetch of the side's link folder, from the stored
// from-time (or from the first day of --from-month), then the real-time part, printed as
//   {"result":0,"records":N,"dayFiles":["KIND/yyyy/mmdd.DAT",...],"log":[...memo lines...]}
// where dayFiles are the day files whose bytes the run changed. Ctrl+C stops it between records.
// Exit 0 when the result is 0 (a link fetch with no new data, kResultNoData, too), 1 otherwise, 2 for bad
// arguments.
#include "CliCommands.h"
#include "CliConfig.h"
#include "CliImport.h"

#include "acquisition/LinkFetchJob.h"
#include "frame/ExceptionLog.h"
#include "frame/LinkDirs.h"
#include "frame/TErrorLog.h"
#include "index/PastPeriods.h"
#include "index/TSisu.h"
#include "index/TVendorDownload.h"
#include "index/VendorAccounts.h"
#include "platform/Prompter.h"
#include "platform/ResultCodes.h"

#include <nlohmann/json.hpp>

#include <ostream>

namespace varnello::cli {
namespace {

// Replaces each CRLF pair with one space so a multi-line message fits on one log line: "a\r\nb"
// becomes "a b". A lone \r or \n is left as it is.
std::string OneLine(std::string text) {
    for (size_t at; (at = text.find("\r\n")) != std::string::npos;)
        text.replace(at, 2, " ");
    return text;
}

// Messages go to standard error; questions are answered No (nobody is asked).
class CliPrompter : public Prompter {
public:
    explicit CliPrompter(std::ostream& err) : m_err(err) {}
    void Message(MessageKind, const std::string& text) override { m_err << "varnello-cli: " << OneLine(text) << "\n"; }
    // The question is echoed with " -> いいえ" and false is returned, so every yes/no question takes
    // its No branch.
    bool AskYesNo(MessageKind, const std::string& text) override {
        m_err << "varnello-cli: " << OneLine(text) << " -> いいえ\n";
        return false;
    }
    // OK/Cancel is routed through AskYesNo, so Cancel is always the answer.
    bool AskOkCancel(MessageKind k, const std::string& text) override { return AskYesNo(k, text); }
    // Both file dialogs return nullopt, the same as a dialog the user cancelled.
    std::optional<std::string> OpenFileName(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<std::string> SaveFileName(const FileDialogRequest&) override { return std::nullopt; }

private:
    std::ostream& m_err;
};

// Stands in for the download dialog during TVendorDownload::Run. Memo lines are collected for the
// JSON "log", questions go to CliPrompter, and the vendor and account steps are refused with a
// hint. The past-period choice is answered from --past/--period.
class CliHost : public VendorDownloadHost {
public:
    CliHost(CliContext& ctx, ExceptionLog& log, std::optional<PastPeriod> period)
        : m_ctx(ctx), m_log(log), m_prompter(ctx.err), m_period(period) {}
    // Memo lines in the order the download wrote them. Print emits them unchanged as "log".
    std::vector<std::string> lines;

    void Memo(const std::string& line) override { lines.push_back(line); }
    // Progress is dropped, so standard output carries only the final JSON.
    void Progress(int, int) override {}
    Prompter& Prompt() override { return m_prompter; }
    // Prints the command that stores a vendor and returns false, so the download does not continue
    // without one.
    bool ChooseVendor(Side, const std::string& code) override {
        m_ctx.err << "varnello-cli: " << code << " has no vendor; choose one with: varnello-cli vendor set --kind "
                  << code << " --vendor 1|2|3\n";
        return false;
    }
    bool EnterAccount(const std::string& vendor) override {
        m_ctx.err << "varnello-cli: store the account with: varnello-cli vendor account --vendor " << vendor << "\n";
        return false;
    }
    // The offered choices are ignored and the period parsed from the command line is returned. It
    // is nullopt when --past was not given.
    std::optional<PastPeriod> ChoosePastPeriod(const std::string&, const std::string&, const std::string&) override {
        return m_period;
    }
    void AuthError(const AuthErrorAlarm& a) override {
        m_ctx.err << "varnello-cli: " << a.caption << ": " << a.line1 << a.line2 << "\n";
    }
    void OpenBrowser(const std::string& url) override { m_ctx.err << "varnello-cli: ページ: " << url << "\n"; }
    // Trace text goes to the exception log's standard-output log, not to ctx.err.
    void Trace(const std::string& text) override { m_log.WriteStdoutLog(text); }
    void LogException(const std::string& method, const std::string& message, const std::string& className,
                      const std::string& text) override {
        m_log.LogException(method, message, className, text);
    }

private:
    CliContext& m_ctx;
    ExceptionLog& m_log;
    CliPrompter m_prompter;
    std::optional<PastPeriod> m_period;
};

const char* const kUsage =
    "usage: download --side jra|nar --kind CODE [--past month|quarter|year --period yyyymm|yyyy] "
    "[--from-month yyyymm] [--json]";

// Exit 0 only for result 0, otherwise 1. The result code itself is in the JSON.
int Print(CliContext& ctx, int result, const VendorDownloadResult& r, const std::vector<std::string>& log) {
    nlohmann::ordered_json out = {{"result", result},           {"lines", r.lines},       {"refused", r.refused},
                                  {"duplicates", r.duplicates}, {"dayFiles", r.dayFiles}, {"log", log}};
    ctx.out << out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
    return result == 0 ? 0 : 1;
}

// The text must be non-empty and all digits. "year" takes 4 digits and gives {3, yyyy, 0}. "month"
// or "quarter" takes 6 digits: "202304" as month gives {1, 2023, 4}, and as quarter gives {2,
// 2023, 4}. The month part is not range-checked here; the later IsOfferedPeriod check decides
// whether the period exists.
std::optional<PastPeriod> ParsePeriod(const std::string& unit, const std::string& text) {
    auto digits = [](const std::string& s) {
        for (char c : s)
            if (c < '0' || c > '9') return false;
        return !s.empty();
    };
    if (!digits(text)) return std::nullopt;
    if (unit == "year" && text.size() == 4) return PastPeriod{3, std::stoi(text), 0};
    if ((unit == "month" || unit == "quarter") && text.size() == 6)
        return PastPeriod{unit == "month" ? 1 : 2, std::stoi(text.substr(0, 4)), std::stoi(text.substr(4, 2))};
    return std::nullopt;
}

// The link fetch of a kind built from link data.
int RunLinkDownload(CliContext& ctx, TConfig& config, Side side, const TIndexKind& kind, LinkFetchFamily family,
                    const std::optional<std::string>& fromMonth) {
    // Fetches the real-time part by default. --from-month switches the request to
    // past-plus-real-time from the time CheckStartMonth derives, which is also checked against the
    // kind's first month.
    LinkFetchRequest request;
    request.side = side;
    request.family = family;
    request.mode = LinkFetchMode::RealTime;
    if (fromMonth) {
        // Only the length is checked here. CheckStartMonth judges the year and month parts and
        // supplies the message when they are refused.
        if (fromMonth->size() != 6) return UsageError(ctx, "download: --from-month takes yyyymm");
        const StartMonthCheck check =
            CheckStartMonth(fromMonth->substr(0, 4), fromMonth->substr(4, 2), kind.firstMonth);
        if (!check.ok) return UsageError(ctx, "download: " + check.message);
        request.mode = LinkFetchMode::PastWithRealTime;
        request.fromTime = check.fromTime;
    }
    std::unique_ptr<LinkComponent> link = OpenSideLink(config, side);
    TErrorLog log(config.ProgramDir / "logs", nullptr);
    // Dialogs are turned off, so errors are only logged, with nobody at the terminal to answer
    // them.
    log.SetShowDialog(false);
    CliPrompter prompter(ctx.err);
    CliImportProgress progress(ctx.err);
    CancelToken cancel;
    // Ctrl+C sets the token while `stop` lives, which covers the whole fetch job.
    StopOnSignal stop(cancel);
    const LinkFetchReport r = RunLinkFetchJob(request, *link, config, &log, &prompter, progress, cancel);
    nlohmann::ordered_json out = {
        {"result", r.result}, {"records", r.records}, {"dayFiles", r.dayFiles}, {"log", progress.Lines()}};
    ctx.out << out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
    // kFetchNoNewData counts as success, so a run that finds nothing new exits 0.
    return r.result == 0 || r.result == kFetchNoNewData ? 0 : 1;
}

// Checks the arguments and finds the kind by exact code. It then routes link-data kinds to the
// link fetch when that side's link is installed, and everything else to the vendor download. Both
// paths print one JSON object.
int RunDownload(CliContext& ctx) {
    const auto sideText = ctx.args.Option("side");
    const auto code = ctx.args.Option("kind");
    if (!sideText || (*sideText != "jra" && *sideText != "nar") || !code || code->empty())
        return UsageError(ctx, kUsage);
    const Side side = *sideText == "jra" ? Side::JRA : Side::NAR;
    const auto pastUnit = ctx.args.Option("past");
    const auto periodText = ctx.args.Option("period");
    // --past and --period must be given together or not at all.
    if (pastUnit.has_value() != periodText.has_value()) return UsageError(ctx, kUsage);
    const auto fromMonth = ctx.args.Option("from-month");
    // --from-month and --past exclude each other.
    if (fromMonth && pastUnit) return UsageError(ctx, kUsage);
    std::optional<PastPeriod> period;
    if (pastUnit) {
        period = ParsePeriod(*pastUnit, *periodText);
        if (!period) return UsageError(ctx, kUsage);
    }

    auto c = OpenCliConfig(ctx, true);
    if (!c) return 1;
    TConfig& config = *c->config;
    // The link folders are resolved here against the program folder, and both links' availability
    // flags are set on the configuration.
    const LinkDirs links = ReadLinkDirs(config.Ini(), config.ProgramDir);
    config.JVLinkAvailable = LinkInstalled(links, LinkKind::JV);
    config.NVLinkAvailable = LinkInstalled(links, LinkKind::NV);
    TSisu sisu(config, nullptr);
    sisu.LoadKinds(side);
    int position = -1;
    // Only an exact code matches. If codes repeat, the last position wins, and it is later stored
    // as the side's selected kind.
    for (int i = 0; i < sisu.KindCount(side); ++i)
        if (sisu.Kinds(side)[i].code == *code) position = i;
    if (position < 0) return UsageError(ctx, "download: no kind " + *code + " in the product file of the side");
    const TIndexKind kind = *sisu.KindAt(side, position);
    // A family exists only for kinds built from link data, which take --from-month and never
    // --past.
    const std::optional<LinkFetchFamily> family = LinkFetchFamilyOf(kind.code);
    if (family && period)
        return UsageError(ctx, "download: " + kind.code + " is fetched through the link; use --from-month");
    if (!family && fromMonth)
        return UsageError(ctx, "download: --from-month is for the kinds fetched through the link");
    // A link kind whose side has no installed link does not return here. It falls through to the
    // refused result for NKN or MIN below.
    if (family && (side == Side::JRA ? config.JVLinkAvailable : config.NVLinkAvailable))
        return RunLinkDownload(ctx, config, side, kind, *family, fromMonth);
    if (period) {
        // The offered periods are built from the kind's first month and today's date. An error
        // building them, or a period not in the lists, is a usage error.
        const PastPeriodLists lists = BuildPastPeriods(kind.firstMonth, kind.code, Now().date);
        if (!lists.error.empty()) return UsageError(ctx, "download: " + lists.error);
        if (!IsOfferedPeriod(lists, *period))
            return UsageError(ctx, "download: the period " + PeriodText(*period) + " is not offered for " + kind.code);
    }

    ExceptionLog log(config.ProgramDir / "logs", "varnello-cli");
    // Kinds delivered through a link component that is not there.
    if (kind.code.starts_with("NKN")) return Print(ctx, kResultRefused, {}, ComputerIndexEndedLines(true, side));
    if (kind.code.starts_with("MIN")) return Print(ctx, kResultRefused, {}, NoJvLinkLines());

    // The chosen position is stored on the configuration for this side before the download is
    // built.
    if (side == Side::JRA)
        config.JRASelectSisuNum = position;
    else
        config.NARSelectSisuNum = position;
    CliHost host(ctx, log, period);
    // Vendor sites and the service account come from the configuration and the user store. The
    // host answers everything the download would ask interactively.
    TVendorDownload download(sisu, LoadVendorSites(config), LoadServiceAccount(config, c->userStore.get()), host);
    VendorDownloadRequest request;
    request.side = side;
    request.kindPosition = position;
    request.caption = kind.caption;
    request.code = kind.code;
    request.folder = kind.folder;
    request.firstMonth = kind.firstMonth;
    request.column4 = kind.column4;
    request.productCode = kind.productCode;
    // `past` is true exactly when --past/--period supplied a period. That same period is what
    // ChoosePastPeriod returns.
    request.past = period.has_value();
    const VendorDownloadResult r = download.Run(request);
    return Print(ctx, r.result, r, host.lines);
}

// The result is printed as JSON with or without --json (which every command takes).
const CliCommandRegistrar
    kRegistrar({"download",
                "download --side jra|nar --kind CODE [--past month|quarter|year --period yyyymm|yyyy] [--from-month "
                "yyyymm] [--json]",
                "downloads a vendor index kind (today's data or a past period) and splits it into day files; "
                "builds the kinds of link data (NKN, MIN) from the link folder",
                RunDownload,
                {"side", "kind", "past", "period", "from-month"},
                {"json"}});

} // namespace
} // namespace varnello::cli
