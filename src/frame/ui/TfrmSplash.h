#pragma once
// The splash window: borderless, always on top, centred on the main window, with the product
// picture and the version label. It closes itself after its timer (2 s), enables the main window
// and releases itself.
#include <QPointer>
#include <QTimer>
#include <QWidget>

class QLabel;

namespace varnello {

class TfrmSplash : public QWidget {
    Q_OBJECT
public:
    // mainWindow: the window enabled when the splash ends (not owned).
    explicit TfrmSplash(QWidget* mainWindow);

    // Shows and paints the splash and starts its timer.
    void ShowFor(int milliseconds = 2000);
    QLabel* VersionLabel() const { return m_version; }
    QTimer& Timer() { return m_timer; }

private:
    void Finish();
    QPointer<QWidget> m_mainWindow;
    QLabel* m_version;
    QTimer m_timer;
};

} // namespace varnello
