/*
 * Fills Qt drop-down lists from the fill descriptions TSisu builds (item texts, the index to
 * select, an ok flag) and turns a list's current index back into a kind list position. Each Fill
 * function differs only in which TSisu builder it asks. Each Selected/path helper first goes
 * through SelectorListPos and then hands the position to the matching TSisu lookup. The empty
 * first item is recognised by its empty text, so readers need no separate flag telling how the
 * list was filled.
 */
#include "index/ui/SisuSelector.h"

#include <QComboBox>
#include <QSignalBlocker>

namespace varnello {

namespace {

// A null selector is left alone and reports false. Otherwise the result is the fill's ok flag,
// whatever index ends up selected.
bool Apply(QComboBox* selector, const TSisuSelectorFill& fill) {
    if (!selector) return false;
    // Filling is not a user choice: listeners hear only the final selection.
    {
        const QSignalBlocker blocker(selector);
        selector->clear();
        for (const std::string& item : fill.items)
            selector->addItem(QString::fromStdString(item));
    }
    // This runs after the blocker ends, so a change of index reaches listeners. If filling already
    // left that index current (adding to an empty box makes item 0 current), Qt emits nothing.
    selector->setCurrentIndex(fill.selected);
    return fill.ok;
}

} // namespace

bool FillJraSelector(TSisu& sisu, QComboBox* selector, bool withEmptyItem) {
    return Apply(selector, sisu.SelectorItems(Side::JRA, withEmptyItem));
}

bool FillJraSelectorAt(TSisu& sisu, QComboBox* selector, int position, bool withEmptyItem) {
    // A negative position is clamped to 0 before TSisu sees it; for example, -1 asks for position
    // 0.
    return Apply(selector, sisu.SelectorItems(Side::JRA, withEmptyItem, position < 0 ? 0 : position));
}

bool FillNarSelector(TSisu& sisu, QComboBox* selector, bool withEmptyItem) {
    return Apply(selector, sisu.SelectorItems(Side::NAR, withEmptyItem));
}

bool FillNarSelectorAt(TSisu& sisu, QComboBox* selector, int position, bool withEmptyItem) {
    return Apply(selector, sisu.SelectorItems(Side::NAR, withEmptyItem, position < 0 ? 0 : position));
}

bool FillJraSelectorMiningAsOne(TSisu& sisu, QComboBox* selector, bool withEmptyItem) {
    return Apply(selector, sisu.SelectorItemsMiningAsOne(withEmptyItem));
}

bool FillSideSelector(TSisu& sisu, QComboBox* selector, Side side) {
    return Apply(selector, sisu.SideSelectorItems(side));
}

bool SelectorHasEmptyItem(const QComboBox* selector) {
    // A null selector, an empty list or a non-empty first text all count as having no empty item.
    return selector && selector->count() > 0 && selector->itemText(0).isEmpty();
}

int SelectorListPos(const QComboBox* selector) {
    if (!selector) return -1;
    // A null selector gives -1 directly. Otherwise TSisu maps the list index together with the
    // empty-item flag to a list position.
    return TSisu::ListPosOfSelector(selector->currentIndex(), SelectorHasEmptyItem(selector));
}

const TIndexKind* SelectedKind(const TSisu& sisu, Side side, const QComboBox* selector) {
    return sisu.KindAt(side, SelectorListPos(selector));
}

std::string SelectedKindCaption(const TSisu& sisu, Side side, const QComboBox* selector) {
    return sisu.Caption(side, SelectorListPos(selector));
}

std::string SelectedKindFolder(const TSisu& sisu, Side side, const QComboBox* selector) {
    return sisu.Folder(side, SelectorListPos(selector));
}

std::string SelectedKindCode(const TSisu& sisu, Side side, const QComboBox* selector) {
    return sisu.Code(side, SelectorListPos(selector));
}

std::filesystem::path KindFolderPath(const TSisu& sisu, Side side, const QComboBox* selector) {
    return sisu.KindFolderPath(side, SelectorListPos(selector));
}

std::filesystem::path DayFilePath(const TSisu& sisu, Side side, const QComboBox* selector, std::string_view yyyy,
                                  std::string_view mmdd) {
    return sisu.DayFilePath(side, SelectorListPos(selector), yyyy, mmdd);
}

} // namespace varnello
