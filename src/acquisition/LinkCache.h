#pragma once
// Deleting a link component's cache: everything inside "data" and "cache" of its save folder
// (subfolders whole). The component downloads those files again when it next needs them.
#include "platform/LinkComponent.h"

#include <string>

namespace varnello {

enum class CacheClearResult {
    Cleared,  // both folders are empty now (also when they did not exist)
    NoFolder, // the component names no save folder, or the folder it names does not exist
    Failed,   // something could not be deleted
};

// folder (when given) gets the save folder the component named.
CacheClearResult ClearLinkCache(LinkComponent& link, std::string* folder = nullptr);

} // namespace varnello
