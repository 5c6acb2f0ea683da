#include "frame/LinkDirs.h"

#include "platform/FileIo.h"

#include <system_error>

namespace varnello {

namespace {

std::filesystem::path Resolve(const IniFile& ini, const char* key, const std::filesystem::path& dataDir,
                              const char* fallback) {
    const std::string value = ini.ReadString("Link", key, "");
    if (value.empty()) return dataDir / "link" / fallback;
    std::filesystem::path p(value);
    return p.is_absolute() ? p : dataDir / p;
}

bool IsBlank(char c) {
    return static_cast<unsigned char>(c) <= ' ' || c == 127;
}

} // namespace

LinkDirs ReadLinkDirs(const IniFile& ini, const std::filesystem::path& dataDir) {
    return {Resolve(ini, "JVLinkDir", dataDir, "jv"), Resolve(ini, "NVLinkDir", dataDir, "nv")};
}

bool LinkAvailable(const std::filesystem::path& linkDir) {
    return !linkDir.empty() && IsDirectory(linkDir);
}

std::string LinkVersionText(const std::filesystem::path& linkDir) {
    const auto bytes = ReadFileBytes(linkDir / "version.txt");
    if (!bytes) return "0490";
    const auto lines = SplitLines(*bytes);
    if (lines.empty()) return "0490";
    std::string text = lines.front();
    size_t begin = 0, end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    text = text.substr(begin, end - begin);
    return text.empty() ? "0490" : text;
}

int LinkMajorVersion(const std::string& versionText) {
    if (versionText.size() < 2) return 0;
    const char c = versionText[1];
    return c >= '0' && c <= '9' ? c - '0' : 0;
}

} // namespace varnello
