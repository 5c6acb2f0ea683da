#pragma once
// Keeps a working screen in front while it disables itself for a piece of work (a vote, an odds
// fetch). Disabling the widget that holds the keyboard focus hands the focus on to the next widget
// of the main window, which may sit in another MDI window; the MDI area then activates that window
// and the working screen seems to have gone. The guard takes the focus off the screen before the
// work and, when it ends, activates the screen's MDI window again and gives the focus back.
#include <QPointer>
#include <QWidget>

class QMdiSubWindow;

namespace varnello {

class KeepInFront {
public:
    explicit KeepInFront(QWidget* screen);
    ~KeepInFront();
    KeepInFront(const KeepInFront&) = delete;
    KeepInFront& operator=(const KeepInFront&) = delete;

private:
    QPointer<QWidget> m_screen;
    QPointer<QMdiSubWindow> m_sub;
    QPointer<QWidget> m_focus;
};

} // namespace varnello
