/*
 * Builds the modal alarm dialog from an AuthErrorAlarm: a warning icon beside the two stacked
 * message lines, with OK and キャンセル right-aligned below. OK accepts and キャンセル rejects, so the
 * caller learns from exec() which button was pressed. The window title and OK caption come from
 * the alarm; only the cancel caption is fixed.
 */
#include "index/ui/TfrmAlarm.h"

#include "index/TVendorDownload.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace varnello {

TfrmAlarm::TfrmAlarm(const AuthErrorAlarm& alarm, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmAlarm"));
    setWindowTitle(QString::fromStdString(alarm.caption));
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    auto* line1 = new QLabel(QString::fromStdString(alarm.line1), this);
    line1->setObjectName(QStringLiteral("lblMessage1"));
    auto* line2 = new QLabel(QString::fromStdString(alarm.line2), this);
    line2->setObjectName(QStringLiteral("lblMessage2"));
    auto* ok = new QPushButton(QString::fromStdString(alarm.okCaption), this);
    ok->setObjectName(QStringLiteral("btnOK"));
    // OK is the default button, so Enter accepts the dialog.
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* lines = new QVBoxLayout;
    lines->addWidget(line1);
    lines->addWidget(line2);
    auto* body = new QHBoxLayout;
    body->addWidget(icon, 0, Qt::AlignTop);
    body->addLayout(lines, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    // Passing the dialog installs this layout on it, and the nested layouts added to it become its
    // children.
    auto* top = new QVBoxLayout(this);
    top->addLayout(body);
    top->addLayout(buttons);
}

} // namespace varnello
