#pragma once
// The small controls the condition forms of the simulation and search screens are made of.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QString>

#include <array>
#include <functional>

class QGridLayout;

namespace varnello {

// A digits-only edit with the program's control name.
inline QLineEdit* IntEdit(QWidget* parent, const QString& name, int maxLength, int width = 44) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setMaxLength(maxLength);
    e->setFixedWidth(width);
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
    return e;
}

inline QCheckBox* NamedCheck(QWidget* parent, const QString& name, const QString& text = QString()) {
    auto* c = new QCheckBox(text, parent);
    c->setObjectName(name);
    return c;
}

// A range box: checked, it shows the second edit (and whatever goes with it) and gives the label
// after the first edit its range form.
inline void RangeToggle(QCheckBox* box, QWidget* second, QLabel* label, const QString& plain, const QString& ranged,
                        QWidget* alsoShown = nullptr) {
    auto apply = [second, label, plain, ranged, alsoShown](bool on) {
        second->setVisible(on);
        if (alsoShown) alsoShown->setVisible(on);
        if (label) label->setText(on ? ranged : plain);
    };
    QObject::connect(box, &QCheckBox::toggled, second, apply);
    apply(box->isChecked());
}

// One page of index conditions: three rank rows ("ランク" r "位の馬の指数：" value or range) and three
// rank-difference rows ("ランク" a "位と" b "位の馬の指数差：" value or range), each with its range box;
// with leading boxes (the search's) each row also has a box that turns it on.
struct IndexConditionRows {
    std::array<QCheckBox*, 3> rankOn{}, diffOn{}; // the leading boxes, when there are any
    std::array<QLineEdit*, 3> rank{}, sisu1{}, sisu2{};
    std::array<QCheckBox*, 3> chkRank2{};
    std::array<QLineEdit*, 3> rankSa1{}, rankSa2{}, sisuSa1{}, sisuSa2{};
    std::array<QCheckBox*, 3> chkRankSa2{};
};

// Builds the six rows into grid from its row firstRow. name(base, k) gives the control name of
// row k (0-2) of the page for a base name ("edtRank", "chkRank2_", ...); rangeText is the text of
// the range boxes.
void BuildIndexConditionRows(QWidget* page, QGridLayout* grid, int firstRow, bool leadingBoxes,
                             const QString& rangeText, const std::function<QString(const char*, int)>& name,
                             IndexConditionRows& rows);

} // namespace varnello
