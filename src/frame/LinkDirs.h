#pragma once
// Where the two data link components live. Each component is a folder (its version text, stored
// and real-time data, its save folder); it counts as installed when that folder exists. The JRA
// folder is "[Link] JVLinkDir" of Varnello.ini, the NAR folder "[Link] NVLinkDir"; when a key is
// missing the folders are <data dir>/link/jv and <data dir>/link/nv. Paths are UTF-8.
//
// A component may instead be reached through varnello-link-bridge: "[Link] JVBridge" /
// "NVBridge" hold the command line that starts it (run without a shell, see BridgeLink.h); empty
// keeps the folder-backed component.
#include "platform/IniFile.h"
#include "platform/LinkComponent.h"

#include <filesystem>
#include <memory>
#include <string>

namespace varnello {

struct LinkDirs {
    std::filesystem::path jv; // JV-Link (JRA)
    std::filesystem::path nv; // NV-Link (UmaConn, local racing)
    std::string jvBridge;     // the bridge command of JV-Link, "" for the folder
    std::string nvBridge;

    const std::filesystem::path& Dir(LinkKind kind) const { return kind == LinkKind::JV ? jv : nv; }
    const std::string& Bridge(LinkKind kind) const { return kind == LinkKind::JV ? jvBridge : nvBridge; }
};

// The component of a side as the settings name it: a BridgeLink when its bridge command is set
// (child's standard error to logDir), else the FolderLink of its folder.
std::unique_ptr<LinkComponent> MakeLink(const LinkDirs& links, LinkKind kind, const std::filesystem::path& logDir);

// The connection test of a side's component ("接続テスト", varnello-cli link test): with a bridge
// command, the bridge is started, its greeting read and one call made (result 0 when both came);
// without one, the link folder must exist.
struct LinkTestResult {
    int result = 0;        // 0, or the component's internal error (-401)
    std::string component; // "JV-Link" / "NV-Link"
    int protocol = 0;      // the bridge's protocol version (0: no bridge answered)
    std::string version;   // the component's version text
    std::string log;       // the file the bridge's standard error went to ("" without a bridge)
    std::string message;   // what happened, for people
};
LinkTestResult TestLink(const LinkDirs& links, LinkKind kind, const std::filesystem::path& logDir);

// Whether the side's component counts as installed: a bridge command is set, or the folder exists.
bool LinkInstalled(const LinkDirs& links, LinkKind kind);

// The link folders named by the settings, relative names taken below the data folder.
LinkDirs ReadLinkDirs(const IniFile& ini, const std::filesystem::path& dataDir);

// Whether the component of this folder is installed (the folder exists).
bool LinkAvailable(const std::filesystem::path& linkDir);

// The component's version text: the first line of <link dir>/version.txt without surrounding
// blanks, or "0490" when the file is missing, unreadable or empty.
std::string LinkVersionText(const std::filesystem::path& linkDir);

// The major version of a four-character version text such as "0203": its second character as a
// digit (2 here); 0 when the text is shorter or that character is not a digit.
int LinkMajorVersion(const std::string& versionText);

} // namespace varnello
