/*
 * Asks for the year and month from which past data is fetched. Two digit-only edits take the
 * input, and a note shows the earliest allowed month when firstMonth has six characters. Execute
 * passes both texts and firstMonth to CheckStartMonth. A refusal is shown and focus goes to the
 * edit the check names; on success the check's fromTime is kept and the dialog is accepted.
 */
#include "index/ui/TfrmKakoDataInput.h"

#include "acquisition/LinkFetch.h"
#include "platform/Prompter.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace varnello {

TfrmKakoDataInput::TfrmKakoDataInput(const std::string& firstMonth, const std::string&, Prompter& prompter,
                                     QWidget* parent)
    : QDialog(parent), m_firstMonth(firstMonth), m_prompter(prompter) {
    setObjectName(QStringLiteral("frmKakoDataInput"));
    setWindowTitle(QStringLiteral("過去データの取得開始年月入力"));
    // The validator allows 0 up to length digits, so empty and partial input stay typeable, and
    // whether it is complete is left to CheckStartMonth.
    auto digitsOnly = [this](int length) {
        auto* edit = new QLineEdit(this);
        edit->setMaxLength(length);
        edit->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(length)), edit));
        edit->setAlignment(Qt::AlignRight);
        edit->setFixedWidth(length == 4 ? 64 : 40);
        return edit;
    };
    m_year = digitsOnly(4);
    m_year->setObjectName(QStringLiteral("edtYear"));
    m_month = digitsOnly(2);
    m_month->setObjectName(QStringLiteral("edtMonth"));

    auto* prompt = new QLabel(QStringLiteral("データの取得を開始する年月を入力してください。"), this);
    auto* row = new QHBoxLayout;
    row->addWidget(m_year);
    row->addWidget(new QLabel(QStringLiteral("年"), this));
    row->addWidget(m_month);
    row->addWidget(new QLabel(QStringLiteral("月から"), this));
    row->addStretch();
    QString bound;
    // The note is built only from a six-character first month, split 4/2 into year and month. Any
    // other length leaves the note label empty.
    if (firstMonth.size() == 6)
        bound =
            QStringLiteral("（%1年%2月以降）")
                .arg(QString::fromStdString(firstMonth.substr(0, 4)), QString::fromStdString(firstMonth.substr(4, 2)));
    auto* note = new QLabel(bound, this);

    auto* ok = new QPushButton(QStringLiteral("取得実行"), this);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(ok, &QPushButton::clicked, this, &TfrmKakoDataInput::Execute);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto* top = new QVBoxLayout(this);
    top->addWidget(prompt);
    top->addLayout(row);
    top->addWidget(note);
    top->addStretch();
    top->addLayout(buttons);
    // The dialog gets a fixed size of at least 340 by 150, never smaller than its layout needs.
    setFixedSize(sizeHint().expandedTo(QSize(340, 150)));
}

void TfrmKakoDataInput::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Each time the dialog is shown, focus starts in the year edit.
    m_year->setFocus();
}

void TfrmKakoDataInput::Execute() {
    const StartMonthCheck check =
        CheckStartMonth(m_year->text().toStdString(), m_month->text().toStdString(), m_firstMonth);
    if (!check.ok) {
        m_prompter.Warning(check.message);
        (check.focus == "edtMonth" ? m_month : m_year)->setFocus();
        return;
    }
    // fromTime is taken only from a passing check, just before the dialog is accepted.
    m_fromTime = check.fromTime;
    accept();
}

} // namespace varnello
