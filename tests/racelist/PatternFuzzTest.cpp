// Randomised damage to pattern files and index lines: truncation, byte flips, wrong item counts,
// garbage. Loading never crashes, answers 0 or -999 as a load must, leaves the working pattern as
// it was on failure, and writes no pattern file.
#include "PatternFixture.h"
#include "platform/CommaText.h"
#include "racelist/TCountYukoBet.h"

#include <random>

using namespace varnello;
using namespace varnello::test;
namespace fs = std::filesystem;

namespace {

PatternRec Seed(int which) {
    PatternRec r;
    r.startYear = "2024";
    r.courseCode = "05";
    r.eastWest = which == 0 ? "5" : "1";
    r.raceName = Utf8ToCp932("有馬 記念");
    r.conditions[0].kind = "NKNJRA";
    r.conditions[0].ranks[0] = {"1", "60", "", true};
    r.conditions[1].kind = "ABV";
    r.conditions[1].diffs[0] = {"1", "2", "0", "20", true};
    r.betType = which == 0 ? 8 : 4;
    r.betForm = which == 0 ? 2 : 3;
    r.bets[0].kind = "NKNJRA";
    r.bets[0].mode = 1;
    r.bets[0].marks[0] = {true, true, true, true};
    r.bets[0].marks[1] = {false, true, true};
    r.bets[1].kind = "ABVJRA";
    r.bets[1].mode = which == 0 ? 2 : 3;
    r.bets[1].positions[0] = {"50", "90", true, "60"};
    r.stake = "100";
    r.returnRate = 987000;
    r.oddsFrom = which == 0 ? "" : "2.0";
    return r;
}

std::string Mutate(std::string s, std::mt19937& rng) {
    auto pick = [&](size_t n) { return n == 0 ? size_t{0} : static_cast<size_t>(rng() % n); };
    switch (rng() % 8) {
    case 0: // truncation
        s.resize(pick(s.size() + 1));
        break;
    case 1: // byte flips
        for (int i = 0, n = 1 + static_cast<int>(rng() % 8); i < n && !s.empty(); ++i)
            s[pick(s.size())] ^= static_cast<char>(1 << (rng() % 8));
        break;
    case 2: { // an item more or fewer
        const size_t comma = s.find(',', pick(s.size()));
        if (comma == std::string::npos) break;
        if (rng() % 2)
            s.erase(comma, 1);
        else
            s.insert(comma, rng() % 2 ? "," : ",x y");
        break;
    }
    case 3: // many items removed from the end
        for (int i = 0, n = 1 + static_cast<int>(rng() % 10); i < n; ++i) {
            const size_t comma = s.rfind(',');
            if (comma == std::string::npos) break;
            s.resize(comma);
        }
        break;
    case 4: // garbage
        s.clear();
        for (int i = 0, n = static_cast<int>(rng() % 600); i < n; ++i)
            s += static_cast<char>(rng() % 256);
        break;
    case 5: // an unbalanced quote or a line break inside
        s.insert(pick(s.size()), rng() % 2 ? "\"" : "\r\n");
        break;
    case 6: { // a numeric item replaced
        std::vector<std::string> items = FromCommaText(s);
        if (items.empty()) break;
        const char* junk[] = {"", "-1", "99999999999", "1.5", "x", "\xff\xfe", "2147483648", "0x10"};
        items[pick(items.size())] = junk[rng() % 8];
        s = ToCommaText(items) + "\r\n";
        break;
    }
    default: // NUL bytes
        s.insert(pick(s.size()), std::string(1 + rng() % 3, '\0'));
        break;
    }
    return s;
}

// Without the exception log: every refused file would otherwise cost a flushed append, and the
// logging itself is covered by the pattern tests.
class PatternFuzz : public PatternFixture {
protected:
    PatternFuzz() { pattern = std::make_unique<TPattern>(dir.Path(), sisu, prompter, nullptr); }
};

TEST_F(PatternFuzz, DamagedFilesNeverCrashOrWrite) {
    StoreDay("NKNJRA", {RaceLine(1, {{3, 80}, {5, 70}, {9, 62}, {1, 55}})});
    StoreDay("ABVJRA", {RaceLine(1, {{1, 75}, {9, 65}, {3, 61}, {5, 50}})});
    LoadDay();
    ASSERT_TRUE(pattern->SeekRace(Side::JRA, RaceLine(1, {})));
    TCountYukoBet counter(*pattern, nullptr);

    const std::string seeds[] = {PatternFileContents(Seed(0)), PatternFileContents(Seed(1)), [] {
                                     std::vector<std::string> items = PatternToItems(Seed(1));
                                     items.resize(163);
                                     return ToCommaText(items) + "\r\n";
                                 }()};
    const fs::path file = dir / "Patterns" / "fuzz.DAT";
    std::mt19937 rng(1234567);
    int loaded = 0, refused = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string bytes = seeds[round % 3];
        for (int m = 0, n = 1 + static_cast<int>(rng() % 3); m < n; ++m)
            bytes = Mutate(bytes, rng);
        WriteFile(file, bytes);

        const PatternRec before = Seed(0);
        pattern->Pattern = before;
        prompter.Clear();
        prompter.QueueFileName(file.string());
        const int rc = pattern->LoadPatternFile();
        ASSERT_TRUE(rc == 0 || rc == -999) << "round " << round;

        const std::string_view text = bytes;
        const size_t itemCount = FromCommaText(text.substr(0, text.find_first_of("\r\n"))).size();
        if (itemCount < 163) {
            EXPECT_EQ(rc, -999) << "round " << round << ": " << itemCount << " items";
        }
        if (rc == -999) {
            ++refused;
            EXPECT_TRUE(prompter.Saw("パターンファイル読込例外"));
            EXPECT_EQ(PatternToItems(pattern->Pattern), PatternToItems(before)) << "round " << round;
        } else {
            ++loaded;
            EXPECT_TRUE(prompter.ShownTexts().empty());
            // what was read is written back the same way and reads back the same
            const std::vector<std::string> items = PatternToItems(pattern->Pattern);
            PatternRec again;
            PatternFromItems(FromCommaText(ToCommaText(items)), again);
            EXPECT_EQ(PatternToItems(again), items) << "round " << round;
        }

        // the file is left as it was and nothing else appears in the pattern folder
        EXPECT_EQ(ReadFile(file), bytes);
        size_t entries = 0;
        for (const auto& e : fs::directory_iterator(dir / "Patterns"))
            entries += e.path() == file ? 1 : 100;
        EXPECT_EQ(entries, 1u);

        // the list takes the file or skips it, and every test of a listed pattern runs on the race
        const int listed = pattern->LoadPatternList();
        ASSERT_EQ(listed + static_cast<int>(pattern->SkippedFiles().size()), 1);
        if (listed == 1) {
            const PatternRec& p = pattern->PatternAt(0);
            (void)MatchRaceLine(p, RaceLine(1, {{3, 80}}));
            (void)pattern->RankConditionsPass(p);
            (void)pattern->IndexDifferencesPass(p);
            const int count = counter.CountYukoBet(p);
            EXPECT_GE(count, 0);
            EXPECT_LE(count, 5832);
        }
    }
    // both outcomes were exercised
    EXPECT_GT(loaded, 100);
    EXPECT_GT(refused, 100);
}

TEST_F(PatternFuzz, DamagedIndexLinesNeverCrash) {
    std::mt19937 rng(424242);
    const std::string good = RaceLine(1, {{3, 80}, {5, 70}, {9, 62}, {1, 55}});
    PatternRec p = Seed(0);
    p.bets[1] = TPatternBetPage{};
    for (int round = 0; round < 500; ++round) {
        std::vector<std::string> lines;
        for (int i = 0; i < 3; ++i)
            lines.push_back(Mutate(good, rng));
        lines.push_back(good);
        StoreDay("NKNJRA", lines);
        pattern->ClearDayIndexFiles();
        LoadDay();
        const bool found = pattern->SeekRace(Side::JRA, good);
        (void)found;
        (void)MatchRaceLine(p, lines[0]);
        (void)pattern->RankConditionsPass(p);
        TCountYukoBet counter(*pattern, nullptr);
        const int count = counter.CountYukoBet(p);
        EXPECT_GE(count, 0);
        EXPECT_LE(count, 5832);
    }
}

} // namespace
