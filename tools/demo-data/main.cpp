// varnello-demo-data: writes a complete, realistic, synthetic data folder for Varnello.
#include "DemoGenerator.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

using namespace varnello;
using namespace varnello::demo;

namespace {

// Printed to stdout for --help and to stderr after every argument error.
constexpr const char* kUsage =
    "Usage: varnello-demo-data --out DIR [--from YYYYMMDD] [--to YYYYMMDD] [--today YYYYMMDD]\n"
    "                          [--odds-weeks W] [--seed S] [--sides jra,nar] [--vendor-service] [--stats] [--quiet]\n"
    "                          [--force]\n"
    "Writes a complete demo data folder into DIR: product files, index day files, the payout and\n"
    "odds tables (db), the link folders (link/jv, link/nv) and sample patterns.\n"
    "  --to          last day of the period (default: today)\n"
    "  --from        first day (default: one year before --to); years 1970-2099\n"
    "  --today       races after this day are not run yet: no results, early odds (default: --to)\n"
    "  --odds-weeks  weeks of odds tables and link data at the end of the period (default 8)\n"
    "  --seed        seed of the model (default 1); the same arguments give the same files\n"
    "  --sides       jra, nar or both (default jra,nar)\n"
    "  --vendor-service  keep the vendor kinds' day files (ABV, HIT) in DemoVendor/ for varnello-demo-vendor\n"
    "                and leave each side's newest race day of them out of the folder, for the download\n"
    "  --stats       print the realism figures of what was written as JSON\n"
    "  --force       write into a folder that already holds files (files of the same names are replaced)\n";

// Argument errors exit with 2, a failed generation with 1 and success with 0.
int Fail(const std::string& message) {
    std::cerr << "varnello-demo-data: " << message << "\n" << kUsage;
    return 2;
}

// Leaves out untouched when the text is not a date.
bool ParseDate(const std::string& text, Date& out) {
    const auto d = Date::FromYmd(text);
    if (!d) return false;
    out = *d;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    DemoOptions o;
    bool stats = false, quiet = false, haveFrom = false, haveToday = false;
    // --to defaults to today's date; it is set before the loop so that a given --to replaces it.
    o.to = Now().date;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument as the option's value and moves i past it; returns false when
        // the option is the last argument.
        auto value = [&](std::string& v) {
            if (i + 1 >= argc) return false;
            v = argv[++i];
            return true;
        };
        std::string v;
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        } else if (arg == "--stats") {
            stats = true;
        } else if (arg == "--force") {
            o.force = true;
        } else if (arg == "--vendor-service") {
            o.vendorService = true;
        } else if (arg == "--quiet") {
            quiet = true;
        } else if (arg == "--out") {
            if (!value(v)) return Fail("--out needs a folder");
            o.out = v;
        } else if (arg == "--from" || arg == "--to" || arg == "--today") {
            if (!value(v)) return Fail(arg + " needs a date YYYYMMDD");
            Date d;
            if (!ParseDate(v, d)) return Fail("not a date (YYYYMMDD): " + v);
            if (arg == "--from")
                o.from = d, haveFrom = true;
            else if (arg == "--to")
                o.to = d;
            else
                o.today = d, haveToday = true;
        } else if (arg == "--odds-weeks") {
            if (!value(v)) return Fail("--odds-weeks needs a number");
            try {
                // stoi reads a leading number and ignores the rest, so "8w" gives 8; it throws
                // when there is no number or the value overflows int.
                o.oddsWeeks = std::stoi(v);
            } catch (...) {
                return Fail("not a number: " + v);
            }
            if (o.oddsWeeks < 0 || o.oddsWeeks > 520) return Fail("--odds-weeks must be 0 to 520");
        } else if (arg == "--seed") {
            if (!value(v)) return Fail("--seed needs a number");
            try {
                o.seed = std::stoull(v);
            } catch (...) {
                return Fail("not a number: " + v);
            }
        } else if (arg == "--sides") {
            if (!value(v)) return Fail("--sides needs jra, nar or jra,nar");
            // Substring tests, so "jra,nar", "nar,jra" and "jra nar" all turn on both sides; text
            // holding neither is rejected.
            o.jra = v.find("jra") != std::string::npos;
            o.nar = v.find("nar") != std::string::npos;
            if (!o.jra && !o.nar) return Fail("--sides needs jra, nar or jra,nar");
        } else {
            return Fail("unknown argument: " + arg);
        }
    }
    if (o.out.empty()) return Fail("--out is required");
    // Defaults that depend on other options are applied after the loop, so option order does not
    // matter; --from falls back to twelve months before --to.
    if (!haveFrom) o.from = o.to.AddMonths(-12);
    if (!haveToday) o.today = o.to;
    // DemoPeriodProblem runs before the order of --from and --to is checked.
    if (const std::string problem = DemoPeriodProblem(o); !problem.empty()) return Fail(problem);
    if (o.to < o.from) return Fail("--from is after --to");
    // One week of real-time days whenever odds weeks are kept, none when --odds-weeks is 0.
    o.realtimeDays = std::min(7, 7 * o.oddsWeeks);

    const auto start = std::chrono::steady_clock::now();
    DemoResult result;
    try {
        // --quiet passes an empty ProgressSink; otherwise each progress line goes to stderr.
        result = GenerateDemoData(
            o, quiet ? ProgressSink{} : ProgressSink([](const std::string& line) { std::cerr << line << std::endl; }));
    } catch (const std::exception& e) {
        std::cerr << "varnello-demo-data: " << e.what() << "\n";
        return 1;
    }
    // The time covers generation only, not argument parsing.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!quiet) {
        const int64_t files = result.jra.filesWritten + result.nar.filesWritten;
        const int64_t bytes = result.jra.bytesWritten + result.nar.bytesWritten;
        char line[200];
        // bytes / 1048576.0 gives mebibytes; a line longer than the buffer is cut at 199
        // characters.
        std::snprintf(line, sizeof line, "wrote %lld races, %lld files, %.1f MB into %s in %.1f s",
                      static_cast<long long>(result.jra.races + result.nar.races), static_cast<long long>(files),
                      bytes / 1048576.0, o.out.string().c_str(), seconds);
        std::cerr << line << std::endl;
    }
    // Statistics go to stdout as JSON indented by 2, even under --quiet, while progress and the
    // summary go to stderr.
    if (stats) std::cout << StatsJson(o, result).dump(2) << std::endl;
    return 0;
}
