#pragma once
// "過去データの取得開始年月入力": the month from which the link components fetch the cards of the
// daily computer index or the data-mining data. A year edit (edtYear, at most 4 digits) and a
// month edit (edtMonth, at most 2); "取得実行" checks them (CheckStartMonth) and, when they pass,
// closes with the from-time "yyyymm01000000"; a refusal is a warning and the dialog stays open.
#include <QDialog>

#include <string>

class QLineEdit;

namespace varnello {

class Prompter;

class TfrmKakoDataInput : public QDialog {
    Q_OBJECT
public:
    // firstMonth: the kind's first month "yyyymm" (the lower bound); code: the kind's code.
    TfrmKakoDataInput(const std::string& firstMonth, const std::string& code, Prompter& prompter,
                      QWidget* parent = nullptr);

    // "yyyymm01000000" after "取得実行" passed its checks.
    const std::string& FromTime() const { return m_fromTime; }
    void Execute();

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::string m_firstMonth;
    Prompter& m_prompter;
    QLineEdit* m_year = nullptr;
    QLineEdit* m_month = nullptr;
    std::string m_fromTime;
};

} // namespace varnello
