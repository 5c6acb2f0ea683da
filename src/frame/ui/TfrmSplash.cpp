/*
 * Implements the splash as a parentless, frameless top-level widget that is deleted on close.
 * ShowFor sizes the splash and centres it on the main window when that window has a valid frame.
 * It then paints the splash at once and starts the single-shot timer. When the timer fires, Finish
 * re-enables the main window if it still exists (QPointer becomes null once the window is
 * deleted), then closes and so deletes the splash.
 */
#include "frame/ui/TfrmSplash.h"

#include "frame/ui/ProductPicture.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace varnello {

TfrmSplash::TfrmSplash(QWidget* mainWindow)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_mainWindow(mainWindow) {
    setObjectName(QStringLiteral("frmSplash"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(0);
    layout->addWidget(new ProductPicture(this));
    m_version = new QLabel(this);
    m_version->setObjectName(QStringLiteral("lblVersion"));
    m_version->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_version->setContentsMargins(0, 4, 8, 4);
    layout->addWidget(m_version);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QWidget#frmSplash { background: #0c1840; border: 1px solid #e6be50; }"
                                 "QLabel#lblVersion { color: white; }"));
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &TfrmSplash::Finish);
}

void TfrmSplash::ShowFor(int milliseconds) {
    adjustSize();
    const QRect frame = m_mainWindow ? m_mainWindow->frameGeometry() : QRect();
    if (frame.isValid()) move(frame.center() - rect().center());
    show();
    raise();
    // repaint paints at once and processEvents flushes pending events, so the splash appears even
    // if the caller blocks right afterwards.
    repaint();
    QApplication::processEvents();
    m_timer.start(milliseconds);
}

void TfrmSplash::Finish() {
    if (m_mainWindow) m_mainWindow->setEnabled(true);
    close(); // deletes the splash
}

} // namespace varnello
