/*
 * Reads the link settings of both sides and builds components from them. ReadLinkDirs resolves
 * each folder and trims the bridge commands. MakeLink and TestLink choose the bridge when its
 * command is set and the folder otherwise, so a set bridge overrides the folder. TestLink starts
 * and stops a bridge, or only checks the folder, and reports in a LinkTestResult. The version
 * helpers read version.txt and pick a major digit from it.
 */
#include "frame/LinkDirs.h"

#include "platform/BridgeLink.h"
#include "platform/FileIo.h"
#include "platform/FolderLink.h"

#include <system_error>

namespace varnello {

namespace {

// An empty key gives <dataDir>/link/<fallback>, an absolute value is used as it stands, and a
// relative value such as "links/jv" becomes <dataDir>/links/jv.
std::filesystem::path Resolve(const IniFile& ini, const char* key, const std::filesystem::path& dataDir,
                              const char* fallback) {
    const std::string value = ini.ReadString("Link", key, "");
    if (value.empty()) return dataDir / "link" / fallback;
    std::filesystem::path p(value);
    return p.is_absolute() ? p : dataDir / p;
}

bool IsBlank(char c) {
    // The unsigned cast keeps bytes above 127, such as UTF-8 trail bytes, from comparing as
    // blanks.
    return static_cast<unsigned char>(c) <= ' ' || c == 127;
}

std::string Trimmed(const std::string& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

} // namespace

LinkDirs ReadLinkDirs(const IniFile& ini, const std::filesystem::path& dataDir) {
    return {Resolve(ini, "JVLinkDir", dataDir, "jv"), Resolve(ini, "NVLinkDir", dataDir, "nv"),
            Trimmed(ini.ReadString("Link", "JVBridge", "")), Trimmed(ini.ReadString("Link", "NVBridge", ""))};
}

std::unique_ptr<LinkComponent> MakeLink(const LinkDirs& links, LinkKind kind, const std::filesystem::path& logDir) {
    // A non-empty bridge command wins even when the folder also exists.
    if (!links.Bridge(kind).empty()) return std::make_unique<BridgeLink>(kind, links.Bridge(kind), logDir);
    return std::make_unique<FolderLink>(kind, links.Dir(kind));
}

LinkTestResult TestLink(const LinkDirs& links, LinkKind kind, const std::filesystem::path& logDir) {
    LinkTestResult r;
    r.component = LinkName(kind);
    if (!links.Bridge(kind).empty()) {
        BridgeLink link(kind, links.Bridge(kind), logDir);
        r.log = link.LogFile().string();
        if (link.Connect()) {
            r.protocol = link.Protocol();
            r.version = link.Version();
        }
        r.message = link.LastFault();
        // Any fault text, even one recorded around a successful Connect, marks the test as failed.
        if (!r.message.empty()) r.result = kLinkInternalError;
        link.Stop();
        // The success message is built only after Stop, and only when no fault was recorded.
        if (r.result == 0)
            r.message = r.component + "に接続しました（プロトコル " + std::to_string(r.protocol) + "、バージョン " +
                        r.version + "）";
    } else if (LinkAvailable(links.Dir(kind))) {
        r.version = LinkVersionText(links.Dir(kind));
        r.message = r.component + "のフォルダがあります：" + links.Dir(kind).string();
    } else {
        r.result = kLinkInternalError;
        r.message = r.component + "のフォルダがありません：" + links.Dir(kind).string();
    }
    return r;
}

bool LinkInstalled(const LinkDirs& links, LinkKind kind) {
    return !links.Bridge(kind).empty() || LinkAvailable(links.Dir(kind));
}

bool LinkAvailable(const std::filesystem::path& linkDir) {
    return !linkDir.empty() && IsDirectory(linkDir);
}

std::string LinkVersionText(const std::filesystem::path& linkDir) {
    const auto bytes = ReadFileBytes(linkDir / "version.txt");
    // "0490" comes back in three cases: the file cannot be read, it has no lines, or its first
    // line is blank once trimmed.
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
    // "0490" gives 4. "0" or "" give 0.
    if (versionText.size() < 2) return 0;
    const char c = versionText[1];
    return c >= '0' && c <= '9' ? c - '0' : 0;
}

} // namespace varnello
