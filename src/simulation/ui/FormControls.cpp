/*
 * Lays out the six index-condition rows of one condition page in a grid and hands their controls
 * back through the rows struct. The rank rows and the rank-difference rows share one column
 * scheme: with leading boxes everything moves one column right, so the value edit, "～", second
 * edit and range box always sit in columns c0+5 to c0+8. The range boxes are wired through
 * RangeToggle, so the second edit and the tilde only show while a box is checked.
 */
#include "simulation/ui/FormControls.h"

#include <QGridLayout>

namespace varnello {

void BuildIndexConditionRows(QWidget* page, QGridLayout* grid, int firstRow, bool leadingBoxes,
                             const QString& rangeText, const std::function<QString(const char*, int)>& name,
                             IndexConditionRows& rows) {
    // Example: with leading boxes c0 is 1, so the range box of every row lands in column 9;
    // without them it lands in column 8.
    const int c0 = leadingBoxes ? 1 : 0; // the first column after the leading box
    auto label = [page](const char* text) { return new QLabel(QString::fromUtf8(text), page); };
    // The value or range at the row's end: first edit, "～" and second edit, range box.
    auto range = [&](int row, QLineEdit* first, QLineEdit* second, QCheckBox* box) {
        // The tilde goes to RangeToggle as the alsoShown widget, so it hides and shows with the
        // second edit; no unit label is passed, so no text is swapped.
        auto* tilde = label("～");
        grid->addWidget(first, row, c0 + 5);
        grid->addWidget(tilde, row, c0 + 6);
        grid->addWidget(second, row, c0 + 7);
        grid->addWidget(box, row, c0 + 8);
        RangeToggle(box, second, nullptr, {}, {}, tilde);
    };
    // Rank rows take grid rows firstRow to firstRow+2; the difference rows follow at firstRow+3 to
    // firstRow+5.
    for (int k = 0; k < 3; ++k) {
        const int row = firstRow + k;
        if (leadingBoxes) {
            // Without leading boxes rankOn and diffOn keep their null entries.
            rows.rankOn[k] = NamedCheck(page, name("chkRank1_", k));
            grid->addWidget(rows.rankOn[k], row, 0);
        }
        rows.rank[k] = IntEdit(page, name("edtRank", k), 2, 30);
        rows.sisu1[k] = IntEdit(page, name("edtSisu1_", k), 3, 36);
        rows.sisu2[k] = IntEdit(page, name("edtSisu2_", k), 3, 36);
        rows.chkRank2[k] = NamedCheck(page, name("chkRank2_", k), rangeText);
        grid->addWidget(label("ランク"), row, c0);
        grid->addWidget(rows.rank[k], row, c0 + 1);
        // Spanning three columns keeps the rank rows' range in the same columns as the difference
        // rows, which fill those three columns with "位と", the second rank edit and their own
        // label.
        grid->addWidget(label("位の馬の指数："), row, c0 + 2, 1, 3);
        range(row, rows.sisu1[k], rows.sisu2[k], rows.chkRank2[k]);
    }
    for (int k = 0; k < 3; ++k) {
        const int row = firstRow + 3 + k;
        if (leadingBoxes) {
            rows.diffOn[k] = NamedCheck(page, name("chkRankSa1_", k));
            grid->addWidget(rows.diffOn[k], row, 0);
        }
        rows.rankSa1[k] = IntEdit(page, name("edtRankSa1_", k), 2, 30);
        rows.rankSa2[k] = IntEdit(page, name("edtRankSa2_", k), 2, 30);
        rows.sisuSa1[k] = IntEdit(page, name("edtSisuSa1_", k), 3, 36);
        rows.sisuSa2[k] = IntEdit(page, name("edtSisuSa2_", k), 3, 36);
        rows.chkRankSa2[k] = NamedCheck(page, name("chkRankSa2_", k), rangeText);
        grid->addWidget(label("ランク"), row, c0);
        grid->addWidget(rows.rankSa1[k], row, c0 + 1);
        grid->addWidget(label("位と"), row, c0 + 2);
        grid->addWidget(rows.rankSa2[k], row, c0 + 3);
        grid->addWidget(label("位の馬の指数差："), row, c0 + 4);
        range(row, rows.sisuSa1[k], rows.sisuSa2[k], rows.chkRankSa2[k]);
    }
    // Only the column after the range box stretches, so extra width goes to the right and the rows
    // stay packed to the left.
    grid->setColumnStretch(c0 + 9, 1);
}

} // namespace varnello
