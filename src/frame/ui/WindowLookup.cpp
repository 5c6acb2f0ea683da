/*
 * Collects the program's windows in a fixed order: top-level widgets (skipping hidden ones marked
 * delete-on-close), then the contents of each MDI area's sub-windows in creation order. Lookups
 * scan that list and return the first window whose objectName or windowTitle matches.
 * BringFormToFront handles the two kinds differently. An MDI screen is shown through its
 * QMdiSubWindow and made the area's active sub-window; a top-level window is restored, raised and
 * activated.
 */
#include "frame/ui/WindowLookup.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QWidget>

#include <functional>
#include <vector>

namespace varnello {

namespace {

// Every window of the program: top-level widgets, then the screens of their MDI areas. A screen in
// an MDI area is the sub-window's widget; the sub-window itself carries no name of its own.
std::vector<QWidget*> Forms() {
    std::vector<QWidget*> forms;
    const auto tops = QApplication::topLevelWidgets();
    for (QWidget* top : tops) {
        if (top->testAttribute(Qt::WA_DeleteOnClose) && !top->isVisible()) continue; // closed, awaiting deletion
        forms.push_back(top);
    }
    for (QWidget* top : tops) {
        const auto areas = top->findChildren<QMdiArea*>();
        for (QMdiArea* area : areas) {
            const auto subs = area->subWindowList(QMdiArea::CreationOrder);
            for (QMdiSubWindow* sub : subs) {
                // MDI screens are collected whether or not they are visible; only top-level
                // widgets are filtered.
                if (sub->widget()) forms.push_back(sub->widget());
            }
        }
    }
    return forms;
}

QWidget* FirstForm(const std::function<bool(QWidget*)>& match) {
    for (QWidget* w : Forms())
        if (match(w)) return w;
    return nullptr;
}

} // namespace

QWidget* FormByName(const QString& name) {
    // When names repeat, the first window in Forms order is returned, so a top-level widget wins
    // over an MDI screen with the same name.
    return FirstForm([&](QWidget* w) { return w->objectName() == name; });
}

QWidget* FormByCaption(const QString& caption) {
    return FirstForm([&](QWidget* w) { return w->windowTitle() == caption; });
}

bool FindFormByName(const QString& name) {
    return FormByName(name) != nullptr;
}

bool FindFormByCaption(const QString& caption) {
    return FormByCaption(caption) != nullptr;
}

void BringFormToFront(QWidget* form) {
    if (!form) return;
    if (auto* sub = qobject_cast<QMdiSubWindow*>(form->parentWidget())) {
        if (sub->isMinimized()) sub->showNormal();
        sub->show();
        form->show();
        if (QMdiArea* area = sub->mdiArea()) area->setActiveSubWindow(sub);
        sub->raise();
        return;
    }
    if (form->isMinimized()) form->showNormal();
    form->show();
    form->raise();
    form->activateWindow();
}

void ShowFormByCaption(const QString& caption) {
    BringFormToFront(FormByCaption(caption));
}

} // namespace varnello
