/*
 * Implements the progress tool window with fixed pixel positions in a 360×140 frame instead of
 * layouts. StartProgress switches the parts on or off, moves the message between two heights,
 * centres the dialog on its owner and remembers the shown frame. While the cancel button is
 * visible, a 500 ms timer applies UpdateCursorFor. StopMouseTimer pops the cursor override that
 * timer pushed; hiding, closing, destroying the dialog, or restarting it without the button each
 * call it.
 */
#include "frame/ui/TfrmProgress.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace varnello {

namespace {
constexpr int kWidth = 360;
constexpr int kHeight = 140;
} // namespace

TfrmProgress::TfrmProgress(QWidget* owner) : QDialog(owner, Qt::Tool) {
    setObjectName(QStringLiteral("frmProgress"));
    setWindowTitle(QStringLiteral("処理中"));
    setFixedSize(kWidth, kHeight);
    // Fixed positions: the message moves up when the bar or the button is shown.
    m_message = new QLabel(QStringLiteral("しばらくお待ち下さい"), this);
    m_message->setObjectName(QStringLiteral("lblMessage"));
    // The message starts at y 52, in the band of the bar at y 56. StartProgress lifts it to y 28
    // when the bar or the button is shown, so the two do not overlap.
    m_message->setGeometry(16, 52, kWidth - 32, 20);
    m_message->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("ProgressBar"));
    m_bar->setGeometry(16, 56, kWidth - 32, 18);
    m_bar->setTextVisible(false);
    m_read = new QLabel(QStringLiteral("0"), this);
    m_read->setObjectName(QStringLiteral("lblReadCount"));
    m_read->setGeometry(16, 80, 140, 18);
    m_read->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_slash = new QLabel(QStringLiteral("/"), this);
    m_slash->setObjectName(QStringLiteral("lblSlash"));
    m_slash->setGeometry(160, 80, 40, 18);
    m_slash->setAlignment(Qt::AlignCenter);
    m_total = new QLabel(QStringLiteral("0"), this);
    m_total->setObjectName(QStringLiteral("lblTotalCount"));
    m_total->setGeometry(204, 80, 140, 18);
    m_cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    m_cancel->setObjectName(QStringLiteral("btnCancel"));
    m_cancel->setGeometry((kWidth - 100) / 2, 104, 100, 28);
    // Only sets the flag; the dialog stays open, and the running work must poll ProgressCancelled.
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_cancelled = true; });
    m_mouseTimer.setInterval(500);
    connect(&m_mouseTimer, &QTimer::timeout, this, &TfrmProgress::OnMouseTimer);
}

TfrmProgress::~TfrmProgress() {
    StopMouseTimer();
}

void TfrmProgress::StartProgress(const QString& message, bool showBar, bool showCounts, bool showCancel) {
    m_cancelled = false;
    m_message->setText(message);
    m_bar->setValue(0);
    m_bar->setVisible(showBar);
    m_read->setVisible(showCounts);
    m_slash->setVisible(showCounts);
    m_total->setVisible(showCounts);
    m_cancel->setVisible(showCancel);
    // Example: bar only puts the message at y 28 above the bar; with no bar and no button it stays
    // at y 52.
    m_message->move(m_message->x(), showBar || showCancel ? 28 : 52);
    if (QWidget* owner = parentWidget()) move(owner->frameGeometry().center() - rect().center());
    show();
    raise();
    // Read after show, so frameGeometry includes the window frame; if the dialog is moved later,
    // this rectangle is not updated.
    m_shownRect = frameGeometry();
    if (showCancel) {
        if (!m_mouseTimer.isActive()) m_mouseTimer.start();
    } else {
        StopMouseTimer();
    }
    // Lets the dialog paint before the caller starts blocking work on this thread.
    QApplication::processEvents();
}

void TfrmProgress::StepProgress(int n) {
    // Example: at 5 with n 3, the bar moves to 8 and the label shows 8. The label rereads value(),
    // so it shows what the bar holds.
    m_bar->setValue(m_bar->value() + n);
    m_read->setText(QString::number(m_bar->value()));
}

void TfrmProgress::UpdateCursorFor(const QPoint& globalPos) {
    const QRect& r = m_shownRect;
    const bool inside = globalPos.y() >= r.top() && globalPos.y() <= r.top() + r.height() &&
                        globalPos.x() >= r.left() && globalPos.x() <= r.left() + r.width();
    const Qt::CursorShape shape = inside ? Qt::ArrowCursor : Qt::WaitCursor;
    // The first call pushes one override and later calls only change its shape, so the single
    // restoreOverrideCursor in StopMouseTimer undoes it.
    if (m_cursorOverridden) {
        QGuiApplication::changeOverrideCursor(shape);
    } else {
        QGuiApplication::setOverrideCursor(shape);
        m_cursorOverridden = true;
    }
}

void TfrmProgress::OnMouseTimer() {
    try {
        UpdateCursorFor(QCursor::pos());
    } catch (...) {
        if (m_cursorOverridden) QGuiApplication::changeOverrideCursor(Qt::WaitCursor);
    }
}

void TfrmProgress::StopMouseTimer() {
    m_mouseTimer.stop();
    if (m_cursorOverridden) {
        QGuiApplication::restoreOverrideCursor();
        m_cursorOverridden = false;
    }
}

void TfrmProgress::closeEvent(QCloseEvent* event) {
    StopMouseTimer();
    QDialog::closeEvent(event);
}

void TfrmProgress::hideEvent(QHideEvent* event) {
    StopMouseTimer();
    QDialog::hideEvent(event);
}

} // namespace varnello
