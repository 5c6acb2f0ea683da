#pragma once
// The condition record of a simulation run, built from a pattern (the simulation screen and the
// CLI both fill a pattern first, so one rule gives the same run everywhere), and the checks the
// screen makes before a run or a save, with the screen's messages.
//
// Reading of the pattern's fields:
// - Dates: every date part left empty takes its default ("0000"/"00"/"00" from, "9999"/"99"/"99"
//   to); with the range flag off each typed part bounds both ends, so a year alone is that year.
// - Race number, runners and racecourse are two-digit texts ("5" is "05"); a typed "0" is a value.
// - Index values, differences, distances, track and going are integers.
// - Trio form 4 of older pattern files is the two-axis wheel (6).
// Texts are the pattern's CP932 bytes; messages are UTF-8.
#include "index/Side.h"
#include "racelist/PatternFile.h"
#include "simulation/RaceConditions.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace varnello {

class TSisu;

struct SimRankCondition {
    int rank = 0; // 0: row off
    int from = 0, to = 999;
};

struct SimDiffCondition {
    bool active = false;
    int rankA = 1, rankB = 18;
    int from = 0, to = 999;
};

struct SimBetPage {
    std::string kind; // kind code as stored, empty for none
    int mode = 0;     // PatternSelectMode
    std::array<std::array<bool, kPatternRanks>, 3> marks{};
    std::array<int, 3> indexFrom{0, 0, 0}, indexTo{90, 90, 90};
    std::array<int, 3> percent{100, 100, 100};
};

struct SimulationConditions {
    // Sides of the run: NAR for "南関東", JRA otherwise; both (JRA, then NAR) for the blank choice.
    Side side = Side::JRA;
    bool bothSides = false;

    std::string dateFrom = "00000000", dateTo = "99999999";
    std::string courseFrom = "01", courseTo = "10";
    std::string eastWest = "5";
    std::string raceFrom = "01", raceTo = "12";
    std::string runnersFrom = "01", runnersTo = "18";
    int distanceFrom = 0, distanceTo = 9999;
    int trackFrom = 1, trackTo = 3;
    int goingFrom = 1, goingTo = 4;
    std::string raceName; // CP932; empty: no test
    bool raceNameExact = false;

    std::array<std::string, 3> conditionKinds;
    std::array<std::array<SimRankCondition, 3>, 3> ranks;
    std::array<std::array<SimDiffCondition, 3>, 3> diffs;

    int betType = 0, betForm = 0;
    bool multi = false;
    std::array<SimBetPage, 3> bets;

    // Odds bounds in ten-thousandths; the filter is on only with the range flag and an upper bound.
    int64_t oddsLower = 0, oddsUpper = 1000000LL * 10000;
    bool oddsFilter = false;

    int64_t stake = 0;   // yen per point
    int aggregation = 0; // 0 total only, 1 per race, 2 per day, 3 per month
    bool excludeScratched = false;

    int32_t DateFromInt() const;
    int32_t DateToInt() const;
};

// The condition record of a pattern (the pattern passed the checks below).
SimulationConditions BuildSimulationConditions(const PatternRec& rec, bool excludeScratched);

// A refused check: the screen's message and the field to focus (its page: the condition or bet
// tab 0-2, -1 when none).
using SimulationCheckFailure = ConditionCheckFailure;

// The race part of a pattern, as the race-condition check reads it, and back.
RaceConditionEntries RaceEntriesOf(const PatternRec& rec);
void SetRaceEntries(PatternRec& rec, const RaceConditionEntries& e);

// The stake check made on a run ("買い目金額を入力して下さい。" ...).
std::optional<SimulationCheckFailure> CheckSimulationStake(std::string_view stakeText);

// The condition check made on a run and before saving: index data of the side, dates, race
// number, runners, distance, the index conditions of the three tabs, the bet settings and the odds
// range, first failure wins. sisu gives the kind lists (the first check and the kind codes).
std::optional<SimulationCheckFailure> CheckSimulationConditions(const PatternRec& rec, const TSisu& sisu);

// The kind list position of a stored kind code (code or short code) in the side's list, -1 when
// the code is empty or unknown.
int SimulationKindPosition(const TSisu& sisu, Side side, std::string_view code);

// Side of a pattern's east/west code: "4" southern Kanto, else JRA; "5" (blank) runs both.
Side SimulationSide(const PatternRec& rec);

} // namespace varnello
