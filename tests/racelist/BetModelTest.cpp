/*
 * Checks the bet model. ExpandKaime turns a bet type code, a form code, a multi flag and up to
 * three selection strings into marked cells of a CombinationMatrix and returns the point count.
 * CountPoints and Combinations read the matrix back for one type. KaimeToText and
 * KaimeMatrixToText format a bet or a matrix as display text. The name and list functions map type
 * and form codes to labels and to the number of selection rows a form uses. As the case names
 * show, type codes run from 1, win, to 8, trifecta.
 */
#include "racelist/BetModel.h"

#include <gtest/gtest.h>

#include <initializer_list>

using namespace varnello;

namespace {

// Builds a selection string with one character per horse, horse n at index n-1 and '1' for chosen.
// Numbers must fall within the length of kEmptySelection, which reaches at least 18.
std::string Sel(std::initializer_list<int> numbers) {
    std::string s = kEmptySelection;
    for (int n : numbers)
        s[n - 1] = '1';
    return s;
}

using Combo = std::array<int, 3>;

// One row of the table: the name for reports, the codes, the three selection strings, the expected
// points and, when given, the expected cells as horse triples with 0 for unused places.
struct ExpandCase {
    const char* what;
    int type, form;
    bool multi;
    std::string s1, s2, s3;
    int points;
    std::vector<Combo> combos; // checked when not empty (walk order)
};

// The case's description names the test (ctest lists it).
void PrintTo(const ExpandCase& c, std::ostream* os) {
    *os << c.what;
}

class ExpandKaimeTable : public ::testing::TestWithParam<ExpandCase> {};

// Each row is checked three ways: the return value, the listed cells in walk order when given, and
// CountPoints over the same matrix, which must agree with the return value.
TEST_P(ExpandKaimeTable, PointsAndCombinations) {
    const ExpandCase& c = GetParam();
    Selections sel{c.s1, c.s2, c.s3};
    CombinationMatrix m;
    EXPECT_EQ(ExpandKaime(c.type, c.form, c.multi, sel, m), c.points) << c.what;
    if (!c.combos.empty()) {
        // Combinations lists cells in ascending order of first, then second, then third number, so
        // the exacta multi row lists 3>7 before 7>3.
        EXPECT_EQ(m.Combinations(c.type), c.combos) << c.what;
    }
    EXPECT_EQ(m.CountPoints(c.type), c.points);
}

// E chooses no horse; rows use it for places a form does not read.
const std::string E = kEmptySelection;

// Boxes count every pick: a quinella box of 4 gives 4×3/2 = 6, a trio box of 18 gives 18×17×16/6 =
// 816, and a trifecta box of 18 gives 18×17×16 = 4896. Unordered types store each pair or triple
// in ascending order, so trio 9,2,5 is cell 2,5,9. Formations skip a repeated horse and count a
// cell reached twice once: quinella 1,2 by 2,3 yields 1-2, 1-3 and 2-3, since 2-2 is dropped.
// Multi wheels put the axis in every place: axis 1 with partners 2,3,4 gives 6 ordered pairs,
// times 3 places = 18. A shape the form does not allow gives 0.
INSTANTIATE_TEST_SUITE_P(
    Bet, ExpandKaimeTable,
    ::testing::Values(
        // win and place: each chosen horse, whatever the form
        ExpandCase{"win", 1, 0, false, Sel({3, 5}), E, E, 2, {{3, 0, 0}, {5, 0, 0}}},
        ExpandCase{"place any form", 2, 2, false, Sel({18}), E, E, 1, {{18, 0, 0}}},
        ExpandCase{"win nothing chosen", 1, 0, false, E, E, E, 0, {}},
        // quinella and wide
        ExpandCase{"quinella single", 4, 0, false, Sel({3, 7}), E, E, 1, {{3, 7, 0}}},
        ExpandCase{"quinella single with three horses", 4, 0, false, Sel({3, 7, 9}), E, E, 0, {}},
        ExpandCase{
            "quinella formation", 4, 1, false, Sel({1, 2}), Sel({2, 3}), E, 3, {{1, 2, 0}, {1, 3, 0}, {2, 3, 0}}},
        ExpandCase{"quinella formation pair reached twice", 4, 1, false, Sel({1, 2}), Sel({1, 2}), E, 1, {{1, 2, 0}}},
        ExpandCase{"quinella box of 4", 4, 2, false, Sel({1, 2, 3, 4}), E, E, 6, {}},
        ExpandCase{"quinella box of 1", 4, 2, false, Sel({1}), E, E, 0, {}},
        ExpandCase{"quinella wheel", 4, 3, false, Sel({5}), Sel({1, 9}), E, 2, {{1, 5, 0}, {5, 9, 0}}},
        ExpandCase{"quinella wheel with two axes", 4, 3, false, Sel({5, 6}), Sel({1, 9}), E, 0, {}},
        ExpandCase{"quinella form 4", 4, 4, false, Sel({5}), Sel({1, 9}), E, 0, {}},
        ExpandCase{"wide box of 3", 5, 2, false, Sel({2, 4, 6}), E, E, 3, {{2, 4, 0}, {2, 6, 0}, {4, 6, 0}}},
        ExpandCase{"wide wheel", 5, 3, false, Sel({2}), Sel({4, 6}), E, 2, {{2, 4, 0}, {2, 6, 0}}},
        // exacta
        ExpandCase{"exacta single", 6, 0, false, Sel({7}), Sel({3}), E, 1, {{7, 3, 0}}},
        ExpandCase{"exacta single multi", 6, 0, true, Sel({7}), Sel({3}), E, 2, {{3, 7, 0}, {7, 3, 0}}},
        ExpandCase{"exacta single same horse", 6, 0, false, Sel({7}), Sel({7}), E, 0, {}},
        ExpandCase{"exacta formation ignores multi", 6, 1, true, Sel({1}), Sel({1, 2}), E, 1, {{1, 2, 0}}},
        ExpandCase{"exacta box of 3", 6, 2, false, Sel({1, 2, 3}), E, E, 6, {}},
        ExpandCase{"exacta first-place wheel", 6, 3, false, Sel({1}), Sel({2, 3}), E, 2, {{1, 2, 0}, {1, 3, 0}}},
        ExpandCase{"exacta first-place wheel multi", 6, 3, true, Sel({1}), Sel({2, 3}), E, 4, {}},
        ExpandCase{"exacta second-place wheel", 6, 4, false, Sel({1}), Sel({2, 3}), E, 2, {{2, 1, 0}, {3, 1, 0}}},
        ExpandCase{"exacta second-place wheel multi", 6, 4, true, Sel({1}), Sel({2, 3}), E, 4, {}},
        ExpandCase{"exacta form 5", 6, 5, false, Sel({1}), Sel({2, 3}), E, 0, {}},
        // trio
        ExpandCase{"trio single", 7, 0, false, Sel({9, 2, 5}), E, E, 1, {{2, 5, 9}}},
        ExpandCase{"trio single with two horses", 7, 0, false, Sel({2, 5}), E, E, 0, {}},
        ExpandCase{
            "trio formation", 7, 1, false, Sel({1}), Sel({2, 3}), Sel({3, 4}), 3, {{1, 2, 3}, {1, 2, 4}, {1, 3, 4}}},
        ExpandCase{"trio formation missing a place", 7, 1, false, Sel({1}), Sel({2, 3}), E, 0, {}},
        ExpandCase{"trio box of 3", 7, 2, false, Sel({4, 5, 6}), E, E, 1, {{4, 5, 6}}},
        ExpandCase{"trio box of 18", 7, 2, false, std::string(18, '1'), E, E, 816, {}},
        ExpandCase{
            "trio one-axis wheel", 7, 3, false, Sel({1}), Sel({2, 3, 4}), E, 3, {{1, 2, 3}, {1, 2, 4}, {1, 3, 4}}},
        ExpandCase{"trio one-axis wheel with one partner", 7, 3, false, Sel({1}), Sel({2}), E, 0, {}},
        ExpandCase{"trio form 4", 7, 4, false, Sel({1, 2}), Sel({3}), E, 0, {}},
        ExpandCase{
            "trio two-axis wheel", 7, 6, false, Sel({1, 2}), Sel({3, 4, 5}), E, 3, {{1, 2, 3}, {1, 2, 4}, {1, 2, 5}}},
        ExpandCase{"trio two-axis wheel with one axis", 7, 6, false, Sel({1}), Sel({3, 4, 5}), E, 0, {}},
        // trifecta
        ExpandCase{"trifecta single", 8, 0, false, Sel({5}), Sel({1}), Sel({9}), 1, {{5, 1, 9}}},
        ExpandCase{"trifecta single repeated horse", 8, 0, false, Sel({5}), Sel({5}), Sel({9}), 0, {}},
        ExpandCase{"trifecta formation ignores multi",
                   8,
                   1,
                   true,
                   Sel({1, 2}),
                   Sel({1, 2, 3}),
                   Sel({4}),
                   4,
                   {{1, 2, 4}, {1, 3, 4}, {2, 1, 4}, {2, 3, 4}}},
        ExpandCase{"trifecta box of 3", 8, 2, false, Sel({1, 2, 3}), E, E, 6, {}},
        ExpandCase{"trifecta box of 18", 8, 2, false, std::string(18, '1'), E, E, 4896, {}},
        ExpandCase{"trifecta first-place wheel", 8, 3, false, Sel({1}), Sel({2, 3, 4}), E, 6, {}},
        ExpandCase{"trifecta first-place wheel multi", 8, 3, true, Sel({1}), Sel({2, 3, 4}), E, 18, {}},
        ExpandCase{"trifecta second-place wheel", 8, 4, false, Sel({1}), Sel({2, 3}), E, 2, {{2, 1, 3}, {3, 1, 2}}},
        ExpandCase{"trifecta third-place wheel", 8, 5, false, Sel({1}), Sel({2, 3}), E, 2, {{2, 3, 1}, {3, 2, 1}}},
        ExpandCase{"trifecta third-place wheel multi", 8, 5, true, Sel({1}), Sel({2, 3}), E, 6, {}},
        ExpandCase{"trifecta wheel with one partner", 8, 3, false, Sel({1}), Sel({2}), E, 0, {}},
        ExpandCase{"trifecta 1-2 wheel",
                   8,
                   6,
                   false,
                   Sel({1}),
                   Sel({2}),
                   Sel({3, 4, 5}),
                   3,
                   {{1, 2, 3}, {1, 2, 4}, {1, 2, 5}}},
        ExpandCase{"trifecta 1-2 wheel multi", 8, 6, true, Sel({1}), Sel({2}), Sel({3, 4, 5}), 18, {}},
        ExpandCase{"trifecta 1-3 wheel", 8, 7, false, Sel({1}), Sel({2}), Sel({3, 4}), 2, {{1, 3, 2}, {1, 4, 2}}},
        ExpandCase{"trifecta 2-3 wheel", 8, 8, false, Sel({1}), Sel({2}), Sel({3, 4}), 2, {{3, 1, 2}, {4, 1, 2}}},
        ExpandCase{"trifecta two-axis wheel same axes", 8, 6, false, Sel({1}), Sel({1}), Sel({3, 4}), 0, {}},
        // bracket quinella and unknown codes are formatted only
        ExpandCase{"bracket quinella box", 3, 2, false, Sel({1, 2, 3}), E, E, 0, {}},
        ExpandCase{"unknown type", 9, 0, false, Sel({1}), E, E, 0, {}},
        ExpandCase{"unknown form", 8, 9, false, Sel({1}), Sel({2}), Sel({3}), 0, {}}));

// A wheel first clears the axis horses from the partner string, which ExpandKaime changes in
// place, and then counts. Quinella axis 3 with partners 1,3,5 leaves 1,5 and 2 points, and the
// trio two-axis row drops 1 and 2 from 1,2,7, leaving 7 and 1 point. A formation leaves the
// strings alone.
TEST(ExpandKaime, WheelDropsAxisFromThePartnerString) {
    struct Case {
        int type, form;
        Selections sel;
        int points;
        Selections after;
    } cases[] = {
        {4, 3, {Sel({3}), Sel({1, 3, 5}), E}, 2, {Sel({3}), Sel({1, 5}), E}},
        {6, 4, {Sel({3}), Sel({3, 5}), E}, 1, {Sel({3}), Sel({5}), E}},
        {7, 6, {Sel({1, 2}), Sel({1, 2, 7}), E}, 1, {Sel({1, 2}), Sel({7}), E}},
        {8, 3, {Sel({1}), Sel({1, 2, 3}), E}, 2, {Sel({1}), Sel({2, 3}), E}},
        {8, 7, {Sel({1}), Sel({2}), Sel({1, 2, 6})}, 1, {Sel({1}), Sel({2}), Sel({6})}},
        // not a wheel: strings stay as they are
        {6, 1, {Sel({1}), Sel({1, 2}), E}, 1, {Sel({1}), Sel({1, 2}), E}},
    };
    for (Case& c : cases) {
        CombinationMatrix m;
        EXPECT_EQ(ExpandKaime(c.type, c.form, false, c.sel, m), c.points) << c.type << "/" << c.form;
        EXPECT_EQ(c.sel, c.after) << c.type << "/" << c.form;
    }
}

TEST(ExpandKaime, ShortOrMarkedStringsReadAsChosenOrNot) {
    // any character other than "0" chooses; a short string reads "0" beyond its end
    Selections sel{"0200x", "", ""};
    CombinationMatrix m;
    // Index 1 holds '2' and index 4 holds 'x', so horses 2 and 5 are chosen and the win bet has 2
    // points. The empty second and third strings read as nothing chosen.
    EXPECT_EQ(ExpandKaime(1, 0, false, sel, m), 2);
    EXPECT_TRUE(m.Get(2, 0, 0));
    EXPECT_TRUE(m.Get(5, 0, 0));
}

// CountPoints counts only cells shaped for the type. Quinella takes the ascending pair 1-3 alone,
// exacta takes both 3>1 and 1>3, win takes the single-horse cell 2, and trio takes none of them.
TEST(CombinationMatrix, CountsOnlyTheRegionOfTheType) {
    CombinationMatrix m;
    m.Set(3, 1, 0); // descending pair: outside the quinella region, inside the exacta one
    m.Set(1, 3, 0);
    m.Set(2, 0, 0);
    EXPECT_EQ(m.CountPoints(4), 1);
    EXPECT_EQ(m.CountPoints(6), 2);
    EXPECT_EQ(m.CountPoints(1), 1);
    EXPECT_EQ(m.CountPoints(7), 0);
    CombinationMatrix all;
    // SetAll marks every cell and AndWith keeps only those also set in m, so the result counts as
    // m does.
    all.SetAll();
    all.AndWith(m);
    EXPECT_EQ(all.CountPoints(6), 2);
}

// omit drops the bet type name from the front of the text, and horses numbered above length are
// left out: with 12, horse 13 is not printed.
struct TextCase {
    int type, form;
    bool multi;
    std::string s1, s2, s3;
    bool omit;
    int length;
    const char* text;
};

// The rows pin the notation. '>' joins ordered places and '-' unordered ones, and numbers are two
// digits. A formation prints its labels even with nothing chosen, and a wide wheel takes its
// partners from the third string when the second is empty. For trio two-axis wheels, axes held in
// one string print joined by '-' with a trailing comma, while axes in two strings print joined by
// ','.
TEST(KaimeToText, Notation) {
    const TextCase cases[] = {
        {6, 0, false, Sel({3}), Sel({7}), E, false, 18, "馬単 03>07"},
        {4, 0, false, Sel({3, 7}), E, E, false, 18, "馬連 03-07"},
        {4, 0, false, Sel({3, 7}), E, E, true, 18, "03-07"},
        {1, 0, false, Sel({2, 5}), E, E, false, 18, "単勝 02,05"},
        {1, 0, false, Sel({3, 13}), E, E, false, 12, "単勝 03"},
        {8, 0, false, Sel({1}), Sel({2}), Sel({3}), false, 18, "３連単 01>02>03"},
        {7, 0, false, Sel({1, 2, 3}), E, E, false, 18, "３連複 01-02-03"},
        {8, 1, false, Sel({1, 2}), Sel({1, 2, 3}), Sel({4}), true, 18, "ﾌｫｰﾒｰｼｮﾝ １着：01,02 ２着：01,02,03 ３着：04"},
        {4, 1, false, Sel({1}), Sel({2, 3}), E, false, 18, "馬連 ﾌｫｰﾒｰｼｮﾝ 馬１：01 馬２：02,03"},
        {8, 1, false, E, E, E, false, 18, "３連単 ﾌｫｰﾒｰｼｮﾝ １着： ２着： ３着："},
        {4, 2, false, Sel({1, 2, 3}), E, E, false, 18, "馬連 ＢＯＸ 01,02,03"},
        {8, 2, false, Sel({1, 2, 3}), E, E, true, 18, "ＢＯＸ 01,02,03"},
        {5, 3, false, Sel({1}), Sel({2, 3}), E, false, 18, "ワイド 流し 軸馬：01 相手：02,03"},
        {5, 3, false, Sel({1}), E, Sel({2, 3}), false, 18, "ワイド 流し 軸馬：01 相手：02,03"},
        {6, 3, false, Sel({1}), Sel({2, 3}), E, false, 18, "馬単 1着流し １着：01 相手：02,03"},
        {6, 3, true, Sel({1}), Sel({2, 3}), E, false, 18, "馬単 軸1頭流しマルチ 軸馬：01 相手：02,03"},
        {6, 4, false, Sel({1}), Sel({2, 3}), E, false, 18, "馬単 2着流し ２着：01 相手：02,03"},
        {7, 3, false, Sel({1}), Sel({2, 3}), E, false, 18, "３連複 軸1頭流し 軸馬：01 相手：02,03"},
        {8, 4, false, Sel({1}), Sel({2, 3}), E, false, 18, "３連単 2着流し ２着：01 相手：02,03"},
        {8, 5, false, Sel({1}), Sel({2, 3}), E, false, 18, "３連単 3着流し ３着：01 相手：02,03"},
        {8, 5, true, Sel({1}), Sel({2, 3}), E, false, 18, "３連単 軸1頭流しマルチ 軸馬：01 相手：02,03"},
        {7, 6, false, Sel({1, 2}), E, Sel({5, 6}), false, 18, "３連複 軸2頭流し 軸馬：01-02, 相手：05,06"},
        {7, 6, false, Sel({1}), Sel({2}), Sel({5, 6}), false, 18, "３連複 軸2頭流し 軸馬：01,02 相手：05,06"},
        {8, 6, false, Sel({1}), Sel({2}), Sel({3, 4}), false, 18, "３連単 1-2着流し １着：01 ２着：02 相手：03,04"},
        {8, 6, true, Sel({1}), Sel({2}), Sel({3, 4}), false, 18, "３連単 軸2頭流しマルチ 軸馬：01,02 相手：03,04"},
        {8, 7, false, Sel({1}), Sel({2}), Sel({3}), false, 18, "３連単 1-3着流し １着：01 ３着：02 相手：03"},
        {8, 8, false, Sel({1}), Sel({2}), Sel({3}), false, 18, "３連単 2-3着流し ２着：01 ３着：02 相手：03"},
        {8, 8, true, Sel({1}), Sel({2}), Sel({3}), false, 18, "３連単 軸2頭流しマルチ 軸馬：01,02 相手：03"},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(KaimeToText(c.type, c.form, c.multi, {c.s1, c.s2, c.s3}, c.omit, c.length), c.text);
}

// An empty matrix gives just the type name and a space. The 5-1 cell is ignored for quinella but
// listed for exacta, and a length of 4 leaves out every cell with horse 5.
TEST(KaimeMatrixToText, ListsTheCombinationsInWalkOrder) {
    CombinationMatrix m;
    EXPECT_EQ(KaimeMatrixToText(4, false, false, 18, m), "馬連 ");
    m.Set(1, 5, 0);
    m.Set(1, 2, 0);
    m.Set(5, 1, 0); // not a quinella cell
    EXPECT_EQ(KaimeMatrixToText(4, false, false, 18, m), "馬連 01-02, 01-05");
    EXPECT_EQ(KaimeMatrixToText(6, false, true, 18, m), "01>02, 01>05, 05>01");
    EXPECT_EQ(KaimeMatrixToText(6, false, true, 4, m), "01>02");

    CombinationMatrix w;
    w.Set(3, 0, 0);
    w.Set(1, 0, 0);
    EXPECT_EQ(KaimeMatrixToText(1, false, false, 18, w), "単勝 01,03");

    Selections sel{Sel({1, 2, 3}), E, E};
    CombinationMatrix t;
    // A trifecta box of 1, 2 and 3 marks all 6 orders, listed here in walk order.
    ExpandKaime(8, 2, false, sel, t);
    EXPECT_EQ(KaimeMatrixToText(8, false, false, 18, t),
              "３連単 01>02>03, 01>03>02, 02>01>03, 02>03>01, 03>01>02, 03>02>01");
}

TEST(BetNames, TypesAndForms) {
    std::string out = "keep";
    // An unknown type code leaves the output string as it was.
    BetTypeName(9, out);
    EXPECT_EQ(out, "keep");
    BetTypeName(7, out);
    EXPECT_EQ(out, "３連複");
    EXPECT_EQ(BetTypeNameKanji(8), "三連単");
    EXPECT_EQ(BetFormName(4, 2), "BOX");
    EXPECT_EQ(BetFormName(4, 4), "");
    EXPECT_EQ(BetFormName(1, 1), "");
    // BetFormName gives the trio two-axis name under code 4, while BetFormList and ExpandKaime use
    // 6 for that form.
    EXPECT_EQ(BetFormName(7, 4), "軸2頭流し");
    EXPECT_EQ(BetFormName(7, 6), ""); // a stored trio two-axis wheel has no form name here
    EXPECT_EQ(BetFormName(8, 7), "1-3着流し");
    EXPECT_EQ(BetFormName(6, 0), "");
}

TEST(BetForms, ListsAndRowCounts) {
    // BetFormList gives code and name pairs for a type. With the second argument false, trifecta
    // keeps only formation and box, and place keeps only the plain form.
    auto names = [](int type, bool marks) {
        std::string s;
        for (const BetFormEntry& e : BetFormList(type, marks))
            s += std::to_string(e.code) + e.name + "|";
        return s;
    };
    EXPECT_EQ(names(1, true), "0通常|");
    EXPECT_EQ(names(5, true), "0通常|1フォーメーション|2ボックス|3流し|");
    EXPECT_EQ(names(6, true), "0通常|1フォーメーション|2ボックス|31着流し|42着流し|");
    EXPECT_EQ(names(7, true), "0通常|1フォーメーション|2ボックス|3軸1頭流し|6軸2頭流し|");
    EXPECT_EQ(BetFormList(8, true).size(), 9u);
    EXPECT_EQ(names(8, false), "1フォーメーション|2ボックス|");
    EXPECT_EQ(names(2, false), "0通常|");
    // BetFormCodeOfText maps a label back to its code for that type and gives -1 when the type has
    // no such form.
    EXPECT_EQ(BetFormCodeOfText(7, "軸2頭流し"), 6);
    EXPECT_EQ(BetFormCodeOfText(8, "2-3着流し"), 8);
    EXPECT_EQ(BetFormCodeOfText(4, "2着流し"), -1);

    // rows by form code 0..8 for each type
    const std::pair<int, const char*> rows[] = {
        {1, "111111111"}, {3, "221200000"}, {4, "121200000"}, {5, "121200000"},
        {6, "221220000"}, {7, "131200200"}, {8, "331222333"},
    };
    // Each digit is the number of selection rows for form codes 0 to 8. Trifecta uses 3 for
    // formation, 1 for box, 2 for single-axis wheels and 3 for two-axis ones. Win uses 1 for any
    // code, and forms a type lacks give 0.
    for (auto [type, expected] : rows) {
        std::string got;
        for (int f = 0; f <= 8; ++f)
            got += std::to_string(SelectionRowCount(type, f));
        EXPECT_EQ(got, expected) << type;
    }
    // SelectionRowCountByRange answers differently from SelectionRowCount: quinella with 3 gives 0
    // here but 2 there.
    EXPECT_EQ(SelectionRowCountByRange(6, 1), 2);
    EXPECT_EQ(SelectionRowCountByRange(7, 1), 3);
    EXPECT_EQ(SelectionRowCountByRange(8, 2), 1);
    EXPECT_EQ(SelectionRowCountByRange(2, 0), 1);
    EXPECT_EQ(SelectionRowCountByRange(4, 3), 0);
}

} // namespace
