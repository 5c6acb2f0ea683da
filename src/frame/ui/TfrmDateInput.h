#pragma once
// The small modal dialog "日付入力": year (4 digits), month (2) and day (2), an optional place
// selector ("中央" / "南関東") and a message. OK closes it with OK only for a valid date; an
// invalid date is reported ("入力された日付が不正です") and the dialog ends as cancelled.
#include "platform/DateTime.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace varnello {

class Prompter;

class TfrmDateInput : public QDialog {
    Q_OBJECT
public:
    // prompter: shows the warning of an invalid date (not owned).
    TfrmDateInput(Prompter& prompter, QWidget* parent = nullptr);

    // An 8-character "yyyymmdd" text fills year, month and day; any other length clears them.
    void SetDateText(const QString& yyyymmdd);
    // Shows "場所：" and the selector with "中央" and "南関東", "中央" selected.
    void ShowPlaceSelector();
    void SetPrompt(const QString& text);
    // The date of the fields (meaningful after OK).
    Date GetDate() const;
    // True when the selector reads "中央".
    bool IsJRASelected() const;

    QLineEdit* YearEdit() const { return m_year; }
    QLineEdit* MonthEdit() const { return m_month; }
    QLineEdit* DayEdit() const { return m_day; }
    QComboBox* PlaceSelector() const { return m_place; }
    QPushButton* OkButton() const { return m_ok; }

private:
    void OnOk();
    Prompter& m_prompter;
    QLineEdit* m_year;
    QLineEdit* m_month;
    QLineEdit* m_day;
    QLabel* m_placeLabel;
    QComboBox* m_place;
    QLabel* m_prompt;
    QPushButton* m_ok;
    QPushButton* m_cancel;
};

} // namespace varnello
