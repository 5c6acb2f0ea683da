/*
 * Serves the valid-bet count's odds from the shared TRace. EnsureRace loads the race only when
 * needed, and OddsTenths reads a cell of whatever race the model holds.
 */
#include "racelist/TRaceOdds.h"

#include "index/Side.h"
#include "platform/RecordFields.h"
#include "store/TRace.h"

namespace varnello {

void TRaceOdds::EnsureRace(const Date& date, std::string_view courseCode, int raceNumber) {
    const std::string key = date.Ymd() + std::string(courseCode) + ZeroPad(raceNumber, 2);
    const bool sameRace =
        m_race.CourseCode() == courseCode && m_race.RaceNumber() == raceNumber && m_race.RaceDate() == date;
    // A repeat for the same race returns when it is loaded or was the last key tried, so a race
    // without odds is not reread on every call.
    if (sameRace && (m_race.IsLoaded() || m_tried == key)) return;
    m_tried = key;
    m_race.SetRace(courseCode, raceNumber, date);
    m_race.Load(SideOfCourse(static_cast<int>(ToIntDef(courseCode, 0))));
}

int32_t TRaceOdds::OddsTenths(int betType, int first, int second, int third) {
    return m_race.OddsCell(betType, first, second, third);
}

} // namespace varnello
