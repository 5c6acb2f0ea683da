#pragma once
// Valid-bet counting ("有効な買い目"): how many single combinations a pattern's bet settings yield
// on one race. The race list's last matching step (a pattern matches only with at least one) and
// the "有効点数" of the simulation screen's bet tabs.
//
// Work happens in two spaces: ranks 1..18 of each bet page's index kind (the page's current index
// line, kept by TPattern), then horse numbers, where the three bet pages are combined (logical AND)
// and the pattern's odds condition is applied. Combination matrices are those of the bet model.
//
// Not owned: the pattern engine (current lines, kind lists) and the odds of the race (may be null
// when no pattern filters by odds; an odds condition then admits nothing).
#include "platform/DateTime.h"
#include "racelist/BetModel.h"
#include "racelist/PatternFile.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace varnello {

class TPattern;

// The odds of the race being counted, as the race model holds them.
class RaceOdds {
public:
    virtual ~RaceOdds() = default;
    // Loads the odds of the race unless they are loaded already (JRA tables for racecourse codes
    // up to 10, southern Kanto above).
    virtual void EnsureRace(const Date& date, std::string_view courseCode, int raceNumber) = 0;
    // Odds of a combination in tenths (153 = 15.3), 0 when not known.
    virtual int32_t OddsTenths(int betType, int first, int second, int third) = 0;
};

class TCountYukoBet {
public:
    TCountYukoBet(TPattern& pattern, RaceOdds* odds);

    // The valid-bet test of pattern index p of the pattern list on the current race (after
    // TPattern::SeekRace): the number of valid bets, 0 when the pattern yields none.
    int CountYukoBet(int p);
    int CountYukoBet(const PatternRec& rec);

    // The simulation screen's count: marks of ranks (rank k at [position][k - 1]) expanded by the
    // bet rules on ranks alone, without odds.
    static int CountRankMarks(int betType, int betForm, bool multi,
                              const std::array<std::array<bool, kPatternRanks>, 3>& marks);

    // The steps, usable one by one.
    void SelectByMarks(const TPatternBetPage& page);
    // Rank i is chosen for position p when its index value lies in [lower p, upper p].
    void SelectByIndex(std::string_view raceLine);
    // Rank i is chosen for position p when i <= Trunc(runners * percentage p / 100).
    void SelectByPercent(std::string_view raceLine);
    int ExpandRanks(int betType, int betForm, int page, bool multi);
    void RanksToHorses(std::string_view raceLine, int betType, const PatternRec& rec, int page);
    void AllHorses(int page);
    void ClearFinal();
    void CombinePages();
    int CountFinal(int betType) const;
    bool OddsAllowed(int betType, int first, const PatternRec& rec, int second, int third);

    // Rank selections and the limits the index and percentage modes use.
    SelectionFlags Selections{};
    std::array<int32_t, 3> LowerIndex{};
    std::array<int32_t, 3> UpperIndex{};
    std::array<int32_t, 3> Percent{};

    const CombinationMatrix& RankMatrix(int page) const { return m_rank[page]; }
    const CombinationMatrix& HorseMatrix(int page) const { return m_horse[page]; }
    const CombinationMatrix& FinalMatrix() const { return m_final; }

private:
    void EnsureOdds(std::string_view raceLine);

    TPattern& m_pattern;
    RaceOdds* m_odds;
    std::array<CombinationMatrix, 3> m_rank;
    std::array<CombinationMatrix, 3> m_horse;
    CombinationMatrix m_final;
};

} // namespace varnello
