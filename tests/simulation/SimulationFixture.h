#pragma once
// A program folder with the kinds NKNJRA and ABVJRA (JRA) and NKNNAN (southern Kanto), helpers to
// write index day files of any date, races with payouts, and a pattern whose bet is on the first
// bet page's rank marks.
#include "frame/TConfig.h"
#include "index/TSisu.h"
#include "platform/Cp932.h"
#include "platform/FileIo.h"
#include "racelist/PatternFile.h"
#include "racelist/TCountYukoBet.h"
#include "support/RaceFixtures.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <map>

namespace varnello::test {

// Odds by combination, in tenths; everything else unknown (0).
class MapOdds : public RaceOdds {
public:
    void EnsureRace(const Date&, std::string_view, int) override { ++loads; }
    int32_t OddsTenths(int type, int a, int b, int c) override {
        auto it = odds.find({type, a, b, c});
        return it == odds.end() ? 0 : it->second;
    }
    std::map<std::array<int, 4>, int32_t> odds;
    int loads = 0;
};

// Payout blocks: first position and combination width by bet type.
inline void Pay(std::string& line, int betType, int slot, const std::string& combination, int64_t yen) {
    static const std::map<int, std::pair<int, int>> kBlocks = {
        {1, {191, 2}}, {2, {224, 2}}, {4, {345, 4}}, {5, {384, 4}}, {6, {475, 4}}, {7, {553, 6}}, {8, {598, 6}}};
    const auto [pos, width] = kBlocks.at(betType);
    const size_t p = static_cast<size_t>(pos + slot * (width + 9));
    SetField(line, p, static_cast<size_t>(width), combination);
    SetField(line, p + static_cast<size_t>(width), 9, ZeroPad(yen, 9));
}

// Ranks 1..n hold horses 1..n with index values 80, 78, ... ; horse 1 won (win pays 250 yen).
inline std::string Race(const std::string& date, int race, int runners = 10, const std::string& course = "05") {
    std::vector<IndexEntry> e;
    for (int r = 1; r <= runners; ++r)
        e.push_back({r, 82 - 2 * r, r});
    std::string line = MakeIndexRecord({date, course, race}, e);
    Pay(line, 1, 0, "01", 250);
    return line;
}

class SimulationFixture : public ::testing::Test {
protected:
    SimulationFixture() {
        WriteFile(dir / "Data" / "itemjra.dat",
                  Utf8ToCp932("日刊コンピ指数,NKNJRA,x,201604,0,11\r\nABV指数,ABVJRA,x,201001,1,77\r\n"));
        WriteFile(dir / "Data" / "itemnan.dat", Utf8ToCp932("南関コンピ,NKNNAN,x,201604,0,12\r\n"));
        sisu.LoadJraKinds();
        sisu.LoadNarKinds();
    }

    // Writes <kind>/<yyyy>/<mmdd>.DAT of the lines' date.
    void Day(const std::string& kind, const std::vector<std::string>& lines) {
        const std::string date = lines.front().substr(0, 8);
        WriteFile(dir / kind / date.substr(0, 4) / (date.substr(4, 4) + ".DAT"), JoinLinesCrLf(lines));
    }

    // Win on rank 1 of NKN, every condition open, stake 100, the range 2024.
    static PatternRec WinRank1() {
        PatternRec r;
        r.startYear = "2024";
        r.courseCode = "00";
        r.eastWest = "0";
        r.track = "0";
        r.going = "0";
        r.betType = 1;
        r.betForm = 0;
        r.bets[0].kind = "NKN";
        r.bets[0].mode = kSelectMarks;
        r.bets[0].marks[0][0] = true;
        r.stake = "100";
        return r;
    }

    TempDir dir;
    TConfig config{dir.Path(), nullptr};
    TSisu sisu{config, nullptr};
};

} // namespace varnello::test
