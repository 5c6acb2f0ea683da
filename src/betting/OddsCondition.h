#pragma once
// The odds condition of the extraction-conditions frame ("オッズ：" with "範囲指定"), as the voting
// and simulation screens use it to filter bets: a lower bound, and with the range an upper bound.
// Bounds are the texts of the frame's two fields; odds are compared as decimals with four decimal
// places, so "10" and "10.0" are the same bound exactly.
#include <string>
#include <string_view>

namespace varnello {

class Prompter;

struct OddsCondition {
    std::string lower;  // edtOdds1; empty = 0
    std::string upper;  // edtOdds2, used with the range; empty = 999,999
    bool range = false; // chkOddsRange
};

inline constexpr const char* kOddsRangeMessage = "オッズの範囲指定が不正です";
inline constexpr const char* kOddsValueMessage = "オッズの値が不正です";

// 0, or kResultRefused after the warning "オッズの範囲指定が不正です" when the range is on and the lower
// bound lies above the upper one (the frame then focuses the lower field). prompter may be null.
int CheckOdds(const OddsCondition& condition, Prompter* prompter);

// Whether a bet with the odds text passes: the text read as a decimal (0 when not a number), never
// 0; without the range odds >= lower; with it lower <= odds <= upper.
bool AcceptOdds(const OddsCondition& condition, std::string_view oddsText);

// The check made when an odds field is left: an empty field, or a number of at least 1, is fine;
// otherwise the frame shows "オッズの値が不正です" and empties the field.
bool OddsFieldValid(std::string_view text);

} // namespace varnello
