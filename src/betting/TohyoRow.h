#pragma once
// One bet of the bulk voting screen ("一括投票"): a row of its grid with the hidden values as
// fields. The shown texts (row number, "mm/dd", racecourse name, bet type name, total stake) are
// derived from the fields; the bet text is kept as it was built when the row was added.
//
// A row is either a single bet (form 0: one combination, the horse number of each position in
// `horses`, 0 where the bet type has fewer positions) or a multi-point row (a formation, box or
// wheel: form code non-zero, one 18-character "0"/"1" mask per position in `masks`, `points`
// combinations). The vote sender turns selected rows with a stake of at least 100 yen into bet
// records; PositionMask gives the three 18-character masks for either kind.
//
// Money is whole yen; odds are tenths (153 = 15.3), 0 when not known.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace varnello {

struct TohyoRow {
    bool selected = true;             // "選択"
    std::string patternName;          // "パターン名"
    std::string date;                 // race date "yyyymmdd" ("日付" shows "mm/dd")
    std::string courseCode;           // racecourse code, 2 characters ("場名" shows the name)
    int raceNumber = 0;               // "R"
    int betType = 0;                  // bet type code 1-8 ("賭式" shows the name)
    int betForm = 0;                  // 0 single bet; formation, box or wheel otherwise
    bool multi = false;               // multi flag of a multi-point row ("マルチ")
    std::array<int, 3> horses{};      // single bet: horse number of the 1st, 2nd, 3rd position
    std::array<std::string, 3> masks; // multi-point row: 18-character mask per position
    std::string kaimeText;            // "買い目"
    int32_t oddsTenths = 0;           // "オッズ"; always 0 on a multi-point row
    int points = 1;                   // "点数"
    int32_t stake = 0;                // "購入額": stake per point in yen
    std::optional<int64_t> payout;    // "払戻額": expected payout; empty cell when none
    bool extracted = true;            // matched the last extraction
    std::string startTime;            // "hhmm" start of the race; empty when not known

    bool IsSingle() const { return betForm == 0; }
    // "総購入額": points x stake per point.
    int64_t TotalStake() const { return static_cast<int64_t>(points) * stake; }
    // The race key "yyyymmdd" + racecourse code + race number (no padding), as odds refreshes
    // name the races.
    std::string RaceKey() const { return date + courseCode + std::to_string(raceNumber); }

    // The 18-character "0"/"1" mask of a position (0-2): the row's mask for a multi-point row; for a
    // single bet only the character of that horse number set (all "0" for 0 or a number above 18).
    std::string PositionMask(int position) const {
        const auto p = static_cast<size_t>(position);
        if (position < 0 || position > 2) return std::string(18, '0');
        if (!IsSingle()) {
            std::string m = masks[p];
            m.resize(18, '0');
            for (char& c : m)
                if (c != '0') c = '1';
            return m;
        }
        std::string m(18, '0');
        const int h = horses[p];
        if (h >= 1 && h <= 18) m[static_cast<size_t>(h - 1)] = '1';
        return m;
    }
};

// Most selected rows one vote may hold: JRA and southern-Kanto screens.
inline constexpr int kTohyoLimitJra = 2700;
inline constexpr int kTohyoLimitNar = 3000;

} // namespace varnello
