/*
 * Builds the about dialog as one column: the product picture, a label holding VersionText(), and a
 * right-aligned OK button that accepts the dialog.
 */
#include "frame/ui/TfrmAbout.h"

#include "frame/ui/ProductPicture.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace varnello {

TfrmAbout::TfrmAbout(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("バージョン情報"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new ProductPicture(this));
    m_version = new QLabel(this);
    m_version->setObjectName(QStringLiteral("lblVersion"));
    m_version->setText(VersionText());
    layout->addWidget(m_version);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    // Taken after every widget and the button row are added, so the fixed size fits the finished
    // layout and the dialog cannot be resized.
    setFixedSize(sizeHint());
}

} // namespace varnello
