/*
 * Builds the lists of past periods that can be bought for one kind, from its first month and
 * today: one page for single months, one for quarters and one for years. It also checks a chosen
 * period against those lists. Each page is built on its own, and a page left with shown false is
 * skipped by both FirstShown and IsOfferedPeriod.
 */
#include "index/PastPeriods.h"

#include <cstdio>

namespace varnello {

namespace {

std::string Format(const char* fmt, int a, int b = 0, int c = 0) {
    char buf[64];
    // snprintf cuts output at 63 bytes; the texts built here are far shorter.
    std::snprintf(buf, sizeof buf, fmt, a, b, c);
    return buf;
}

bool Digits(const std::string& s) {
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

} // namespace

const PastPeriodPage* PastPeriodLists::FirstShown() const {
    for (const PastPeriodPage* p : {&month, &threeMonths, &year})
        if (p->shown) return p;
    return nullptr;
}

PastPeriodLists BuildPastPeriods(const std::string& firstMonth, const std::string& kindCode, const Date& today) {
    PastPeriodLists lists;
    // Checked first so that stoi below only ever sees six digits; Digits on its own would accept
    // an empty string.
    if (firstMonth.size() != 6 || !Digits(firstMonth)) {
        lists.error = "提供年月の桁数が正しくありません";
        return lists;
    }
    const int y = today.year, m = today.month;
    const int fy = std::stoi(firstMonth.substr(0, 4)), fm = std::stoi(firstMonth.substr(4, 2));
    if (y < fy) {
        lists.error = "提供年がシステム年を過ぎています";
        return lists;
    }
    const bool nkn = kindCode.starts_with("NKN");

    // Example: today 2025-05 with first month 202402 gives m 5 and different years, so the page
    // lists months 4 down to 1 of 2025. In January no month of the current year is complete yet.
    if (m != 1 && (y != fy || fm < m) && !nkn) {
        lists.month.shown = true;
        const int last = y == fy ? fm : 1;
        for (int month = m - 1; month >= last; --month)
            lists.month.rows.push_back({Format(" %4d年%2d月分", y, month), {1, y, month}});
    }

    // The quarters completed this year: in May (m 5) that is 1, the January to March quarter.
    const int quarters = (m - 1) / 3;
    int firstQuarter = 0;
    // In the first year a quarter is offered only if it starts at or after the first month: first
    // month 2 makes firstQuarter 1, so May then offers no quarter.
    if (y == fy)
        while (3 * firstQuarter + 1 < fm)
            ++firstQuarter;
    if (firstQuarter < quarters && !nkn) {
        lists.threeMonths.shown = true;
        for (int q = quarters - 1; q >= firstQuarter; --q) {
            const int start = 3 * q + 1;
            lists.threeMonths.rows.push_back({Format("%4d年%2d～%2d月分", y, start, start + 2), {2, y, start}});
        }
    }

    // Shown even when the loop adds no rows, as for a first month in the current year on a non-NKN
    // kind.
    lists.year.shown = true;
    for (int year = nkn ? y : y - 1; year >= fy; --year)
        lists.year.rows.push_back({Format("%4d年分", year), {3, year, 0}});
    return lists;
}

bool IsOfferedPeriod(const PastPeriodLists& lists, const PastPeriod& period) {
    for (const PastPeriodPage* page : {&lists.month, &lists.threeMonths, &lists.year}) {
        // A period matches only a shown page of its own unit with the same year and month; year
        // rows carry month 0.
        if (!page->shown || page->unit != period.unit) continue;
        for (const PastPeriodRow& row : page->rows)
            if (row.period.year == period.year && row.period.month == period.month) return true;
    }
    return false;
}

} // namespace varnello
