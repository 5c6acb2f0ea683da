/*
 * Exercises IniFile, which holds an INI document as sections of key lines. Parse or Load fill it,
 * and the Read calls look names up without regard to case, falling back to the caller's default.
 * The Write calls edit it in place, and Serialize or Save turn it back into CP932 text with CRLF
 * line ends. Lines no write touched keep their original bytes, writes that would add lines or
 * names the parser would read differently are refused, and a file that could not be read is never
 * saved over. TempDir, WriteFile and ReadFile give each test a file on disk, and FaultFileSystem
 * makes one chosen file call fail.
 */
#include "platform/IniFile.h"
#include "platform/Cp932.h"
#include "support/FaultFileSystem.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace varnello;
using namespace varnello::test;

TEST(IniFile, ReadsTypedValuesWithDefaults) {
    IniFile ini;
    // The height key is in lower case with spaces around the '=' and after the value, and the read
    // below still returns 700, so keys match without case and both key and value are trimmed.
    ini.Parse("[FormSize]\r\nMainFormWidth=1024\r\nmainformheight = 700 \r\nBad=12a\r\nHex=$FF\r\n"
              "[Option]\r\nFlag=1\r\nOff=0\r\nWord=yes\r\n");
    EXPECT_EQ(ini.ReadInteger("FormSize", "MainFormWidth", 975), 1024);
    EXPECT_EQ(ini.ReadInteger("formsize", "MainFormHeight", 730), 700); // names ignore case
    // "12a" is not a whole number, so the default comes back rather than the leading 12.
    EXPECT_EQ(ini.ReadInteger("FormSize", "Bad", 5), 5);
    // A leading '$' reads the rest as hexadecimal: "$FF" gives 255.
    EXPECT_EQ(ini.ReadInteger("FormSize", "Hex", 0), 255);
    EXPECT_EQ(ini.ReadInteger("FormSize", "Missing", 7), 7);
    // ReadBool reads the value as a number: 1 gives true and 0 gives false, whatever the default.
    EXPECT_TRUE(ini.ReadBool("Option", "Flag", false));
    EXPECT_FALSE(ini.ReadBool("Option", "Off", true));
    EXPECT_TRUE(ini.ReadBool("Option", "Word", true)); // not a number: the default
    EXPECT_EQ(ini.ReadString("Nope", "x", "d"), "d");
}

TEST(IniFile, SavesCp932WithCrLfAndKeepsUnknownKeys) {
    TempDir dir;
    // The file starts in CP932 with a comment line and an unrelated section, and both must come
    // back unchanged.
    WriteFile(dir / "V.ini", Utf8ToCp932("; comment\r\n[Other]\r\nKeep=そのまま\r\n[Tohyo]\r\nTohyoTanka=100\r\n"));
    IniFile ini(dir / "V.ini");
    ASSERT_TRUE(ini.Load());
    ini.WriteInteger("Tohyo", "TohyoTanka", 200);
    // WriteBool stores true as "1".
    ini.WriteBool("Tohyo", "TohyoJokenOddsRange", true);
    ini.WriteString("新", "キー", "値");
    ASSERT_TRUE(ini.Save());
    const std::string bytes = ReadFile(dir / "V.ini");
    // The existing key is rewritten on its own line, and the new key goes after the last key of
    // its section. The new section is added at the end with a blank line before and after it.
    EXPECT_EQ(Cp932ToUtf8(bytes), "; comment\r\n[Other]\r\nKeep=そのまま\r\n[Tohyo]\r\nTohyoTanka=200\r\n"
                                  "TohyoJokenOddsRange=1\r\n\r\n[新]\r\nキー=値\r\n\r\n");
    // The raw file holds the CP932 bytes of the kept value, so the save converts back from UTF-8
    // rather than writing UTF-8.
    EXPECT_NE(bytes.find(Utf8ToCp932("そのまま")), std::string::npos);
}

// Parse is given unpaired lead bytes, a header with no closing bracket and a line with an empty
// key; it must not fail, and the read still returns the default.
TEST(IniFile, GarbageNeverBreaksLoading) {
    IniFile ini;
    ini.Parse(std::string("\xFF\xFE[Fo\x81rm\r\n=novalue\r\n[FormSize\r\nMainFormTop=\x82\r\n\0\0", 40));
    EXPECT_EQ(ini.ReadInteger("FormSize", "MainFormTop", 3), 3);
    // A path under a folder that does not exist makes Load return false, and reads then give their
    // defaults.
    IniFile missing("/nonexistent/dir/V.ini");
    EXPECT_FALSE(missing.Load());
    EXPECT_EQ(missing.ReadInteger("A", "B", 9), 9);
}

TEST(IniFile, LinesNobodyChangedKeepTheirBytes) {
    // A folder typed in UTF-8 and other bytes that are not CP932, a comment, odd spacing and a
    // section written twice: a save that changes one key rewrites that line only.
    const std::string before = "; settings\r\n"
                               "[CustomSetting]\r\n"
                               "SolvantaDir=/home/\xE3\x83\xA6/\xFF\x80solv\x81\r\n"
                               "  Spaced =  kept as is  \r\n"
                               "\r\n"
                               "[Tohyo]\r\n"
                               "TohyoTanka=100\r\n"
                               "TohyoJokenOdds=1.5\r\n"
                               "\r\n"
                               "[customsetting]\r\n"
                               "Later=\x82\xA0\x82\r\n";
    TempDir dir;
    WriteFile(dir / "V.ini", before);
    IniFile ini(dir / "V.ini");
    ASSERT_TRUE(ini.Load());
    // Writing back the value just read, a value equal to the trimmed stored one, and the same
    // number must leave the file byte for byte as it was, so a write of an equal value leaves its
    // line untouched.
    ini.WriteString("CustomSetting", "SolvantaDir", ini.ReadString("CustomSetting", "SolvantaDir", ""));
    ini.WriteString("CustomSetting", "Spaced", "kept as is");
    ini.WriteInteger("Tohyo", "TohyoTanka", 100);
    ASSERT_TRUE(ini.Save());
    EXPECT_EQ(ReadFile(dir / "V.ini"), before);

    ini.WriteInteger("Tohyo", "TohyoTanka", 300);
    // The section name differs in case from both spellings in the file, and the new key joins the
    // first block, [CustomSetting].
    ini.WriteString("customSETTING", "Added", "x");
    ASSERT_TRUE(ini.Save());
    std::string after = before;
    // 14 is the length of "TohyoTanka=100", so only the number changes.
    after.replace(after.find("TohyoTanka=100"), 14, "TohyoTanka=300");
    // The search finds the CRLF that ends the Spaced line followed by the blank line. Adding 2
    // places the new key after that line and before the blank line, at the end of the first
    // block's keys.
    after.insert(after.find("\r\n\r\n[Tohyo]") + 2, "Added=x\r\n");
    EXPECT_EQ(ReadFile(dir / "V.ini"), after);
    IniFile again(dir / "V.ini");
    ASSERT_TRUE(again.Load());
    // Later sits in the second, lower-case block, and a fresh load of the saved file must read the
    // same value as the object that saved it.
    EXPECT_EQ(again.ReadString("CustomSetting", "Later", ""), ini.ReadString("CustomSetting", "Later", ""));
}

TEST(IniFile, RefusesNamesAndValuesThatWouldWriteOtherSettings) {
    // The cases cover line breaks or a NUL in a value, and brackets or line breaks in a section
    // name. They also cover '=', '[', a leading ';', a leading space or nothing as a key, an empty
    // section, and values that are not valid UTF-8 or have no CP932 form.
    struct Case {
        const char* section;
        const char* key;
        std::string value;
    } cases[] = {
        {"Tohyo", "TohyoJokenOdds", "1.5\r\n[Link]\r\nJVLinkDir=/etc"},
        {"Tohyo", "TohyoJokenOdds", "1.5\n[Link]\nJVLinkDir=/etc"},
        {"Tohyo", "TohyoJokenOdds", "1.5\r[Link]\rJVLinkDir=/etc"},
        {"Tohyo", "TohyoJokenOdds", std::string("1.5\0[Link]", 10)},
        {"Tohyo]\r\n[Link", "JVLinkDir", "/etc"},
        {"Link]x", "JVLinkDir", "/etc"},
        {"[Link", "JVLinkDir", "/etc"},
        {"Tohyo", "JVLinkDir=/etc\r\nX", "1"},
        {"Tohyo", "Odds=x", "1"},
        {"Tohyo", "[Link]", "1"},
        {"Tohyo", ";JVLinkDir", "1"},
        {"Tohyo", "", "1"},
        {"", "JVLinkDir", "/etc"},
        {"Tohyo", " Padded", "1"},
        {"Tohyo", "TohyoJokenOdds", "\xF0\x9F\x90\x8E"}, // not in CP932: it would be stored as "?"
        {"Tohyo", "TohyoJokenOdds", "\xFF\xFE"},         // not UTF-8
    };
    // Each case tries one write; the document must serialize exactly as before, and a reparse must
    // show neither a Link entry nor a changed TohyoJokenOdds.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + " / " + c.key + " / " + c.value);
        IniFile ini;
        ini.Parse("[Tohyo]\r\nTohyoJokenOdds=2.0\r\n");
        const std::string before = ini.Serialize();
        ini.WriteString(c.section, c.key, c.value);
        EXPECT_EQ(ini.Serialize(), before);
        IniFile reread;
        reread.Parse(ini.Serialize());
        EXPECT_FALSE(reread.ValueExists("Link", "JVLinkDir"));
        EXPECT_EQ(reread.ReadString("Tohyo", "TohyoJokenOdds", ""), "2.0");
    }
    IniFile ini;
    // '=', ';', brackets and a tab inside a value are allowed: WriteString returns true and the
    // read gives the text back unchanged.
    EXPECT_TRUE(ini.WriteString("Link", "JVLinkDir", "/srv/a=b;[c]\t"));
    EXPECT_EQ(ini.ReadString("Link", "JVLinkDir", ""), "/srv/a=b;[c]\t");
}

TEST(IniFile, NumbersOutside64BitsGiveTheDefault) {
    // A '$' number above INT64_MAX, one needing more than 64 bits, a decimal beyond either end and
    // a bare '$' all give the default instead of wrapping, while both extremes themselves are
    // accepted.
    const std::pair<const char*, int64_t> cases[] = {
        {"$FFFFFFFFFFFFFFFF", 42},           {"$10000000000000000", 42},
        {"0x8000000000000000", 42},          {"$7FFFFFFFFFFFFFFF", INT64_MAX},
        {"99999999999999999999", 42},        {"-9223372036854775809", 42},
        {"-9223372036854775808", INT64_MIN}, {"$", 42},
    };
    for (const auto& [text, expected] : cases) {
        IniFile ini;
        ini.Parse(std::string("[A]\r\nN=") + text + "\r\n");
        EXPECT_EQ(ini.ReadInteger("A", "N", 42), expected) << text;
    }
}

TEST(IniFile, FirstOfRepeatedKeysWinsAndDeletingRemovesEveryCopy) {
    IniFile ini;
    // k and K are one key in [A], and [a] is a second block of the same section.
    ini.Parse("[A]\r\nk=1\r\nK=2\r\n[B]\r\nk=3\r\n[a]\r\nk=4\r\nextra=5\r\n");
    EXPECT_EQ(ini.ReadString("A", "k", ""), "1");
    EXPECT_EQ(ini.ReadString("a", "EXTRA", ""), "5"); // the second [a] block belongs to [A]
    // Keys lists each key once, in the spelling and order first seen, and Sections likewise keeps
    // the first spelling.
    EXPECT_EQ(ini.Keys("A"), (std::vector<std::string>{"k", "extra"}));
    EXPECT_EQ(ini.Sections(), (std::vector<std::string>{"A", "B"}));
    ini.WriteString("A", "k", "9");
    // The write changes only the first copy of k; K=2 and the copy in the [a] block stay.
    EXPECT_EQ(ini.Serialize(), "[A]\r\nk=9\r\nK=2\r\n[B]\r\nk=3\r\n[a]\r\nk=4\r\nextra=5\r\n");
    // Deleting by any spelling removes every copy in the section, including the one in the second
    // block, while the k in [B] is kept.
    ini.DeleteKey("A", "K");
    EXPECT_FALSE(ini.ValueExists("A", "k"));
    EXPECT_EQ(ini.ReadString("B", "k", ""), "3");
    // Erasing the section drops both of its blocks with all their lines.
    ini.EraseSection("a");
    EXPECT_EQ(ini.Serialize(), "[B]\r\nk=3\r\n");
    ini.WriteString("A", "k", "new");
    // Writing to a section that no longer exists appends a new block with a blank line before and
    // after it.
    EXPECT_EQ(ini.Serialize(), "[B]\r\nk=3\r\n\r\n[A]\r\nk=new\r\n\r\n");
}

TEST(IniFile, AFileThatCouldNotBeReadIsNeverSavedOver) {
    TempDir dir;
    const std::string bytes = "[Link]\r\nJVLinkDir=/srv/jv\r\n[Mine]\r\nKeep=1\r\n";
    WriteFile(dir / "V.ini", bytes);
    for (int call : {1, 2}) { // the open, then the first read
        SCOPED_TRACE(call);
        IniFile ini(dir / "V.ini");
        {
            FaultFileSystem files;
            // FailAt picks which file call fails, counted from 1.
            files.FailAt(call);
            ScopedFileSystem use(files);
            EXPECT_FALSE(ini.Load());
            // Fired shows the chosen call was reached, so the refusal below follows from the
            // failed load.
            ASSERT_TRUE(files.Fired());
        }
        // A read failure is told apart from a missing file, and LoadError names the path.
        EXPECT_EQ(ini.State(), IniFile::LoadState::Unreadable);
        EXPECT_NE(ini.LoadError().find("V.ini"), std::string::npos);
        ini.WriteString("FormSize", "MainFormWidth", "1280");
        std::string err;
        // Save refuses and fills the message, and the file keeps its original bytes even though a
        // write is pending.
        EXPECT_FALSE(ini.Save(&err));
        EXPECT_FALSE(err.empty());
        EXPECT_EQ(ReadFile(dir / "V.ini"), bytes);
    }
    IniFile missing(dir / "new.ini");
    EXPECT_FALSE(missing.Load());
    // A file that does not exist is Missing, not Unreadable, so Save may create it.
    EXPECT_EQ(missing.State(), IniFile::LoadState::Missing);
    missing.WriteString("A", "b", "c");
    EXPECT_TRUE(missing.Save());
}
