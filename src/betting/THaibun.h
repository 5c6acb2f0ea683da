#pragma once
// Stake allocation of the bulk voting screen ("購入資金一括入力").
//
// THaibun spreads a total amount over the selected single bets in inverse proportion to their
// odds ("均等払い戻し", equal payout), in 100-yen units, so that whichever bet hits pays back about
// the same. Every selected bet gets at least 100 yen and the stakes add up exactly to the total.
//
// ApplyHaibun is the whole "一括入力" step of the voting screen without the grid: the checks with
// their messages, then either the even stakes ("均等買い") or the equal-payout allocation, giving
// the stake per point, the total stake and the expected payout of every row.
//
// Amounts are whole yen; odds are payout per yen (2.4 pays 240 yen per 100 yen).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnello {

class ExceptionLog;

struct THaibunData {
    bool Selected = false;
    double Odds = 0;     // 0 when unknown
    double Ratio = 0;    // working share; 0 for items never selected
    int32_t Kingaku = 0; // stake in yen, a multiple of 100
};

class THaibun {
public:
    // log: where an unexpected failure of the allocation is written (not owned, may be null).
    explicit THaibun(ExceptionLog* log = nullptr) : m_log(log) {}

    // count items, every field cleared.
    void InitHaibun(int count);
    // Stores the selected flag and the odds; odds of 0 or below (or not finite) store the item
    // as not selected with odds 0. Indexes outside the items are ignored.
    void SetHaibunData(int index, bool selected, double odds);
    // The equal-payout allocation of total yen over the selected items: 0, or kResultRefused when there is
    // no selected item or the total does not give each of them 100 yen.
    int ExecKintoHaraimodoshiHaibun(int32_t total);
    // The item's stake (0 outside the items).
    int32_t GetHaibunKingaku(int index) const;

    const std::vector<THaibunData>& Items() const { return m_items; }

private:
    int Allocate(int64_t total);
    std::vector<THaibunData> m_items;
    ExceptionLog* m_log;
};

// The methods of the voting screen's "購入資金一括入力" (the values of "TohyoHaibunType").
enum class HaibunMethod { Even = 0, EqualPayout = 2 };

// Where the screen puts the focus after a failed check.
enum class HaibunFocus { None, Tanka, TotalKingaku };

// One data row of the voting grid as the allocation sees it.
struct HaibunRow {
    bool selected = false; // "選択"
    std::string oddsText;  // "オッズ", "%.1f"; empty when unknown
    int64_t points = 1;    // "点数"
    int formCode = 0;      // hidden column: non-zero for a formation, box or wheel row
};

struct HaibunOutcome {
    int result = 0;      // 0; kResultRefused when a check failed, the allocation could not be made or an amount
                         // would not fit 64 bits
    std::string message; // the warning to show, empty when none
    HaibunFocus focus = HaibunFocus::None;
    // Per row, filled only on success: stake per point ("購入額"), total stake ("総購入額") and
    // expected payout ("払戻額"; nullopt, an empty cell, when the row has no odds text).
    std::vector<int64_t> stakes;
    std::vector<int64_t> totals;
    std::vector<std::optional<int64_t>> payouts;
};

inline constexpr const char* kHaibunNoBetMessage = "配分すべき買い目がありません";
inline constexpr const char* kHaibunNoOddsMessage = "オッズデータがない時に均等払い戻し配分は指定できません";
inline constexpr const char* kHaibunTankaMinMessage = "投票単価は100円以上を入力して下さい";
inline constexpr const char* kHaibunTankaUnitMessage = "投票単価は100円単位で入力して下さい";
inline constexpr const char* kHaibunTotalMinMessage = "トータル金額は100円以上を入力して下さい";
inline constexpr const char* kHaibunTotalUnitMessage = "トータル金額は100円単位で入力して下さい";
inline constexpr const char* kHaibunShortMessage = "配分金額不足です";
inline constexpr const char* kHaibunExpandMessage =
    "流し・ＢＯＸ・ﾌｫｰﾒｰｼｮﾝは均等払戻できません。\r\n前画面で買い目を展開してください。";

// The checks and the allocation of "一括入力". oddsLoaded: whether the race model shared with the
// race list has odds loaded. unitText and totalText: the "投票単価：" and "トータル金額：" fields.
HaibunOutcome ApplyHaibun(HaibunMethod method, const std::vector<HaibunRow>& rows, bool oddsLoaded,
                          std::string_view unitText, std::string_view totalText, ExceptionLog* log = nullptr);

// Expected payout of a row: (round(odds x 10) x stake per point) div 10; nullopt when it does not
// fit 64 bits.
std::optional<int64_t> HaibunPayout(double odds, int64_t stakePerPoint);
// The numeric value of an odds cell text; 0 when empty or not a number.
double OddsValueOfText(std::string_view text);

} // namespace varnello
