#pragma once
// The periods of past index data a user can buy for one kind ("過去データの選択"): one month, three
// months or one year, bounded by the kind's first month and today. Texts are UTF-8.
#include "index/VendorProtocol.h"
#include "platform/DateTime.h"

#include <string>
#include <vector>

namespace varnello {

struct PastPeriodRow {
    std::string text; // " 2025年 3月分", "2025年 1～ 3月分", "2024年分"
    PastPeriod period;
};

struct PastPeriodPage {
    int unit = 1; // 1 month, 2 three months, 3 year
    bool shown = false;
    std::vector<PastPeriodRow> rows; // newest first
};

struct PastPeriodLists {
    std::string error; // set when the lists stay empty because the first month is unusable
    PastPeriodPage month{1, false, {}};
    PastPeriodPage threeMonths{2, false, {}};
    PastPeriodPage year{3, false, {}};
    // The page shown first: the first shown one (null when none).
    const PastPeriodPage* FirstShown() const;
};

// firstMonth: "yyyymm" of the kind; kindCode: its code (the NKN family gets the year page only,
// with the current year); today: the current day.
PastPeriodLists BuildPastPeriods(const std::string& firstMonth, const std::string& kindCode, const Date& today);

// Whether a period is one of the rows offered.
bool IsOfferedPeriod(const PastPeriodLists& lists, const PastPeriod& period);

} // namespace varnello
