#pragma once
// Comma text: a list of items written as one line, as the registry's account values and several
// stored lists keep them. Writing quotes an item that holds a blank or control character, a double
// quote or a comma (quotes inside doubled). Reading accepts quoted items; an unquoted item ends at
// a comma or at a blank (so "a b" reads as two items). Works on CP932 or UTF-8 bytes alike.
#include <string>
#include <string_view>
#include <vector>

namespace varnello {

std::string ToCommaText(const std::vector<std::string>& items);
std::vector<std::string> FromCommaText(std::string_view text);

} // namespace varnello
