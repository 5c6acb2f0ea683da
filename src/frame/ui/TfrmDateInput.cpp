/*
 * Builds the date dialog: three right-aligned digit fields for year, month and day, a place
 * selector hidden until ShowPlaceSelector, a prompt label, and OK and キャンセル buttons. Callers fill
 * it with SetPrompt and SetDateText, run it, then read GetDate and IsJRASelected. OnOk decides how
 * it closes by passing the fields to IsValidDate. A field that does not parse as a number reads as
 * 0.
 */
#include "frame/ui/TfrmDateInput.h"

#include "frame/CodeTables.h"
#include "platform/Prompter.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace varnello {

namespace {

// maxLength caps the characters typed (4 for the year, 2 for month and day), and width is in
// pixels, so the three fields fit on one row.
QLineEdit* DigitEdit(QWidget* parent, const char* name, int maxLength, int width) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setMaxLength(maxLength);
    e->setFixedWidth(width);
    e->setAlignment(Qt::AlignRight);
    return e;
}

// A field as an integer; 0 when it is not a number.
int FieldValue(const QLineEdit* e) {
    bool ok = false;
    const int v = e->text().trimmed().toInt(&ok);
    return ok ? v : 0;
}

} // namespace

TfrmDateInput::TfrmDateInput(Prompter& prompter, QWidget* parent) : QDialog(parent), m_prompter(prompter) {
    setObjectName(QStringLiteral("frmDateInput"));
    setWindowTitle(QStringLiteral("日付入力"));
    auto* layout = new QVBoxLayout(this);
    m_prompt = new QLabel(this);
    m_prompt->setObjectName(QStringLiteral("lblMessage"));
    layout->addWidget(m_prompt);

    auto* dateRow = new QHBoxLayout;
    m_year = DigitEdit(this, "edtYear", 4, 56);
    m_month = DigitEdit(this, "edtMonth", 2, 36);
    m_day = DigitEdit(this, "edtDay", 2, 36);
    dateRow->addWidget(m_year);
    dateRow->addWidget(new QLabel(QStringLiteral("年"), this));
    dateRow->addWidget(m_month);
    dateRow->addWidget(new QLabel(QStringLiteral("月"), this));
    dateRow->addWidget(m_day);
    dateRow->addWidget(new QLabel(QStringLiteral("日"), this));
    dateRow->addStretch();
    layout->addLayout(dateRow);

    auto* placeRow = new QHBoxLayout;
    m_placeLabel = new QLabel(QStringLiteral("場所："), this);
    m_placeLabel->setObjectName(QStringLiteral("lblPlace"));
    m_place = new QComboBox(this);
    m_place->setObjectName(QStringLiteral("cboPlace"));
    m_place->addItem(QStringLiteral("中央"));
    m_place->addItem(QStringLiteral("南関東"));
    placeRow->addWidget(m_placeLabel);
    placeRow->addWidget(m_place);
    placeRow->addStretch();
    layout->addLayout(placeRow);
    // Both start hidden; ShowPlaceSelector reveals the label and the combo box together.
    m_placeLabel->hide();
    m_place->hide();

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("btnOK"));
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    m_cancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);
    connect(m_ok, &QPushButton::clicked, this, &TfrmDateInput::OnOk);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmDateInput::SetDateText(const QString& yyyymmdd) {
    // Splits at offsets 0, 4 and 6 into 4, 2 and 2 characters. Only the length is checked, so
    // non-digit characters are copied as they are and later read as 0 by FieldValue.
    if (yyyymmdd.size() == 8) {
        m_year->setText(yyyymmdd.mid(0, 4));
        m_month->setText(yyyymmdd.mid(4, 2));
        m_day->setText(yyyymmdd.mid(6, 2));
    } else {
        m_year->clear();
        m_month->clear();
        m_day->clear();
    }
}

void TfrmDateInput::ShowPlaceSelector() {
    m_placeLabel->show();
    m_place->show();
    m_place->setCurrentIndex(0);
}

void TfrmDateInput::SetPrompt(const QString& text) {
    m_prompt->setText(text);
}

Date TfrmDateInput::GetDate() const {
    return Date{FieldValue(m_year), FieldValue(m_month), FieldValue(m_day)};
}

bool TfrmDateInput::IsJRASelected() const {
    // Compares the displayed item text rather than the index, so it depends on the item strings
    // added in the constructor.
    return m_place->currentText() == QStringLiteral("中央");
}

void TfrmDateInput::OnOk() {
    const Date d = GetDate();
    // A date that IsValidDate accepts closes the dialog as accepted. Otherwise the year field
    // takes focus, the warning goes through the prompter, and the dialog closes as rejected, the
    // same result as キャンセル.
    if (IsValidDate(d.year, d.month, d.day)) {
        accept();
        return;
    }
    m_year->setFocus();
    m_prompter.Warning("入力された日付が不正です");
    reject();
}

} // namespace varnello
