/*
 * Builds the rows of the race-day list from index day files. ListRaceDays walks the kind folder's
 * year folders newest first and reads each existing mmdd.DAT with ReadIndexDayFile. It hands the
 * lines to RaceDayOfLines, which derives the date texts, the racecourse names and the graded race
 * names. Course and race names are kept as lists and joined with " / " only when a row's text is
 * asked for.
 */
#include "store/RaceDayList.h"

#include "frame/CodeTables.h"
#include "index/IndexRecord.h"
#include "platform/Cp932.h"
#include "platform/FileIo.h"
#include "platform/RecordFields.h"

#include <algorithm>
#include <set>

namespace varnello {

namespace fs = std::filesystem;

namespace {

// Parts "A" and "B" give "A / B"; no parts give an empty string.
std::string Join(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& p : parts)
        out += (out.empty() ? "" : " / ") + p;
    return out;
}

// The race name is the 20-byte field at 26 of an index line, with blanks trimmed and converted
// from CP932 to UTF-8.
std::string RaceNameOf(std::string_view line) {
    return Cp932ToUtf8(TrimBlanks(FieldAt(line, 26, 20)));
}

// Names of the regular files directly in a folder.
std::set<std::string> FileNamesIn(const fs::path& folder) {
    // A folder that cannot be listed gives an empty set, which the caller treats as a year without
    // day files.
    std::set<std::string> names;
    if (std::optional<std::vector<DirEntry>> entries = Files().List(folder))
        for (const DirEntry& e : *entries)
            if (e.kind == FileKind::Regular) names.insert(e.path.filename().string());
    return names;
}

} // namespace

std::string RaceDayRow::CoursesText() const {
    return Join(courses);
}
std::string RaceDayRow::GradedText() const {
    return Join(gradedRaces);
}

std::string RaceDayDateText(const Date& d) {
    return ZeroPad(d.year % 100, 2) + "年 " + ZeroPad(d.month, 2) + "月 " + ZeroPad(d.day, 2) + "日（" +
           WeekdayName(d) + "）";
}

RaceDayRow RaceDayOfLines(const Date& date, Side side, const std::vector<std::string>& lines) {
    RaceDayRow row;
    row.date = date;
    row.yyyy = ZeroPad(date.year, 4);
    row.mm = ZeroPad(date.month, 2);
    row.dd = ZeroPad(date.day, 2);
    row.title = RaceDayDateText(date);
    std::string_view lastCourse;
    bool first = true;
    for (const std::string& line : lines) {
        const std::string_view course = FieldAt(line, 9, 2);
        // A name is added for the first line and at every change from the previous line, so a
        // course that comes back after another gets a second entry; lastCourse views into lines,
        // which outlive the loop.
        if (first || course != lastCourse) row.courses.push_back(CourseName(course));
        first = false;
        lastCourse = course;
        const std::string_view grade = FieldAt(line, 46, 1);
        // A grade byte that is blank, "E" or missing on a short line marks a race as not graded.
        if (!grade.empty() && grade != " " && grade != "E") row.gradedRaces.push_back(RaceNameOf(line));
    }
    // With 12 lines this shows lines[10]; with a single line it shows lines[0].
    if (side == Side::NAR && row.gradedRaces.empty() && !lines.empty())
        row.gradedRaces.push_back(RaceNameOf(lines[lines.size() >= 2 ? lines.size() - 2 : 0]));
    return row;
}

std::vector<RaceDayRow> ListRaceDays(const fs::path& kindFolder, Side side, int maxDays) {
    std::vector<RaceDayRow> rows;
    // A zero or negative limit or an empty folder path gives no rows without touching the file
    // system.
    if (maxDays <= 0 || kindFolder.empty()) return rows;
    std::vector<std::string> years;
    if (std::optional<std::vector<DirEntry>> entries = Files().List(kindFolder))
        for (const DirEntry& e : *entries)
            years.push_back(e.path.filename().string());
    // Four-digit year names sort as text in year order, so walking them backwards visits the
    // newest year first.
    std::sort(years.begin(), years.end());

    for (auto y = years.rbegin(); y != years.rend(); ++y) {
        const std::optional<int64_t> year = ParseInt(*y);
        if (!year || y->size() != 4) continue; // only year folders can hold day files
        const fs::path yearFolder = kindFolder / *y;
        const std::set<std::string> files = FileNamesIn(yearFolder);
        if (files.empty()) continue;
        for (int m = 12; m >= 1; --m) {
            for (int d = 31; d >= 1; --d) {
                // Names are built for every month and day from the end and looked up in the set,
                // so days come out newest first whatever order the listing had.
                const std::string name = ZeroPad(m, 2) + ZeroPad(d, 2) + ".DAT";
                if (!files.contains(name)) continue;
                const Date date{static_cast<int>(*year), m, d};
                // Names such as 0231.DAT fit the pattern but are no real date, and they are
                // skipped.
                if (!date.IsValid()) continue;
                std::optional<std::vector<std::string>> lines = ReadIndexDayFile(yearFolder / name);
                // An unreadable day file leaves that day out rather than ending the list.
                if (!lines) continue;
                rows.push_back(RaceDayOfLines(date, side, *lines));
                // The walk stops as soon as maxDays rows exist, so older years are never listed.
                if (static_cast<int>(rows.size()) >= maxDays) return rows;
            }
        }
    }
    return rows;
}

} // namespace varnello
