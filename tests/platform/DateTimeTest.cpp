/*
 * Tests the Date and DateTime helpers. It covers day and month arithmetic across month, year and
 * leap boundaries, weekday numbers and names, the fixed text formats and thousands grouping,
 * short-date and eight-digit parsing, and a replaceable clock that Now reads.
 */
#include "platform/DateTime.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

using namespace varnello;

TEST(DateTime, CalendarArithmetic) {
    EXPECT_EQ((Date{2024, 2, 28}.AddDays(1)), (Date{2024, 2, 29}));
    EXPECT_EQ((Date{2023, 12, 31}.AddDays(1)), (Date{2024, 1, 1}));
    // Going back a month from the 31st clamps to the last day of the shorter month, here the 29th
    // of a leap February.
    EXPECT_EQ((Date{2024, 3, 31}.AddMonths(-1)), (Date{2024, 2, 29}));
    EXPECT_EQ((Date{2024, 1, 15}.AddMonths(-1)), (Date{2023, 12, 15}));
    // DayOfWeek counts from Sunday as 0, so this Saturday gives 6, and the following Sunday's name
    // is the one for Sunday.
    EXPECT_EQ((Date{2024, 3, 9}.DayOfWeek()), 6);
    EXPECT_EQ(WeekdayName(Date{2024, 3, 10}), "日");
    // A century year is a leap year only when it divides by 400, so the first date is invalid and
    // the second is valid.
    EXPECT_FALSE((Date{1900, 2, 29}.IsValid()));
    EXPECT_TRUE((Date{2000, 2, 29}.IsValid()));
}

TEST(DateTime, FixedFormats) {
    // The fields after the date are hour, minute, second and milliseconds, as the .012 in the log
    // stamp shows.
    DateTime t{{2024, 3, 9}, 9, 5, 7, 12};
    EXPECT_EQ(FormatShortDate(t.date), "2024/03/09");
    // The default form writes the hour without a leading zero. When the whole time, milliseconds
    // included, is zero it drops the time entirely.
    EXPECT_EQ(FormatDefaultDateTime(t), "2024/03/09 9:05:07");
    EXPECT_EQ(FormatDefaultDateTime(DateTime{{2024, 3, 9}, 0, 0, 0, 0}), "2024/03/09");
    EXPECT_EQ(FormatLogStamp(t), "2024/03/09 09:05:07.012");
    EXPECT_EQ(t.Stamp(), "20240309090507");
    EXPECT_EQ(FormatThousands(0), "0");
    EXPECT_EQ(FormatThousands(999), "999");
    EXPECT_EQ(FormatThousands(1234567), "1,234,567");
    EXPECT_EQ(FormatThousands(-1000), "-1,000");
}

TEST(DateTime, ParsesShortDates) {
    // Month and day are accepted with or without leading zeros. An impossible day, a dash
    // separator or a non-digit field gives an empty result.
    EXPECT_EQ(ParseShortDate("2024/2/29"), (Date{2024, 2, 29}));
    EXPECT_EQ(ParseShortDate("2024/02/09"), (Date{2024, 2, 9}));
    EXPECT_FALSE(ParseShortDate("2023/02/29"));
    EXPECT_FALSE(ParseShortDate("2024-02-09"));
    EXPECT_FALSE(ParseShortDate("2024/x/09"));
    EXPECT_EQ(Date::FromYmd("20240309"), (Date{2024, 3, 9}));
    // Seven digits give no date.
    EXPECT_FALSE(Date::FromYmd("2024030"));
}

TEST(DateTime, ClockCanBeFixed) {
    // The local time of the system clock, to the second.
    auto systemStamp = [] {
        const std::time_t t = std::time(nullptr);
        std::tm tm{};
        localtime_r(&t, &tm);
        char b[32];
        std::strftime(b, sizeof b, "%Y%m%d%H%M%S", &tm);
        return std::string(b);
    };
    // The fixed clock answers the same value on every call until it is replaced with nullptr.
    SetClockForTesting([] { return DateTime{{2024, 3, 9}, 20, 0, 0, 0}; });
    EXPECT_EQ(Now().Stamp(), "20240309200000");
    EXPECT_EQ(Now().Stamp(), "20240309200000") << "stays fixed";
    SetClockForTesting(nullptr);
    // Back on the system clock: between two readings of it.
    const std::string before = systemStamp();
    const std::string now = Now().Stamp();
    const std::string after = systemStamp();
    // Fixed-width digit stamps compare as strings in time order. Checking that Now falls between
    // two system readings allows for a second passing between the calls.
    EXPECT_LE(before, now);
    EXPECT_LE(now, after);
}
