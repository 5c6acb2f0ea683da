#pragma once
// Calendar dates and local moments with the program's fixed formats (never the system locale):
// short date "yyyy/MM/dd", long time "h:mm:ss", "," thousands, weekday names 日月火水木金土.
// The clock is injectable so tests can fix "now".
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace varnello {

struct Date {
    int year = 0;
    int month = 0;
    int day = 0;

    auto operator<=>(const Date&) const = default;
    bool IsValid() const;
    // Days since 1970-01-01 (proleptic Gregorian).
    int64_t ToDays() const;
    static Date FromDays(int64_t days);
    Date AddDays(int64_t n) const { return FromDays(ToDays() + n); }
    // Same day n months later; the day is clamped to the month's last day.
    Date AddMonths(int n) const;
    // 0 = Sunday ... 6 = Saturday.
    int DayOfWeek() const;
    // "yyyymmdd"
    std::string Ymd() const;
    // Parses "yyyymmdd" (exactly 8 digits and a valid date).
    static std::optional<Date> FromYmd(std::string_view text);
};

struct DateTime {
    Date date;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int msec = 0;

    auto operator<=>(const DateTime&) const = default;
    DateTime AddDays(int64_t n) const;
    // "yyyymmddhhnnss"
    std::string Stamp() const;
};

// Gregorian leap year.
bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

// The current local moment (or the moment fixed for testing).
DateTime Now();
// Fixes "now" for tests; an empty function restores the real clock.
void SetClockForTesting(std::function<DateTime()> clock);

std::string FormatShortDate(const Date& d);           // "2024/03/09"
std::string FormatLongTime(const DateTime& t);        // "9:05:07"
std::string FormatDefaultDateTime(const DateTime& t); // "2024/03/09 9:05:07", time left out at midnight
std::string FormatLogStamp(const DateTime& t);        // "2024/03/09 09:05:07.123"
std::string WeekdayName(const Date& d);               // "土"
// Whole number with "," thousands separators ("%.0n"): 1234567 -> "1,234,567", -1000 -> "-1,000".
std::string FormatThousands(int64_t value);

// Parses a date in the fixed short date format: year, month and day numbers separated by "/"
// (one or two digits for month and day). nullopt when the text is not a valid date.
std::optional<Date> ParseShortDate(std::string_view text);

} // namespace varnello
