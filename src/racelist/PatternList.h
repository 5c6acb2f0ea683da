#pragma once
// The rows of the pattern list: one per pattern file read by TPattern::LoadPatternList, in list
// order. Texts are UTF-8; the file name is data the screens keep with the row, not a column.
#include <cstdint>
#include <string>
#include <vector>

namespace varnello {

class TPattern;

struct PatternListRow {
    int listIndex = 0;    // position in TPattern's list
    std::string name;     // "sub/name"
    std::string fileName; // "sub/name.DAT", relative to the pattern folder
    int betType = 0;      // 1..8, 0 none
    int betForm = 0;      // 0..8
    bool multi = false;
    std::string betTypeName;    // "馬連", "" for no bet
    std::string betFormName;    // "BOX", "" for the single form
    int64_t returnRate = 0;     // percent in ten-thousandths
    std::string returnRateText; // "%.1f"
    bool oddsCondition = false;
};

std::vector<PatternListRow> PatternListRows(const TPattern& patterns);

} // namespace varnello
