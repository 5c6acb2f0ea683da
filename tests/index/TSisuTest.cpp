/*
 * Tests TSisu's kind lists read from the CP932 product files itemjra.dat and itemnan.dat. It
 * covers field parsing, the mining kinds added when JVLinkAvailable is set, lookups by code,
 * selector items and positions, day-file paths and vendor settings. Several tests query or fill
 * without a load call, and their results show those calls read the file when they run.
 */
#include "index/TSisu.h"

#include "frame/TConfig.h"
#include "platform/Cp932.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace varnello;
using namespace varnello::test;
namespace fs = std::filesystem;

namespace {

// Fields as the tests read them: caption, code, a field no test checks, first month, column4 and
// product code. A quoted caption keeps its inner space.
const char* kJraFile = "日刊コンピ指数,NKNJRA,x,201604,0,\r\n"
                       "\"AB値 中央\",ABVJRA,y,201001,1,77\r\n"
                       "HIT指数,HITJRA,z,201205,0,88\r\n";
const char* kNarFile = "日刊コンピ指数(南関東),NKNNAN,,201604,0,\r\n"
                       "AB値(南関東),ABVNAN,,201101,1,78\r\n";

// Members are built in declaration order, so config exists before sisu. The prompter records the
// messages TSisu shows.
class SisuTest : public ::testing::Test {
protected:
    TempDir dir;
    TConfig config{dir.Path(), nullptr};
    ScriptedPrompter prompter;
    TSisu sisu{config, &prompter};

    // Passing nullptr leaves that file unwritten.
    void WriteProducts(const char* jra = kJraFile, const char* nar = kNarFile) {
        if (jra) WriteFile(dir / "Data/itemjra.dat", Utf8ToCp932(jra));
        if (nar) WriteFile(dir / "Data/itemnan.dat", Utf8ToCp932(nar));
    }
};

} // namespace

TEST_F(SisuTest, ReadsTheProductFiles) {
    WriteProducts();
    sisu.LoadJraKinds();
    sisu.LoadNarKinds();
    ASSERT_EQ(sisu.KindCount(Side::JRA), 3);
    ASSERT_EQ(sisu.KindCount(Side::NAR), 2);
    const TIndexKind& ab = sisu.Kinds(Side::JRA)[1];
    EXPECT_EQ(ab.caption, "AB値 中央");
    EXPECT_EQ(ab.folder, "ABVJRA");
    EXPECT_EQ(ab.code, "ABVJRA");
    EXPECT_EQ(ab.firstMonth, "201001");
    EXPECT_EQ(ab.column4, "1");
    EXPECT_EQ(ab.productCode, "77");
    EXPECT_EQ(sisu.Caption(Side::NAR, 1), "AB値(南関東)");
    // An empty product field and out-of-range positions (NAR 2, JRA -1) all give empty strings.
    EXPECT_EQ(sisu.ProductCode(Side::NAR, 0), "");
    EXPECT_EQ(sisu.Code(Side::NAR, 2), "");
    EXPECT_EQ(sisu.Folder(Side::JRA, -1), "");
}

TEST_F(SisuTest, MiningKindsFollowTheFileWhenJvLinkIsAvailable) {
    WriteProducts();
    sisu.LoadJraKinds();
    EXPECT_EQ(sisu.KindCount(Side::JRA), 3);
    // Without the flag there are 3 kinds. With it, a reload appends two mining kinds at positions
    // 3 and 4 and leaves the file on disk unchanged.
    config.JVLinkAvailable = true;
    const std::string before = ReadFile(dir / "Data/itemjra.dat");
    sisu.LoadJraKinds();
    ASSERT_EQ(sisu.KindCount(Side::JRA), 5);
    EXPECT_EQ(sisu.Code(Side::JRA, 3), "MINTIM");
    EXPECT_EQ(sisu.Caption(Side::JRA, 3), "データマイニング(タイム型)");
    EXPECT_EQ(sisu.Code(Side::JRA, 4), "MINOPP");
    EXPECT_EQ(sisu.FirstMonth(Side::JRA, 4), "200109");
    EXPECT_EQ(sisu.Column4(Side::JRA, 4), "0");
    EXPECT_EQ(ReadFile(dir / "Data/itemjra.dat"), before);
}

TEST_F(SisuTest, AbsentProductFileGivesEmptyLists) {
    config.JVLinkAvailable = true;
    sisu.LoadJraKinds();
    EXPECT_FALSE(sisu.JraKindFileExists());
    EXPECT_EQ(sisu.KindCount(Side::JRA), 0);
    // With no file there are zero kinds, the selector fills are not ok and the day path is empty.
    EXPECT_FALSE(sisu.SelectorItems(Side::JRA, true).ok);
    EXPECT_FALSE(sisu.SideSelectorItems(Side::NAR).ok);
    EXPECT_TRUE(sisu.DayFilePath(Side::JRA, 0, "2024", "0309").empty());
    sisu.ShowIndexNotReady();
    EXPECT_TRUE(prompter.Saw(TSisu::kIndexNotReadyMessage));
}

TEST_F(SisuTest, LooksKindsUpBySavedCode) {
    WriteProducts();
    config.JVLinkAvailable = true;
    sisu.LoadJraKinds();
    const struct {
        bool nar;
        const char* code;
        int position;
    } cases[] = {{false, "ABV", 1},    {false, "ABVJRA", 1}, {false, "NKN", 0},
                 {false, "MINTIM", 3}, {false, "MINOPP", 4}, {true, "ABV", 1},
                 {true, "NKNNAN", 0},  {false, "XYZ", -1},   {true, "HIT", -1}};
    for (const auto& c : cases) {
        prompter.Clear();
        int pos = c.nar ? sisu.FindNarKindByCode(c.code) : sisu.FindJraKindByCode(c.code);
        EXPECT_EQ(pos, c.position) << c.code;
        EXPECT_EQ(prompter.Saw("商品コードが一致しません[商品コード:" + std::string(c.code) + "]"), c.position < 0);
    }
    // NAR kinds were never loaded, yet NAR lookups above succeeded. After the file is removed they
    // fail with the not-found message, so each lookup reads the file.
    fs::remove(dir / "Data/itemnan.dat");
    EXPECT_EQ(sisu.FindNarKindByCode("ABV"), -1);
    EXPECT_TRUE(prompter.Saw("\\itemnan.datが見つかりません"));
}

TEST_F(SisuTest, FamilyAndShortCodes) {
    WriteProducts();
    sisu.LoadJraKinds();
    sisu.LoadNarKinds();
    EXPECT_EQ(sisu.FindKindByFamily("HITNAN"), 2);
    EXPECT_EQ(sisu.FindKindByFamily("ABVNAN"), 1);
    EXPECT_EQ(sisu.FindKindByFamily("MINTIM"), 0);
    EXPECT_EQ(sisu.FindKindByFamily(""), 0);
    const std::pair<const char*, const char*> codes[] = {
        {"ABVJRA", "ABV"}, {"NKNNAN", "NKN"}, {"MINTIM", "MINTIM"}, {"JRANANJRA", ""}, {"JRJRAA", "JRA"}};
    for (auto [code, shortCode] : codes)
        EXPECT_EQ(TSisu::ShortCode(code), shortCode) << code;
}

TEST_F(SisuTest, SelectorContentsAndPositions) {
    WriteProducts();
    config.JRASelectSisuNum = 1;
    // No load call came first, so the fill reads the file itself; stored position 1 plus the empty
    // item gives 2.
    auto fill = sisu.SelectorItems(Side::JRA, true);
    ASSERT_TRUE(fill.ok);
    EXPECT_EQ(fill.items, (std::vector<std::string>{"", "日刊コンピ指数", "AB値 中央", "HIT指数"}));
    EXPECT_EQ(fill.selected, 2);
    // Selector index 0 with an empty item maps to list position -1, whose code is empty.
    EXPECT_EQ(TSisu::ListPosOfSelector(0, true), -1);
    EXPECT_EQ(TSisu::ListPosOfSelector(1, true), 0);
    EXPECT_EQ(sisu.Code(Side::JRA, TSisu::ListPosOfSelector(0, true)), "");
    EXPECT_EQ(sisu.SelectorItems(Side::JRA, false, 2).selected, 2);
    // Stored 7 is past the three kinds, so nothing is selected.
    EXPECT_EQ(sisu.SelectorItems(Side::JRA, false, 7).selected, -1);
    EXPECT_EQ(sisu.SideSelectorItems(Side::NAR).selected, 0);
    // A product file replaced while running shows at the next fill.
    WriteProducts("NKN,NKNJRA,,201604,0,\r\n");
    EXPECT_EQ(sisu.SelectorItems(Side::JRA, false).items.size(), 1u);
}

TEST_F(SisuTest, MiningCollapsedIntoOneItem) {
    WriteProducts();
    config.JVLinkAvailable = true;
    const struct {
        int stored;
        bool empty;
        int selected;
    } cases[] = {{4, false, 3}, {4, true, 4}, {3, false, 3}, {1, true, 2}};
    for (const auto& c : cases) {
        config.JRASelectSisuNum = c.stored;
        auto fill = sisu.SelectorItemsMiningAsOne(c.empty);
        EXPECT_EQ(fill.items.back(), "データマイニング");
        EXPECT_EQ(fill.items.size(), c.empty ? 5u : 4u);
        EXPECT_EQ(fill.selected, c.selected) << c.stored;
    }
}

TEST_F(SisuTest, DayFilePathsAndVendors) {
    // Three lines: a usable one, a blank one, and one whose folder climbs out with "../".
    WriteProducts("NKN,NKNJRA,,201604,0,\r\n\r\nbad,../x,,,,\r\n");
    sisu.LoadJraKinds();
    // The path is program folder / kind folder / year / day plus .DAT; "*" passes through
    // unchanged as a wildcard.
    EXPECT_EQ(sisu.DayFilePath(Side::JRA, 0, "2024", "0309"), dir.Path() / "NKNJRA" / "2024" / "0309.DAT");
    EXPECT_EQ(sisu.DayFilePath(Side::JRA, 0, "2024", "*"), dir.Path() / "NKNJRA" / "2024" / "*.DAT");
    EXPECT_EQ(sisu.KindFolderPath(Side::JRA, 0), dir.Path() / "NKNJRA" / "");
    EXPECT_TRUE(sisu.DayFilePath(Side::JRA, 1, "2024", "0309").empty()); // empty line: a kind without folder
    EXPECT_TRUE(sisu.DayFilePath(Side::JRA, 2, "2024", "0309").empty()); // not a plain folder name
    // Position 3 is past the three kinds.
    EXPECT_TRUE(sisu.DayFilePath(Side::JRA, 3, "2024", "0309").empty());
    EXPECT_EQ(sisu.KindCount(Side::JRA), 3);

    // The JRA setting for NKNJRA lands in config.GetDataNKNJRA. The NAR setting for MINTIM is not
    // kept, so both NAR reads give empty.
    sisu.SetVendorOfKind(Side::JRA, "NKNJRA", "2");
    sisu.SetVendorOfKind(Side::NAR, "MINTIM", "3");
    EXPECT_EQ(config.GetDataNKNJRA, "2");
    EXPECT_EQ(sisu.VendorOfKind(Side::JRA, "NKNJRA"), "2");
    EXPECT_EQ(sisu.VendorOfKind(Side::NAR, "NKNJRA"), "");
    EXPECT_EQ(sisu.VendorOfKind(Side::NAR, "MINTIM"), "");
}
