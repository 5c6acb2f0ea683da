#pragma once
// Finding the program's open windows, so screens that may exist only once are shown again instead
// of being opened twice. A "window" is a top-level widget or a screen inside the main window's
// MDI area; names are objectNames ("frmJyokenSearch"), captions are window titles.
#include <QApplication>
#include <QString>
#include <QWidget>

namespace varnello {

// True when an open window has this name.
bool FindFormByName(const QString& name);
// True when an open window has this caption.
bool FindFormByCaption(const QString& caption);
// The first window with this caption is shown and brought to the front; nothing when none has it.
void ShowFormByCaption(const QString& caption);

// The windows looked at by the functions above (top-level windows first, then the MDI screens of
// each in creation order).
QWidget* FormByName(const QString& name);
QWidget* FormByCaption(const QString& caption);
// Shows a window (an MDI screen: activates its sub-window) and brings it to the front.
void BringFormToFront(QWidget* form);

// The first window of a class among the program's windows and their children, null when none.
template <class Form> Form* FirstWindowOfType() {
    const auto tops = QApplication::topLevelWidgets();
    for (QWidget* top : tops)
        if (auto* form = qobject_cast<Form*>(top)) return form;
    for (QWidget* top : tops)
        if (auto* form = top->findChild<Form*>()) return form;
    return nullptr;
}

} // namespace varnello
