#pragma once
// The bet model ("買い目"): a bet is kept the way a punter marks a bet card, as a bet type, a bet
// form, a multi flag and three selection strings (one per position), never as a list of tickets.
// This module holds the codes and names of bet types and forms, the form lists and mark-row
// counts of the screens, the one-line notation of a bet (KaimeToText, KaimeMatrixToText) and the
// expansion of a bet into its single combinations (ExpandKaime) on the combination matrix.
//
// Selection string: 18 characters, character k for horse (or bracket, or rank) number k; "0" means
// not chosen, any other character chosen. Names and notation texts are UTF-8.
#include "betmath/BetMath.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace varnello {

// Bet type and form codes, the highest horse number, PlacesOfType / IsOrderedType and the
// combination matrix come from the bet maths shared with betgate.
using betmath::BetFormCode;
using betmath::BetTypeCode;
using enum betmath::BetTypeCode;
using enum betmath::BetFormCode;
using betmath::CombinationMatrix;
using betmath::IsOrderedType;
using betmath::PlacesOfType;
constexpr int kMaxHorseNumber = betmath::kMaxHorseNumber;

constexpr int kSelectionLength = 18;
inline const std::string kEmptySelection = "000000000000000000";

using Selections = std::array<std::string, 3>;

// The name of a bet type ("単勝" ... "３連単"); any other code leaves out unchanged.
void BetTypeName(int betType, std::string& out);
std::string BetTypeName(int betType); // "" for other codes
// The same with the kanji three ("三連複", "三連単") for the race list's hit report.
void BetTypeNameKanji(int betType, std::string& out);
std::string BetTypeNameKanji(int betType);
// The form name of a stored bet ("ﾌｫｰﾒｰｼｮﾝ", "BOX", "流し", "1着流し", ...); "" for form 0, for win
// and place and for every pair the form table leaves blank. For trio only codes 3 and 4 have a
// wheel name, so a stored trio two-axis wheel (6) gets "".
std::string BetFormName(int betType, int betForm);

// One entry of a form list: the text shown and the form code it stands for.
struct BetFormEntry {
    int code;
    std::string name;
};
// The forms a screen offers for a bet type, in list order. byMarks: positions chosen by rank marks
// (else by index range or percentage, where types 3 to 8 offer formation and box only). The trio
// list shows "軸2頭流し" at list position 4; its code is 6, the code every stored trio two-axis
// wheel carries.
std::vector<BetFormEntry> BetFormList(int betType, bool byMarks);
// The form code of a list entry text: "軸2頭流し" gives 6 whatever the type; the other texts their
// position in the marks list of the type; -1 when the text is not in that list.
int BetFormCodeOfText(int betType, std::string_view formText);

// Number of selection rows (positions) a form uses when positions come from rank marks, and when
// they come from index ranges or percentages. 0: the form is not used with the type.
int SelectionRowCount(int betType, int betForm);
int SelectionRowCountByRange(int betType, int betForm);

// Chosen numbers of the three positions as flags ([position 0..2][number 1..18]); the common form
// of selection strings and of rank selections.
using SelectionFlags = std::array<std::array<bool, kMaxHorseNumber + 1>, 3>;

SelectionFlags FlagsOfSelections(const Selections& selections);
// Writes the flags back into the strings ("1" chosen, "0" not); other characters of a chosen
// place are kept.
void ApplyFlagsToSelections(const SelectionFlags& flags, Selections& selections);

// Expands chosen numbers into the matrix (cleared first) by the rules of the bet type and form and
// returns the points. Wheels drop their axes from the partner list first (the flags change).
// Bets whose counts miss the form's precondition, bracket quinella and the trio forms 4, 5, 7, 8
// expand to nothing.
int ExpandSelections(int betType, int betForm, bool multi, SelectionFlags& flags, CombinationMatrix& matrix);

// ExpandSelections on selection strings (18 characters read; missing characters count as "0").
// A wheel's axis is removed from the partner string itself.
int ExpandKaime(int betType, int betForm, bool multi, Selections& selections, CombinationMatrix& matrix);

// The one-line selection-list notation of a bet: "馬単 03>07", "ﾌｫｰﾒｰｼｮﾝ １着：01,02 ２着：01,02,03 ３着：04".
// length: how many characters of each selection string are read.
std::string KaimeToText(int betType, int betForm, bool multi, const Selections& selections, bool omitTypeName,
                        int length = kSelectionLength);
// The combination-list notation of a matrix ("馬連 01-02, 01-05"), always in the single form;
// numbers above length are not visited.
std::string KaimeMatrixToText(int betType, bool multi, bool omitTypeName, int length, const CombinationMatrix& matrix);

} // namespace varnello
