#pragma once
// The pattern list as a table: one row per pattern file (PatternListRows), sortable through a
// RowSortProxy by name, bet type and form (by code) and return rate (by value). The file name
// stays a field of the row (RowAt(row).fileName).
#include "frame/ui/RowTableModel.h"
#include "racelist/PatternList.h"

namespace varnello {

enum class PatternListColumn : int {
    Name = 0,       // "パターン名"
    BetType = 1,    // "券種"
    BetForm = 2,    // "方式"
    ReturnRate = 3, // "回収率"
};

class PatternListModel : public RowTableModel<PatternListRow, PatternListColumn> {
public:
    explicit PatternListModel(QObject* parent = nullptr);
};

} // namespace varnello
