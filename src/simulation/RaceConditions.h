#pragma once
// What the simulation screen and the race condition search share: the race part of their forms
// (dates, race number, runners, distance) as typed, its one check, the date bounds it gives, and
// the identifiers of the form fields a refused check points at.
//
// A refused check names its field by an identifier (ConditionField with the row and the tab it
// is on), never by a control: each screen maps the identifier to its own widget and tab.
// ConditionFieldName gives the field's name in the command line's JSON answer (the names the
// forms' controls have always had, so saved scripts keep reading it).
//
// Reading of the entries: a date part left empty takes its default ("0000"/"00"/"00" from,
// "9999"/"99"/"99" to); without the range box each typed part bounds both ends, so a year alone
// is that year.
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace varnello {

enum class ConditionField {
    None,
    // The race part of both forms.
    YearFrom,
    MonthFrom,
    DayFrom,
    YearTo,
    MonthTo,
    DayTo,
    RaceFrom,
    RaceTo,
    RunnersFrom,
    RunnersTo,
    DistanceFrom,
    DistanceTo,
    // Index conditions (row: the rank or difference row).
    IndexKind,
    Rank,
    IndexFrom,
    IndexTo,
    DiffRankA,
    DiffRankB,
    DiffFrom,
    DiffTo,
    // Payouts of the search (row: the bet type, 0 = 単勝).
    PayoutFrom,
    PayoutTo,
    // The simulation's bet (row: the position row of an index or percentage bet).
    Stake,
    BetType,
    BetForm,
    BetKind,
    Marks,
    BetIndexFrom,
    BetIndexTo,
    BetPercent,
    OddsFrom,
    OddsTo,
};

// A field of a form: its identifier, its row (0-based; -1 for a field without rows) and the tab of
// the screen's condition or bet pages it is on (-1 for a field outside them).
struct ConditionFieldRef {
    ConditionField id = ConditionField::None;
    int row = -1;
    int page = -1;
    bool operator==(const ConditionFieldRef&) const = default;
};

std::string ConditionFieldName(const ConditionFieldRef& field);

// A refused check: the screen's message and the field to focus.
struct ConditionCheckFailure {
    ConditionCheckFailure(std::string message, ConditionFieldRef field)
        : message(std::move(message)), field(field), control(ConditionFieldName(field)) {}
    std::string message;
    ConditionFieldRef field;
    std::string control; // the field's name in the command line's answer
};

// The race part of a form, as typed.
struct RaceConditionEntries {
    std::string year1, month1, day1, year2, month2, day2;
    bool dateRange = false;
    std::string raceFrom, raceTo;
    bool raceRange = false;
    std::string runnersFrom, runnersTo;
    bool runnersRange = false;
    std::string distanceFrom, distanceTo;
    bool distanceRange = false;
};

// Where a form keeps the entries of the race part: its member for each entry.
template <typename Form> struct RaceEntryPlaces {
    std::array<std::pair<std::string Form::*, std::string RaceConditionEntries::*>, 12> texts;
    std::array<std::pair<bool Form::*, bool RaceConditionEntries::*>, 4> flags;

    RaceConditionEntries Read(const Form& form) const {
        RaceConditionEntries e;
        for (const auto& [in, out] : texts)
            e.*out = form.*in;
        for (const auto& [in, out] : flags)
            e.*out = form.*in;
        return e;
    }
    void Write(Form& form, const RaceConditionEntries& e) const {
        for (const auto& [in, out] : texts)
            form.*in = e.*out;
        for (const auto& [in, out] : flags)
            form.*in = e.*out;
    }
};

// The bounds a form puts on its numbers, and whether a date range may be a single day.
struct RaceConditionLimits {
    static constexpr int64_t kAny = std::numeric_limits<int64_t>::max();
    bool sameDayRange = true;
    int64_t raceMin = 0, raceMax = kAny;
    int64_t runnersMin = 0, runnersMax = kAny;
    int64_t distanceMin = 0, distanceMax = kAny, distanceEndMin = 0, distanceEndMax = kAny;
};

// The checks of the race part, first failure wins: the dates of each end, the order of the range,
// race number, runners and distance.
std::optional<ConditionCheckFailure> CheckRaceConditions(const RaceConditionEntries& e,
                                                         const RaceConditionLimits& limits);

// A number with its range end: each filled edit whole and within [lo, hi] (the end within
// [loEnd, hiEnd]), the end not below the start.
std::optional<ConditionCheckFailure> CheckNumberRange(const std::string& from, const std::string& to, bool range,
                                                      int64_t lo, int64_t hi, int64_t loEnd, int64_t hiEnd,
                                                      const char* bad, const char* badRange,
                                                      ConditionFieldRef fromField, ConditionFieldRef toField);

// The date bounds of the entries, "yyyymmdd" each.
std::pair<std::string, std::string> RaceDateBounds(const RaceConditionEntries& e);

// The two-digit bounds of a number with its range box (race number, runners): with the box each
// filled edit sets its end, without it a filled first edit sets both; an empty edit keeps its bound.
void TwoDigitBounds(const std::string& from, const std::string& to, bool range, std::string& outFrom,
                    std::string& outTo);

// A typed number that is whole and not below 0.
bool IsWholeNumber(std::string_view text);

// A typed part as a fixed-width text ("5" -> "05"); fallback when empty or not a number.
std::string PaddedPart(std::string_view typed, int width, const char* fallback);

} // namespace varnello
