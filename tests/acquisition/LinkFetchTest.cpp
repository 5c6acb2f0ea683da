/*
 * Tests TLinkFetch, the step that reads JV-Link or NV-Link records through a scripted link and
 * hands them to a writer, together with CheckStartMonth and DayFileChangeWatch. Each FetchTest
 * builds a TLinkFetch over a ScriptedLink, a RecordingWriter, a RecordingPrompter and a
 * RecordingProgress. It then checks three things against the fixed clock and the fixture's stored
 * from-times: the writer's event list, the link's call summary and the memo lines. Records come
 * from Rec, whose fixed layout is what RecordingWriter::Key and the reflect notes cut apart.
 */
#include "acquisition/LinkFetch.h"

#include "frame/TConfig.h"
#include "frame/TErrorLog.h"
#include "platform/Prompter.h"
#include "support/ScriptedLink.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

namespace varnello {
namespace {

namespace fs = std::filesystem;
using namespace test;

// Keeps every memo line and the read bar's values so tests can check the exact text and the
// kilobyte figures shown.
struct RecordingProgress : ImportProgress {
    std::vector<std::string> memo;
    std::vector<int64_t> readPositions;
    int64_t readMax = -1;
    int64_t counted = 0;
    void Memo(const std::string& line) override { memo.push_back(line); }
    // Both values are in kilobytes: readMax keeps only the last maximum, while readPositions keeps
    // every position in order.
    void ReadBar(int64_t maximumKb, int64_t positionKb) override {
        readMax = maximumKb;
        readPositions.push_back(positionKb);
    }
    void Counters(int64_t total, int64_t) override { counted = total; }
    // Returns at once, so a fetch with this progress never pauses between status polls.
    void Wait(int, const CancelToken&) override {}
    bool Has(const std::string& line) const { return std::find(memo.begin(), memo.end(), line) != memo.end(); }
};

// Notes every call as "open RA20261212", "reflect RA20261212 05 01", "tozai", "sort", "close";
// answers come from the maps (by record kind), 0 otherwise.
struct RecordingWriter : LinkFetchWriter {
    std::vector<std::string> events;
    std::map<std::string, int> openAnswer;
    std::map<std::string, int> reflectAnswer;
    int tozaiAnswer = 0;
    // Takes the record kind plus the second copy of the date that Rec writes at offsets 11 to 18:
    // Rec("RA", "20261205") gives "RA20261205".
    static std::string Key(std::string_view r) { return std::string(r.substr(0, 2)) + std::string(r.substr(11, 8)); }
    int OpenFiles(std::string_view r) override {
        events.push_back("open " + Key(r));
        auto it = openAnswer.find(std::string(r.substr(0, 2)));
        return it == openAnswer.end() ? 0 : it->second;
    }
    int ReflectRecord(std::string_view r) override {
        // Adds the course (offset 19) and race (offset 25) fields, so Rec("RA", "20261205", "08",
        // 1) is noted as "reflect RA20261205 08 01".
        events.push_back("reflect " + Key(r) + " " + std::string(r.substr(19, 2)) + " " + std::string(r.substr(25, 2)));
        auto it = reflectAnswer.find(std::string(r.substr(0, 2)));
        return it == reflectAnswer.end() ? 0 : it->second;
    }
    int SortFiles() override {
        events.push_back("sort");
        return 0;
    }
    int WriteTozaiKubun() override {
        events.push_back("tozai");
        return tozaiAnswer;
    }
    int CloseFiles() override {
        events.push_back("close");
        return 0;
    }
    int Count(const std::string& prefix) const {
        return static_cast<int>(
            std::count_if(events.begin(), events.end(), [&](const std::string& e) { return e.starts_with(prefix); }));
    }
};

// Keeps the text of each message instead of showing it, so a test can assert which warnings the
// run raised while the run goes on.
struct RecordingPrompter : SilentPrompter {
    std::vector<std::string> shown;
    void Message(MessageKind, const std::string& text) override { shown.push_back(text); }
};

// A JV-Data record: kind, data kind, race key; padded to a plausible length.
std::string Rec(const std::string& kind, const std::string& date, const std::string& course = "05", int race = 1,
                char dataKind = '7') {
    // "%.2d" pads to two digits (1 gives "01"); the three-byte buffer fits races 0 to 99.
    char r[3];
    std::snprintf(r, sizeof r, "%.2d", race);
    std::string s = kind + dataKind + date + date + course + "0101" + r;
    // Every record is padded with spaces to 60 bytes, so the fixed offsets used by the writer and
    // the watch are always in range.
    s.resize(60, ' ');
    return s;
}

// The same day as the test clock set in the fixture; real-time steps for the current day use it.
constexpr const char* kToday = "20261212";

class FetchTest : public ::testing::Test {
protected:
    FetchTest() {
        // The clock is fixed at 2026-12-12 10:00. Each from-time below feeds a different run:
        // Mining reads LatestDate, JRA computer index reads LatestDateNKNJRA, and NAR computer
        // index reads LatestDateNKNNAN.
        SetClockForTesting([] { return DateTime{{2026, 12, 12}, 10, 0, 0, 0}; });
        config.LoadFromIni();
        config.LatestDate = "20261201000000";
        config.LatestDateNKNJRA = "20261205000000";
        config.LatestDateNKNNAN = "20261208000000";
        log.SetShowDialog(false);
    }
    // An empty function gives the clock back, so the fixed time does not leak into later tests.
    ~FetchTest() override { SetClockForTesting({}); }

    // The poll interval is 0 so download waits never sleep. Every fetch shares the fixture's
    // writer, progress and cancel token, so tests reset the writer with writer = {} between cases.
    TLinkFetch Fetch(LinkComponent& l, LinkFetchFamily family = LinkFetchFamily::Mining, Side side = Side::JRA) {
        TLinkFetch f(side, family, l, writer, config, &log, &prompter, progress, cancel);
        f.SetPollInterval(0);
        return f;
    }
    bool Logged(const std::string& text) const {
        return std::any_of(log.Lines().begin(), log.Lines().end(),
                           [&](const std::string& l) { return l.find(text) != std::string::npos; });
    }
    // Merges the link's RTOpen and Open calls in call order, so one list shows where the
    // stored-data opens fall among the real-time steps.
    std::vector<std::string> RtOpens(const ScriptedLink& l) const {
        std::vector<std::string> out;
        for (const auto& c : l.Calls())
            if (c.name == "RTOpen")
                out.push_back(c.args[0] + " " + c.args[1]);
            else if (c.name == "Open")
                out.push_back("Open " + c.args[0] + " " + c.args[1] + " " + c.args[2]);
        return out;
    }

    // dir must stay declared before config and log: members are built in declaration order, and
    // both take their paths from dir.
    TempDir dir;
    TConfig config{dir.Path(), nullptr};
    TErrorLog log{dir / "logs", nullptr};
    RecordingWriter writer;
    RecordingPrompter prompter;
    RecordingProgress progress;
    CancelToken cancel;
};

TEST_F(FetchTest, StoredDataGoesToTheWriterGroupByGroupWithTheEastWestStepAfterRaceRecords) {
    ScriptedLink link;
    link.SetOpenOutputs(3, 0, "20261211180000");
    // The two RA records of 1205 share one group although their courses differ, since groups
    // follow kind and date only.
    link.AddFile("RA.txt", {Rec("RA", "20261205", "05", 1), Rec("RA", "20261205", "08", 1), Rec("RA", "20261206")});
    link.AddFile("SE.txt", {Rec("SE", "20261206"), Rec("SE", "20261206")});
    link.AddEnd();
    auto f = Fetch(link);
    EXPECT_EQ(f.ImportStep("RACE", "20261201000000", 1), 0);
    // Each RA group runs open, reflect, tozai, close, and the SE group has no tozai step, so the
    // east-west step follows race records only.
    EXPECT_EQ(writer.events, (std::vector<std::string>{
                                 "open RA20261205", "reflect RA20261205 05 01", "reflect RA20261205 08 01", "tozai",
                                 "close", "open RA20261206", "reflect RA20261206 05 01", "tozai", "close",
                                 "open SE20261206", "reflect SE20261206 05 01", "reflect SE20261206 05 01", "close"}));
    EXPECT_TRUE(progress.Has("> RA20261205 2件"));
    EXPECT_TRUE(progress.Has("> SE20261206 2件"));
    EXPECT_TRUE(progress.Has("全件ファイルに反映されました"));
    // The counter sums all five reflected records over the three groups.
    EXPECT_EQ(progress.counted, 5);
    // Stored data with no downloads pending goes straight from Open to the reads, with no Status
    // polling.
    EXPECT_EQ(link.CallSummary(), "Init SetParentWindow Open Read* Close");
}

TEST_F(FetchTest, RecordsBeforeTheFromDateAndTheLeftOutDaysNeverReachTheWriter) {
    struct Case {
        LinkFetchFamily family;
        Side side;
        const char* fromTime;
        std::vector<std::string> records;
        std::vector<std::string> reflected; // "kind+date course race"
    };
    // In the second case the 2003 race and races 9 and 11 at course 07 on 2005-12-18 are dropped,
    // although the from-time lets them through; race 12 there and course 08 race 10 pass.
    const Case cases[] = {
        {LinkFetchFamily::Mining,
         Side::JRA,
         "20261201000000",
         {Rec("DM", "20261130"), Rec("DM", "20261201"), Rec("TM", "20261202")},
         {"DM20261201 05 01", "TM20261202 05 01"}},
        // The days whose mining data is left out.
        {LinkFetchFamily::Mining,
         Side::JRA,
         "20030101000000",
         {Rec("DM", "20030510", "05", 3), Rec("DM", "20051218", "07", 9), Rec("DM", "20051218", "07", 11),
          Rec("DM", "20051218", "07", 12), Rec("DM", "20051218", "08", 10)},
         {"DM20051218 07 12", "DM20051218 08 10"}},
        // Local and overseas races of JV-Data stay out of the computer-index cards.
        {LinkFetchFamily::ComputerIndex,
         Side::JRA,
         "20261201000000",
         {Rec("RA", "20261205", "05", 1, 'A'), Rec("RA", "20261205", "05", 2, 'B'),
          Rec("RA", "20261205", "05", 3, '7')},
         {"RA20261205 05 03"}},
        // NV-Link: every date goes to the writer.
        {LinkFetchFamily::ComputerIndex,
         Side::NAR,
         "20261201000000",
         {Rec("RA", "20261130", "44", 1), Rec("RA", "20030510", "44", 2)},
         {"RA20261130 44 01", "RA20030510 44 02"}},
    };
    for (const Case& c : cases) {
        ScriptedLink link(c.side == Side::JRA ? LinkKind::JV : LinkKind::NV);
        link.SetOpenOutputs(1, 0, "20261211180000");
        link.AddFile("x.txt", c.records);
        link.AddEnd();
        // Resets both the events and the answer maps, so each case starts from a writer that
        // answers 0.
        writer = {};
        EXPECT_EQ(Fetch(link, c.family, c.side).ImportStep("RACE", c.fromTime, 1), 0);
        std::vector<std::string> reflected;
        for (const auto& e : writer.events)
            if (e.starts_with("reflect ")) reflected.push_back(e.substr(8));
        EXPECT_EQ(reflected, c.reflected) << c.fromTime;
    }
    // Real-time data is not filtered by date.
    ScriptedLink link;
    // No SetOpenOutputs is needed here: the real-time read uses only the queued file.
    link.AddFile("rt.txt", {Rec("DM", "20261130")});
    writer = {};
    EXPECT_EQ(Fetch(link).MiningRealTimeToday(), 0);
    EXPECT_EQ(writer.Count("reflect DM20261130"), 1);
}

TEST_F(FetchTest, RefusedKindsSkipTheFileAndGroupsWithoutAFileAreIgnored) {
    ScriptedLink link;
    link.SetOpenOutputs(3, 0, "20261211180000");
    // 6144 bytes over three 2048-byte files; the read bar later shows 6 as its maximum and its
    // last position, in kilobytes.
    link.SetTotalSize(6144);
    writer.openAnswer["O1"] = kWriterKindNotWanted;
    // kWriterNoFile makes the SE group's records pass without a Skip call, unlike
    // kWriterKindNotWanted on O1.
    writer.openAnswer["SE"] = kWriterNoFile;
    link.AddFile("O1.txt", {Rec("O1", "20261206"), Rec("O1", "20261206")}, 2048);
    link.AddFile("SE.txt", {Rec("SE", "20261206"), Rec("SE", "20261206")}, 2048);
    link.AddFile("HR.txt", {Rec("HR", "20261206")}, 2048);
    link.AddEnd();
    EXPECT_EQ(Fetch(link).ImportStep("RACE", "20261201000000", 1), 0);
    EXPECT_EQ(link.CountOf("Skip"), 1);
    // A refused or file-less group gets only its open note and no close; close follows the HR
    // group, whose records were reflected.
    EXPECT_EQ(writer.events, (std::vector<std::string>{"open O120261206", "open SE20261206", "open HR20261206",
                                                       "reflect HR20261206 05 01", "close"}));
    EXPECT_EQ(progress.counted, 1);
    EXPECT_EQ(progress.readMax, 6);
    EXPECT_EQ(progress.readPositions.back(), 6);
}

TEST_F(FetchTest, ErrorsEndTheReadCloseTheFilesAndAreReported) {
    struct Case {
        std::function<void(ScriptedLink&, RecordingWriter&)> setUp;
        int expected;
        std::vector<std::string> memo;
        std::string logged;
    };
    // Each case sets up the link and writer, then gives the expected return code, the memo lines
    // and an optional log text. Open answers map to run codes: -301 gives -905, -116 gives -900,
    // -1 gives -902 and -2 gives -901.
    const Case cases[] = {
        {[](ScriptedLink& l, RecordingWriter& w) {
             w.reflectAnswer["SE"] = -900;
             l.AddFile("SE.txt", {Rec("SE", "20261206"), Rec("SE", "20261206")});
         },
         -900,
         {"> SE.txt 1件目でエラー", "ファイルに反映されなかったデータがあります", "読込処理エラーコード = -900"},
         ""},
        {[](ScriptedLink& l, RecordingWriter&) {
             l.AddRecord(Rec("SE", "20261206"), "SE.txt");
             l.AddReadCode(-403, "SE.txt");
         },
         -403,
         {"> SE.txt エラー-403", "読込処理エラーコード = -403"},
         "JVRead()でエラー発生  ダウンロードしたファイルが異常（データ内容）"},
        {[](ScriptedLink& l, RecordingWriter& w) {
             w.tozaiAnswer = -900;
             l.AddFile("RA.txt", {Rec("RA", "20261206")});
         },
         -900,
         {"> RA東西区分設定でエラー", "読込処理エラーコード = -900"},
         ""},
        {[](ScriptedLink& l, RecordingWriter&) { l.QueueResult("Open", -301); },
         -905,
         {"> ダウンロード・エラー：認証エラー", "処理を中止します"},
         ""},
        {[](ScriptedLink& l, RecordingWriter&) { l.QueueResult("Open", -116); },
         -900,
         {"ダウンロードできませんでした", "ダウンロード・エラーコード = -116"},
         ""},
        {[](ScriptedLink& l, RecordingWriter&) { l.QueueResult("Open", -1); }, -902, {"新規データはありません"}, ""},
        {[](ScriptedLink& l, RecordingWriter&) { l.QueueResult("Open", -2); },
         -901,
         {"キャンセルボタンが押されました"},
         ""},
    };
    for (const Case& c : cases) {
        ScriptedLink link;
        link.SetOpenOutputs(1, 0, "20261211180000");
        writer = {};
        // Only the memo is cleared between cases; the other progress fields keep their values, and
        // no case here checks them.
        progress.memo.clear();
        c.setUp(link, writer);
        EXPECT_EQ(Fetch(link).ImportStep("RACE", "20261201000000", 1), c.expected) << c.expected;
        for (const auto& m : c.memo)
            EXPECT_TRUE(progress.Has(m)) << m;
        if (!c.logged.empty()) {
            EXPECT_TRUE(Logged(c.logged)) << c.logged;
        }
        // The writer's files are closed whenever they were opened, and the link always.
        EXPECT_EQ(writer.Count("open"), writer.Count("close"));
        // Whatever the failure point, the link's last call is Close, including failures of Open
        // itself.
        EXPECT_EQ(link.CallSummary().ends_with("Close"), true) << link.CallSummary();
    }
}

TEST_F(FetchTest, CancelStopsTheReadAndTheRunWithoutTouchingTheFromTime) {
    ScriptedLink link;
    link.SetOpenOutputs(2, 0, "20261211180000");
    link.AddFile("DM.txt", {Rec("DM", "20261206"), Rec("DM", "20261206"), Rec("DM", "20261206")});
    link.AddEnd();
    // Cancels when the second Read is seen; the asserts below show that two records still reach
    // the writer and the third does not.
    link.SetObserver([&](const ScriptedLink::Call& c) {
        if (c.name == "Read" && link.CountOf("Read") == 2) cancel.Cancel();
    });
    auto f = Fetch(link);
    EXPECT_EQ(f.Run(), kImportCancelled);
    EXPECT_TRUE(progress.Has("> 読込処理 キャンセル"));
    EXPECT_TRUE(progress.Has("キャンセルボタンが押されました"));
    EXPECT_EQ(writer.Count("reflect"), 2);
    EXPECT_EQ(writer.events.back(), "close");
    // No second spec, no real-time part.
    EXPECT_EQ(link.CountOf("Open"), 1);
    EXPECT_FALSE(link.Called("RTOpen"));
    // A cancelled run leaves the stored from-time as the fixture set it.
    EXPECT_EQ(config.LatestDate, "20261201000000");
}

TEST_F(FetchTest, CancelDuringTheDownloadWaitCancelsTheComponent) {
    ScriptedLink link;
    link.SetOpenOutputs(3, 3, "20261211180000");
    // With three downloads pending the fetch polls Status; the cancel on the second poll is
    // answered with the link's Cancel before its Close.
    link.QueueStatus({0, 1, 1, 1});
    link.SetObserver([&](const ScriptedLink::Call& c) {
        if (c.name == "Status" && link.CountOf("Status") == 2) cancel.Cancel();
    });
    EXPECT_EQ(Fetch(link).ImportStep("MING", "20261201000000", 1), kImportCancelled);
    EXPECT_EQ(link.CallSummary(), "Init SetParentWindow Open Status* Cancel Close");
    EXPECT_TRUE(progress.Has("> ダウンロード キャンセル"));
}

TEST_F(FetchTest, MiningRunReadsBothSpecsStoresTheStampAndRunsTheRealTimeSteps) {
    ScriptedLink link;
    // With this version string the run shows the old JV-Link message recorded below and still
    // completes.
    link.SetVersion("0351");
    link.SetOpenOutputs(1, 0, "20261211180021");
    link.AddFile("DM.txt", {Rec("DM", "20261211")});
    link.AddEnd();
    link.AddFile("RA.txt", {Rec("RA", "20261211")});
    link.AddEnd();
    // Real-time: a forecast of today just before the race.
    const std::string rtDm = Rec("DM", kToday, "06", 11, '3');
    auto f = Fetch(link);
    // Feeds a real-time file only for the 0B13 step of today, so exactly one real-time group is
    // written.
    link.SetObserver([&](const ScriptedLink::Call& c) {
        if (c.name == "RTOpen" && c.args[0] == "0B13" && c.args[1] == kToday) link.AddFile("rt.txt", {rtDm});
    });
    EXPECT_EQ(f.Run(), 0);
    // After the MING and RACE opens, the real-time part walks the five days before today from the
    // oldest, then the day after, then today, three specs a day but two for today. A RACE Open
    // with option 2 from five days back comes next, then two specs for today: 22 RTOpen calls in
    // all.
    EXPECT_EQ(RtOpens(link), (std::vector<std::string>{"Open MING 20261201000000 1",
                                                       "Open RACE 20261201000000 1",
                                                       "0B13 20261207",
                                                       "0B17 20261207",
                                                       "0B15 20261207",
                                                       "0B13 20261208",
                                                       "0B17 20261208",
                                                       "0B15 20261208",
                                                       "0B13 20261209",
                                                       "0B17 20261209",
                                                       "0B15 20261209",
                                                       "0B13 20261210",
                                                       "0B17 20261210",
                                                       "0B15 20261210",
                                                       "0B13 20261211",
                                                       "0B17 20261211",
                                                       "0B15 20261211",
                                                       "0B13 20261213",
                                                       "0B17 20261213",
                                                       "0B15 20261213",
                                                       "0B13 20261212",
                                                       "0B17 20261212",
                                                       "Open RACE 20261207100000 2",
                                                       "0B12 20261212",
                                                       "0B14 20261212"}));
    // The Open's last stamp becomes the new from-time in memory and in the ini file once the run
    // succeeds.
    EXPECT_EQ(config.LatestDate, "20261211180021");
    EXPECT_EQ(config.Ini().ReadString("DataImport", "LatestDate", ""), "20261211180021");
    // An old JV-Link is told about, the run goes on.
    EXPECT_EQ(prompter.shown,
              (std::vector<std::string>{
                  "データマイニングを取得する場合は、\r\n最新バージョンのJV-Linkをインストールしてください。"}));
    for (const char* line : {"通常データ取得開始", "通常データ取得終了", "速報データ取得開始", "速報データ取得終了",
                             "> DM20261212 中山11R更新"})
        EXPECT_TRUE(progress.Has(line)) << line;
    // Real-time groups are sorted; stored mining groups are not.
    const auto rt = std::find(writer.events.begin(), writer.events.end(), "open DM20261212");
    // The only sort in the run is found by looking for the single real-time group.
    ASSERT_NE(rt, writer.events.end());
    EXPECT_EQ(std::vector<std::string>(rt, writer.events.end()),
              (std::vector<std::string>{"open DM20261212", "reflect DM20261212 06 11", "sort", "close"}));
    EXPECT_EQ(writer.Count("sort"), 1);
}

TEST_F(FetchTest, NoNewDataStillRunsTheRealTimePartAndKeepsTheFromTime) {
    ScriptedLink link;
    link.QueueResult("Open", -1);
    link.QueueResult("Open", -1);
    // The next RTOpen calls get the link's default answers, so only the first day's step reports
    // no data.
    link.QueueResult("RTOpen", -1); // nothing for the first day counts as done
    EXPECT_EQ(Fetch(link).Run(), kFetchNoNewData);
    // The count matches the 22 RTOpen calls of the full mining run: a -1 from a real-time step
    // does not end the part.
    EXPECT_EQ(link.CountOf("RTOpen"), 22);
    EXPECT_EQ(config.LatestDate, "20261201000000");
}

TEST_F(FetchTest, ComputerIndexRealTimeStepsPerSideAndTheFirstFailingStepEndsThePart) {
    {
        ScriptedLink link;
        // Even after a failed Open, the JRA computer-index run still makes its two real-time steps
        // for today.
        link.QueueResult("Open", -116); // the fetch fails: the real-time part runs all the same
        EXPECT_EQ(Fetch(link, LinkFetchFamily::ComputerIndex).Run(), kImportFailed);
        EXPECT_EQ(RtOpens(link),
                  (std::vector<std::string>{"Open RACE 20261205000000 1", "0B12 20261212", "0B14 20261212"}));
    }
    {
        ScriptedLink link(LinkKind::NV);
        link.SetOpenOutputs(0, 0, "20261211170000");
        // The first step of the NAR part fails, so no further real-time call follows and the run
        // returns that step's code.
        link.QueueResult("RTOpen", -502);
        EXPECT_EQ(Fetch(link, LinkFetchFamily::ComputerIndex, Side::NAR).Run(), -502);
        EXPECT_EQ(RtOpens(link), (std::vector<std::string>{"Open RACE 20261208000000 1", "0B15 20261212"}));
        EXPECT_TRUE(progress.Has("> 0B15 20261212 エラー-502"));
        // The stored step succeeded before the real-time failure, so its stamp is still stored
        // although Run returned -502.
        EXPECT_EQ(config.LatestDateNKNNAN, "20261211170000");
        // An NV link is never given a parent window.
        EXPECT_FALSE(link.Called("SetParentWindow"));
    }
}

TEST_F(FetchTest, PastRunStartsAtTheMonthAndLeavesTheStoredFromTime) {
    for (bool realTime : {false, true}) {
        ScriptedLink link;
        link.SetOpenOutputs(0, 0, "20261211180000");
        EXPECT_EQ(Fetch(link, LinkFetchFamily::ComputerIndex).Run("20250401000000", realTime), 0);
        // Calls()[2] is the Open after Init and SetParentWindow: a run given a from-time opens
        // with option 3 from that time.
        EXPECT_EQ(link.Calls()[2].args, (std::vector<std::string>{"RACE", "20250401000000", "3"}));
        EXPECT_EQ(link.Called("RTOpen"), realTime);
        EXPECT_EQ(config.LatestDateNKNJRA, "20261205000000");
    }
}

TEST_F(FetchTest, NvLinkPassesOverAnEmptyFileAfterARefusedFileAndSkipsFilesOfUnwantedRecords) {
    {
        ScriptedLink link(LinkKind::NV);
        link.SetOpenOutputs(3, 0, "20261211180000");
        // The fixture is fresh for each test, so this answer map starts empty without a writer =
        // {} reset.
        writer.openAnswer["O1"] = kWriterKindNotWanted;
        link.AddFile("O1.txt", {Rec("O1", "20261206", "44")});
        // A -402 read right after the refused O1 file is passed over with a memo and a log line,
        // and the reads go on.
        link.AddReadCode(-402, "RA.txt");
        link.AddFile("SE.txt", {Rec("SE", "20261206", "44")});
        link.AddFile("HR.txt", {Rec("HR", "20261206", "44")});
        link.AddEnd();
        EXPECT_EQ(Fetch(link, LinkFetchFamily::ComputerIndex, Side::NAR).ImportStep("RACE", "20261201000000", 1), 0);
        EXPECT_TRUE(progress.Has("> RA.txt ファイルサイズ０エラー-402"));
        EXPECT_TRUE(Logged("JVRead()でエラー発生  ファイルサイズ０"));
        EXPECT_EQ(writer.Count("reflect SE"), 1);
        // NV-Link sorts at every group change (stored data: not at the end).
        EXPECT_EQ(writer.events,
                  (std::vector<std::string>{"open O120261206", "open SE20261206", "reflect SE20261206 44 01", "sort",
                                            "close", "open HR20261206", "reflect HR20261206 44 01", "close"}));
    }
    {
        // Anywhere else a size-0 file is an error.
        ScriptedLink link(LinkKind::NV);
        link.SetOpenOutputs(3, 0, "20261211180000");
        link.AddFile("RA.txt", {Rec("RA", "20261206", "44")});
        // Here the -402 follows a read RA file, not a refused one, so it ends the step with that
        // code.
        link.AddReadCode(-402, "SE.txt");
        writer = {};
        EXPECT_EQ(Fetch(link, LinkFetchFamily::ComputerIndex, Side::NAR).ImportStep("RACE", "20261201000000", 1), -402);
    }
    {
        ScriptedLink link(LinkKind::NV);
        link.SetOpenOutputs(3, 0, "20261211180000");
        writer = {};
        // Refusing a WH record after its first reflect skips the rest of that file: one Skip, one
        // WH reflect, and HR still read.
        writer.reflectAnswer["WH"] = kWriterKindNotWanted;
        link.AddFile("WH.txt", {Rec("WH", "20261206", "44"), Rec("WH", "20261206", "44")});
        link.AddFile("HR.txt", {Rec("HR", "20261206", "44")});
        link.AddEnd();
        EXPECT_EQ(Fetch(link, LinkFetchFamily::ComputerIndex, Side::NAR).ImportStep("RACE", "20261201000000", 1), 0);
        EXPECT_EQ(link.CountOf("Skip"), 1);
        EXPECT_EQ(writer.Count("reflect WH"), 1);
        EXPECT_EQ(writer.Count("reflect HR"), 1);
    }
}

TEST(StartMonth, ChecksInOrder) {
    struct Case {
        const char* year;
        const char* month;
        const char* message;
        const char* from;
    } cases[] = {
        {"", "", "取得開始年月の年を入力してください。", ""},
        {"2015", "", "取得開始年月の月を入力してください。", ""},
        {"2015", "13", "取得開始年月の月は1～12の間で指定してください。", ""},
        {"2015", "0", "取得開始年月の月は1～12の間で指定してください。", ""},
        {"2009", "12", "取得開始年月は2010年01月以降を指定してください。", ""},
        {"201", "5", "取得開始年月は2010年01月以降を指定してください。", ""},
        {"2010", "1", "", "20100101000000"},
        {"2015", "04", "", "20150401000000"},
    };
    for (const Case& c : cases) {
        // The third argument "201001" is the earliest month allowed. Checks run in order: year,
        // month presence, month range 1 to 12, then the earliest month. So "201"/"5" fails only
        // the last check, and month "1" comes back padded as "20100101000000".
        const StartMonthCheck r = CheckStartMonth(c.year, c.month, "201001");
        EXPECT_EQ(r.ok, std::string(c.message).empty()) << c.year << "/" << c.month;
        EXPECT_EQ(r.message, c.message) << c.year << "/" << c.month;
        EXPECT_EQ(r.fromTime, c.from);
    }
}

TEST(DayFileWatch, ListsOnlyTheDayFilesWhoseBytesChanged) {
    TempDir dir;
    WriteFile(dir / "MINTIM/2026/1206.DAT", "old\r\n");
    WriteFile(dir / "MINOPP/2026/1206.DAT", "same\r\n");
    struct Touching : LinkFetchWriter {
        fs::path root;
        int OpenFiles(std::string_view r) override {
            // Offsets 15 to 18 hold the mmdd of the record's second date copy, so the 1206 record
            // rewrites an existing file and the 1207 record creates a new one.
            if (r.substr(15, 4) == "1206")
                WriteFile(root / "MINTIM/2026/1206.DAT", "new\r\n");
            else
                WriteFile(root / "MINTIM/2026/1207.DAT", "created\r\n");
            return 0;
        }
        int ReflectRecord(std::string_view) override { return 0; }
        int SortFiles() override { return 0; }
        int CloseFiles() override { return 0; }
    } inner;
    inner.root = dir.Path();
    // The watch wraps the writer and compares the day files under the listed folders.
    // MINOPP/2026/1206.DAT keeps its bytes, so it must not be listed.
    DayFileChangeWatch watch(inner, dir.Path(), {"MINTIM", "MINOPP"});
    watch.OpenFiles(Rec("DM", "20261206"));
    watch.OpenFiles(Rec("DM", "20261207"));
    // A changed file and a newly created file are both listed.
    EXPECT_EQ(watch.ChangedFiles(), (std::vector<std::string>{"MINTIM/2026/1206.DAT", "MINTIM/2026/1207.DAT"}));
}

} // namespace
} // namespace varnello
