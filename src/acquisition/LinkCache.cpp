/*
 * Empties the "data" and "cache" folders of a link component's save folder, deleting only what has
 * the shape of the component's own files: four-character spec folders holding timestamped copy
 * files. Anything else, symbolic links included, stays in place and is counted. ClearLinkCache
 * first lets a component behind the link bridge clear its cache where it runs, and clears the
 * local save folder only when the bridge does not answer.
 */
#include "acquisition/LinkCache.h"

#include "platform/FileIo.h"

#include <algorithm>
#include <filesystem>

namespace varnello {

namespace fs = std::filesystem;

namespace {

bool IsUpperAlnum(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsSpecName(const std::string& name) {
    return name.size() == 4 && std::all_of(name.begin(), name.end(), IsUpperAlnum);
}

// "<yyyymmddhhnnss>_<name>.txt" (any case of ".txt"), or such a name with ".tmp<pid>_<n>" after it.
bool IsCopyName(std::string name) {
    // rfind finds the last ".tmp". Once one is present, the suffix must be digits, '_', digits, or
    // the whole name is refused instead of being checked as a plain copy name. Example: a name
    // ending ".tmp12_3" is cut before ".tmp", while one ending ".tmpfile.txt" is refused.
    if (const size_t tmp = name.rfind(".tmp"); tmp != std::string::npos) {
        const std::string rest = name.substr(tmp + 4);
        const size_t underscore = rest.find('_');
        if (underscore == std::string::npos || underscore == 0 || underscore + 1 == rest.size()) return false;
        if (!std::all_of(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(underscore), IsDigit) ||
            !std::all_of(rest.begin() + static_cast<std::ptrdiff_t>(underscore) + 1, rest.end(), IsDigit))
            return false;
        name.resize(tmp);
    }
    // 14 digits, '_', at least one character and ".txt" make 20 characters, the shortest name
    // accepted.
    if (name.size() < 20 || name[14] != '_' || name.find('/') != std::string::npos) return false;
    if (!std::all_of(name.begin(), name.begin() + 14, IsDigit)) return false;
    std::string ext = name.substr(name.size() - 4);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".txt";
}

} // namespace

CacheClearResult ClearLinkCacheFolder(const fs::path& save, int* kept) {
    FileSystem& files = Files();
    bool ok = true;
    int left = 0;
    for (const char* sub : {"data", "cache"}) {
        const fs::path dir = save / sub;
        // Checked before Exists so that a link is never followed into another folder; such a link
        // counts as something left.
        if (files.ReadLink(dir)) { // a link to somewhere else: not the component's folder
            ++left;
            continue;
        }
        if (!Exists(dir)) continue;
        const auto specs = files.List(dir);
        // A folder that cannot be listed turns the result into Failed but does not stop work on
        // the others.
        if (!specs) {
            ok = false;
            continue;
        }
        for (const DirEntry& spec : *specs) {
            if (files.ReadLink(spec.path) || spec.kind != FileKind::Directory ||
                !IsSpecName(spec.path.filename().string())) {
                ++left;
                continue;
            }
            const auto entries = files.List(spec.path);
            if (!entries) {
                ok = false;
                continue;
            }
            bool emptied = true;
            for (const DirEntry& e : *entries) {
                if (files.ReadLink(e.path) || e.kind != FileKind::Regular || !IsCopyName(e.path.filename().string())) {
                    ++left;
                    emptied = false;
                    continue;
                }
                if (!files.Remove(e.path)) {
                    ok = false;
                    emptied = false;
                }
            }
            // The spec folder is removed only when every entry in it was removed; the result of
            // this removal is not checked.
            if (emptied) files.Remove(spec.path);
        }
    }
    if (kept) *kept = left;
    // Cleared does not mean empty: items left because they did not match are only counted in kept,
    // and only a failed listing or removal gives Failed.
    return ok ? CacheClearResult::Cleared : CacheClearResult::Failed;
}

CacheClearResult ClearLinkCache(LinkComponent& link, std::string* folder) {
    // A component behind the link bridge clears its cache where it runs.
    std::string remote;
    if (const std::optional<int> r = link.ClearCacheWhereItRuns(remote)) {
        if (folder) *folder = remote;
        // The bridge's code 0 maps to Cleared and 1 maps to NoFolder; any other value is Failed.
        return *r == 0 ? CacheClearResult::Cleared : *r == 1 ? CacheClearResult::NoFolder : CacheClearResult::Failed;
    }
    const std::string save = link.SaveFolder();
    if (folder) *folder = save;
    // A component that was never set up (no link folder, nothing downloaded) has no save folder.
    if (save.empty() || Files().KindOf(save) != FileKind::Directory) return CacheClearResult::NoFolder;
    return ClearLinkCacheFolder(save);
}

} // namespace varnello
