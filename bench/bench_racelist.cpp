// The race list build and the race-day list, on generated data folders.
//
// BM_RaceListDay: a day of 36 races (3 racecourses x 12) of the kind NKNJRA with three index kinds
// on disk, odds tables O1-O6 for every race and 1,000 saved patterns of every bet type and form,
// condition-heavy and condition-free, over ten subfolders; the whole build, pattern list load
// included. Goal: under 100 ms warm. The per-race cost is reported as "us_per_race".
//
// BM_RaceDayList: the 20 newest days of one kind over ten years of day files. Goal: under 20 ms warm.
#include "frame/TConfig.h"
#include "index/TSisu.h"
#include "platform/Cp932.h"
#include "platform/FileIo.h"
#include "platform/Prompter.h"
#include "racelist/PatternFile.h"
#include "racelist/RaceListBuilder.h"
#include "racelist/TPattern.h"
#include "store/RaceDayList.h"
#include "store/TRace.h"
#include "support/RaceFixtures.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>

namespace fs = std::filesystem;
using namespace varnello;
using namespace varnello::test;

namespace {

// mkdtemp replaces the XXXXXX with a unique suffix. It throws on failure, so no fixture builds
// into a missing folder.
fs::path MakeTempFolder(const char* tag) {
    std::string t = (fs::temp_directory_path() / (std::string("varnello-bench-") + tag + "-XXXXXX")).string();
    if (!mkdtemp(t.data())) throw std::runtime_error("mkdtemp");
    return t;
}

void Write(const fs::path& p, const std::string& bytes) {
    if (!WriteFileAtomic(p, bytes)) throw std::runtime_error("write " + p.string());
}

// A race line with a field of 10-18 runners in a random rank order, index values falling from
// 70-90 by 1-4 per rank, finishing positions of a settled race and a full set of payouts.
std::string RandomRace(const std::string& ymd, const std::string& course, int n, std::mt19937& rng) {
    // 10 + rng()%9 gives 10–18 runners.
    const int runners = 10 + static_cast<int>(rng() % 9);
    std::vector<int> horses(static_cast<size_t>(runners));
    for (int h = 0; h < runners; ++h)
        horses[static_cast<size_t>(h)] = h + 1;
    std::shuffle(horses.begin(), horses.end(), rng);
    std::vector<int> finish = horses;
    // The horses order is the rank order. An independent shuffle gives the finishing order.
    std::shuffle(finish.begin(), finish.end(), rng);
    std::vector<IndexEntry> e;
    // The value starts at 70–90 and falls 1–4 per rank, floored at 40. For example, a start of 72
    // with a fall of 4 at every rank reaches 40 at the ninth rank.
    int value = 70 + static_cast<int>(rng() % 21);
    for (int r = 0; r < runners; ++r) {
        int pos = 0;
        // Linear search for the horse's finishing position; a position is 1 plus its index in
        // finish.
        for (int f = 0; f < runners; ++f)
            if (finish[static_cast<size_t>(f)] == horses[static_cast<size_t>(r)]) pos = f + 1;
        e.push_back({horses[static_cast<size_t>(r)], std::max(40, value), pos});
        value -= 1 + static_cast<int>(rng() % 4);
    }
    std::string line = MakeIndexRecord({ymd, course, n}, e);
    // SetField(line, offset, width, text) overwrites fixed-width fields: a four-digit value from
    // 1200 to 3000 in steps of 200 at offset 20, and "1" or "2" at offset 19.
    SetField(line, 20, 4, ZeroPad(1200 + 200 * static_cast<int>(rng() % 10), 4));
    SetField(line, 19, 1, std::to_string(1 + rng() % 2));
    // Writes the combination at pos, then the yen zero-padded to nine digits right after it. For
    // example, pay(191, "05", 350) puts "05" at 191 and "000000350" at 193.
    auto pay = [&](size_t pos, const std::string& comb, int yen) {
        SetField(line, pos, comb.size(), comb);
        SetField(line, pos + comb.size(), 9, ZeroPad(yen, 9));
    };
    const int a = finish[0], b = finish[1], c = finish[2];
    // Unordered pair, smaller first: (12, 3) gives "0312".
    auto two = [](int x, int y) { return ZeroPad(std::min(x, y), 2) + ZeroPad(std::max(x, y), 2); };
    pay(191, ZeroPad(a, 2), 350);
    pay(224, ZeroPad(a, 2), 150);
    pay(235, ZeroPad(b, 2), 220);
    pay(246, ZeroPad(c, 2), 310);
    pay(345, two(a, b), 1800);
    pay(384, two(a, b), 600);
    pay(475, ZeroPad(a, 2) + ZeroPad(b, 2), 3600);
    // The three-horse unordered entry uses the sorted finishers, and the last entry keeps the
    // finishing order.
    std::vector<int> t = {a, b, c};
    std::sort(t.begin(), t.end());
    pay(553, ZeroPad(t[0], 2) + ZeroPad(t[1], 2) + ZeroPad(t[2], 2), 5200);
    pay(598, ZeroPad(a, 2) + ZeroPad(b, 2) + ZeroPad(c, 2), 31000);
    return line;
}

// Patterns of every bet type and form the marks offer; every other one carries rank conditions,
// an index difference and race conditions, every seventh an odds range.
PatternRec RandomPattern(int i, std::mt19937& rng) {
    // Type 1 + i%8 cycles through types 1–8. The form is drawn from BetFormList, and 0 is used
    // when the list is empty.
    PatternRec r;
    r.eastWest = "5";
    r.courseCode = "00";
    int type = 1 + i % 8;
    if (type == kBetWakuren) type = kBetUmaren; // bracket quinella is never matched
    std::vector<BetFormEntry> forms = BetFormList(type, true);
    const int form = forms.empty() ? 0 : forms[static_cast<size_t>(rng() % forms.size())].code;
    r.betType = type;
    r.betForm = form;
    // One pattern in four, on average, is multi.
    r.multi = rng() % 4 == 0;
    const char* kinds[] = {"NKNJRA", "ABVJRA", "HITJRA"};
    r.bets[0].kind = kinds[i % 3];
    r.bets[0].mode = kSelectMarks;
    const int rows = std::max(1, SelectionRowCount(type, form));
    for (int p = 0; p < rows; ++p) {
        // The first row of a wheel form gets one mark draw, and other rows get 1–5. Draws can
        // repeat among the 8 marks, so a row may end up with fewer distinct marks.
        const int marks = (p == 0 && (form >= kFormWheel1)) ? 1 : 1 + static_cast<int>(rng() % 5);
        for (int k = 0; k < marks; ++k)
            r.bets[0].marks[static_cast<size_t>(p)][rng() % 8] = true;
    }
    // Every fifth pattern adds a second bet that selects by index, with every position set to
    // 50–90.
    if (i % 5 == 0) {
        r.bets[1].kind = kinds[(i + 1) % 3];
        r.bets[1].mode = kSelectIndex;
        for (auto& pos : r.bets[1].positions)
            pos = {"50", "90", true, ""};
    }
    // Even patterns get a distance range and two condition pages, each holding rank and difference
    // bounds drawn at random.
    if (i % 2 == 0) {
        r.distanceFrom = "1400";
        r.distanceTo = "2400";
        r.distanceRange = true;
        for (int page = 0; page < 2; ++page) {
            r.conditions[static_cast<size_t>(page)].kind = kinds[(i + page) % 3];
            r.conditions[static_cast<size_t>(page)].ranks[0] = {"1", std::to_string(70 + rng() % 10), "90", true};
            r.conditions[static_cast<size_t>(page)].ranks[1] = {"2", "55", std::to_string(70 + rng() % 15), true};
            r.conditions[static_cast<size_t>(page)].diffs[0] = {"1", "3", "0", std::to_string(5 + rng() % 15), true};
        }
    }
    // Every seventh pattern gets an odds range from 3.0 to 80.0.
    if (i % 7 == 0) {
        r.oddsFrom = "3.0";
        r.oddsTo = "80.0";
        r.oddsRange = true;
    }
    return r;
}

// Writes the kind list in CP932, the three index kinds for 20240309 with all 36 races, the six
// odds tables and 1,000 patterns. One rng with seed 12 serves all of them in this order, so the
// folder is identical on every run.
struct DayFolder {
    fs::path dir;
    DayFolder() {
        dir = MakeTempFolder("racelist");
        Write(dir / "Data" / "itemjra.dat",
              Utf8ToCp932("日刊コンピ指数,NKNJRA,x,201604,0,11\r\nアビリティ指数,ABVJRA,x,201001,1,77\r\n"
                          "ヒット指数,HITJRA,x,201204,1,78\r\n"));
        std::mt19937 rng(12);
        for (const char* kind : {"NKNJRA", "ABVJRA", "HITJRA"}) {
            std::vector<std::string> lines;
            for (const char* course : {"05", "06", "09"})
                for (int n = 1; n <= 12; ++n)
                    lines.push_back(RandomRace("20240309", course, n, rng));
            Write(dir / kind / "2024" / "0309.DAT", JoinLinesCrLf(lines));
        }
        for (const char* odds : {"O1", "O2", "O3", "O4", "O5", "O6"}) {
            std::string table;
            for (const char* course : {"05", "06", "09"})
                for (int n = 1; n <= 12; ++n)
                    table += MakeOdds(odds, {"20240309", course, n}) + "\r\n";
            Write(dir / "db" / "JRA" / odds / "2024" / "0309.DAT", table);
        }
        for (int i = 0; i < 1000; ++i) {
            // i%10 places 100 patterns in each of ten subfolders.
            const fs::path file =
                dir / "Patterns" / ("folder" + std::to_string(i % 10)) / ("p" + std::to_string(i) + ".DAT");
            fs::create_directories(file.parent_path());
            if (!WritePatternFile(file, RandomPattern(i, rng))) throw std::runtime_error("pattern");
        }
    }
    ~DayFolder() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

void BM_RaceListDay(benchmark::State& state) {
    // The folder is built once, on the first call and before timing, and is removed at exit.
    static DayFolder folder;
    TConfig config(folder.dir, nullptr);
    TSisu sisu(config, nullptr);
    sisu.LoadJraKinds();
    SilentPrompter prompter;
    TPattern pattern(folder.dir, sisu, prompter, nullptr);
    TRace race(config, nullptr);
    RaceListBuilder builder(sisu, pattern, race, nullptr, nullptr);
    size_t matches = 0;
    for (auto _ : state) {
        const RaceListResult r = builder.BuildDay(Side::JRA, {2024, 3, 9}, 0);
        // A build counts only if it yields 36 rows and the pattern list holds all 1,000 patterns.
        if (r.rows.size() != 36 || pattern.PatternCount() != 1000) state.SkipWithError("the day did not build");
        // Reset in each iteration, so the counter reports the matches of one build.
        matches = 0;
        for (const RaceListRow& row : r.rows)
            matches += row.matches.size();
        benchmark::DoNotOptimize(r.rows.data());
    }
    state.counters["matches"] = static_cast<double>(matches);
    // An iteration-invariant rate gives 36e-6 × iterations / seconds, and kInvert turns that into
    // microseconds per race. For example, a 72 ms build gives 0.072/36 s, which is 2,000 µs.
    state.counters["us_per_race"] =
        benchmark::Counter(36.0 * 1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
// Runs for at least two seconds, so the warm builds outweigh the first one.
BENCHMARK(BM_RaceListDay)->Unit(benchmark::kMillisecond)->MinTime(2.0);

struct TenYears {
    fs::path dir;
    TenYears() {
        dir = MakeTempFolder("days");
        std::mt19937 rng(7);
        // Every day from 2015-01-03 to 2024-12-29 is visited, and only those with DayOfWeek 0 or 6
        // are written. Each day file holds 2 courses of 12 races.
        for (Date d{2015, 1, 3}; d <= Date{2024, 12, 29}; d = d.AddDays(1)) {
            const int wd = d.DayOfWeek();
            if (wd != 0 && wd != 6) continue; // race days at weekends
            std::vector<std::string> lines;
            for (const char* course : {"05", "09"})
                for (int n = 1; n <= 12; ++n) {
                    std::string line = RandomRace(d.Ymd(), course, n, rng);
                    // Race 11 of each course gets 'B' at offset 45.
                    if (n == 11) line[45] = 'B';
                    lines.push_back(line);
                }
            // For example, 2024-12-29 goes to NKNJRA/2024/1229.DAT.
            Write(dir / "NKNJRA" / ZeroPad(d.year, 4) / (ZeroPad(d.month, 2) + ZeroPad(d.day, 2) + ".DAT"),
                  JoinLinesCrLf(lines));
        }
    }
    ~TenYears() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

void BM_RaceDayList(benchmark::State& state) {
    static TenYears folder;
    for (auto _ : state) {
        const std::vector<RaceDayRow> rows = ListRaceDays(folder.dir / "NKNJRA", Side::JRA);
        // The list must hold exactly 20 rows; otherwise the run is skipped.
        if (rows.size() != 20) state.SkipWithError("the list is not full");
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(BM_RaceDayList)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace
