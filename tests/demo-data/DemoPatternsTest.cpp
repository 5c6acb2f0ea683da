// The sample patterns of a demo folder, on the two years of races that scripts/run writes: the
// program reads every one of them, the race list matches each against races of its side, and a
// backtest of each over the whole folder counts hundreds of races, through the simulation engine
// and through a direct count over the index lines by the simulation's rules (races with results
// that pass the race and index conditions, whose bet has points and whose bet type was paid out).
#include "DemoPatterns.h"
#include "DemoGenerator.h"
#include "frame/ExceptionLog.h"
#include "frame/TConfig.h"
#include "index/IndexRecord.h"
#include "index/TSisu.h"
#include "racelist/BetModel.h"
#include "racelist/PatternFile.h"
#include "racelist/TPattern.h"
#include "simulation/SimulationConditions.h"
#include "simulation/TSimulation.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <unordered_map>

using namespace varnello;
namespace fs = std::filesystem;

namespace {

const Date kFrom{2024, 12, 13};
const Date kTo{2026, 12, 13};
const Date kToday{2026, 12, 12}; // the last day has cards and no results, as on the day of a run

class DemoPatterns : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = new test::TempDir;
        demo::DemoOptions o;
        o.out = s_dir->Path();
        o.from = kFrom;
        o.to = kTo;
        o.today = kToday;
        o.oddsWeeks = 0;
        o.realtimeDays = 0;
        o.seed = 1;
        demo::GenerateDemoData(o);
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }
    static fs::path Dir() { return s_dir->Path(); }
    // The lines of a kind's day file, empty when the day has none.
    static std::vector<std::string> DayLines(const std::string& kind, const Date& d) {
        return ReadIndexDayFile(Dir() / kind / std::to_string(d.year) / (d.Ymd().substr(4) + ".DAT"))
            .value_or(std::vector<std::string>{});
    }
    static test::TempDir* s_dir;
};
test::TempDir* DemoPatterns::s_dir = nullptr;

// Reads a numeric pattern text, the simulation's default when it is empty.
int Num(const std::string& text, int whenEmpty) {
    return text.empty() ? whenEmpty : std::stoi(text);
}

// [from, to] of a range condition: open gives the defaults, a single value is both ends.
std::pair<int, int> Bounds(const std::string& from, const std::string& to, bool range, int low, int high) {
    if (range) return {Num(from, low), Num(to, high)};
    if (from.empty()) return {low, high};
    return {std::stoi(from), std::stoi(from)};
}

struct Backtest {
    int64_t races = 0, hitRaces = 0, stake = 0, payout = 0;
};

// The backtest of one pattern over every race line of its side (all kinds' lines by race key).
Backtest Simulate(const PatternRec& p, const std::map<std::string, std::unordered_map<int64_t, std::string>>& kinds,
                  const std::vector<int64_t>& keys, const char* sideSuffix) {
    Backtest t;
    const std::string driverKind = p.bets[0].kind + sideSuffix;
    const auto& driver = kinds.at(driverKind);
    for (int64_t key : keys) {
        const IndexRecord race(driver.at(key));
        if (race.Payout(1, 0).combination.substr(0, 2) == "00") continue; // no results yet
        const int runners = race.Runners();
        const auto inRange = [](int v, std::pair<int, int> b) { return v >= b.first && v <= b.second; };
        if (!inRange(race.RaceNumber(), Bounds(p.raceFrom, p.raceTo, p.raceRange, 1, 12))) continue;
        if (!inRange(runners, Bounds(p.runnersFrom, p.runnersTo, p.runnersRange, 1, 18))) continue;
        if (!inRange(race.Distance(), Bounds(p.distanceFrom, p.distanceTo, p.distanceRange, 0, 9999))) continue;
        if (p.track != "0" && race.Track() != p.track) continue;
        // The simulation takes the goings 1-4 only: a race without a going (a steeplechase after the
        // day's going announcement) is left out.
        if (race.Going() == "0") continue;
        if (p.going != "0" && race.Going() != p.going) continue;
        if (p.courseCode != "00" && race.CourseCode() != p.courseCode) continue;
        bool pass = true;
        for (const TPatternConditionPage& page : p.conditions) {
            if (page.kind.empty()) continue;
            const auto& lines = kinds.at(page.kind + sideSuffix);
            const auto it = lines.find(key);
            if (it == lines.end()) {
                pass = false;
                break;
            }
            const IndexRecord line(it->second);
            for (const TPatternRankRow& row : page.ranks) {
                const int rank = Num(row.rank, 0);
                if (rank == 0) continue;
                const auto b = Bounds(row.indexFrom, row.indexTo, row.range, 0, 999);
                pass = pass && runners >= rank && inRange(line.Runner(rank).index, b);
            }
            for (const TPatternDiffRow& row : page.diffs) {
                if (row.rankA.empty()) continue;
                const int a = Num(row.rankA, 1), b = Num(row.rankB, 18);
                const auto bounds = Bounds(row.diffFrom, row.diffTo, row.range, 0, 999);
                pass =
                    pass && runners >= std::max(a, b) && inRange(line.Runner(a).index - line.Runner(b).index, bounds);
            }
        }
        if (!pass) continue;
        // The horses of the marked ranks, expanded into the bet's combinations.
        SelectionFlags flags{};
        for (size_t row = 0; row < 3; ++row)
            for (int rank = 1; rank <= runners; ++rank)
                if (p.bets[0].marks[row][static_cast<size_t>(rank - 1)]) flags[row][race.Runner(rank).horse] = true;
        CombinationMatrix matrix;
        const int points = ExpandSelections(p.betType, p.betForm, p.multi, flags, matrix);
        if (points == 0) continue;
        bool paid = false;
        int64_t payout = 0;
        for (int slot = 0; slot < IndexRecord::PayoutSlotCount(p.betType); ++slot) {
            const IndexPayoutSlot s = race.Payout(p.betType, slot);
            if (!s.IsUsed()) continue;
            paid = true;
            int h[3] = {0, 0, 0};
            for (size_t i = 0; i < s.combination.size() / 2 && i < 3; ++i)
                h[i] = std::stoi(std::string(s.combination.substr(2 * i, 2)));
            if (matrix.Get(h[0], h[1], h[2])) payout += s.payout;
        }
        if (!paid) continue;
        ++t.races;
        t.hitRaces += payout > 0 ? 1 : 0;
        t.stake += 100LL * points;
        t.payout += payout;
    }
    return t;
}

} // namespace

TEST_F(DemoPatterns, TheProgramReadsEverySamplePattern) {
    test::ScriptedPrompter prompter;
    TConfig config(Dir(), nullptr);
    TSisu sisu(config, &prompter);
    sisu.LoadJraKinds();
    sisu.LoadNarKinds();
    ExceptionLog log(Dir() / "logs", "varnello");
    TPattern patterns(Dir(), sisu, prompter, &log);
    ASSERT_EQ(static_cast<int>(demo::SamplePatterns().size()), patterns.LoadPatternList());
    EXPECT_TRUE(patterns.SkippedFiles().empty());
    std::set<int> types;
    int inSubfolder = 0;
    for (const PatternRec& p : patterns.Patterns()) {
        types.insert(p.betType);
        if (p.name.find('/') != std::string::npos) ++inSubfolder;
        // Open dates: the simulation takes every race of the folder.
        EXPECT_TRUE(p.startYear.empty() && !p.dateRange) << p.name;
        // The kinds the pattern names are known to its side.
        const Side side = p.eastWest == "4" ? Side::NAR : Side::JRA;
        EXPECT_GE(patterns.KnownKind(side, p.bets[0].kind), 0) << p.name;
        for (const TPatternConditionPage& page : p.conditions)
            if (!page.kind.empty()) {
                EXPECT_GE(patterns.KnownKind(side, page.kind), 0) << p.name << " " << page.kind;
            }
    }
    EXPECT_EQ((std::set<int>{1, 2, 4, 5, 6, 7, 8}), types);
    EXPECT_GE(inSubfolder, 2);
}

TEST_F(DemoPatterns, EachMatchesRacesInTheRaceListAndSimulatesHundreds) {
    test::ScriptedPrompter prompter;
    TConfig config(Dir(), nullptr);
    TSisu sisu(config, &prompter);
    sisu.LoadJraKinds();
    sisu.LoadNarKinds();
    ExceptionLog log(Dir() / "logs", "varnello");
    TPattern patterns(Dir(), sisu, prompter, &log);
    const int count = patterns.LoadPatternList();
    ASSERT_GT(count, 0);

    // The race list: every day of both sides, every pattern tested on every race, as the race
    // list tests them (race conditions, then the index lines of the day's kinds).
    std::vector<int> listed(static_cast<size_t>(count), 0);
    struct SideLines {
        const char* suffix;
        Side side;
        std::map<std::string, std::unordered_map<int64_t, std::string>> kinds;
        std::vector<int64_t> keys;
    };
    SideLines sides[2] = {{"JRA", Side::JRA, {}, {}}, {"NAN", Side::NAR, {}, {}}};
    for (Date d = kFrom; d <= kTo; d = d.AddDays(1)) {
        for (SideLines& s : sides) {
            const std::vector<std::string> races = DayLines(std::string("NKN") + s.suffix, d);
            if (races.empty()) continue;
            patterns.LoadDayIndexFiles(s.side, d);
            for (const std::string& line : races) {
                patterns.SeekRace(s.side, line);
                for (int i = 0; i < count; ++i) {
                    const PatternRec& p = patterns.PatternAt(i);
                    if (MatchRaceLine(p, line) && patterns.RankConditionsPass(p) && patterns.IndexDifferencesPass(p))
                        ++listed[static_cast<size_t>(i)];
                }
                s.keys.push_back(IndexRaceKey(line));
            }
            for (const char* kind : {"NKN", "ABV", "HIT"})
                for (std::string& line : DayLines(std::string(kind) + s.suffix, d)) {
                    const int64_t key = IndexRaceKey(line);
                    s.kinds[kind + std::string(s.suffix)][key] = std::move(line);
                }
        }
    }
    for (int i = 0; i < count; ++i) {
        const PatternRec& p = patterns.PatternAt(i);
        const SideLines& s = sides[p.eastWest == "4" ? 1 : 0];
        const Backtest t = Simulate(p, s.kinds, s.keys, s.suffix);
        // The simulation engine, on the pattern as the simulation screen loads it.
        PatternRec full;
        ReadPatternFile(Dir() / "Patterns" / patterns.FileNames()[static_cast<size_t>(i)], full, true);
        EXPECT_FALSE(CheckSimulationStake(full.stake).has_value()) << p.name;
        const auto refused = CheckSimulationConditions(full, sisu);
        EXPECT_FALSE(refused.has_value()) << p.name << ": " << (refused ? refused->message : "");
        TSimulation engine(sisu);
        const SimulationResult run = engine.Simulate(BuildSimulationConditions(full, false), nullptr, nullptr, false);
        ASSERT_EQ(0, run.result) << p.name << ": " << run.message;
        EXPECT_EQ(t.races, run.totals.races) << p.name;
        EXPECT_EQ(t.hitRaces, run.totals.hitRaces) << p.name;
        EXPECT_EQ(t.stake, run.totals.purchase) << p.name;
        EXPECT_EQ(t.payout, run.totals.payout) << p.name;
        EXPECT_GE(listed[static_cast<size_t>(i)], 500) << p.name;
        EXPECT_GE(t.races, 500) << p.name;
        EXPECT_GT(t.hitRaces, 0) << p.name;
        // A sample pattern is an ordinary rule, not a money machine.
        EXPECT_LT(t.payout, t.stake) << p.name;
        std::printf("%s: %d races listed, %lld simulated, %lld hit, return %.1f%%\n", p.name.c_str(),
                    listed[static_cast<size_t>(i)], static_cast<long long>(t.races), static_cast<long long>(t.hitRaces),
                    100.0 * static_cast<double>(t.payout) / static_cast<double>(t.stake));
    }
}
