// The betting history over a year of heavy betting: 100,000 logged bets on 104 JRA race days of 36
// races, with a payout record for every race.
//   BM_ReadHistoryAndPayouts  reading the same history and payout files (the yardstick)
//   BM_JudgeBets              reading them and judging every bet (expansion, hits, refunds)
//   BM_SearchFirstTime        the first search: judging plus writing the judged day files back
//   BM_SearchJudged           a later search over the judged history
//   BM_FoldVoteLogs           filing 100,000 vote-log lines (20 logs) into the day files
#include "betting/ShushiKanri.h"

#include "betting/HistoryFixtures.h"
#include "platform/FileIo.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

using namespace varnello;
using namespace varnello::test;
namespace fs = std::filesystem;

namespace {

// Each benchmark reports iterations times this count as items. BM_SearchFirstTime checks that the
// search returns exactly this many details, and BM_FoldVoteLogs checks that the fold files exactly
// this many lines.
constexpr int kBets = 100000;

// The shared fixture, built once. It holds a temporary folder with one payout file per race day,
// plus the unjudged history day files kept in memory so that benchmarks can restore them. Because
// it lives in a function-local static, the destructor removes the folder at program exit.
struct Year {
    ~Year() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    fs::path dir;
    std::vector<std::string> days;
    // The texts stay in memory because a search writes judged day files back over these paths;
    // WriteUnjudged puts the originals back.
    std::vector<std::pair<fs::path, std::string>> historyFiles; // unjudged day files
    // The same bets in generation order. BM_FoldVoteLogs deals them into 20 logs.
    std::vector<std::string> voteLines;
};

// Aborts on a failed write, so no benchmark runs on a half-written folder.
void Put(const fs::path& path, const std::string& text) {
    if (!WriteFileAtomic(path, text)) std::abort();
}

// Pads to two digits: 7 gives "07" and 12 stays "12".
std::string Two(int n) {
    return (n < 10 ? "0" : "") + std::to_string(n);
}

// Built on the first call. The fixed seed 7 and the fixed order of draws (all payouts first, then
// all bets) give the same data on every run; reordering the draws changes it.
Year& TheYear() {
    static Year y = [] {
        Year y;
        std::string tmpl = (fs::temp_directory_path() / "varnello-bench-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) std::abort();
        y.dir = tmpl;
        std::mt19937 random(7);
        // Day 6 steps one day and any other day steps six. From Saturday 2025-01-04 the days run
        // 0104, 0105, 0111, 0112 and so on, until there are 104 days (52 weekends).
        for (Date d{2025, 1, 4}; y.days.size() < 104; d = d.AddDays(d.DayOfWeek() == 6 ? 1 : 6))
            y.days.push_back(d.Ymd());
        // Three courses of 12 races make the 36 races of a day.
        const char* courses[] = {"05", "06", "09"};
        // Payouts: a random finishing order of 16 runners, one slot per bet type.
        for (const std::string& day : y.days) {
            std::vector<HrRecord> records;
            for (const char* course : courses)
                for (int race = 1; race <= 12; ++race) {
                    // Each race shuffles runners 1–16. The first three of the shuffled order are
                    // the finishers a, b and c, and p holds them sorted.
                    std::vector<int> order(16);
                    for (int i = 0; i < 16; ++i)
                        order[static_cast<size_t>(i)] = i + 1;
                    std::shuffle(order.begin(), order.end(), random);
                    const int a = order[0], b = order[1], c = order[2];
                    int p[3] = {a, b, c};
                    std::sort(p, p + 3);
                    HrRecord hr(day, course, race);
                    // Pay(type, slot, combination, yen) returns the record, which allows chaining.
                    // Type 2 gets three slots, for a, b and c.
                    hr.Pay(1, 0, Two(a), 350).Pay(2, 0, Two(a), 150).Pay(2, 1, Two(b), 210).Pay(2, 2, Two(c), 330);
                    // (h+1)/2 maps horses 1–16 onto 1–8, two horses each, smaller first. For
                    // example, a=5 and b=12 give "36".
                    hr.Pay(3, 0, std::to_string((std::min(a, b) + 1) / 2) + std::to_string((std::max(a, b) + 1) / 2),
                           900);
                    // Types 4 and 5 take the pair in ascending order, type 6 takes a then b, type
                    // 7 takes the sorted three, and type 8 takes the finishing order.
                    hr.Pay(4, 0, Two(std::min(a, b)) + Two(std::max(a, b)), 1800);
                    hr.Pay(5, 0, Two(std::min(a, b)) + Two(std::max(a, b)), 600);
                    hr.Pay(6, 0, Two(a) + Two(b), 3600);
                    hr.Pay(7, 0, Two(p[0]) + Two(p[1]) + Two(p[2]), 9000);
                    hr.Pay(8, 0, Two(a) + Two(b) + Two(c), 52000);
                    records.push_back(hr);
                }
            std::string text;
            for (const HrRecord& r : records)
                text += r.Text() + "\r\n";
            // Day "20250104" goes to db/JRA/HR/2025/0104.DAT. Every record, the last included,
            // ends in CRLF.
            Put(y.dir / "db/JRA/HR" / day.substr(0, 4) / (day.substr(4) + ".DAT"), text);
        }
        // Bets: a mix of single bets, boxes, wheels and formations.
        std::uniform_int_distribution<int> horse(1, 16), pick(0, 9), units(1, 20);
        std::vector<std::vector<std::string>> perDay(y.days.size());
        for (int i = 0; i < kBets; ++i) {
            // Days are dealt round robin. Course changes every 104 bets and race every 312. For
            // example, i=500 gives day 84, course index 4%3=1 ("06") and race 1%12+1=2.
            const size_t d = static_cast<size_t>(i) % y.days.size();
            VoteLine v;
            v.voted = y.days[d];
            v.date = y.days[d];
            v.course = courses[(i / 104) % 3];
            v.race = Two((i / 312) % 12 + 1);
            v.units = units(random);
            // Successors wrap from 16 to 1, so the five horses are always distinct. For example,
            // h1=15 gives 16, 1, 2, 3.
            const int h1 = horse(random), h2 = h1 % 16 + 1, h3 = h2 % 16 + 1, h4 = h3 % 16 + 1, h5 = h4 % 16 + 1;
            // Ten equally likely bet shapes. Masks takes one horse set per selection row, and some
            // shapes leave the middle row empty.
            switch (pick(random)) {
            case 0:
                v.type = 1, v.form = "0", v.masks = Masks({h1});
                break;
            case 1:
                v.type = 2, v.form = "0", v.masks = Masks({h1});
                break;
            case 2:
                v.type = 4, v.form = "2", v.masks = Masks({h1, h2, h3, h4});
                break;
            case 3:
                v.type = 5, v.form = "3", v.masks = Masks({h1}, {}, {h2, h3, h4, h5});
                break;
            case 4:
                v.type = 6, v.form = "3", v.multi = "1", v.masks = Masks({h1}, {}, {h2, h3, h4});
                break;
            case 5:
                v.type = 7, v.form = "2", v.masks = Masks({h1, h2, h3, h4, h5});
                break;
            case 6:
                v.type = 7, v.form = "3", v.masks = Masks({h1}, {}, {h2, h3, h4, h5});
                break;
            case 7:
                v.type = 8, v.form = "1", v.masks = Masks({h1, h2}, {h1, h2, h3}, {h1, h2, h3, h4, h5});
                break;
            case 8:
                v.type = 8, v.form = "2", v.masks = Masks({h1, h2, h3, h4, h5});
                break;
            default:
                v.type = 4, v.form = "0", v.masks = Masks({h1}, {h2});
                break;
            }
            // The same line goes into its day's history and into the vote-log list, so both
            // benchmarks see identical bets.
            perDay[d].push_back(v.Text());
            y.voteLines.push_back(v.Text());
        }
        const fs::path logDir = TohyoLogDir(y.dir);
        for (size_t d = 0; d < y.days.size(); ++d)
            y.historyFiles.emplace_back(HistoryFilePath(logDir, HistoryKind::JRA, y.days[d]), JoinLinesCrLf(perDay[d]));
        return y;
    }();
    return y;
}

// Overwrites every history day file with its unjudged text, undoing any judging a previous search
// wrote back.
void WriteUnjudged(const Year& y) {
    for (const auto& [path, text] : y.historyFiles)
        Put(path, text);
}

// Reads the same files that judging reads but does no judging. It counts history lines with more
// than ten fields, plus payout lines, and passes the count to DoNotOptimize so the reads are kept.
void BM_ReadHistoryAndPayouts(benchmark::State& state) {
    const Year& y = TheYear();
    WriteUnjudged(y);
    size_t lines = 0;
    for (auto _ : state) {
        for (const auto& [path, text] : y.historyFiles) {
            const auto bytes = ReadFileBytes(path);
            for (const std::string& line : SplitLines(*bytes))
                lines += SplitHistoryFields(line).size() > 10;
        }
        for (const std::string& day : y.days) {
            const auto bytes = ReadFileBytes(y.dir / "db/JRA/HR" / day.substr(0, 4) / (day.substr(4) + ".DAT"));
            lines += SplitLines(*bytes).size();
        }
    }
    benchmark::DoNotOptimize(lines);
    state.SetItemsProcessed(state.iterations() * kBets);
}

// A new HaitoReader is made in each iteration. Judged lines only change the in-memory copy, so the
// files stay unjudged and every iteration judges the same input.
void BM_JudgeBets(benchmark::State& state) {
    const Year& y = TheYear();
    WriteUnjudged(y);
    int64_t payout = 0;
    for (auto _ : state) {
        HaitoReader payouts(y.dir / "db", nullptr);
        for (const auto& [path, text] : y.historyFiles) {
            const auto bytes = ReadFileBytes(path);
            for (std::string& line : SplitLines(*bytes)) {
                // JudgeHistoryLine rewrites the line in place. Summing the lengths of the results
                // ties the judging to DoNotOptimize.
                JudgeHistoryLine(line, payouts);
                payout += static_cast<int64_t>(line.size());
            }
        }
    }
    benchmark::DoNotOptimize(payout);
    state.SetItemsProcessed(state.iterations() * kBets);
}

// The search writes judged files back, so the unjudged files are restored untimed before each
// search. Only three iterations are run.
void BM_SearchFirstTime(benchmark::State& state) {
    const Year& y = TheYear();
    for (auto _ : state) {
        state.PauseTiming();
        WriteUnjudged(y);
        state.ResumeTiming();
        const HistoryResult r = SearchHistory(y.dir, y.dir / "db", {});
        if (r.details.size() != kBets) state.SkipWithError("bets lost");
    }
    state.SetItemsProcessed(state.iterations() * kBets);
}

// One untimed search first judges and writes back the history, so the timed searches find nothing
// left to judge. A nonzero judgedNow means lines were judged again.
void BM_SearchJudged(benchmark::State& state) {
    const Year& y = TheYear();
    WriteUnjudged(y);
    SearchHistory(y.dir, y.dir / "db", {});
    for (auto _ : state) {
        const HistoryResult r = SearchHistory(y.dir, y.dir / "db", {});
        if (r.judgedNow != 0) state.SkipWithError("judged again");
    }
    state.SetItemsProcessed(state.iterations() * kBets);
}

void BM_FoldVoteLogs(benchmark::State& state) {
    const Year& y = TheYear();
    const fs::path work = y.dir / "fold";
    std::vector<std::string> logs(20);
    // Line i goes to log i%20, giving 5,000 lines per log.
    for (size_t i = 0; i < y.voteLines.size(); ++i)
        logs[i % logs.size()] += y.voteLines[i] + "\r\n";
    for (auto _ : state) {
        // The fold files the logs into day files, so the work folder is rebuilt untimed before
        // each fold.
        state.PauseTiming();
        std::error_code ec;
        fs::remove_all(work, ec);
        for (size_t i = 0; i < logs.size(); ++i)
            Put(work / "TohyoLog" / ("ipat2501041000" + Two(static_cast<int>(i)) + ".log"), logs[i]);
        state.ResumeTiming();
        const FoldResult r = FoldVoteLogs(TohyoLogDir(work));
        if (!r.ok || r.lines != kBets) state.SkipWithError("fold failed");
    }
    state.SetItemsProcessed(state.iterations() * kBets);
}

} // namespace

BENCHMARK(BM_ReadHistoryAndPayouts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JudgeBets)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchFirstTime)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SearchJudged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FoldVoteLogs)->Unit(benchmark::kMillisecond)->Iterations(3);
