/*
 * Supplies the local time, which tests can pin with SetClockForTesting, along with the day-of-week
 * check and the timestamp formats. The pinned time is guarded by a mutex, and the real clock is
 * read only when no time is pinned.
 */
#include "Clock.h"

#include <cstdio>
#include <ctime>
#include <mutex>

namespace betgate {
namespace {

std::mutex g_clockMutex;
std::optional<LocalTime> g_fixed;

} // namespace

LocalTime Now() {
    {
        std::lock_guard lock(g_clockMutex);
        // The lock is released before the real clock is read, so only the access to the pinned
        // value is serialized.
        if (g_fixed) return *g_fixed;
    }
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

void SetClockForTesting(std::optional<LocalTime> fixed) {
    std::lock_guard lock(g_clockMutex);
    g_fixed = fixed;
}

int DayOfWeek(int year, int month, int day) {
    static const int daysIn[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Impossible dates are rejected before the formula runs, which would otherwise give a weekday
    // for them; the leap rule is the Gregorian one.
    if (year < 1 || month < 1 || month > 12 || day < 1) return -1;
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    int last = daysIn[month - 1] + (month == 2 && leap ? 1 : 0);
    if (day > last) return -1;
    // Sakamoto's method.
    static const int t[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    // January and February count as months of the previous year, so the formula's leap-day
    // correction falls after February.
    int y = month < 3 ? year - 1 : year;
    return (y + y / 4 - y / 100 + y / 400 + t[month - 1] + day) % 7;
}

std::string FormatLogStamp(const LocalTime& t) {
    char b[32];
    std::snprintf(b, sizeof b, "%04d/%02d/%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
    return b;
}

std::string FormatFileStamp(const LocalTime& t) {
    char b[32];
    // Uses only digits and an underscore, so the stamp can go into a file name.
    std::snprintf(b, sizeof b, "%04d%02d%02d_%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
    return b;
}

std::string FormatHhNnSs(const LocalTime& t) {
    char b[16];
    std::snprintf(b, sizeof b, "%02d%02d%02d", t.hour, t.minute, t.second);
    return b;
}

} // namespace betgate
