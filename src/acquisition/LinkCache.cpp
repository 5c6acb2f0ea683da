#include "acquisition/LinkCache.h"

#include "frame/CodeTables.h"
#include "platform/FileIo.h"

#include <filesystem>

namespace varnello {

namespace fs = std::filesystem;

CacheClearResult ClearLinkCache(LinkComponent& link, std::string* folder) {
    const std::string save = link.SaveFolder();
    if (folder) *folder = save;
    // A component that was never set up (no link folder, nothing downloaded) has no save folder.
    if (save.empty() || Files().KindOf(save) != FileKind::Directory) return CacheClearResult::NoFolder;
    bool ok = true;
    for (const char* sub : {"data", "cache"}) {
        const fs::path dir = fs::path(save) / sub;
        if (!Exists(dir)) continue;
        ClearFolder(dir);
        // Whatever is left could not be deleted.
        const auto left = Files().List(dir);
        if (!left || !left->empty()) ok = false;
    }
    return ok ? CacheClearResult::Cleared : CacheClearResult::Failed;
}

} // namespace varnello
