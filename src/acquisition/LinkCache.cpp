#include "acquisition/LinkCache.h"

#include "frame/CodeTables.h"

#include <filesystem>
#include <system_error>

namespace varnello {

namespace fs = std::filesystem;

CacheClearResult ClearLinkCache(LinkComponent& link, std::string* folder) {
    const std::string save = link.SaveFolder();
    if (folder) *folder = save;
    if (save.empty()) return CacheClearResult::NoFolder;
    bool ok = true;
    for (const char* sub : {"data", "cache"}) {
        const fs::path dir = fs::path(save) / sub;
        std::error_code ec;
        if (!fs::exists(dir, ec)) continue;
        ClearFolder(dir);
        // Whatever is left could not be deleted.
        if (fs::directory_iterator(dir, ec) != fs::directory_iterator() || ec) ok = false;
    }
    return ok ? CacheClearResult::Cleared : CacheClearResult::Failed;
}

} // namespace varnello
