#pragma once
// The race-day list ("開催日選択"): the newest race days for which an index kind has a day file,
// newest first, each with its racecourses and its graded races. Built from the kind's folder
// (<program folder>/<kind folder>/<yyyy>/<mmdd>.DAT); texts are UTF-8.
#include "index/Side.h"
#include "platform/DateTime.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace varnello {

constexpr int kRaceDayListLength = 20;

struct RaceDayRow {
    Date date;
    std::string yyyy, mm, dd;             // the hidden columns
    std::string title;                    // "yy年 mm月 dd日（ddd）"
    std::vector<std::string> courses;     // racecourse names in file order (a change adds one)
    std::vector<std::string> gradedRaces; // race names of graded races (NAR: see RaceDayOfLines)
    std::string CoursesText() const;      // joined by " / "
    std::string GradedText() const;
};

// The "開催日" text of a date: "24年 03月 09日（土）".
std::string RaceDayDateText(const Date& date);

// The row of one day from its index lines (CP932). Graded races are those whose grade code is
// neither blank nor "E"; on the NAR side a day without one shows the second-to-last race's name
// (the last one's when the day has a single race).
RaceDayRow RaceDayOfLines(const Date& date, Side side, const std::vector<std::string>& lines);

// The newest days of the kind folder, at most maxDays, newest first. Year folders are walked from
// the last name in text order, months 12 to 1, days 31 to 1.
std::vector<RaceDayRow> ListRaceDays(const std::filesystem::path& kindFolder, Side side,
                                     int maxDays = kRaceDayListLength);

} // namespace varnello
