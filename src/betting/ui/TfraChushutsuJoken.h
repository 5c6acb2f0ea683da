#pragma once
// The extraction-conditions frame ("抽出条件"): numeric conditions that screens embed to filter
// bets. Its rows are hit rate, expected value, rating, odds, hit-rate total and average hit rate;
// the screens that embed it show the odds row only, the others are present and hidden. The odds
// condition is a lower bound, and with "範囲指定" an upper bound as well (core: OddsCondition).
//
// Every message goes through the prompter (not owned).
#include "betting/OddsCondition.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace varnello {

class Prompter;

class TfraChushutsuJoken : public QWidget {
    Q_OBJECT
public:
    TfraChushutsuJoken(Prompter& prompter, QWidget* parent = nullptr);

    // Shows or hides the upper bound and sets the lower label ("倍～" with the range, else "倍以上").
    void SetOddsRange(bool on);
    // 0, or kResultRefused after "オッズの範囲指定が不正です" (focus on the lower bound).
    int CheckOdds();
    // Whether a bet with these odds passes the frame's odds condition.
    bool AcceptOdds(const QString& oddsText) const;
    OddsCondition Odds() const;
    void SetOdds(const QString& lower, const QString& upper, bool range);

    QLineEdit* edtOdds1 = nullptr;
    QLineEdit* edtOdds2 = nullptr;
    QLabel* lblOdds1 = nullptr;
    QLabel* lblOdds2 = nullptr;
    QCheckBox* chkOddsRange = nullptr;

    // The list fillers of the search and simulation screens: an empty entry, then the names.
    static void FillJraCourses(QComboBox* list);
    static void FillNarCourses(QComboBox* list);
    static void FillAllCourses(QComboBox* list);

private:
    struct Row {
        QWidget* row = nullptr;
        QLineEdit* first = nullptr;
        QLineEdit* second = nullptr;
        QCheckBox* range = nullptr;
    };
    Row AddRow(const QString& caption, const char* first, const char* second, const char* rangeBox,
               const QString& label1, const QString& label2, bool allowMinus, int maxLength);
    void CheckPercentField(QLineEdit* edit, const char* message);
    void CheckNonNegativeField(QLineEdit* edit, const char* message);
    void CheckAverage(QLineEdit* edit);
    void CheckOddsField(QLineEdit* edit);
    void SetAverageEnabled(bool on);

    Prompter& m_prompter;
    Row m_tekichu, m_kitaichi, m_hyouka, m_gokei, m_heikin;
    QCheckBox* m_heikinEnabled = nullptr;
};

} // namespace varnello
