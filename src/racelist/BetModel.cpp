/*
 * Names bet types and forms, lists the forms offered for a type, expands selections into a
 * CombinationMatrix and writes bets as text. Each position's selection string holds one character
 * per horse, where character k-1 other than '0' chooses horse k. ExpandKaime turns the strings
 * into flags, lets ExpandSelections drop a wheel's axes from its partner rows and fill the matrix,
 * and writes changed flags back. KaimeToText writes a bet from the strings and KaimeMatrixToText
 * from the matrix, both prefixed by MakeHeader's text and labels.
 */
#include "racelist/BetModel.h"

#include <algorithm>

namespace varnello {

namespace {

// Indexed by bet type, with index 0 empty. The two tables differ only in their last two names.
const char* const kTypeNames[] = {"", "単勝", "複勝", "枠連", "馬連", "ワイド", "馬単", "３連複", "３連単"};
const char* const kTypeNamesKanji[] = {"", "単勝", "複勝", "枠連", "馬連", "ワイド", "馬単", "三連複", "三連単"};

// Pads to at least two characters: 7 gives "07", while 12 and 123 stay as they are.
std::string TwoDigits(int n) {
    std::string s = std::to_string(n);
    return s.size() < 2 ? "0" + s : s;
}

} // namespace

// For an unknown type `out` keeps its old value; the returning overload below gives "" instead.
void BetTypeName(int betType, std::string& out) {
    if (betmath::IsKnownBetType(betType)) out = kTypeNames[betType];
}

std::string BetTypeName(int betType) {
    return betmath::IsKnownBetType(betType) ? kTypeNames[betType] : "";
}

void BetTypeNameKanji(int betType, std::string& out) {
    if (betmath::IsKnownBetType(betType)) out = kTypeNamesKanji[betType];
}

std::string BetTypeNameKanji(int betType) {
    return betmath::IsKnownBetType(betType) ? kTypeNamesKanji[betType] : "";
}

// Formation and box get the same name for every type whose value lies from kBetWakuren to
// kBetSanrentan, so they are tested before the per-type switch.
std::string BetFormName(int betType, int betForm) {
    if (betForm == kFormFormation && betType >= kBetWakuren && betType <= kBetSanrentan) return "ﾌｫｰﾒｰｼｮﾝ";
    if (betForm == kFormBox && betType >= kBetWakuren && betType <= kBetSanrentan) return "BOX";
    switch (betType) {
    case kBetWakuren:
    case kBetUmaren:
    case kBetWide:
        return betForm == kFormWheel1 ? "流し" : "";
    case kBetUmatan:
        if (betForm == kFormWheel1) return "1着流し";
        if (betForm == kFormWheel2) return "2着流し";
        return "";
    case kBetSanrenpuku:
        if (betForm == kFormWheel1) return "軸1頭流し";
        if (betForm == kFormWheel2) return "軸2頭流し";
        return "";
    case kBetSanrentan:
        switch (betForm) {
        case kFormWheel1:
            return "1着流し";
        case kFormWheel2:
            return "2着流し";
        case kFormWheel3:
            return "3着流し";
        case kFormWheel12:
            return "1-2着流し";
        case kFormWheel13:
            return "1-3着流し";
        case kFormWheel23:
            return "2-3着流し";
        default:
            return "";
        }
    default:
        return "";
    }
}

// Win and place types always offer only the single form, and unknown types offer nothing. Without
// marks, the other types offer only formation and box. With marks, the single form and the type's
// wheels are added, in the order shown.
std::vector<BetFormEntry> BetFormList(int betType, bool byMarks) {
    if (betType == kBetTansho || betType == kBetFukusho) return {{kFormSingle, "通常"}};
    if (!betmath::IsKnownBetType(betType)) return {};
    if (!byMarks) return {{kFormFormation, "フォーメーション"}, {kFormBox, "ボックス"}};
    std::vector<BetFormEntry> list{{kFormSingle, "通常"}, {kFormFormation, "フォーメーション"}, {kFormBox, "ボックス"}};
    switch (betType) {
    case kBetWakuren:
    case kBetUmaren:
    case kBetWide:
        list.push_back({kFormWheel1, "流し"});
        break;
    case kBetUmatan:
        list.push_back({kFormWheel1, "1着流し"});
        list.push_back({kFormWheel2, "2着流し"});
        break;
    case kBetSanrenpuku:
        list.push_back({kFormWheel1, "軸1頭流し"});
        list.push_back({kFormWheel12, "軸2頭流し"});
        break;
    case kBetSanrentan:
        list.push_back({kFormWheel1, "1着流し"});
        list.push_back({kFormWheel2, "2着流し"});
        list.push_back({kFormWheel3, "3着流し"});
        list.push_back({kFormWheel12, "1-2着流し"});
        list.push_back({kFormWheel13, "1-3着流し"});
        list.push_back({kFormWheel23, "2-3着流し"});
        break;
    default:
        break;
    }
    return list;
}

int BetFormCodeOfText(int betType, std::string_view formText) {
    // This text maps to kFormWheel12 for every type, before the type's own list is searched.
    if (formText == "軸2頭流し") return kFormWheel12;
    // Searches the byMarks list because it holds every form of the type; text that matches no
    // entry gives -1.
    for (const BetFormEntry& e : BetFormList(betType, true))
        if (e.name == formText) return e.code;
    return -1;
}

// `f` is compared with plain numbers here, not with the form constants. An unlisted `f` or type
// gives 0; for example kBetSanrenpuku with f == 1 gives 3 rows.
int SelectionRowCount(int betType, int f) {
    switch (betType) {
    case kBetTansho:
    case kBetFukusho:
        return 1;
    case kBetWakuren:
        if (f == 0 || f == 1 || f == 3) return 2;
        return f == 2 ? 1 : 0;
    case kBetUmaren:
    case kBetWide:
        if (f == 1 || f == 3) return 2;
        return (f == 0 || f == 2) ? 1 : 0;
    case kBetUmatan:
        if (f == 0 || f == 1 || f == 3 || f == 4) return 2;
        return f == 2 ? 1 : 0;
    case kBetSanrenpuku:
        if (f == 0 || f == 2) return 1;
        if (f == 1) return 3;
        return (f == 3 || f == 6) ? 2 : 0;
    case kBetSanrentan:
        if (f == 2) return 1;
        if (f == 3 || f == 4 || f == 5) return 2;
        return (f == 0 || f == 1 || f == 6 || f == 7 || f == 8) ? 3 : 0;
    default:
        return 0;
    }
}

int SelectionRowCountByRange(int betType, int f) {
    if (betType == kBetTansho || betType == kBetFukusho) return 1;
    if (!betmath::IsKnownBetType(betType)) return 0;
    // A formation shows one row per place: 3 for type values from kBetSanrenpuku up, else 2
    // (kBetUmaren gives 2). A box uses one row, and any other form gives 0.
    if (f == kFormFormation) return betType >= kBetSanrenpuku ? 3 : 2;
    if (f == kFormBox) return 1;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Expansion

SelectionFlags FlagsOfSelections(const Selections& selections) {
    // Index 0 of each position stays false; horse k reads character k-1. A short string leaves the
    // rest false, so "0100" sets only horse 2.
    SelectionFlags flags{};
    for (int p = 0; p < 3; ++p) {
        const std::string& s = selections[p];
        for (int k = 1; k <= kMaxHorseNumber && k <= static_cast<int>(s.size()); ++k)
            flags[p][k] = s[k - 1] != '0';
    }
    return flags;
}

// Strings shorter than kSelectionLength are padded with '0'. Cleared flags become '0', and a set
// flag over '0' becomes '1'. A set flag over any other character keeps that character, so a mark
// such as '2' survives.
void ApplyFlagsToSelections(const SelectionFlags& flags, Selections& selections) {
    for (int p = 0; p < 3; ++p) {
        std::string& s = selections[p];
        if (s.size() < static_cast<size_t>(kSelectionLength)) s.resize(kSelectionLength, '0');
        for (int k = 1; k <= kMaxHorseNumber; ++k) {
            if (!flags[p][k])
                s[k - 1] = '0';
            else if (s[k - 1] == '0')
                s[k - 1] = '1';
        }
    }
}

namespace {

// Writes the combinations of one bet into a matrix; a combination never holds a number twice.
class Expander {
public:
    // PairU and TripleU pass false as the last argument to betmath, while PairO and TripleO pass
    // true.
    explicit Expander(CombinationMatrix& m) : m_(m) {}
    void PairU(int a, int b) { betmath::AddPair(m_, a, b, false); }
    void PairO(int a, int b) { betmath::AddPair(m_, a, b, true); }
    void TripleU(int a, int b, int c) { betmath::AddTriple(m_, a, b, c, false); }
    void TripleO(int a, int b, int c) { betmath::AddTriple(m_, a, b, c, true); }
    void AllOrders(int a, int b, int c) { betmath::AddAllOrders(m_, a, b, c); }

private:
    CombinationMatrix& m_;
};

// Clears from the partner row each horse chosen in the axis row: axis 3 with partners 1, 3 and 5
// leaves partners 1 and 5.
void DropAxes(SelectionFlags& flags, int axisPos, int partnerPos) {
    for (int k = 1; k <= kMaxHorseNumber; ++k)
        if (flags[axisPos][k]) flags[partnerPos][k] = false;
}

} // namespace

int ExpandSelections(int betType, int betForm, bool multi, SelectionFlags& flags, CombinationMatrix& matrix) {
    // Cleared first, so an unknown type, or a selection that fits no branch below, returns the
    // count of an empty matrix.
    matrix.Clear();
    if (!betmath::IsKnownBetType(betType)) return 0;

    // A wheel's partner list never holds its axes.
    switch (betType) {
    case kBetUmaren:
    case kBetWide:
        if (betForm == kFormWheel1) DropAxes(flags, 0, 1);
        break;
    case kBetUmatan:
        if (betForm == kFormWheel1 || betForm == kFormWheel2) DropAxes(flags, 0, 1);
        break;
    case kBetSanrenpuku:
        if (betForm == kFormWheel1 || betForm == kFormWheel12) DropAxes(flags, 0, 1);
        break;
    case kBetSanrentan:
        if (betForm >= kFormWheel1 && betForm <= kFormWheel3) DropAxes(flags, 0, 1);
        // The two-axis trifecta wheels hold their axes in rows 0 and 1 and their partners in row
        // 2, so both axis rows are dropped from row 2.
        if (betForm >= kFormWheel12 && betForm <= kFormWheel23) {
            DropAxes(flags, 0, 2);
            DropAxes(flags, 1, 2);
        }
        break;
    default:
        break;
    }

    // Each position's horses in ascending order; c1 to c3 are their counts.
    std::vector<int> p[3];
    for (int pos = 0; pos < 3; ++pos)
        for (int k = 1; k <= kMaxHorseNumber; ++k)
            if (flags[pos][k]) p[pos].push_back(k);
    const size_t c1 = p[0].size(), c2 = p[1].size(), c3 = p[2].size();
    Expander x(matrix);

    switch (betType) {
    case kBetTansho:
    case kBetFukusho:
        for (int h : p[0])
            matrix.Set(h, 0, 0);
        break;

    case kBetUmaren:
    case kBetWide:
        // Each form needs its own exact counts, and anything else adds nothing: a single bet with
        // three horses in row 0 gives 0 points.
        if (betForm == kFormSingle && c1 == 2) {
            x.PairU(p[0][0], p[0][1]);
        } else if (betForm == kFormFormation && c1 >= 1 && c2 >= 1) {
            for (int a : p[0])
                for (int b : p[1])
                    x.PairU(a, b);
        } else if (betForm == kFormBox && c1 >= 2) {
            // Each unordered pair once, with i < j: four horses give 6 pairs.
            for (size_t i = 0; i < c1; ++i)
                for (size_t j = i + 1; j < c1; ++j)
                    x.PairU(p[0][i], p[0][j]);
        } else if (betForm == kFormWheel1 && c1 == 1 && c2 >= 1) {
            for (int b : p[1])
                x.PairU(p[0][0], b);
        }
        break;

    case kBetUmatan:
        if (betForm == kFormSingle && c1 == 1 && c2 == 1) {
            x.PairO(p[0][0], p[1][0]);
            // With multi, the reverse order is added too: 3 and 5 give 3>5 and 5>3.
            if (multi) x.PairO(p[1][0], p[0][0]);
        } else if (betForm == kFormFormation && c1 >= 1 && c2 >= 1) {
            for (int a : p[0])
                for (int b : p[1])
                    x.PairO(a, b);
        } else if (betForm == kFormBox && c1 >= 2) {
            for (int a : p[0])
                for (int b : p[0])
                    x.PairO(a, b);
        } else if ((betForm == kFormWheel1 || betForm == kFormWheel2) && c1 == 1 && c2 >= 1) {
            const int axis = p[0][0];
            const bool axisFirst = betForm == kFormWheel1;
            for (int b : p[1]) {
                if (axisFirst || multi) x.PairO(axis, b);
                if (!axisFirst || multi) x.PairO(b, axis);
            }
        }
        break;

    case kBetSanrenpuku:
        if (betForm == kFormSingle && c1 == 3) {
            x.TripleU(p[0][0], p[0][1], p[0][2]);
        } else if (betForm == kFormFormation && c1 >= 1 && c2 >= 1 && c3 >= 1) {
            for (int a : p[0])
                for (int b : p[1])
                    for (int c : p[2])
                        x.TripleU(a, b, c);
        } else if (betForm == kFormBox && c1 >= 3) {
            for (size_t i = 0; i < c1; ++i)
                for (size_t j = i + 1; j < c1; ++j)
                    for (size_t k = j + 1; k < c1; ++k)
                        x.TripleU(p[0][i], p[0][j], p[0][k]);
        } else if (betForm == kFormWheel1 && c1 == 1 && c2 >= 2) {
            for (size_t i = 0; i < c2; ++i)
                for (size_t j = i + 1; j < c2; ++j)
                    x.TripleU(p[0][0], p[1][i], p[1][j]);
        } else if (betForm == kFormWheel12 && c1 == 2 && c2 >= 1) {
            for (int c : p[1])
                x.TripleU(p[0][0], p[0][1], c);
        }
        break;

    case kBetSanrentan:
        if (betForm == kFormSingle && c1 == 1 && c2 == 1 && c3 == 1) {
            x.TripleO(p[0][0], p[1][0], p[2][0]);
        } else if (betForm == kFormFormation && c1 >= 1 && c2 >= 1 && c3 >= 1) {
            for (int a : p[0])
                for (int b : p[1])
                    for (int c : p[2])
                        x.TripleO(a, b, c);
        } else if (betForm == kFormBox && c1 >= 3) {
            for (int a : p[0])
                for (int b : p[0])
                    for (int c : p[0])
                        x.TripleO(a, b, c);
        } else if (betForm >= kFormWheel1 && betForm <= kFormWheel3 && c1 == 1 && c2 >= 2) {
            const int axis = p[0][0];
            for (size_t i = 0; i < c2; ++i) {
                for (size_t j = i + 1; j < c2; ++j) {
                    const int a = p[1][i], b = p[1][j];
                    if (multi) {
                        x.AllOrders(axis, a, b);
                    } else if (betForm == kFormWheel1) {
                        x.TripleO(axis, a, b);
                        x.TripleO(axis, b, a);
                    } else if (betForm == kFormWheel2) {
                        x.TripleO(a, axis, b);
                        x.TripleO(b, axis, a);
                    } else {
                        x.TripleO(a, b, axis);
                        x.TripleO(b, a, axis);
                    }
                }
            }
        } else if (betForm >= kFormWheel12 && betForm <= kFormWheel23 && c1 == 1 && c2 == 1 && c3 >= 1) {
            const int s = p[0][0], t = p[1][0];
            for (int r : p[2]) {
                if (multi)
                    x.AllOrders(s, t, r);
                else if (betForm == kFormWheel12)
                    x.TripleO(s, t, r);
                else if (betForm == kFormWheel13)
                    x.TripleO(s, r, t);
                else
                    x.TripleO(r, s, t);
            }
        }
        break;

    default: // bracket quinella: formatted only, never expanded
        break;
    }
    return matrix.CountPoints(betType);
}

// Returns the point count. The selection strings change only when a wheel dropped axes from a
// partner row.
int ExpandKaime(int betType, int betForm, bool multi, Selections& selections, CombinationMatrix& matrix) {
    SelectionFlags flags = FlagsOfSelections(selections);
    const SelectionFlags before = flags;
    const int points = ExpandSelections(betType, betForm, multi, flags, matrix);
    // Only a wheel's dropped axes change the strings; leave them untouched otherwise.
    if (flags != before) ApplyFlagsToSelections(flags, selections);
    return points;
}

// ---------------------------------------------------------------------------------------------
// Notation

namespace {

// The text before the horses, the number of selection rows to write, a label before each row, and
// the separator between horses.
struct KaimeHeader {
    std::string text;
    int positions = 1;
    std::string labels[3];
    std::string separator = ",";
};

// Rows default to 2 for the pair types, 3 for the triple types and 1 otherwise. A box then sets 1
// row, and the one-axis wheels set 3. Only the single form changes the separator: "-" for
// unordered types and ">" for ordered ones.
KaimeHeader MakeHeader(int type, int form, bool multi, bool omitTypeName) {
    KaimeHeader h;
    if (!omitTypeName) {
        std::string name;
        BetTypeName(type, name);
        h.text = name + " ";
    }
    if (type == kBetUmaren || type == kBetWide || type == kBetUmatan)
        h.positions = 2;
    else if (type == kBetSanrenpuku || type == kBetSanrentan)
        h.positions = 3;
    else
        h.positions = 1;

    const bool umaGroup = type == kBetUmaren || type == kBetWide || type == kBetSanrenpuku;
    const bool orderGroup = type == kBetUmatan || type == kBetSanrentan;
    std::string* L = h.labels;
    switch (form) {
    case kFormSingle:
        if (umaGroup) h.separator = "-";
        if (orderGroup) h.separator = ">";
        break;
    case kFormFormation:
        h.text += "ﾌｫｰﾒｰｼｮﾝ";
        if (umaGroup) {
            L[0] = " 馬１：";
            L[1] = " 馬２：";
            L[2] = " 馬３：";
        } else if (orderGroup) {
            L[0] = " １着：";
            L[1] = " ２着：";
            L[2] = " ３着：";
        }
        break;
    case kFormBox:
        h.text += "ＢＯＸ ";
        h.positions = 1;
        break;
    case kFormWheel1:
        if (type == kBetUmaren || type == kBetWide) {
            h.text += "流し";
            L[0] = " 軸馬：";
        } else if (orderGroup) {
            h.text += multi ? "軸1頭流しマルチ" : "1着流し";
            L[0] = multi ? " 軸馬：" : " １着：";
        } else if (type == kBetSanrenpuku) {
            h.text += "軸1頭流し";
            L[0] = " 軸馬：";
        }
        L[1] = " 相手：";
        h.positions = 3;
        break;
    case kFormWheel2:
        if (orderGroup) {
            h.text += multi ? "軸1頭流しマルチ" : "2着流し";
            L[0] = multi ? " 軸馬：" : " ２着：";
        } else if (type == kBetSanrenpuku) {
            h.text += "軸2頭流し";
            L[0] = " 軸馬：";
        }
        L[1] = " 相手：";
        h.positions = 3;
        break;
    case kFormWheel3:
        h.text += multi ? "軸1頭流しマルチ" : "3着流し";
        L[0] = multi ? " 軸馬：" : " ３着：";
        L[1] = " 相手：";
        h.positions = 3;
        break;
    case kFormWheel12:
        if (multi || type == kBetSanrenpuku) {
            h.text += multi ? "軸2頭流しマルチ" : "軸2頭流し";
            L[0] = " 軸馬：";
            // The comma label makes the second axis row continue the first row's axis list.
            L[1] = ",";
            L[2] = " 相手：";
        } else if (type == kBetSanrentan) {
            h.text += "1-2着流し";
            L[0] = " １着：";
            L[1] = " ２着：";
            L[2] = " 相手：";
        }
        break;
    case kFormWheel13:
    case kFormWheel23:
        if (multi) {
            h.text += "軸2頭流しマルチ";
            L[0] = " 軸馬：";
            L[1] = ",";
        } else {
            const bool first = form == kFormWheel13;
            h.text += first ? "1-3着流し" : "2-3着流し";
            L[0] = first ? " １着：" : " ２着：";
            L[1] = " ３着：";
        }
        L[2] = " 相手：";
        break;
    default:
        break;
    }
    return h;
}

} // namespace

// For a single bet `written` carries across rows, so the rows join into one run:
// trifecta-exacta-style horses 3 then 5 give the type name, a space and "03>05". Other forms
// restart at each row, so each label is followed by its own list.
std::string KaimeToText(int betType, int betForm, bool multi, const Selections& selections, bool omitTypeName,
                        int length) {
    KaimeHeader h = MakeHeader(betType, betForm, multi, omitTypeName);
    std::string text = std::move(h.text);
    int written = 0;
    for (int i = 0; i < h.positions && i < 3; ++i) {
        text += h.labels[i];
        if (betForm != kFormSingle) written = 0;
        std::string separator = h.separator;
        // The trio two-axis wheel joins row 0 with "-", so axes 1 and 2 read "01-02", and the
        // other rows with ",".
        if (betType == kBetSanrenpuku && betForm == kFormWheel12) separator = i == 0 ? "-" : ",";
        const std::string& s = selections[i];
        // Reads at most `length` characters of the string, and none when `length` is negative.
        const int n = std::min<int>(std::max(length, 0), static_cast<int>(s.size()));
        for (int k = 1; k <= n; ++k) {
            if (s[k - 1] == '0') continue;
            if (written != 0) text += separator;
            text += TwoDigits(k);
            ++written;
        }
    }
    return text;
}

// Writes one item per combination set in the matrix, visiting horses up to `length`. Numbers
// inside an item use the header separator, and items are joined by ", " except for win and place,
// which use the header separator. Exacta combinations (1,2) and (3,1) give "01>02, 03>01" after
// the name.
std::string KaimeMatrixToText(int betType, bool multi, bool omitTypeName, int length, const CombinationMatrix& matrix) {
    KaimeHeader h = MakeHeader(betType, kFormSingle, multi, omitTypeName);
    std::string text = std::move(h.text);
    const bool single = betType == kBetTansho || betType == kBetFukusho;
    const int places = PlacesOfType(betType);
    bool first = true;
    const std::string itemSeparator = single ? h.separator : ", ";
    // Always writes exactly two digits, which is correct for 0 to 99.
    auto appendTwoDigits = [&text](int n) {
        text += static_cast<char>('0' + n / 10);
        text += static_cast<char>('0' + n % 10);
    };
    // Reserves about ten characters per point. This only sets capacity and does not limit the
    // text.
    text.reserve(text.size() + static_cast<size_t>(matrix.CountPoints(betType)) * 10);
    matrix.ForEachSet(
        betType,
        [&](int a, int b, int c) {
            if (!first) text += itemSeparator;
            first = false;
            appendTwoDigits(a);
            if (places >= 2) {
                text += h.separator;
                appendTwoDigits(b);
            }
            if (places >= 3) {
                text += h.separator;
                appendTwoDigits(c);
            }
        },
        length);
    return text;
}

} // namespace varnello
