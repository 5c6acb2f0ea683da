/*
 * Tests TLinkImport against two links: ScriptedLink, which replays queued results and records each
 * component call, and FolderLink, which serves records from files under a temporary folder. The
 * ImportTest fixture pins the clock to a fixed moment on kToday and builds the config, log, table
 * writer, progress sink and cancel token that each importer shares. Each test runs one import
 * entry point and then checks the return code, memo and log lines, the component call order, the
 * table files on disk, and whether config.RACE (the from-time) moved. FolderImportTest adds stored
 * and real-time files on disk, damaged records and a file system that fails at a chosen call.
 */
#include "acquisition/LinkImport.h"

#include "frame/TConfig.h"
#include "frame/TErrorLog.h"
#include "platform/FileIo.h"
#include "platform/FolderLink.h"
#include "store/TOddsTables.h"
#include "store/TRace.h"
#include "support/FaultFileSystem.h"
#include "support/LayoutRecords.h"
#include "support/RaceFixtures.h"
#include "support/ScriptedLink.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace varnello {
namespace {

namespace fs = std::filesystem;
using namespace test;

// Records every memo line and bar position.
struct RecordingProgress : ImportProgress {
    // Memo lines in arrival order; Has matches a whole line exactly, unlike Logged, which matches
    // any substring of a log line.
    std::vector<std::string> memo;
    // Each ReadBar position in call order, so a test can check that a given position was reached
    // and what the last one was.
    std::vector<int64_t> readPositions;
    // Maximum from the most recent ReadBar call; stays -1 if the import never drew the bar.
    int64_t readMax = -1;
    // Runs on every Wait, so a test can act while the import waits for downloads, for example by
    // deleting the download folder.
    std::function<void()> onWait;
    void Memo(const std::string& line) override { memo.push_back(line); }
    void ReadBar(int64_t maximumKb, int64_t positionKb) override {
        readMax = maximumKb;
        readPositions.push_back(positionKb);
    }
    // Returns at once, ignoring the interval and the token, so any cancellation has to come from
    // the shared CancelToken being set elsewhere.
    void Wait(int, const CancelToken&) override {
        if (onWait) onWait();
    }
    bool Has(const std::string& line) const { return std::find(memo.begin(), memo.end(), line) != memo.end(); }
};

// Table writer that only notes what the import does with it.
struct RecordingTables : TJVTables {
    using TJVTables::TJVTables;
    // Open and close events in order; each close carries the reflected count at that moment, so
    // the test can read off where commits fell.
    std::vector<std::string> events;
    int reflected = 0;
    // Only kind "O1" opens; any other kind returns -903, so tests using this writer feed it O1
    // records.
    int OpenTables(std::string_view kind) override {
        events.push_back("open " + std::string(kind));
        return kind == "O1" ? 0 : -903;
    }
    // Returns 0 whether it commits or aborts; the outcome is recorded only in the event string.
    int CloseTables(std::string_view kind, bool commit) override {
        events.push_back("close " + std::string(kind) + (commit ? " commit@" : " abort@") + std::to_string(reflected));
        return 0;
    }
    // Counts the record and stores nothing.
    int ReflectRecord(std::string_view) override {
        ++reflected;
        return 0;
    }
};

// The same day the pinned clock reports, used as the race date in fixtures and as the expected
// real-time key.
constexpr const char* kToday = "20261212";

class ImportTest : public ::testing::Test {
protected:
    // The clock is pinned before the config loads. RACE is set earlier than kToday so a test can
    // tell whether a run adopted a new from-time. The log dialog is turned off so errors only
    // write lines.
    ImportTest() {
        SetClockForTesting([] { return DateTime{{2026, 12, 12}, 10, 0, 0, 0}; });
        config.LoadFromIni();
        config.RACE = "20261201000000";
        log.SetShowDialog(false);
    }
    // Passing an empty function undoes the pinned clock so later tests are not affected.
    ~ImportTest() override { SetClockForTesting({}); }

    // Poll interval 0 makes each download wait loop without delay; the importer shares this
    // fixture's config, log, progress and cancel token.
    TLinkImport Importer(LinkComponent& l, TOddsTables& t, Side side = Side::JRA) {
        TLinkImport imp(side, l, t, config, &log, progress, cancel);
        imp.SetPollInterval(0);
        return imp;
    }
    // Substring search over every log line; the tests match on a tail of the logged message.
    bool Logged(const std::string& text) const {
        for (const auto& l : log.Lines())
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    // Table files sit at db/JRA/<kind>/2026/<MMDD>.DAT; the default day "1212" is kToday's file.
    fs::path Table(const char* kind, const char* day = "1212") const {
        return dir.Path() / "db" / "JRA" / kind / "2026" / (std::string(day) + ".DAT");
    }

    // Declared first because the config and log below are built from its path, and members are
    // initialized in declaration order.
    TempDir dir;
    TConfig config{dir.Path(), nullptr};
    TErrorLog log{dir / "logs", nullptr};
    // Default table writer that writes the DAT files under the temporary folder.
    TJVTables tables{config, &log};
    ScriptedLink link;
    RecordingProgress progress;
    CancelToken cancel;
};

// Race n on kToday at course "05" unless another course is given.
RaceId Race(int n, const char* course = "05") {
    return {kToday, course, n};
}

// Open returns -1 (nothing new), yet the run still fetches the race day through two real-time
// sessions.
TEST_F(ImportTest, DifferentialRunWithNothingNewStillFetchesTheRaceDay) {
    link.QueueResult("Open", -1);
    link.AddFile("0B15.txt", {MakeHR(Race(1))});
    auto imp = Importer(link, tables);
    EXPECT_EQ(imp.RunImport({"RACE", config.RACE, 1}, ImportMode::Differential), -1);
    EXPECT_TRUE(progress.Has("新規データはありません"));
    EXPECT_TRUE(progress.Has("中央競馬　速報系データのインポート開始"));
    EXPECT_TRUE(progress.Has("中央競馬　速報系データのインポート終了"));
    // Race, runner and payout records from "0B15", the day's changes from "0B14".
    EXPECT_EQ(link.CallSummary(), "Init Open Close Init RTOpen Read* Close Init RTOpen Read* Close");
    // Calls() indexes Init 0, Open 1, Close 2, Init 3, RTOpen 4, so entry 4 is the first real-time
    // open, keyed by spec "0B15" and kToday.
    EXPECT_EQ(link.Calls()[4].args, (std::vector<std::string>{"0B15", kToday}));
    const auto rtOpens = std::count_if(link.Calls().begin(), link.Calls().end(), [](const auto& c) {
        return c.name == "RTOpen" && c.args == std::vector<std::string>{"0B14", kToday};
    });
    // The change spec is opened exactly once, not once per race.
    EXPECT_EQ(rtOpens, 1);
    // A result of -1 leaves the from-time where it was.
    EXPECT_EQ(config.RACE, "20261201000000");
    // The HR table exists because the race-day fetch wrote it even though the stored open found
    // nothing new.
    EXPECT_TRUE(fs::exists(Table("HR")));
    EXPECT_TRUE(Logged("[JRA-VAN Data Lab.データ インポート処理] 速報系ダウンロード実行（0B15,20261212）"));
    EXPECT_TRUE(Logged("[JRA-VAN Data Lab.データ インポート処理] 速報系ダウンロード実行（0B14,20261212）"));
}

// Cancelling while the import waits on Status makes it call Cancel on the component, then Close,
// and return kImportCancelled.
TEST_F(ImportTest, StopDuringTheDownloadWaitCancelsTheComponent) {
    // Three files to read and three downloads pending, so the import polls Status before it reads
    // anything.
    link.SetOpenOutputs(3, 3, "20261212180000");
    link.QueueStatus({0, 1, 1, 1});
    link.SetObserver([&](const ScriptedLink::Call& c) {
        // The cancel fires on the second Status call, while downloads are still pending.
        if (c.name == "Status" && link.CountOf("Status") == 2) cancel.Cancel();
    });
    auto imp = Importer(link, tables);
    EXPECT_EQ(imp.ImportStored({"RACE", config.RACE, 1}), kImportCancelled);
    EXPECT_EQ(link.CallSummary(), "Init Open Status* Cancel Close");
    EXPECT_TRUE(progress.Has("> ダウンロード キャンセル"));
    EXPECT_TRUE(progress.Has("ダウンロードできませんでした"));
    EXPECT_EQ(config.RACE, "20261201000000");
}

// With CommitKensuJV at 500 and 1200 records, commits fall at 500 and 1000 and at the end of the
// file (1200), with the tables reopened after each commit.
TEST_F(ImportTest, CommitsEveryCommitKensuRecordsAndAtTheFileEnd) {
    config.CommitKensuJV = 500;
    RecordingTables rec(config, &log);
    link.SetOpenOutputs(1, 0, "20261212180000");
    link.AddFile("O1.txt", std::vector<std::string>(1200, "O1 record"));
    link.AddEnd();
    auto imp = Importer(link, rec);
    EXPECT_EQ(imp.ImportStored({"RACE", config.RACE, 1}), 0);
    EXPECT_EQ(rec.events, (std::vector<std::string>{"open O1", "close O1 commit@500", "open O1", "close O1 commit@1000",
                                                    "open O1", "close O1 commit@1200"}));
    EXPECT_TRUE(progress.Has("> O1.txt 1200件"));
    EXPECT_TRUE(progress.Has("全件DBに反映されました"));
    // A fully successful run adopts the stamp returned by Open as the new from-time and writes it
    // to the ini file as well.
    EXPECT_EQ(config.RACE, "20261212180000");
    EXPECT_EQ(config.Ini().ReadString("DataImport", "RACE", ""), "20261212180000");
}

// A kind the import does not want is skipped with one Skip call, and its size still moves the read
// bar.
TEST_F(ImportTest, UnwantedKindsAreSkippedWholeAndCountTowardTheProgress) {
    link.SetOpenOutputs(2, 0, "20261212180001");
    // A total of 7000 bytes gives a bar maximum of 7; the 5000-byte skipped file alone moves the
    // bar to 5.
    link.SetTotalSize(7000);
    link.AddFile("RA.txt", {"RA one", "RA two"}, 5000);
    link.AddFile("O1.txt", {MakeO1(Race(1))}, 2000);
    link.AddEnd();
    auto imp = Importer(link, tables);
    EXPECT_EQ(imp.ImportStored({"RACE", config.RACE, 1}), 0);
    EXPECT_TRUE(progress.Has("> RA.txt (RA) スキップ"));
    EXPECT_EQ(link.CountOf("Skip"), 1);
    EXPECT_EQ(progress.readMax, 7);
    EXPECT_NE(std::find(progress.readPositions.begin(), progress.readPositions.end(), 5), progress.readPositions.end());
    // The bar ends at the maximum once the 2000-byte O1 file has been read.
    EXPECT_EQ(progress.readPositions.back(), 7);
    EXPECT_EQ(imp.Totals().skippedFiles, 1);
    EXPECT_EQ(imp.Totals().files, 1);
    // Only the wanted O1 record reaches its table; nothing from the skipped RA file does.
    EXPECT_EQ(SplitLines(ReadFile(Table("O1"))), std::vector<std::string>{MakeO1(Race(1))});
}

// Maps Open results and Status sequences to return codes: -1 passes through, -401 and a -502
// status stop the run with -905, and -116 or a status of 4 give -900.
TEST_F(ImportTest, OpenAndWaitResultsAreMapped) {
    struct Case {
        int open;
        std::vector<int> status;
        int expected;
        std::vector<std::string> memo;
    } cases[] = {
        {-1, {}, -1, {"新規データはありません"}},
        {-401, {}, -905, {"> ダウンロード・エラー：JV-Link内部エラー", "処理を中止します"}},
        {-116, {}, -900, {"ダウンロードできませんでした", "ダウンロード・エラーコード = -116"}},
        {0, {1, -502}, -905, {"> ダウンロード・エラー：ダウンロード失敗", "処理を中止します"}},
        {0, {4}, -900, {"ダウンロードできませんでした", "ダウンロード・エラーコード = -900"}},
    };
    // Each case gets a fresh ScriptedLink so queued results do not carry over; the memo is
    // cleared, but the log and config are shared.
    for (const Case& c : cases) {
        ScriptedLink l;
        l.QueueResult("Open", c.open);
        l.SetOpenOutputs(3, 3, "20261212180000");
        for (int s : c.status)
            l.QueueStatus({s});
        progress.memo.clear();
        auto imp = Importer(l, tables);
        EXPECT_EQ(imp.RunImport({"RACE", config.RACE, 1}, ImportMode::Differential), c.expected) << c.open;
        for (const auto& m : c.memo)
            EXPECT_TRUE(progress.Has(m)) << c.open << " " << m;
        // Every case closes the component at least once, whether or not the run failed.
        EXPECT_EQ(l.CountOf("Close") >= 1, true);
        // A stopped import ends at once: no end line, no race-day fetch.
        EXPECT_EQ(progress.Has("中央競馬　蓄積系データのインポート終了"), c.expected != -905) << c.open;
        // The race-day fetch runs after every result except -905, matching the end-line check
        // above.
        EXPECT_EQ(l.Called("RTOpen"), c.expected != -905) << c.open;
        // No case here moves the from-time.
        EXPECT_EQ(config.RACE, "20261201000000");
    }
}

// A -403 read code is returned unchanged; the memo lines are the same for both sides, but the
// logged message differs by side.
TEST_F(ImportTest, ReadErrorsOfTheComponentAreLoggedPerSide) {
    for (Side side : {Side::JRA, Side::NAR}) {
        // JRA runs against the JV kind of link and NAR against the NV kind.
        ScriptedLink l(side == Side::JRA ? LinkKind::JV : LinkKind::NV);
        l.SetOpenOutputs(1, 0, "20261212180000");
        // One good record comes before the error, so the failure happens mid-file.
        l.AddRecord("O1 x", "bad.txt");
        l.AddReadCode(-403, "bad.txt");
        progress.memo.clear();
        RecordingTables rec(config, &log);
        auto imp = Importer(l, rec, side);
        EXPECT_EQ(imp.ImportStored({"RACE", "20261201000000", 1}), -403);
        EXPECT_TRUE(progress.Has("> bad.txt エラー-403"));
        EXPECT_TRUE(progress.Has("読込処理エラーコード = -403"));
        EXPECT_TRUE(
            Logged(side == Side::JRA
                       ? "JVRead()でエラー発生  ダウンロードしたファイルが異常（データ内容）"
                       : "ExecNVReadChikuseki#NVRead()でエラー発生：ダウンロードしたファイルが異常（データ内容）"));
    }
}

// Builds import parameters from mode inputs or refuses them with a message. For example,
// Individual with "20261205" and "093000" gives "20261205093000" with option 1, or option 3 when
// the last flag is set.
TEST_F(ImportTest, ModeParametersAndTheirRefusals) {
    struct Case {
        Side side;
        ImportModeInputs in;
        bool ok;
        std::string fromOrMessage;
        int option;
    } cases[] = {
        {Side::JRA, {ImportMode::Differential}, true, "20261201000000", 1},
        {Side::JRA, {ImportMode::Individual, true, "20261205", "093000", false}, true, "20261205093000", 1},
        {Side::JRA, {ImportMode::Individual, true, "20261205", "093000", true}, true, "20261205093000", 3},
        {Side::JRA, {ImportMode::Individual, true, "20261205", "", false}, false, "日付・時刻の指定が不正です", 0},
        {Side::JRA,
         {ImportMode::Individual, false, "20261205", "093000"},
         false,
         "取得対象データ種別が指定されていません",
         0},
        {Side::JRA, {ImportMode::Setup, true, "", "", false, true, "2024", "3"}, true, "20240301000000", 3},
        {Side::JRA,
         {ImportMode::Setup, true, "", "", false, true, "1985", "1"},
         false,
         "開始年は1986年以降である必要があります",
         0},
        {Side::JRA, {ImportMode::Setup, true, "", "", false, true, "20x4", "1"}, false, "開始年の指定が不正です", 0},
        {Side::JRA, {ImportMode::Setup, true, "", "", false, true, "2024", ""}, false, "開始月の指定が不正です", 0},
        {Side::JRA,
         {ImportMode::Setup, true, "", "", false, false, "2024", "1"},
         false,
         "取得対象データ種別が指定されていません",
         0},
        {Side::NAR,
         {ImportMode::Setup, true, "", "", false, true, "2009", "1"},
         false,
         "開始年は2010年以降である必要があります",
         0},
        {Side::NAR, {ImportMode::Setup, true, "", "", false, true, "2010", "12"}, true, "20101201000000", 3},
    };
    // The successful Setup cases give option 3 and a from-time at the first of the chosen month,
    // for example year 2024, month 3 gives "20240301000000". The lowest accepted start year is
    // 1986 for JRA and 2010 for NAR.
    for (const Case& c : cases) {
        const auto r = MakeImportParameters(c.side, c.in, "20261201000000");
        EXPECT_EQ(r.ok, c.ok) << c.fromOrMessage;
        if (c.ok) {
            EXPECT_EQ(r.parameters.fromTime, c.fromOrMessage);
            EXPECT_EQ(r.parameters.option, c.option);
            // Every accepted case here uses spec "RACE".
            EXPECT_EQ(r.parameters.dataSpec, "RACE");
        } else {
            EXPECT_EQ(r.message, c.fromOrMessage);
        }
    }
    // The four-character version "0490" is shown as one dot-separated digit per part after the
    // first: "4.9.0".
    EXPECT_EQ(LinkVersionDisplay("0490"), "4.9.0");
}

// The observer throws when Open is called, in Individual mode for both sides.
TEST_F(ImportTest, AnExceptionOfTheOpenStopsTheLocalImportAndNeverClearsTheFromTime) {
    for (Side side : {Side::JRA, Side::NAR}) {
        ScriptedLink l(side == Side::JRA ? LinkKind::JV : LinkKind::NV);
        l.SetObserver([](const ScriptedLink::Call& c) {
            if (c.name == "Open") throw std::runtime_error("component gone");
        });
        progress.memo.clear();
        RecordingTables rec(config, &log);
        auto imp = Importer(l, rec, side);
        const int rc = imp.RunImport({"RACE", "20261201000000", 1}, ImportMode::Individual);
        // NAR stops and returns kImportException, and its memo and log lines carry return code 0.
        if (side == Side::NAR) {
            EXPECT_EQ(rc, kImportException);
            EXPECT_TRUE(progress.Has("> 蓄積系ダウンロード　例外発生：0"));
            EXPECT_TRUE(progress.Has("処理を中止します"));
            EXPECT_TRUE(Logged("蓄積系ダウンロード　例外発生：リターンコード：0"));
        } else {
            // JRA goes on to read (nothing) as the component answers.
            EXPECT_TRUE(Logged("蓄積系ダウンロード 例外発生"));
        }
        // Both sides still close the component, and neither moves RACE nor changes the length of
        // RACENV.
        EXPECT_TRUE(l.Called("Close"));
        EXPECT_EQ(config.RACE, "20261201000000");
        EXPECT_EQ(config.RACENV.size(), 14u);
    }
}

// The folder-backed link end to end.
class FolderImportTest : public ImportTest {
protected:
    // Writes the records with CRLF endings into stored/RACE under the folder link root, where the
    // link serves stored data from.
    void Stored(const std::string& name, const std::vector<std::string>& records) {
        WriteFile(dir / "link" / "jv" / "stored" / "RACE" / name, JoinLinesCrLf(records));
    }
    // Folder-backed link rooted at dir/link/jv; each test fills its stored and realtime
    // subfolders.
    FolderLink folder{LinkKind::JV, dir / "link" / "jv"};
};

// Three ways to damage the second of three records: truncated to 900 characters, a control byte at
// offset 100, and an impossible date written at offset 11.
TEST_F(FolderImportTest, ADamagedRecordEndsTheReadAndLeavesTheTablesAsBeforeIt) {
    const std::string r1 = MakeO1(Race(1)), r3 = MakeO1(Race(3)), stored5 = MakeO1(Race(5));
    std::string wrongLength = MakeO1(Race(2)).substr(0, 900);
    std::string control = MakeO1(Race(2));
    control[100] = '\x01';
    std::string badDate = MakeO1(Race(2));
    // Month 13 and day 32, so the date check fails while the length stays right.
    badDate.replace(11, 8, "20261332");
    // Each variant starts from fresh db and link folders holding one earlier O1 record and one HR
    // record.
    for (const std::string& damaged : {wrongLength, control, badDate}) {
        fs::remove_all(dir / "db");
        fs::remove_all(dir / "link");
        WriteFile(Table("O1"), JoinLinesCrLf({stored5}));
        WriteFile(Table("HR"), JoinLinesCrLf({MakeHR(Race(1))}));
        Stored("20261212180001_O120261212.txt", {r1, damaged, r3});
        config.RACE = "20261201000000";
        progress.memo.clear();
        auto imp = Importer(folder, tables);
        // The damaged record makes the run return -900, the memo names the second record, and the
        // from-time stays put.
        EXPECT_EQ(imp.ImportStored({"RACE", config.RACE, 1}), -900);
        EXPECT_TRUE(progress.Has("> 20261212180001_O120261212.txt 2件目でエラー"));
        EXPECT_TRUE(progress.Has("DBに反映されなかったデータがあります"));
        EXPECT_TRUE(progress.Has("読込処理エラーコード = -900"));
        EXPECT_EQ(config.RACE, "20261201000000");
        // Exactly the tables as they were just before the damaged record.
        EXPECT_EQ(ReadFile(Table("O1")), JoinLinesCrLf({r1, stored5}));
        EXPECT_EQ(ReadFile(Table("HR")), JoinLinesCrLf({MakeHR(Race(1))}));
    }
    // Once the file is mended the next run reflects the whole day and moves the from-time.
    Stored("20261212180001_O120261212.txt", {r1, MakeO1(Race(2)), r3});
    auto imp = Importer(folder, tables);
    EXPECT_EQ(imp.ImportStored({"RACE", config.RACE, 1}), 0);
    EXPECT_EQ(ReadFile(Table("O1")), JoinLinesCrLf({r1, MakeO1(Race(2)), r3, stored5}));
    EXPECT_EQ(config.RACE, "20261212180001");
}

// File A holds only a line break and file B is zero bytes; O1 comes after both.
TEST_F(FolderImportTest, EmptyFilesAndAVanishingFolderGiveCodesAndMemoLines) {
    WriteFile(dir / "link" / "jv" / "stored" / "RACE" / "20261212180001_A.txt", "\r\n");
    WriteFile(dir / "link" / "jv" / "stored" / "RACE" / "20261212180002_B.txt", "");
    Stored("20261212180003_O1.txt", {MakeO1(Race(1))});
    {
        // A file without records is read as a file of 0 records; a file of 0 bytes is an error.
        auto imp = Importer(folder, tables);
        // File A reads as 0 records, while file B gives -402, which ends the run without moving
        // the from-time.
        EXPECT_EQ(imp.ImportStored({"RACE", config.RACE, 1}), -402);
        EXPECT_TRUE(progress.Has("> 20261212180001_A.txt 0件"));
        EXPECT_TRUE(progress.Has("> 20261212180002_B.txt エラー-402"));
        EXPECT_EQ(config.RACE, "20261201000000");
    }
    // B is removed and the save folder cleared so the next run downloads again and waits on the
    // pace.
    fs::remove(dir / "link" / "jv" / "stored" / "RACE" / "20261212180002_B.txt");
    fs::remove_all(dir / "link" / "jv" / "save");
    {
        // The folder disappears while the files download.
        folder.SetDownloadPace(1);
        progress.memo.clear();
        progress.onWait = [&] { fs::remove_all(dir / "link" / "jv" / "stored"); };
        auto imp = Importer(folder, tables);
        EXPECT_EQ(imp.RunImport({"RACE", config.RACE, 1}, ImportMode::Differential), -905);
        EXPECT_TRUE(progress.Has("> ダウンロード・エラー：ファイルが見つからない"));
        EXPECT_TRUE(progress.Has("処理を中止します"));
    }
    {
        // No folder at all.
        fs::remove_all(dir / "link");
        progress.memo.clear();
        auto imp = Importer(folder, tables);
        EXPECT_EQ(imp.ImportStored({"RACE", config.RACE, 1}), -905);
        EXPECT_TRUE(progress.Has("> ダウンロード・エラー：JV-Link内部エラー"));
    }
    EXPECT_EQ(config.RACE, "20261201000000");
}

// A real-time odds file is keyed by date, course and race ("20261212" + "05" + "11"); its O1 and
// O2 records go to their own tables.
TEST_F(FolderImportTest, RealTimeOddsOfOneRace) {
    const std::string odds = MakeO1(Race(11));
    WriteFile(dir / "link" / "jv" / "realtime" / "0B30" / "202612120511.txt", JoinLinesCrLf({odds, MakeO2(Race(11))}));
    auto imp = Importer(folder, tables);
    EXPECT_EQ(imp.FetchRaceOdds("05", 11, {2026, 12, 12}), 0);
    EXPECT_EQ(ReadFile(Table("O1")), JoinLinesCrLf({odds}));
    EXPECT_EQ(SplitLines(ReadFile(Table("O2"))).size(), 1u);
    EXPECT_TRUE(progress.Has("> 202612120511.txt 2件"));
    EXPECT_TRUE(progress.Has("> 読込処理終了"));
    EXPECT_TRUE(Logged("速報オッズ取得メソッド"));
    // Race 12 has no file, so the fetch returns -1.
    EXPECT_EQ(imp.FetchRaceOdds("05", 12, {2026, 12, 12}), -1);
}

// Real data: only intermediate odds carry an announcement time; the final and confirmed odds of the
// same day carry zeros and must still replace them, whichever way they arrive.
TEST_F(FolderImportTest, ConfirmedOddsReplaceTheSameDaysIntermediateOdds) {
    const RaceId race = Race(11);
    // Builds an O1 record of the given data kind and announcement time; shift changes the odds (20
    // + 10 * c[0] + shift) so the three records differ.
    auto o1 = [&](char dataKind, const char* announced, int shift) {
        const SlotOdds win = [shift](const SlotCombo& c) { return 20 + 10 * c[0] + shift; };
        return LayoutO1(dataKind, kToday, announced, race, 11, win, win, win, win);
    };
    const std::string intermediate = o1('1', "12121432", 0), finalOdds = o1('3', "00000000", 1),
                      confirmed = o1('4', "00000000", 2);
    TRace model{config, &log};
    // True only once odds counted as final are in the table for course "05", race 11 on kToday.
    auto finalStored = [&] { return model.IsFinalOddsStored(Side::JRA, "05", 11, {2026, 12, 12}); };
    const fs::path rt = dir / "link" / "jv" / "realtime" / "0B30" / "202612120511.txt";

    // The real-time odds of one race (fetch-odds, the race list, the voting screen), fetched
    // during the sale, after the close and after the race.
    for (const auto& [record, isFinal] :
         {std::pair{intermediate, false}, std::pair{finalOdds, false}, std::pair{confirmed, true}}) {
        // Each fetch replaces the previous record of the race; only the record of kind '4' counts
        // as final.
        WriteFile(rt, JoinLinesCrLf({record}));
        auto imp = Importer(folder, tables);
        ASSERT_EQ(imp.FetchRaceOdds("05", 11, {2026, 12, 12}), 0);
        EXPECT_EQ(ReadFile(Table("O1")), JoinLinesCrLf({record}));
        EXPECT_EQ(finalStored(), isFinal);
    }
    // A later fetch of the intermediate odds leaves the confirmed ones.
    WriteFile(rt, JoinLinesCrLf({intermediate}));
    // An intermediate record fetched after the confirmed one does not replace it.
    ASSERT_EQ(Importer(folder, tables).FetchRaceOdds("05", 11, {2026, 12, 12}), 0);
    EXPECT_EQ(ReadFile(Table("O1")), JoinLinesCrLf({confirmed}));

    // The import of stored data over intermediate odds of the same day.
    WriteFile(Table("O1"), JoinLinesCrLf({intermediate}));
    ASSERT_FALSE(finalStored());
    Stored("20261212180001_O120261212.txt", {confirmed});
    // Stored confirmed odds replace the intermediate ones, just as the real-time ones do.
    EXPECT_EQ(Importer(folder, tables).ImportStored({"RACE", config.RACE, 1}), 0);
    EXPECT_EQ(ReadFile(Table("O1")), JoinLinesCrLf({confirmed}));
    EXPECT_TRUE(finalStored());
}

// The day's weather and going come in "0B14", beside the race records of "0B15".
TEST_F(FolderImportTest, RaceDayChangesComeFromTheirOwnSpec) {
    // Race number 0 stands for the whole day at course "05"; both weather and going records use
    // it.
    const RaceId day{kToday, "05", 0};
    const std::string first = LayoutWE(day, "12120900", '1', 1, 1, 1), change = LayoutWE(day, "12121310", '3', 2, 3, 4);
    WriteFile(dir / "link" / "jv" / "realtime" / "0B15" / (std::string(kToday) + ".txt"),
              JoinLinesCrLf({MakeHR(Race(1))}));
    WriteFile(dir / "link" / "jv" / "realtime" / "0B14" / (std::string(kToday) + ".txt"),
              JoinLinesCrLf({first, change}));
    auto imp = Importer(folder, tables);
    EXPECT_EQ(imp.FetchRaceDayInfo({2026, 12, 12}), 0);
    // Both change records arrive in file order, the first and then the change.
    EXPECT_EQ(tables.ChangeRecords(), (std::vector<std::string>{first, change}));
    EXPECT_TRUE(fs::exists(Table("HR")));
    // A day without changes is no error.
    fs::remove_all(dir / "link" / "jv" / "realtime" / "0B14");
    // With the 0B14 folder gone the fetch still returns 0; 0B15 alone is enough.
    EXPECT_EQ(imp.FetchRaceDayInfo({2026, 12, 12}), 0);
}

// The pinned clock makes the two-week window start after the file stamped 15 days earlier, so that
// file is not copied.
TEST_F(FolderImportTest, CachePrefetchDownloadsTheLastTwoWeeksAndReadsThem) {
    Stored("20261127000000_O1.txt", {MakeO1(Race(1))}); // 15 days before now: not fetched
    Stored("20261205180000_O1.txt", {MakeO1(Race(1))});
    Stored("20261212180000_HR.txt", {MakeHR(Race(1))});
    // Prefetch copies into save/data/RACE and writes no tables.
    EXPECT_EQ(PrefetchLinkCache(folder, Side::JRA, nullptr, 0), 0);
    const fs::path data = dir / "link" / "jv" / "save" / "data" / "RACE";
    EXPECT_FALSE(fs::exists(data / "20261127000000_O1.txt"));
    EXPECT_TRUE(fs::exists(data / "20261205180000_O1.txt"));
    EXPECT_TRUE(fs::exists(data / "20261212180000_HR.txt"));
    // Nothing reaches the tables, and the session is closed.
    EXPECT_FALSE(fs::exists(dir / "db"));
    int reads = 0, downloads = 0;
    std::string stamp;
    // A new session after the prefetch shows the cache is used: Open from the same from-time
    // reports 0 downloads pending.
    folder.Init("SID");
    EXPECT_EQ(folder.Open("RACE", "20261201000000", 1, reads, downloads, stamp), 0);
    EXPECT_EQ(downloads, 0);
}

// Injects a fault at file system call number step, raising step until a run finishes before
// reaching it; each faulted run is then followed by a clean run.
TEST_F(FolderImportTest, AFailingFileSystemAtAnyCallCostsNoData) {
    const std::string stored5 = MakeO1(Race(5));
    Stored("20261212180001_O120261212.txt", {MakeO1(Race(1)), MakeO1(Race(2))});
    Stored("20261212180002_HR20261212.txt", {MakeHR(Race(1)), MakeHR(Race(2))});
    const ImportParameters params{"RACE", "20261201000000", 1};
    // Each attempt starts with no db or save folder, only the earlier O1 record, and the from-time
    // set back.
    auto reset = [&] {
        fs::remove_all(dir / "db");
        fs::remove_all(dir / "link" / "jv" / "save");
        WriteFile(Table("O1"), JoinLinesCrLf({stored5}));
        config.RACE = params.fromTime;
    };
    reset();
    // A clean baseline run gives the exact O1 and HR contents every recovered run must reproduce.
    ASSERT_EQ(Importer(folder, tables).ImportStored(params), 0);
    const std::string o1 = ReadFile(Table("O1")), hr = ReadFile(Table("HR"));

    // A short write fails any other call as a plain error; a crash fails every later one.
    for (Fault fault : {Fault::ShortWrite, Fault::Crash}) {
        // Each step fails a later call than the one before, so the loop visits every file system
        // call the import makes.
        for (int step = 1;; ++step) {
            reset();
            int rc = 0;
            FaultFileSystem files;
            files.FailAt(step, fault);
            {
                // The scope routes file calls through the faulty file system; the tables and link
                // built inside it use it too.
                ScopedFileSystem use(files);
                TJVTables t(config, &log);
                FolderLink l(LinkKind::JV, dir / "link" / "jv");
                rc = Importer(l, t).ImportStored(params);
            }
            // If the fault never fired, the run made fewer calls than step, so every call has been
            // tried.
            if (!files.Fired()) break;
            // A run that met the fault did not claim the day; the next run completes it exactly.
            if (rc != 0) EXPECT_EQ(config.RACE, params.fromTime) << "step " << step << "\n" << files.TraceText();
            TJVTables t(config, &log);
            // Recovery uses the ordinary folder link and a new table writer, outside the faulty
            // scope.
            ASSERT_EQ(Importer(folder, t).ImportStored(params), 0) << "step " << step;
            EXPECT_EQ(ReadFile(Table("O1")), o1) << "step " << step;
            EXPECT_EQ(ReadFile(Table("HR")), hr) << "step " << step;
        }
    }
}

} // namespace
} // namespace varnello
