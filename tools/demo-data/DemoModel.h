#pragma once
// The model behind the demo data: the racing calendar of both sides, race cards, hidden runner
// strengths, finishing orders drawn from them (Plackett-Luce), the index kinds computed from the
// strengths with their own noise, and the pari-mutuel market with its odds and payouts.
// Texts are CP932 bytes (ready for the records); money is in 100-yen votes, odds in tenths,
// payouts in yen per 100-yen stake.
#include "platform/DateTime.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace varnello::demo {

enum class Side { Jra, Nar };

constexpr int kMaxRunners = 18;
constexpr int kIndexKinds = 3; // NKN (position 0 of the product file), ABV, HIT

// Bet pools in the order of the bet type codes 1-8, then the NAR bracket exacta.
enum Pool : int { kWin, kPlace, kBracketQ, kQuinella, kWide, kExacta, kTrio, kTrifecta, kBracketE, kPoolCount };

struct Combo {
    uint8_t a = 0, b = 0, c = 0;
};

struct Runner {
    int horseNo = 0;
    int bracket = 0;
    double strength = 0;  // hidden ability (log weight of the Plackett-Luce draw)
    double perceived = 0; // the betting public's view of it
    bool scratched = false;
    int finish = 0; // final position, 0 when not run (scratched or race not run yet)
    bool deadHeat = false;
    int timeTenths = 0;                   // race time in tenths of a second
    std::array<int, kIndexKinds> index{}; // 40-90
    std::array<int, kIndexKinds> rank{};  // 1-based rank per kind
    double miningTime = 0;                // time-type mining forecast, seconds
    int miningScore = 0;                  // match-type mining score
    int64_t registration = 0;
    std::string name;   // CP932, at most 36 bytes
    std::string jockey; // CP932, at most 8 bytes
    int sex = 1;        // 1 colt, 2 filly, 3 gelding
    int age = 3;
    int weightCarried = 550; // tenths of a kilogram
    int bodyWeight = 480;
    int bodyWeightDiff = 0;
};

struct PoolMarket {
    bool sold = false;
    int rateMille = 0;          // payout rate in per mille
    int64_t total = 0;          // votes in the pool
    std::vector<Combo> combos;  // record order (packed, ascending)
    std::vector<uint8_t> valid; // combination can be bought (no scratched horse)
    std::vector<int64_t> votes;
    std::vector<int32_t> odds;     // tenths; the lowest odds for place and wide
    std::vector<int32_t> oddsHigh; // place and wide: the highest odds
    std::vector<int32_t> popularity;
};

struct PayoutSlot {
    Combo combo;
    int64_t yen = 0; // per 100-yen stake
    int popularity = 0;
};

struct RaceData {
    Side side = Side::Jra;
    Date date;
    int course = 0;
    int kai = 1;
    int nichi = 1;
    int raceNo = 1;
    int startHhmm = 1000;
    int registered = 0;
    int starters = 0;
    int trackCode = 0;
    int trackType = 0; // 1 turf, 2 dirt, 3 steeplechase
    int distance = 0;
    int turfGoing = 1, dirtGoing = 1, going = 1, weather = 1;
    int tozai = 0;
    std::string shortName; // CP932, at most 20 bytes
    std::string fullName;  // CP932, at most 60 bytes
    char grade = ' ';
    int raceKind = 13;    // race kind code (age condition)
    double poolScale = 1; // size of the betting pools
    bool settled = true;  // results and payouts exist
    bool deadHeatThird = false;
    std::vector<Runner> runners;                         // by horse number (index = horse number - 1)
    std::vector<int> order;                              // horse numbers in finishing order (runners that ran)
    std::array<std::vector<int>, kIndexKinds> rankOrder; // horse numbers by rank per kind
    std::array<PoolMarket, kPoolCount> market;
    std::array<std::vector<PayoutSlot>, kPoolCount> payouts;
    int favourite = 0; // horse number with the lowest final win odds
};

struct CourseDay {
    Date date;
    int course = 0;
    int kai = 1;
    int nichi = 1;
    int tozai = 0;
    int weather = 1, turfGoing = 1, dirtGoing = 1;
    int races = 12;
};

// Model parameters per side (the realism targets are tuned through these).
//
// The information model: the betting public sees the hidden strengths through noise (marketSd).
// The index kinds read the same form as the public, so they carry nearly all of the public's error
// (indexShared) and add noise of their own (indexSd): an index knows very little the public does
// not, and is less sure of everything else, so its top ranks are priced as the market's are.
// The pools have the biases of real ones: a small share of every pool is spread evenly over the
// combinations (longshots are overbet and pay far below the takeout), and in the win pool the
// public backs its fancied horses a little harder than their chances (winSharpness) and puts an
// extra share on its favourite. No rule on index ranks beats the takeout.
struct SideParams {
    double strengthSd;                       // spread of the hidden strengths
    double marketSd;                         // noise of the public's view
    double indexShared;                      // part of the public's error an index kind carries
    std::array<double, kIndexKinds> indexSd; // own noise of each index kind
    double winSharpness;                     // power of the public's chances in the win pool
    double favouriteShare;                   // extra share of the win pool on the favourite
    double fieldMean, fieldSd;
    std::array<int64_t, kPoolCount> poolBase; // votes of an ordinary race
    std::array<int, kPoolCount> rateMille;    // 0 = pool not offered on this side
};
const SideParams& ParamsOf(Side side);

// The racing calendar: which courses race on a date. Courses are in ascending code order.
std::vector<int> CoursesOn(Side side, const Date& date);
// East/west code of a JRA course among the day's courses (1 east, 2 west, 3 local; NAR 4).
int TozaiCode(int course, const std::vector<int>& dayCourses);

// Iterates the calendar from 1 January of a year and numbers the meetings (kai/nichi).
class Calendar {
public:
    Calendar(Side side, uint64_t seed, int firstYear);
    // The course days of the date; dates must be asked in ascending order.
    std::vector<CourseDay> DaysOn(const Date& date);

private:
    Side m_side;
    uint64_t m_seed;
    Date m_next;
    std::array<int, 100> m_kai{};
    std::array<int, 100> m_nichi{};
    std::array<int64_t, 100> m_lastDay{};
    int m_year;
    std::vector<CourseDay> Step(const Date& date);
};

// Builds one race completely: card, runners, indices, result (when settled) and market.
void BuildRace(RaceData& race, const CourseDay& day, int raceNo, uint64_t seed, bool settled);

// Combination lists in record order for a field of n registered horses (n <= 18).
const std::vector<Combo>& CombosOf(Pool pool, int n);
// Bracket of a horse number in a field of n.
int BracketOf(int horseNo, int n);
// Odds field width in digits per pool (the largest odds a record can hold).
int OddsDigits(Pool pool);

// Text helpers: UTF-8 literal to CP932 bytes, cached.
const std::string& Sj(const char* utf8);

} // namespace varnello::demo
