#pragma once
// The per-race work of a backtest, shared by the one-rule run (TSimulation) and the many-rule runs
// (SimulationBatch, rule discovery): a rule's conditions compiled once into integers and bit sets
// (SimulationRule), an index line decoded once per race whatever the number of rules that look at
// it (DecodedLine), and the judgement of one rule on one race (EvaluateRace).
//
// Horses are kept as bit sets (bit h for horse number h, 1-18); the points and the hits of a bet are
// counted on those sets by the rules of the bet model's expansion, so no combination matrix is filled
// unless the rule filters its bets by odds (then the matrix of the bet model is used as is).
//
// Money is whole yen in 64 bits. Lines are the store's views (CP932 bytes, well-formed records).
#include "racelist/BetModel.h"
#include "racelist/PatternFile.h"
#include "simulation/IndexLineStore.h"
#include "simulation/SimulationConditions.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>

namespace varnello {

class RaceOdds;

using HorseMask = uint32_t;              // bit h: horse (or rank) number h, 1-18
inline constexpr size_t kRankSlots = 19; // ranks 1-18, index 0 unused
inline constexpr HorseMask kAllHorses = ((1u << (kMaxHorseNumber + 1)) - 1) & ~1u;

// One index line read into integers; the payouts of a bet type are read on first use.
struct DecodedLine {
    const IndexLine* line = nullptr;
    bool hasResults = false; // the first win payout entry holds a horse number
    bool jra = true;
    char eastWest = '0';
    uint8_t course = 0, race = 0, runners = 0; // the two-digit fields as numbers
    uint8_t track = 0, going = 0;
    int16_t distance = 0;
    std::array<HorseMask, kRankSlots> horseOfRank{}; // rank -> horse bit (0: none)
    std::array<int16_t, kRankSlots> indexOfRank{};   // rank -> index value
    std::array<HorseMask, kRankSlots> firstRanks{};  // horses of ranks 1..i
    HorseMask scratched = 0;                         // horses flagged "1"

    struct Payouts {
        bool read = false;
        bool any = false; // an entry of the type is present
        int count = 0;
        std::array<std::array<uint8_t, 3>, 7> numbers{}; // sorted for the unordered types
        std::array<int32_t, 7> yen{};                    // per 100 yen
    };
    std::array<Payouts, 9> payouts{};

    void Decode(const IndexLine& l);
    const Payouts& PayoutsOf(int betType);
};

// A rule's conditions as the walk tests them.
struct SimulationRule {
    int32_t dateFrom = 0, dateTo = 99999999;
    bool jraEastWest = false;
    char eastWestCode = '5';
    std::bitset<100> courseOk, raceOk, runnersOk; // by the two-digit value of the line
    int distanceFrom = 0, distanceTo = 9999, trackFrom = 1, trackTo = 3, goingFrom = 1, goingTo = 4;
    bool nameTest = false;
    std::shared_ptr<const PatternRec> namePattern; // the race-name test of the pattern engine

    struct RankTest {
        int rank, from, to;
    };
    struct DiffTest {
        int rankA, rankB, from, to;
    };
    struct CondPage {
        bool on = false;
        int rankCount = 0, diffCount = 0;
        std::array<RankTest, 3> ranks{};
        std::array<DiffTest, 3> diffs{};
    };
    std::array<CondPage, 3> conditions{};

    struct BetPage {
        bool on = false; // pages 1 and 2: the page names a kind
        int mode = 0;
        std::array<HorseMask, 3> marks{}; // rank bits per position
        std::array<int, 3> indexFrom{}, indexTo{}, percent{};
    };
    std::array<BetPage, 3> bets{};
    int betType = 0, betForm = 0;
    bool multi = false;
    bool oddsFilter = false;
    int64_t oddsLower = 0, oddsUpper = 0;
    int64_t stake = 0;
    bool excludeScratched = false;

    static SimulationRule Compile(const SimulationConditions& c);
};

// The judgement of one rule on one race.
struct RaceEvaluation {
    enum Stage { kFiltered, kFirstPagePassed, kCounted };
    Stage stage = kFiltered;
    int points = 0;
    int64_t hits = 0, purchase = 0, payout = 0;
    std::array<HorseMask, 3> chosen{}; // horses chosen per position, before a wheel drops its axes
};

// Matrix of the odds-filtered bet, kept for the bet text of the one-rule run.
struct EvaluationScratch {
    CombinationMatrix matrix;
};

// pages: the decoded lines of bet pages 0-2 for the race (page 0 the driving line; null for a page
// not evaluated); conditions: the lines of condition pages 0-2 (null when the race has none).
void EvaluateRace(const SimulationRule& rule, DecodedLine* const pages[3], const DecodedLine* const conditions[3],
                  RaceOdds* odds, EvaluationScratch& scratch, RaceEvaluation& out);

// The points of a bet on chosen horse sets, by the expansion rules of the bet model; a wheel's
// partner sets lose their axes (masks change as the flags of the expansion do).
int CountBetPoints(int betType, int betForm, bool multi, std::array<HorseMask, 3>& masks);
// Whether the bet (masks after CountBetPoints, with points > 0) holds the combination n (sorted
// ascending for the unordered types, zeros beyond the type's places).
bool BetHolds(int betType, int betForm, bool multi, const std::array<HorseMask, 3>& masks, int n0, int n1, int n2);

} // namespace varnello
