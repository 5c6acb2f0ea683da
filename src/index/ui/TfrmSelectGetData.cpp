/*
 * Asks which of three vendors a kind's data should come from. Each of the three buttons carries a
 * vendor value "1", "2" or "3"; a click records it in TSisu for the side and kind given to the
 * constructor and accepts. "キャンセル" rejects and changes nothing.
 */
#include "index/ui/TfrmSelectGetData.h"

#include "index/TSisu.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace varnello {

TfrmSelectGetData::TfrmSelectGetData(TSisu& sisu, Side side, std::string kindCode, QWidget* parent)
    : QDialog(parent), m_sisu(sisu), m_side(side), m_code(std::move(kindCode)) {
    setObjectName(QStringLiteral("frmSelectGetData"));
    setWindowTitle(QStringLiteral("データ取得先選択"));
    auto* group = new QGroupBox(QStringLiteral("データの購入先を選択してください"), this);
    auto* inner = new QVBoxLayout(group);
    struct Button {
        const char* name;
        QString caption;
        const char* vendor;
    } buttons[] = {{"btnGetDataBrantis", QStringLiteral("競馬ブランティスの法則web"), "1"},
                   {"btnGetDataVN", QStringLiteral("コンピ馬券術 ヴァルネロ"), "2"},
                   {"Button1", QStringLiteral("ミルダの馬券術サイト"), "3"}};
    for (const Button& b : buttons) {
        auto* button = new QPushButton(b.caption, group);
        button->setObjectName(QString::fromLatin1(b.name));
        button->setMinimumHeight(36);
        const char* vendor = b.vendor;
        // The vendor string is captured by value; it points to a string literal, so it stays valid
        // after the loop ends.
        connect(button, &QPushButton::clicked, this, [this, vendor] { Choose(vendor); });
        inner->addWidget(button);
    }
    auto* cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(cancel);
    auto* top = new QVBoxLayout(this);
    top->addWidget(group);
    top->addLayout(row);
}

// m_chosen keeps the value for the caller after accept. TSisu is updated before the dialog closes,
// so the vendor is already set when exec returns.
void TfrmSelectGetData::Choose(const char* vendor) {
    m_chosen = vendor;
    m_sisu.SetVendorOfKind(m_side, m_code, m_chosen);
    accept();
}

} // namespace varnello
