/*
 * Implements calendar arithmetic and fixed-format text for Date and DateTime. Day arithmetic
 * converts to a day count through std::chrono and back, while month arithmetic works on a month
 * count and clamps the day. Now reads the real local clock unless a test clock is installed; that
 * clock slot is guarded by a mutex shared with SetClockForTesting.
 */
#include "platform/DateTime.h"

#include "platform/RecordFields.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace varnello {

bool IsLeapYear(int y) {
    // Century years are leap only when divisible by 400: 1900 is not, 2000 is.
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysInMonth(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // An out-of-range month gives 0, which also makes IsValid reject every day in it.
    if (m < 1 || m > 12) return 0;
    return m == 2 && IsLeapYear(y) ? 29 : days[m - 1];
}

bool Date::IsValid() const {
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month);
}

int64_t Date::ToDays() const {
    using namespace std::chrono;
    return sys_days(std::chrono::year(year) / std::chrono::month(static_cast<unsigned>(month)) /
                    std::chrono::day(static_cast<unsigned>(day)))
        .time_since_epoch()
        .count();
}

Date Date::FromDays(int64_t days) {
    using namespace std::chrono;
    year_month_day ymd{sys_days{std::chrono::days{days}}};
    return {static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
            static_cast<int>(static_cast<unsigned>(ymd.day()))};
}

Date Date::AddMonths(int n) const {
    // Counting months from year 0 lets division give the year: 2024-01-31 plus 1 is month 24289,
    // so 2024-02, and the day is clamped to 29.
    int total = year * 12 + (month - 1) + n;
    Date d{total / 12, total % 12 + 1, day};
    d.day = std::min(d.day, DaysInMonth(d.year, d.month));
    return d;
}

int Date::DayOfWeek() const {
    int64_t d = ToDays(); // 1970-01-01 was a Thursday
    // Day 0 was a Thursday, hence the +4; adding 7 first keeps the remainder non-negative before
    // 1970. 1970-01-04 gives (3 + 7 + 4) % 7 = 0, Sunday.
    return static_cast<int>(((d % 7) + 7 + 4) % 7);
}

std::string Date::Ymd() const {
    return ZeroPad(year, 4) + ZeroPad(month, 2) + ZeroPad(day, 2);
}

std::optional<Date> Date::FromYmd(std::string_view t) {
    if (t.size() != 8) return std::nullopt;
    for (char c : t)
        if (c < '0' || c > '9') return std::nullopt;
    // The digit check above means these parses cannot fail, so the default 0 is not reached; a
    // date such as 20240230 is then refused by IsValid.
    Date d{static_cast<int>(ToIntDef(t.substr(0, 4), 0)), static_cast<int>(ToIntDef(t.substr(4, 2), 0)),
           static_cast<int>(ToIntDef(t.substr(6, 2), 0))};
    if (!d.IsValid()) return std::nullopt;
    return d;
}

DateTime DateTime::AddDays(int64_t n) const {
    DateTime t = *this;
    t.date = date.AddDays(n);
    return t;
}

std::string DateTime::Stamp() const {
    return date.Ymd() + ZeroPad(hour, 2) + ZeroPad(minute, 2) + ZeroPad(second, 2);
}

namespace {
std::mutex g_clockMutex;
std::function<DateTime()> g_clock;
} // namespace

DateTime Now() {
    {
        // The test clock is called while the mutex is held, so it must not call Now or
        // SetClockForTesting itself.
        std::lock_guard lock(g_clockMutex);
        if (g_clock) return g_clock();
    }
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t tt = system_clock::to_time_t(now);
    std::tm tm{};
    // localtime_r fills the caller's tm, so concurrent calls do not share a buffer.
    localtime_r(&tt, &tm);
    // Milliseconds come from the same reading as the seconds, so they belong to that second.
    int ms = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    return {{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday}, tm.tm_hour, tm.tm_min, tm.tm_sec, ms};
}

void SetClockForTesting(std::function<DateTime()> clock) {
    std::lock_guard lock(g_clockMutex);
    g_clock = std::move(clock);
}

std::string FormatShortDate(const Date& d) {
    return ZeroPad(d.year, 4) + "/" + ZeroPad(d.month, 2) + "/" + ZeroPad(d.day, 2);
}

std::string FormatLongTime(const DateTime& t) {
    // The hour is not zero-padded, giving "9:05:07".
    return std::to_string(t.hour) + ":" + ZeroPad(t.minute, 2) + ":" + ZeroPad(t.second, 2);
}

std::string FormatDefaultDateTime(const DateTime& t) {
    std::string s = FormatShortDate(t.date);
    // A moment with only milliseconds set still shows its time, printed as "0:00:00" because the
    // long time has no milliseconds.
    if (t.hour != 0 || t.minute != 0 || t.second != 0 || t.msec != 0) s += " " + FormatLongTime(t);
    return s;
}

std::string FormatLogStamp(const DateTime& t) {
    return FormatShortDate(t.date) + " " + ZeroPad(t.hour, 2) + ":" + ZeroPad(t.minute, 2) + ":" +
           ZeroPad(t.second, 2) + "." + ZeroPad(t.msec, 3);
}

std::string WeekdayName(const Date& d) {
    static const char* names[] = {"日", "月", "火", "水", "木", "金", "土"};
    return names[d.DayOfWeek()];
}

std::string FormatThousands(int64_t value) {
    bool neg = value < 0;
    // The magnitude is computed as -(value + 1) + 1 in unsigned so that negating the smallest
    // int64_t does not overflow.
    uint64_t mag = neg ? static_cast<uint64_t>(-(value + 1)) + 1 : static_cast<uint64_t>(value);
    std::string digits = std::to_string(mag);
    std::string out;
    int count = 0;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        // Digits are read from the right with a comma before every third: -1234567 builds
        // "765,432,1-", which is reversed to "-1,234,567".
        if (count > 0 && count % 3 == 0) out += ',';
        out += *it;
        ++count;
    }
    if (neg) out += '-';
    return {out.rbegin(), out.rend()};
}

std::optional<Date> ParseShortDate(std::string_view text) {
    size_t a = text.find('/');
    if (a == std::string_view::npos) return std::nullopt;
    size_t b = text.find('/', a + 1);
    if (b == std::string_view::npos) return std::nullopt;
    auto part = [](std::string_view s) -> std::optional<int64_t> {
        if (s.empty() || s.size() > 4) return std::nullopt;
        for (char c : s)
            if (c < '0' || c > '9') return std::nullopt;
        return ToIntDef(s, -1);
    };
    auto y = part(text.substr(0, a)), m = part(text.substr(a + 1, b - a - 1)), d = part(text.substr(b + 1));
    // Month and day take at most two digits and the year up to four; a third slash lands in the
    // day part and fails its digit check.
    if (!y || !m || !d || text.substr(a + 1, b - a - 1).size() > 2 || text.substr(b + 1).size() > 2)
        return std::nullopt;
    Date date{static_cast<int>(*y), static_cast<int>(*m), static_cast<int>(*d)};
    // One- or two-digit years count from 2000: "24/3/9" is 2024-03-09, while "0024/3/9" stays year
    // 24.
    if (text.substr(0, a).size() <= 2) date.year += 2000; // two-digit years
    if (!date.IsValid()) return std::nullopt;
    return date;
}

} // namespace varnello
