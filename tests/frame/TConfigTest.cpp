/*
 * Checks how TConfig loads and saves the INI settings file and the per-user store that holds
 * account data. The fixture pins the clock to 2024-03-09 20:15 and, inside a temporary folder,
 * backs a UserStore with an in-memory secret store. Loading fills typed fields and falls back to
 * defaults on bad values. Saving, under the file's lock, merges only the keys this config changed
 * into the file as it is on disk, refuses text that would add lines, and is refused entirely after
 * a failed load until a later load succeeds.
 */
#include "frame/TConfig.h"
#include "frame/ExceptionLog.h"
#include "platform/Cp932.h"
#include "platform/UserStore.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <thread>

using namespace varnello;
using namespace varnello::test;

namespace {

// store is declared after dir because it builds its file path from dir.
struct ConfigFixture : ::testing::Test {
    ConfigFixture() {
        SetClockForTesting([] { return DateTime{{2024, 3, 9}, 20, 15, 0, 0}; });
    }
    ~ConfigFixture() override { SetClockForTesting(nullptr); }
    // Test text is written in UTF-8 and converted to CP932 before it reaches the file.
    void WriteIni(const std::string& utf8) { WriteFile(dir / "Varnello.ini", Utf8ToCp932(utf8)); }
    std::filesystem::path IniPath() const { return dir / "Varnello.ini"; }
    TempDir dir;
    MemorySecretStore secrets;
    UserStore store{dir / "cfg/registry.ini", &secrets};
};

} // namespace

// The date defaults follow the pinned clock: each keeps the 20:15:00 time on an earlier day, so
// they change whenever the pinned clock is changed. DbDir ends with a separator.
TEST_F(ConfigFixture, MissingFileGivesDefaults) {
    TConfig c(dir.Path(), &store);
    c.LoadFromIni();
    EXPECT_EQ(c.MainFormWidth, 975);
    EXPECT_EQ(c.MainFormHeight, 730);
    EXPECT_EQ(c.CommitKensuJV, 500);
    EXPECT_EQ(c.BgColor2, 13408767);
    EXPECT_TRUE(c.SolvOutputChkABVJRA);
    EXPECT_EQ(c.edtTime, "15");
    EXPECT_EQ(c.RACE, "20240302201500");
    EXPECT_EQ(c.LatestDateNKNNAN, "20240305201500");
    EXPECT_EQ(c.LatestDate, "20240209201500");
    EXPECT_EQ(c.UmaConnCheckMonth, "202402");
    EXPECT_EQ(c.DbDir, dir.Path() / "db" / "");
    EXPECT_EQ(c.ShushiKanriRaceHeight, 168);
}

// The bytes before the first section are ignored. A non-number, a number outside the field's
// range, or an option outside its allowed values each falls back to the default.
TEST_F(ConfigFixture, GarbageAndWrongTypesGiveDefaults) {
    WriteIni("\xFF\xFE garbage\r\n[FormSize]\r\nMainFormWidth=wide\r\nMainFormHeight=800\r\n"
             "ColShushiKanriDetailKaime=99999\r\n[Option]\r\nDenmaWideTekiyo=1\r\nDenmaFukushoTekiyo=300\r\n");
    TConfig c(dir.Path(), &store);
    c.LoadFromIni();
    EXPECT_EQ(c.MainFormWidth, 975);
    EXPECT_EQ(c.MainFormHeight, 800);
    EXPECT_EQ(c.ColShushiKanriDetailKaime, 178); // does not fit 16 bits
    EXPECT_EQ(c.DenmaWideTekiyo, 1);
    EXPECT_EQ(c.DenmaFukushoTekiyo, 0);
}

// Between this config's load and its save another writer adds a section, and the save must keep
// both that section and the untouched KensakuJyoken key. chkSokuhoTimer keeps the file's "1"
// because it is written only when JVLinkAvailable is set, as the second save shows by writing "0".
TEST_F(ConfigFixture, SaveRoundTripsAndKeepsOtherSections) {
    WriteIni("[KensakuJyoken]\r\nJoken1=abc\r\n[Option]\r\nchkSokuhoTimer=1\r\nedtTime=30\r\n");
    TConfig c(dir.Path(), &store);
    c.LoadFromIni();
    c.MainFormMaximize = true;
    c.TohyoJokenOdds = "1.5";
    c.ShushiKanriRaceHeight = 200;
    c.chkSokuhoTimer = false; // without JV-Link this is not written
    // A screen writes its own section in the meantime.
    IniFile screen(c.IniPath());
    screen.Load();
    screen.WriteString("BakenSimulation", "Kind", "2");
    screen.Save();
    ASSERT_TRUE(c.SaveToIni());

    IniFile saved(c.IniPath());
    ASSERT_TRUE(saved.Load());
    EXPECT_EQ(saved.ReadString("KensakuJyoken", "Joken1", ""), "abc");
    EXPECT_EQ(saved.ReadString("BakenSimulation", "Kind", ""), "2");
    EXPECT_EQ(saved.ReadString("FormSize", "MainFormMaximize", ""), "1");
    EXPECT_EQ(saved.ReadString("Option", "chkSokuhoTimer", ""), "1");
    EXPECT_EQ(saved.ReadString("Option", "edtTime", ""), "30");

    TConfig again(dir.Path(), &store);
    again.LoadFromIni();
    EXPECT_TRUE(again.MainFormMaximize);
    EXPECT_EQ(again.TohyoJokenOdds, "1.5");
    EXPECT_EQ(again.ShushiKanriRaceHeight, 200);

    again.JVLinkAvailable = true;
    again.chkSokuhoTimer = false;
    ASSERT_TRUE(again.SaveToIni());
    saved.Load();
    EXPECT_EQ(saved.ReadString("Option", "chkSokuhoTimer", ""), "0");
}

// An entry is six comma-separated items: the first is the on flag and the third is the ID. Five
// items or a flag of 0 leave the slot unused, and a quoted label is accepted. With slots 1 and 4
// both on, slot 4 is chosen. Each case gets its own folder so that entries do not leak between
// cases.
TEST_F(ConfigFixture, IpatAccountInUse) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> values;
        int slot;
        std::string inetId;
    } cases[] = {
        {{{"IPATCODE1", "1,main,AAAA0001,KANY0001,1111,2222"}}, 1, "AAAA0001"},
        {{{"IPATCODE1", "1,a,AAAA0001,K1,1111,2222"}, {"IPATCODE4", "1,b,BBBB0004,K4,4444,5555"}}, 4, "BBBB0004"},
        {{{"IPATCODE2", "1,five,items,only,1234"}}, 0, ""},
        {{{"IPATCODE3", "0,off,CCCC0003,K3,3333,4444"}}, 0, ""},
        {{{"IPATCODE5", "1,\"my label\",DDDD0005,K5,5555,6666"}}, 5, "DDDD0005"},
    };
    for (const auto& c : cases) {
        TempDir d;
        MemorySecretStore s;
        UserStore u(d / "registry.ini", &s);
        for (const auto& [name, value] : c.values)
            ASSERT_TRUE(u.WriteString(name, value));
        TConfig config(d.Path(), &u);
        config.LoadFromReg();
        EXPECT_EQ(config.IpatSlot, c.slot);
        EXPECT_EQ(config.IpatInetId, c.inetId);
    }
    TConfig none(dir.Path(), &store);
    none.LoadFromReg();
    EXPECT_EQ(none.IpatSlot, 0);
    EXPECT_EQ(none.BrantisID, "");
}

// SaveToReg returns 0 on success, and the values come back through a second config on the same
// store.
TEST_F(ConfigFixture, VendorAccountsRoundTripAndFailuresReportMinus999) {
    ScriptedPrompter prompter;
    ExceptionLog exceptions(dir / "logs", "varnello");
    TConfig c(dir.Path(), &store);
    c.SetReporting(&prompter, &exceptions);
    c.BrantisID = "b-user";
    c.BrantisPass = "b-pass";
    c.QuorvaneID = "q";
    EXPECT_EQ(c.SaveToReg(), 0);
    TConfig back(dir.Path(), &store);
    back.LoadFromReg();
    EXPECT_EQ(back.BrantisPass, "b-pass");
    EXPECT_EQ(back.QuorvaneID, "q");

    // The store's file would lie under Varnello.ini, which the next line turns into a plain file,
    // so every write through this store fails.
    UserStore broken(dir / "Varnello.ini" / "cannot", nullptr);
    WriteFile(dir / "Varnello.ini", "");
    TConfig failing(dir.Path(), &broken);
    failing.SetReporting(&prompter, &exceptions);
    failing.VarnelloID = "new@example.com";
    // A failing save returns -999 and keeps the new value in memory. It also shows a message and
    // logs the exception under the method name.
    EXPECT_EQ(failing.SaveToReg("2"), -999);
    EXPECT_EQ(failing.VarnelloID, "new@example.com");
    EXPECT_TRUE(prompter.Saw("IDまたはメールアドレス・パスワード保存に失敗しました。"));
    EXPECT_NE(Cp932ToUtf8(ReadFile(dir / "logs/error.log")).find("MethodName：TConfig.SaveToReg"), std::string::npos);
}

TEST_F(ConfigFixture, LastFetchBalanceSnapshotAndSolvantaFolder) {
    WriteIni("[CustomSetting]\r\nSolvantaDir=C:\\Solvanta\\\\\r\n");
    TConfig c(dir.Path(), &store);
    c.LoadFromIni();
    // A JV-side key does not touch the NV-side RACE value, and an unknown fetch key leaves the
    // output alone.
    EXPECT_EQ(c.SolvantaDir, "C:\\Solvanta\\"); // one trailing separator removed, a second stays
    std::string v = "unchanged";
    c.GetLastFetchJV("TOKU", v);
    EXPECT_EQ(v, "unchanged");
    c.SetLastFetchNV("RACE", "20240301000000");
    c.GetLastFetchNV("RACE", v);
    EXPECT_EQ(v, "20240301000000");
    c.SetLastFetchJV("DIFF", "x");
    EXPECT_NE(c.RACE, "x");

    // The starting amount is 50000 + 3000 - 1000 = 52000. At 20:15 the balance day is already
    // 2024-03-10. The values are written to the file at once.
    c.SetPatZandaka(3000, 1000, 50000);
    EXPECT_EQ(c.PatKaishiKingaku, 52000);
    EXPECT_EQ(c.PatZandakaTime, "03/09 20:15");
    EXPECT_EQ(c.PatZandakaDay, (Date{2024, 3, 10}));
    EXPECT_TRUE(std::filesystem::exists(c.IniPath()));

    c.RakutenLoggedIn = true;
    EXPECT_FALSE(c.RakutenReloginNeeded());
    c.RakutenPin[1] = "9999";
    EXPECT_TRUE(c.RakutenReloginNeeded());
}

// Section and key names match regardless of case, and a missing key gives nothing. SetIniValue
// checks the text against the field's type and range before accepting it, and accepted values
// survive a save and reload.
TEST_F(ConfigFixture, SettingsByName) {
    TConfig c(dir.Path(), &store);
    c.LoadFromIni();
    EXPECT_EQ(c.IniValue("formsize", "mainformwidth"), "975");
    EXPECT_FALSE(c.IniValue("Nope", "Key"));
    EXPECT_FALSE(c.SetIniValue("FormSize", "MainFormWidth", "wide"));
    EXPECT_FALSE(c.SetIniValue("Option", "DenmaWideTekiyo", "300"));
    EXPECT_TRUE(c.SetIniValue("Tohyo", "TohyoJokenOddsRange", "1"));
    EXPECT_TRUE(c.SetIniValue("Link", "JVLinkDir", "/srv/jv"));
    ASSERT_TRUE(c.SaveToIni());
    TConfig back(dir.Path(), &store);
    back.LoadFromIni();
    EXPECT_TRUE(back.TohyoJokenOddsRange);
    EXPECT_EQ(back.IniValue("Link", "JVLinkDir"), "/srv/jv");
}

// A failed load blocks every save, so the defaults in memory cannot overwrite a file that exists
// but could not be read. The error text names the file.
TEST_F(ConfigFixture, AFileThatCouldNotBeReadIsNeverSavedOver) {
    // A folder where the file should be cannot be read as one.
    std::filesystem::create_directories(dir / "Varnello.ini");
    TConfig c(dir.Path(), &store);
    EXPECT_FALSE(c.LoadFromIni());
    EXPECT_NE(c.IniLoadError().find("Varnello.ini"), std::string::npos);
    EXPECT_EQ(c.MainFormWidth, 975);
    // Readable again by the time of the save: the defaults in memory must not replace it.
    std::filesystem::remove(dir / "Varnello.ini");
    WriteIni("[FormSize]\r\nMainFormWidth=1280\r\n[Mine]\r\nKeep=1\r\n");
    const std::string before = ReadFile(dir / "Varnello.ini");
    std::string err;
    EXPECT_FALSE(c.SaveToIni(&err));
    EXPECT_FALSE(err.empty());
    EXPECT_EQ(ReadFile(dir / "Varnello.ini"), before);
    // A later load that succeeds lifts the refusal.
    EXPECT_TRUE(c.LoadFromIni());
    EXPECT_EQ(c.MainFormWidth, 1280);
    EXPECT_TRUE(c.SaveToIni());
}

// Values containing line ends, section names containing brackets or line ends, and keys containing
// "=" are all refused, because each could add lines that the file would read as other settings.
TEST_F(ConfigFixture, SettingsThatWouldWriteOtherSettingsAreRefused) {
    TConfig c(dir.Path(), &store);
    c.LoadFromIni();
    EXPECT_FALSE(c.SetIniValue("Tohyo", "TohyoJokenOdds", "1.5\r\n[Link]\r\nJVLinkDir=/etc"));
    EXPECT_FALSE(c.SetIniValue("Link]\r\n[Link", "JVLinkDir", "/etc"));
    EXPECT_FALSE(c.SetIniValue("Link", "JVLinkDir=/etc", "x"));
    // A screen that puts a line end into a field: that key keeps its stored value, the rest is saved.
    c.TohyoJokenOdds = "1.5\r\n[Link]\r\nJVLinkDir=/etc";
    c.MainFormWidth = 1000;
    ASSERT_TRUE(c.SaveToIni());
    TConfig back(dir.Path(), &store);
    back.LoadFromIni();
    EXPECT_EQ(back.TohyoJokenOdds, "");
    EXPECT_EQ(back.MainFormWidth, 1000);
    EXPECT_FALSE(back.Ini().ValueExists("Link", "JVLinkDir"));
}

// A save rewrites only the keys this config changed since its load, into the file as it is now, so
// comments, key order and other writers' keys all stay.
TEST_F(ConfigFixture, ASaveWritesOnlyWhatThisProgramChangedIntoTheFileAsItIsNow) {
    const std::string small = "; mine\r\n[FormSize]\r\nMainFormWidth=1280\r\n[DataImport]\r\nRACE=20240101000000\r\n";
    WriteFile(dir / "Varnello.ini", small);
    // A one-off change (as "config set" makes it) leaves a small file small: one line changes.
    {
        TConfig once(dir.Path(), &store);
        once.LoadFromIni();
        ASSERT_TRUE(once.SetIniValue("FormSize", "MainFormWidth", "1000"));
        ASSERT_TRUE(once.SaveToIni());
        EXPECT_EQ(ReadFile(dir / "Varnello.ini"),
                  "; mine\r\n[FormSize]\r\nMainFormWidth=1000\r\n[DataImport]\r\nRACE=20240101000000\r\n");
    }
    // A long-running program loaded the file before another one changed it.
    TConfig longRun(dir.Path(), &store);
    longRun.LoadFromIni();
    {
        TConfig other(dir.Path(), &store);
        other.LoadFromIni();
        ASSERT_TRUE(other.SetIniValue("DataImport", "RACE", "20240301000000"));
        ASSERT_TRUE(other.SetIniValue("VendorSites", "Product", "https://example.com"));
        other.TohyoTanka = 300;
        ASSERT_TRUE(other.SaveToIni());
    }
    longRun.LatestDate = "20240305000000";
    ASSERT_TRUE(longRun.SaveToIni());
    // Its own change is written; what the other wrote is kept, and nothing else is added.
    IniFile saved(IniPath());
    ASSERT_TRUE(saved.Load());
    EXPECT_EQ(saved.ReadString("DataImport", "RACE", ""), "20240301000000");
    EXPECT_EQ(saved.ReadString("DataImport", "LatestDate", ""), "20240305000000");
    EXPECT_EQ(saved.ReadString("VendorSites", "Product", ""), "https://example.com");
    EXPECT_EQ(saved.ReadInteger("Tohyo", "TohyoTanka", 0), 300);
    EXPECT_EQ(saved.ReadInteger("FormSize", "MainFormWidth", 0), 1000);
    // Only keys that were already in the file or were changed get written, so the defaults never
    // fill the file.
    EXPECT_EQ(saved.Keys("FormSize").size(), 1u);
    EXPECT_EQ(saved.Keys("DataImport").size(), 2u);
    // The value another program wrote is read where it is used, without a new load.
    EXPECT_EQ(longRun.CurrentIniValue("VendorSites", "Product"), "https://example.com");
    EXPECT_EQ(longRun.CurrentIniValue("FormSize", "MainFormWidth"), "1000");
    EXPECT_EQ(longRun.CurrentIniValue("Option", "edtTime"), "15"); // the default when the file lacks it
    // A save that changes nothing leaves the file's bytes alone.
    const std::string before = ReadFile(dir / "Varnello.ini");
    ASSERT_TRUE(longRun.SaveToIni());
    EXPECT_EQ(ReadFile(dir / "Varnello.ini"), before);
}

TEST_F(ConfigFixture, ProgramsSavingAtOnceLoseNoChange) {
    // Each writer loads, changes a key of its own and saves, again and again: the file's lock
    // makes every read-change-write one step, so no writer undoes another's change.
    constexpr int kWriters = 4, kRounds = 25;
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w)
        writers.emplace_back([&, w] {
            for (int round = 1; round <= kRounds; ++round) {
                // With no user store, only the INI file is used.
                TConfig c(dir.Path(), nullptr);
                c.LoadFromIni();
                c.SetIniValue("Writers", "W" + std::to_string(w), std::to_string(round));
                c.SaveToIni();
            }
        });
    for (std::thread& t : writers)
        t.join();
    IniFile saved(IniPath());
    ASSERT_TRUE(saved.Load());
    // Each writer's last round wrote kRounds, so any lower value means one save lost another
    // writer's change.
    for (int w = 0; w < kWriters; ++w)
        EXPECT_EQ(saved.ReadInteger("Writers", "W" + std::to_string(w), 0), kRounds) << w;
}
