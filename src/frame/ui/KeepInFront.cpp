/*
 * Remembers the screen's nearest MDI subwindow and its focused widget on construction and, on
 * destruction, reactivates and raises that subwindow and hands the focus back.
 */
#include "frame/ui/KeepInFront.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace varnello {

KeepInFront::KeepInFront(QWidget* screen) : m_screen(screen) {
    if (!screen) return;
    // Nearest enclosing subwindow, the screen itself included.
    for (QWidget* w = screen; w; w = w->parentWidget())
        if (auto* sub = qobject_cast<QMdiSubWindow*>(w)) {
            m_sub = sub;
            break;
        }
    QWidget* focus = QApplication::focusWidget();
    if (focus && (focus == screen || screen->isAncestorOf(focus))) {
        m_focus = focus;
        // Without a focus widget inside the screen, disabling it moves the focus nowhere.
        focus->clearFocus();
    }
}

KeepInFront::~KeepInFront() {
    if (!m_screen) return;
    if (m_sub) {
        if (QMdiArea* area = m_sub->mdiArea(); area && area->activeSubWindow() != m_sub)
            area->setActiveSubWindow(m_sub);
        m_sub->raise();
    }
    // The saved widget only while still enabled and visible, otherwise the screen itself; nothing
    // is focused if that one is disabled.
    QWidget* focus = m_focus && m_focus->isEnabled() && m_focus->isVisible() ? m_focus.data() : m_screen.data();
    if (focus->isEnabled()) focus->setFocus(Qt::OtherFocusReason);
}

} // namespace varnello
