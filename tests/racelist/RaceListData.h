#pragma once
// Race lines and patterns of the race list tests (no test framework needed, so the screen tests
// use them too).
//
// Race 1 of 2024/03/09 at Tokyo ("05"), finished: ranks 1..6 are horses 5, 3, 8, 1, 2, 4 with index
// values 82, 75, 70, 60, 55, 50; horses 5, 3, 8 finished 1st, 2nd, 3rd. Payouts: win 05 340; place
// 05 150, 03 210, 08 300; quinella 03-05 1230; wide 03-05 500, 05-08 800, 03-08 900; exacta 05>03
// 2400; trio 03-05-08 3000; trifecta 05>03>08 12000.
#include "platform/Cp932.h"
#include "racelist/PatternFile.h"
#include "support/RaceFixtures.h"

#include <string>
#include <vector>

namespace varnello::test {

// An index line of race n at racecourse 05 with ranked (horse, index) entries.
inline std::string RaceLine(int n, const std::vector<IndexEntry>& entries, const std::string& course = "05") {
    return MakeIndexRecord({"20240309", course, n}, entries);
}

// Writes one payout entry of a bet type into an index line (slot 0-based).
inline void SetPayout(std::string& line, int betType, int slot, const std::string& combination, int64_t yen) {
    static constexpr size_t kPos[9] = {0, 191, 224, 279, 345, 384, 475, 553, 598};
    const size_t width = combination.size() + 9;
    SetField(line, kPos[betType] + static_cast<size_t>(slot) * width, combination.size(), combination);
    SetField(line, kPos[betType] + static_cast<size_t>(slot) * width + combination.size(), 9, ZeroPad(yen, 9));
}

inline std::vector<IndexEntry> SixRunners(bool finished) {
    std::vector<IndexEntry> e = {{5, 82, 1}, {3, 75, 2}, {8, 70, 3}, {1, 60, 4}, {2, 55, 5}, {4, 50, 6}};
    if (!finished)
        for (IndexEntry& x : e)
            x.finish = 0;
    return e;
}

inline std::string FinishedRace(int n, const std::string& course = "05") {
    std::string line = RaceLine(n, SixRunners(true), course);
    SetField(line, 26, 20, Cp932Fit(Utf8ToCp932("中山記念"), 20));
    SetPayout(line, 1, 0, "05", 340);
    SetPayout(line, 2, 0, "05", 150);
    SetPayout(line, 2, 1, "03", 210);
    SetPayout(line, 2, 2, "08", 300);
    SetPayout(line, 4, 0, "0305", 1230);
    SetPayout(line, 5, 0, "0305", 500);
    SetPayout(line, 5, 1, "0508", 800);
    SetPayout(line, 5, 2, "0308", 900);
    SetPayout(line, 6, 0, "0503", 2400);
    SetPayout(line, 7, 0, "030508", 3000);
    SetPayout(line, 8, 0, "050308", 12000);
    return line;
}

inline const char* kRace1Payouts =
    "単 340円  複 150円 210円 300円  馬連 1230円  ﾜｲﾄﾞ 500円 800円 900円  馬単 2400円  ３複 3000円  ３単 12000円";

// A pattern on the NKNJRA bet page by rank marks; marks[position] lists ranks.
inline PatternRec MarksPattern(int type, int form, std::vector<std::vector<int>> marks, bool multi = false) {
    PatternRec r;
    r.eastWest = "5";
    r.courseCode = "00";
    r.betType = type;
    r.betForm = form;
    r.multi = multi;
    r.bets[0].kind = "NKNJRA";
    r.bets[0].mode = kSelectMarks;
    for (size_t p = 0; p < marks.size() && p < 3; ++p)
        for (int k : marks[p])
            r.bets[0].marks[p][static_cast<size_t>(k - 1)] = true;
    return r;
}

} // namespace varnello::test
