#pragma once
// The library's clock (local time). Tests fix it: the day-of-week code of a bet depends on the
// current year, and log lines and file names carry the moment.
#include <optional>
#include <string>

namespace betgate {

struct LocalTime {
    int year = 2000, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

LocalTime Now();
// Fixes the clock (nullopt: the system clock again). Not exported from the shared library.
void SetClockForTesting(std::optional<LocalTime> fixed);

// Day of the week, 0 Sunday to 6 Saturday; -1 when the date does not exist.
int DayOfWeek(int year, int month, int day);

// "yyyy/mm/dd hh:nn:ss", "yyyymmdd_hhnnss", "hhmmss"
std::string FormatLogStamp(const LocalTime& t);
std::string FormatFileStamp(const LocalTime& t);
std::string FormatHhNnSs(const LocalTime& t);

} // namespace betgate
