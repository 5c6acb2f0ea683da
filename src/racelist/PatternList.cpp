/*
 * Turns each loaded pattern of a TPattern into one list row, in list order. Each row gets the
 * display names of its bet type and form, its return rate as text and whether it filters by odds.
 */
#include "racelist/PatternList.h"

#include "racelist/BetModel.h"
#include "racelist/TPattern.h"

namespace varnello {

std::vector<PatternListRow> PatternListRows(const TPattern& patterns) {
    std::vector<PatternListRow> rows;
    rows.reserve(patterns.Patterns().size());
    for (int i = 0; i < patterns.PatternCount(); ++i) {
        const PatternRec& p = patterns.PatternAt(i);
        PatternListRow row;
        row.listIndex = i;
        row.name = p.name;
        // A pattern with no entry in the file name list keeps an empty fileName.
        if (static_cast<size_t>(i) < patterns.FileNames().size())
            row.fileName = patterns.FileNames()[static_cast<size_t>(i)];
        row.betType = p.betType;
        row.betForm = p.betForm;
        row.multi = p.multi;
        row.betTypeName = BetTypeName(p.betType);
        row.betFormName = BetFormName(p.betType, p.betForm);
        row.returnRate = p.returnRate;
        row.returnRateText = FormatDecimal1(p.returnRate);
        row.oddsCondition = HasOddsCondition(p);
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace varnello
