#pragma once
// The index-kind selectors: drop-down lists of the captions of one kind list, optionally with an
// empty first item. These fills take their items from TSisu (which rereads the product file) and
// select the stored kind ("JRASelectSisuNum" / "NARSelectSisuNum") or a given list position.
#include "index/TSisu.h"

#include <filesystem>
#include <string>
#include <string_view>

class QComboBox;

namespace varnello {

// False when the kind list is empty (the selector then holds at most the empty item).
bool FillJraSelector(TSisu& sisu, QComboBox* selector, bool withEmptyItem);
bool FillJraSelectorAt(TSisu& sisu, QComboBox* selector, int position, bool withEmptyItem);
bool FillNarSelector(TSisu& sisu, QComboBox* selector, bool withEmptyItem);
bool FillNarSelectorAt(TSisu& sisu, QComboBox* selector, int position, bool withEmptyItem);
// The JRA list with the data-mining kinds shown as one item "データマイニング" at the end.
bool FillJraSelectorMiningAsOne(TSisu& sisu, QComboBox* selector, bool withEmptyItem);
// The side's captions without empty item, the first one selected.
bool FillSideSelector(TSisu& sisu, QComboBox* selector, Side side);

bool SelectorHasEmptyItem(const QComboBox* selector);
// List position of the selector's current item; -1 for the empty item or no selection.
int SelectorListPos(const QComboBox* selector);
// The kind of the selector's current item, null for the empty item.
const TIndexKind* SelectedKind(const TSisu& sisu, Side side, const QComboBox* selector);
// Fields of the selected kind (empty for the empty item).
std::string SelectedKindCaption(const TSisu& sisu, Side side, const QComboBox* selector);
std::string SelectedKindFolder(const TSisu& sisu, Side side, const QComboBox* selector);
std::string SelectedKindCode(const TSisu& sisu, Side side, const QComboBox* selector);
std::filesystem::path KindFolderPath(const TSisu& sisu, Side side, const QComboBox* selector);
std::filesystem::path DayFilePath(const TSisu& sisu, Side side, const QComboBox* selector, std::string_view yyyy,
                                  std::string_view mmdd);

} // namespace varnello
