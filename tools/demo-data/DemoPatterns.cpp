#include "DemoPatterns.h"

#include "DemoRng.h"

#include <algorithm>
#include <cstdio>

#include <initializer_list>

namespace varnello::demo {

namespace {

// A pattern with every race condition open, on one east/west choice ("0" JRA, "4" southern Kanto).
PatternRec Open(const char* eastWest) {
    PatternRec r;
    r.courseCode = "00";
    r.eastWest = eastWest;
    r.track = "0";
    r.going = "0";
    r.stake = "100";
    return r;
}

void Range(std::string& from, std::string& to, bool& flag, int low, int high) {
    from = std::to_string(low);
    to = std::to_string(high);
    flag = true;
}

// Index value of a rank within [from, to] (row 1-3 of condition page 0-2).
void RankRow(PatternRec& r, int page, int row, const char* kind, int rank, int from, int to) {
    TPatternConditionPage& c = r.conditions[static_cast<size_t>(page)];
    c.kind = kind;
    TPatternRankRow& x = c.ranks[static_cast<size_t>(row - 1)];
    x.rank = std::to_string(rank);
    Range(x.indexFrom, x.indexTo, x.range, from, to);
}

// Index of rank a minus index of rank b within [from, to].
void DiffRow(PatternRec& r, int page, int row, const char* kind, int a, int b, int from, int to) {
    TPatternConditionPage& c = r.conditions[static_cast<size_t>(page)];
    c.kind = kind;
    TPatternDiffRow& x = c.diffs[static_cast<size_t>(row - 1)];
    x.rankA = std::to_string(a);
    x.rankB = std::to_string(b);
    Range(x.diffFrom, x.diffTo, x.range, from, to);
}

// The bet: type, form and the ranks marked in each position row of the first bet page.
void Bet(PatternRec& r, int type, int form, const char* kind, std::initializer_list<std::initializer_list<int>> rows) {
    r.betType = type;
    r.betForm = form;
    TPatternBetPage& b = r.bets[0];
    b.kind = kind;
    b.mode = kSelectMarks;
    size_t row = 0;
    for (const auto& ranks : rows) {
        for (int rank : ranks)
            b.marks[row][static_cast<size_t>(rank - 1)] = true;
        ++row;
    }
}

} // namespace

std::vector<SamplePattern> SamplePatterns() {
    std::vector<SamplePattern> out;
    {
        // The computer index's clear top horse: rank 1 at 80 or more and 5 points ahead of rank 2.
        PatternRec p = Open("0");
        RankRow(p, 0, 1, "NKN", 1, 80, 90);
        DiffRow(p, 0, 1, "NKN", 1, 2, 5, 50);
        Bet(p, 1, 0, "NKN", {{1}});
        out.push_back({"コンピ1位抜けた単勝.DAT", p});
    }
    {
        // A close race at the top: ranks 1 and 3 within 8 points, the three of them boxed.
        PatternRec p = Open("0");
        DiffRow(p, 0, 1, "NKN", 1, 3, 0, 8);
        Bet(p, 4, 2, "NKN", {{1, 2, 3}});
        out.push_back({"上位拮抗馬連BOX.DAT", p});
    }
    {
        // Turf at 1600-2400 m where two index kinds agree on a strong top: ranks 1-2 first,
        // ranks 1-4 second.
        PatternRec p = Open("0");
        p.track = "1";
        Range(p.distanceFrom, p.distanceTo, p.distanceRange, 1600, 2400);
        RankRow(p, 0, 1, "NKN", 1, 75, 90);
        RankRow(p, 1, 1, "ABV", 1, 75, 90);
        Bet(p, 6, 1, "NKN", {{1, 2}, {1, 2, 3, 4}});
        out.push_back({"芝中距離馬単フォーメーション.DAT", p});
    }
    {
        // Big fields: rank 1 as the axis of a trio with ranks 2-6.
        PatternRec p = Open("0");
        Range(p.runnersFrom, p.runnersTo, p.runnersRange, 14, 18);
        RankRow(p, 0, 1, "NKN", 1, 75, 90);
        Bet(p, 7, 3, "NKN", {{1}, {2, 3, 4, 5, 6}});
        out.push_back({"多頭数３連複軸1頭流し.DAT", p});
    }
    {
        // A solid favourite of the index, 10 points clear: rank 1 first, ranks 2-3 second,
        // ranks 2-5 third.
        PatternRec p = Open("0");
        DiffRow(p, 0, 1, "NKN", 1, 2, 10, 50);
        Bet(p, 8, 1, "NKN", {{1}, {2, 3}, {2, 3, 4, 5}});
        out.push_back({"本命３連単フォーメーション.DAT", p});
    }
    {
        // Southern Kanto: place on a rank 1 of 83 or more.
        PatternRec p = Open("4");
        RankRow(p, 0, 1, "NKN", 1, 83, 90);
        Bet(p, 2, 0, "NKN", {{1}});
        out.push_back({"南関東/コンピ1位複勝.DAT", p});
    }
    {
        // Southern Kanto: wide from rank 1 to ranks 2-5 where rank 2 is not far behind and a second
        // index kind also has a strong top.
        PatternRec p = Open("4");
        DiffRow(p, 0, 1, "NKN", 1, 2, 0, 10);
        RankRow(p, 1, 1, "ABV", 1, 70, 90);
        Bet(p, 5, 3, "NKN", {{1}, {2, 3, 4, 5}});
        out.push_back({"南関東/コンピ1位ワイド流し.DAT", p});
    }
    return out;
}

std::vector<SamplePattern> VariedSamplePatterns(int count, uint64_t seed) {
    const std::vector<SamplePattern> samples = SamplePatterns();
    std::vector<SamplePattern> out;
    DemoRng rng(seed);
    auto shift = [&](std::string& text, int lo, int hi, int low, int high) {
        if (text.empty()) return;
        text = std::to_string(std::clamp(std::stoi(text) + rng.Between(lo, hi), low, high));
    };
    for (int k = 0; k < count; ++k) {
        PatternRec p = samples[static_cast<size_t>(k) % samples.size()].pattern;
        for (TPatternConditionPage& page : p.conditions) {
            for (TPatternRankRow& row : page.ranks) {
                if (row.rank.empty()) continue;
                shift(row.indexFrom, -8, 6, 40, 90);
                if (row.range && std::stoi(row.indexTo) < std::stoi(row.indexFrom)) row.indexTo = row.indexFrom;
            }
            for (TPatternDiffRow& row : page.diffs) {
                if (row.rankA.empty()) continue;
                shift(row.diffFrom, -3, 4, 0, 40);
                if (row.range && std::stoi(row.diffTo) < std::stoi(row.diffFrom)) row.diffTo = row.diffFrom;
            }
        }
        // Marks: a rank added to or taken from a row that keeps at least one.
        TPatternBetPage& bet = p.bets[0];
        for (size_t r = 0; r < bet.marks.size(); ++r) {
            auto& row = bet.marks[r];
            if (r == 0 && p.betForm >= 3) continue; // a wheel keeps its one axis
            const auto marked = std::count(row.begin(), row.end(), true);
            if (marked == 0 || !rng.Chance(0.4)) continue;
            const size_t rank = static_cast<size_t>(rng.Between(0, 7));
            if (!row[rank] || marked > 1) row[rank] = !row[rank];
        }
        if (p.eastWest != "4" && rng.Chance(0.3)) {
            char code[3];
            std::snprintf(code, sizeof code, "%02d", rng.Between(1, 10));
            p.courseCode = code;
        }
        if (rng.Chance(0.3)) {
            const int low = rng.Between(6, 14);
            Range(p.runnersFrom, p.runnersTo, p.runnersRange, low, rng.Between(low, 18));
        }
        if (rng.Chance(0.25)) {
            const int low = 1000 + 200 * rng.Between(0, 6);
            Range(p.distanceFrom, p.distanceTo, p.distanceRange, low, low + 200 * rng.Between(1, 6));
        }
        if (rng.Chance(0.2)) p.track = std::to_string(rng.Between(1, 2));
        char name[32];
        std::snprintf(name, sizeof name, "varied/%04d.DAT", k + 1);
        out.push_back({name, p});
    }
    return out;
}

} // namespace varnello::demo
