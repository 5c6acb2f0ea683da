#pragma once
// Deleting a link component's cache: the files the link component wrote into "data" and "cache" of
// its save folder, known by their names ("<SPEC>/<yyyymmddhhnnss>_<name>.txt", SPEC four capital
// letters or digits, and the temporary files of copies that were stopped), and the data-kind folders
// left empty. Anything else in those folders (files of other names, symbolic links, other folders)
// is not the component's and stays. The component downloads its files again when it next needs them.
#include "platform/LinkComponent.h"

#include <filesystem>
#include <string>

namespace varnello {

enum class CacheClearResult {
    Cleared,  // every file of the component is gone (also when there was none)
    NoFolder, // the component names no save folder, or the folder it names does not exist
    Failed,   // something could not be deleted
};

// folder (when given) gets the save folder the component named.
CacheClearResult ClearLinkCache(LinkComponent& link, std::string* folder = nullptr);
// The same for a save folder; kept (when given) counts the entries left alone as not the component's.
CacheClearResult ClearLinkCacheFolder(const std::filesystem::path& saveFolder, int* kept = nullptr);

} // namespace varnello
