#include "platform/IniFile.h"
#include "platform/Cp932.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace varnello;
using namespace varnello::test;

TEST(IniFile, ReadsTypedValuesWithDefaults) {
    IniFile ini;
    ini.Parse("[FormSize]\r\nMainFormWidth=1024\r\nmainformheight = 700 \r\nBad=12a\r\nHex=$FF\r\n"
              "[Option]\r\nFlag=1\r\nOff=0\r\nWord=yes\r\n");
    EXPECT_EQ(ini.ReadInteger("FormSize", "MainFormWidth", 975), 1024);
    EXPECT_EQ(ini.ReadInteger("formsize", "MainFormHeight", 730), 700); // names ignore case
    EXPECT_EQ(ini.ReadInteger("FormSize", "Bad", 5), 5);
    EXPECT_EQ(ini.ReadInteger("FormSize", "Hex", 0), 255);
    EXPECT_EQ(ini.ReadInteger("FormSize", "Missing", 7), 7);
    EXPECT_TRUE(ini.ReadBool("Option", "Flag", false));
    EXPECT_FALSE(ini.ReadBool("Option", "Off", true));
    EXPECT_TRUE(ini.ReadBool("Option", "Word", true)); // not a number: the default
    EXPECT_EQ(ini.ReadString("Nope", "x", "d"), "d");
}

TEST(IniFile, SavesCp932WithCrLfAndKeepsUnknownKeys) {
    TempDir dir;
    WriteFile(dir / "V.ini", Utf8ToCp932("; comment\r\n[Other]\r\nKeep=そのまま\r\n[Tohyo]\r\nTohyoTanka=100\r\n"));
    IniFile ini(dir / "V.ini");
    ASSERT_TRUE(ini.Load());
    ini.WriteInteger("Tohyo", "TohyoTanka", 200);
    ini.WriteBool("Tohyo", "TohyoJokenOddsRange", true);
    ini.WriteString("新", "キー", "値");
    ASSERT_TRUE(ini.Save());
    const std::string bytes = ReadFile(dir / "V.ini");
    EXPECT_EQ(Cp932ToUtf8(bytes), "; comment\r\n[Other]\r\nKeep=そのまま\r\n\r\n[Tohyo]\r\nTohyoTanka=200\r\n"
                                  "TohyoJokenOddsRange=1\r\n\r\n[新]\r\nキー=値\r\n\r\n");
    EXPECT_NE(bytes.find(Utf8ToCp932("そのまま")), std::string::npos);
}

TEST(IniFile, GarbageNeverBreaksLoading) {
    IniFile ini;
    ini.Parse(std::string("\xFF\xFE[Fo\x81rm\r\n=novalue\r\n[FormSize\r\nMainFormTop=\x82\r\n\0\0", 40));
    EXPECT_EQ(ini.ReadInteger("FormSize", "MainFormTop", 3), 3);
    IniFile missing("/nonexistent/dir/V.ini");
    EXPECT_FALSE(missing.Load());
    EXPECT_EQ(missing.ReadInteger("A", "B", 9), 9);
}
