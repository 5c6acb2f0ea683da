#pragma once
// The odds of the valid-bet count taken from the race model (the instance the race list shares
// with the voting screen). A race is loaded once: while the model holds the race, or a load of it
// has just been tried and found no odds, it is not read again.
#include "racelist/TCountYukoBet.h"

#include <string>

namespace varnello {

class TRace;

class TRaceOdds : public RaceOdds {
public:
    explicit TRaceOdds(TRace& race) : m_race(race) {}
    void EnsureRace(const Date& date, std::string_view courseCode, int raceNumber) override;
    int32_t OddsTenths(int betType, int first, int second, int third) override;

private:
    TRace& m_race;
    std::string m_tried; // "yyyymmdd" + course + race number of the last load
};

} // namespace varnello
