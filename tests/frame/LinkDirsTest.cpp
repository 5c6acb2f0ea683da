// The link component folders: from the settings or the defaults, availability, version text.
#include "frame/LinkDirs.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace varnello;
using varnello::test::TempDir;
using varnello::test::WriteFile;

// With no settings, both folders lie under link/ in the base folder. A relative setting is
// resolved against the base folder, and an absolute one is used as written, including its spaces.
TEST(LinkDirs, DefaultsRelativeAndAbsoluteSettings) {
    TempDir dir;
    IniFile ini;
    LinkDirs d = ReadLinkDirs(ini, dir.Path());
    EXPECT_EQ(d.jv, dir / "link/jv");
    EXPECT_EQ(d.nv, dir / "link/nv");
    ini.WriteString("Link", "JVLinkDir", "jra");
    ini.WriteString("Link", "NVLinkDir", "/srv/nar link");
    d = ReadLinkDirs(ini, dir.Path());
    EXPECT_EQ(d.jv, dir / "jra");
    EXPECT_EQ(d.nv, std::filesystem::path("/srv/nar link"));
}

// Only an existing folder counts. A file at the path, or an empty path, gives false.
TEST(LinkDirs, AvailableOnlyWhenTheFolderExists) {
    TempDir dir;
    EXPECT_FALSE(LinkAvailable(dir / "link/jv"));
    WriteFile(dir / "link/jv", "a file is no folder");
    EXPECT_FALSE(LinkAvailable(dir / "link/jv"));
    std::filesystem::create_directories(dir / "link/nv");
    EXPECT_TRUE(LinkAvailable(dir / "link/nv"));
    EXPECT_FALSE(LinkAvailable({}));
}

// A missing or empty version file gives "0490". Otherwise only the first line is read, with its
// blanks trimmed. A non-numeric text such as "0x03" and a lone "0" both give major version 0.
TEST(LinkDirs, VersionTextAndMajorVersion) {
    TempDir dir;
    EXPECT_EQ(LinkVersionText(dir.Path()), "0490"); // missing file
    WriteFile(dir / "version.txt", "");
    EXPECT_EQ(LinkVersionText(dir.Path()), "0490");
    WriteFile(dir / "version.txt", " 0203 \r\nsecond line\r\n");
    EXPECT_EQ(LinkVersionText(dir.Path()), "0203");
    struct Case {
        const char* text;
        int major;
    };
    for (const Case& c : {Case{"0203", 2}, Case{"0303", 3}, Case{"0490", 4}, Case{"0", 0}, Case{"0x03", 0}})
        EXPECT_EQ(LinkMajorVersion(c.text), c.major) << c.text;
}
