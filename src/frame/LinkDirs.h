#pragma once
// Where the two data link components live. Each component is a folder (its version text, stored
// and real-time data, its save folder); it counts as installed when that folder exists. The JRA
// folder is "[Link] JVLinkDir" of Varnello.ini, the NAR folder "[Link] NVLinkDir"; when a key is
// missing the folders are <data dir>/link/jv and <data dir>/link/nv. Paths are UTF-8.
#include "platform/IniFile.h"

#include <filesystem>
#include <string>

namespace varnello {

struct LinkDirs {
    std::filesystem::path jv; // JV-Link (JRA)
    std::filesystem::path nv; // NV-Link (UmaConn, local racing)
};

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
