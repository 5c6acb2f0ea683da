/*
 * Checks the race part of the two condition forms and turns its typed texts into bounds.
 * CheckRaceConditions runs CheckDate for each date end, compares the two "yyyymmdd" bounds from
 * RaceDateBounds, then runs CheckNumberRange for race number, runners and distance, and returns
 * the first failure. Each failure carries its field, and ConditionCheckFailure looks up the
 * field's name through ConditionFieldName. PaddedPart turns one typed part into a fixed-width text
 * or a fallback, and TwoDigitBounds and RaceDateBounds build on it.
 */
#include "simulation/RaceConditions.h"

#include "frame/CodeTables.h"
#include "platform/RecordFields.h"

namespace varnello {

namespace {

std::optional<int64_t> Int(std::string_view text) {
    return ParseInt(text);
}

// The field gets row -1 and page -1, so its name never carries a row number or a tab suffix.
std::optional<ConditionCheckFailure> Fail(const char* message, ConditionField id) {
    return ConditionCheckFailure{message, {id}};
}

// The date parts of one end; isEnd selects the messages and fields of the range end.
std::optional<ConditionCheckFailure> CheckDate(const std::string& y, const std::string& m, const std::string& d,
                                               bool isEnd) {
    const char* bad = isEnd ? "不正な日付入力です。" : "不正な日付です。";
    const ConditionField year = isEnd ? ConditionField::YearTo : ConditionField::YearFrom;
    const ConditionField month = isEnd ? ConditionField::MonthTo : ConditionField::MonthFrom;
    const ConditionField day = isEnd ? ConditionField::DayTo : ConditionField::DayFrom;
    // Each typed part must first parse as a whole number not below 0, before the rules on which
    // parts go together are checked.
    if (!y.empty() && !IsWholeNumber(y)) return Fail(bad, year);
    if (!m.empty() && !IsWholeNumber(m)) return Fail(bad, month);
    if (!d.empty() && !IsWholeNumber(d)) return Fail(bad, day);
    if (!m.empty() && y.empty()) return Fail("月を指定する場合は年の指定も必要です。", month);
    if (!d.empty() && (y.empty() || m.empty())) return Fail("日を指定する場合は年月の指定も必要です。", day);
    if (!y.empty()) {
        // An empty month or day is checked as 1, so "2023" with month "2" is tested as 2023-02-01.
        // A bad month or day, such as month "13", is reported on the year field.
        const int64_t yy = *Int(y), mm = m.empty() ? 1 : *Int(m), dd = d.empty() ? 1 : *Int(d);
        // Testing yy > 9999 first also keeps the value within int range before the cast.
        if (yy > 9999 || !IsValidDate(static_cast<int>(yy), static_cast<int>(mm), static_cast<int>(dd)))
            return Fail(bad, year);
    }
    return std::nullopt;
}

} // namespace

std::string ConditionFieldName(const ConditionFieldRef& f) {
    static const char* const kPageSuffix[3] = {"", "A1", "A2"};
    // Only pages 1 and 2 add "A1" or "A2"; page 0, page -1 and any other value add nothing.
    const std::string suffix = f.page > 0 && f.page < 3 ? kPageSuffix[f.page] : "";
    // Rows are shown 1-based: Rank on row 2 of page 1 gives "edtRank3A1".
    const std::string n = f.row >= 0 ? std::to_string(f.row + 1) : "";
    switch (f.id) {
    case ConditionField::None:
        return "";
    case ConditionField::YearFrom:
        return "edtYear1";
    case ConditionField::MonthFrom:
        return "edtMonth1";
    case ConditionField::DayFrom:
        return "edtDay1";
    case ConditionField::YearTo:
        return "edtYear2";
    case ConditionField::MonthTo:
        return "edtMonth2";
    case ConditionField::DayTo:
        return "edtDay2";
    case ConditionField::RaceFrom:
        return "edtRaceNum1";
    case ConditionField::RaceTo:
        return "edtRaceNum2";
    case ConditionField::RunnersFrom:
        return "edtTosu1";
    case ConditionField::RunnersTo:
        return "edtTosu2";
    case ConditionField::DistanceFrom:
        return "edtKyori1";
    case ConditionField::DistanceTo:
        return "edtKyori2";
    case ConditionField::IndexKind:
        return "cboShisuKubun" + suffix;
    case ConditionField::Rank:
        return "edtRank" + n + suffix;
    case ConditionField::IndexFrom:
        return "edtSisu1_" + n + suffix;
    case ConditionField::IndexTo:
        return "edtSisu2_" + n + suffix;
    case ConditionField::DiffRankA:
        return "edtRankSa1_" + n + suffix;
    case ConditionField::DiffRankB:
        return "edtRankSa2_" + n + suffix;
    case ConditionField::DiffFrom:
        return "edtSisuSa1_" + n + suffix;
    case ConditionField::DiffTo:
        return "edtSisuSa2_" + n + suffix;
    case ConditionField::PayoutFrom:
        // The payout fields take the row but never a tab suffix.
        return "edtHaito1_" + n;
    case ConditionField::PayoutTo:
        return "edtHaito2_" + n;
    case ConditionField::Stake:
        return "edtKingaku";
    case ConditionField::BetType:
        return "cmbKensyu";
    case ConditionField::BetForm:
        return "cmbHosiki";
    case ConditionField::BetKind:
        return "cboShisuKubunK" + suffix;
    case ConditionField::Marks:
        return "grdMark" + suffix;
    case ConditionField::BetIndexFrom:
        return "radSisuEdt1_" + n + suffix;
    case ConditionField::BetIndexTo:
        return "radSisuEdt2_" + n + suffix;
    case ConditionField::BetPercent:
        return "radParcentEdt1_" + n + suffix;
    case ConditionField::OddsFrom:
        return "edtOdds1";
    case ConditionField::OddsTo:
        return "edtOdds2";
    }
    // A value outside the enum's listed cases gives an empty name.
    return "";
}

bool IsWholeNumber(std::string_view text) {
    std::optional<int64_t> v = Int(text);
    return v && *v >= 0;
}

std::string PaddedPart(std::string_view typed, int width, const char* fallback) {
    std::optional<int64_t> v = ParseInt(typed);
    // Empty, non-numeric or negative input gives the fallback. Otherwise the value is zero-padded
    // to width, so "5" with width 2 gives "05".
    if (typed.empty() || !v || *v < 0) return fallback;
    return ZeroPad(*v, static_cast<size_t>(width));
}

void TwoDigitBounds(const std::string& from, const std::string& to, bool range, std::string& outFrom,
                    std::string& outTo) {
    if (range) {
        // The current bound is passed as the fallback, so an empty or invalid edit leaves it as it
        // was. With the range box, from "3" and to "" set outFrom to "03" and keep outTo.
        outFrom = PaddedPart(from, 2, outFrom.c_str());
        outTo = PaddedPart(to, 2, outTo.c_str());
    } else if (!from.empty()) {
        // Without the range box an empty first edit leaves both bounds as they were.
        outFrom = outTo = PaddedPart(from, 2, outFrom.c_str());
    }
}

std::pair<std::string, std::string> RaceDateBounds(const RaceConditionEntries& e) {
    const std::string from =
        PaddedPart(e.year1, 4, "0000") + PaddedPart(e.month1, 2, "00") + PaddedPart(e.day1, 2, "00");
    // Parts left empty fall back to the lowest or highest text. Year1 "2023" with no range box
    // gives "20230000" to "20239999", and with the box and nothing typed at the end gives
    // "20230000" to "99999999".
    if (e.dateRange)
        return {from, PaddedPart(e.year2, 4, "9999") + PaddedPart(e.month2, 2, "99") + PaddedPart(e.day2, 2, "99")};
    return {from, PaddedPart(e.year1, 4, "9999") + PaddedPart(e.month1, 2, "99") + PaddedPart(e.day1, 2, "99")};
}

std::optional<ConditionCheckFailure> CheckNumberRange(const std::string& a, const std::string& b, bool range,
                                                      int64_t lo, int64_t hi, int64_t loEnd, int64_t hiEnd,
                                                      const char* bad, const char* badRange,
                                                      ConditionFieldRef fromField, ConditionFieldRef toField) {
    // Each *Int call comes after IsWholeNumber has succeeded, so the optional always holds a value
    // when it is read.
    if (!a.empty() && (!IsWholeNumber(a) || *Int(a) < lo || *Int(a) > hi)) return ConditionCheckFailure{bad, fromField};
    if (range) {
        if (!b.empty() && (!IsWholeNumber(b) || *Int(b) < loEnd || *Int(b) > hiEnd))
            return ConditionCheckFailure{bad, toField};
        // The order is checked only when both ends are filled, and it compares numbers, not texts.
        if (!a.empty() && !b.empty() && *Int(b) < *Int(a)) return ConditionCheckFailure{badRange, toField};
    }
    return std::nullopt;
}

std::optional<ConditionCheckFailure> CheckRaceConditions(const RaceConditionEntries& e,
                                                         const RaceConditionLimits& limits) {
    if (auto f = CheckDate(e.year1, e.month1, e.day1, false)) return f;
    if (e.dateRange) {
        if (auto f = CheckDate(e.year2, e.month2, e.day2, true)) return f;
        const auto [from, to] = RaceDateBounds(e);
        // Both bounds are eight-digit texts, so comparing them as text follows date order. With
        // sameDayRange false, a range is refused as one day only when both years are typed and the
        // full bounds match, such as 2023/5/1 at both ends.
        if (from > to || (!limits.sameDayRange && !e.year1.empty() && !e.year2.empty() && from == to))
            return Fail("不正な日付範囲指定です。", ConditionField::YearTo);
    }
    using F = ConditionField;
    // Race number and runners use the same limits for both ends; only distance has separate limits
    // for its end.
    if (auto f = CheckNumberRange(e.raceFrom, e.raceTo, e.raceRange, limits.raceMin, limits.raceMax, limits.raceMin,
                                  limits.raceMax, "不正なレース番号です。", "不正なレース番号範囲指定です。",
                                  {F::RaceFrom}, {F::RaceTo}))
        return f;
    if (auto f = CheckNumberRange(e.runnersFrom, e.runnersTo, e.runnersRange, limits.runnersMin, limits.runnersMax,
                                  limits.runnersMin, limits.runnersMax, "不正な出走頭数です。",
                                  "不正な出走頭数範囲指定です。", {F::RunnersFrom}, {F::RunnersTo}))
        return f;
    if (auto f = CheckNumberRange(e.distanceFrom, e.distanceTo, e.distanceRange, limits.distanceMin, limits.distanceMax,
                                  limits.distanceEndMin, limits.distanceEndMax, "不正な距離です。",
                                  "不正な距離範囲指定です。", {F::DistanceFrom}, {F::DistanceTo}))
        return f;
    return std::nullopt;
}

} // namespace varnello
