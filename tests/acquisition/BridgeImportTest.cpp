// Imports of a generated demo folder through BridgeLink: the Linux varnello-link-bridge serving the
// link folder gives the folder link's tables; a bridge that misbehaves (ends, garbles, floods, falls
// silent, speaks another protocol) ends the run with a clear message and nothing lost; a stop
// request reaches the bridge; and a bridge killed at any moment of a setup import leaves whole
// tables and the stored time stamp where it was, and the next run gives the uninterrupted run's bytes.
#include "DemoGenerator.h"

#include "acquisition/LinkImport.h"
#include "frame/TConfig.h"
#include "frame/TErrorLog.h"
#include "platform/BridgeLink.h"
#include "platform/FolderLink.h"
#include "store/TOddsTables.h"
#include "support/DemoImportFolder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <future>
#include <map>
#include <random>
#include <thread>

namespace varnello {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TableFiles;
using test::TempDir;
using Clock = std::chrono::steady_clock;

// A table file is whole when it is made of complete lines of one length (one record kind a file).
bool Whole(const std::string& bytes) {
    if (bytes.empty()) return true;
    if (bytes.size() < 2 || bytes.compare(bytes.size() - 2, 2, "\r\n") != 0) return false;
    const size_t line = bytes.find("\r\n") + 2;
    return bytes.size() % line == 0;
}

class Memos : public ImportProgress {
public:
    void Memo(const std::string& line) override { lines += line + "\n"; }
    std::string lines;
};

std::string BridgeCommand(const fs::path& linkDir, const std::string& extra = "") {
    return std::string("'") + VARNELLO_LINK_BRIDGE + "' --jv --folder '" + linkDir.string() + "'" + extra;
}

std::string FakeCommand(const fs::path& linkDir, const std::string& fault) {
    return std::string("'") + FAKE_LINK_BRIDGE + "' --jv --folder '" + linkDir.string() + "' " + fault;
}

class BridgeImport : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_demo = new TempDir;
        demo::GenerateDemoData(test::ImportDemoOptions(s_demo->Path()));
    }
    static void TearDownTestSuite() { delete s_demo; }

    fs::path FreshCopy(const std::string& name) { return test::FreshImportCopy(s_demo->Path(), work.Path() / name); }

    static ImportParameters SetupParameters() {
        const auto check =
            MakeImportParameters(Side::JRA, {ImportMode::Setup, true, "", "", false, true, "2024", "5"}, "");
        EXPECT_TRUE(check.ok);
        return check.parameters;
    }

    // One JRA setup import through link, as the CLI runs it.
    static int Import(const fs::path& dataDir, LinkComponent& link, Memos* memos = nullptr,
                      CancelToken* stop = nullptr) {
        TConfig config(dataDir, nullptr);
        config.LoadFromIni();
        TErrorLog log(dataDir / "logs", nullptr);
        log.SetShowDialog(false);
        TJVTables jv(config, &log);
        Memos ownMemos;
        CancelToken ownCancel;
        TLinkImport imp(Side::JRA, link, jv, config, &log, memos ? *memos : ownMemos, stop ? *stop : ownCancel);
        imp.SetPollInterval(0);
        return imp.RunImport(SetupParameters(), ImportMode::Setup);
    }

    static std::string StoredStamp(const fs::path& dataDir) {
        TConfig config(dataDir, nullptr);
        config.LoadFromIni();
        return config.RACE;
    }

    static BridgeTimeouts Short() {
        BridgeTimeouts t;
        t.greeting = 10000;
        t.quick = 1000;
        t.wait = 1000;
        t.dialog = 1000;
        t.cancelGrace = 500;
        return t;
    }

    static TempDir* s_demo;
    TempDir work;
};

TempDir* BridgeImport::s_demo = nullptr;

TEST_F(BridgeImport, ASetupImportThroughTheBridgeWritesTheFolderLinksTables) {
    const fs::path viaFolder = FreshCopy("folder");
    const fs::path viaBridge = FreshCopy("bridge");
    FolderLink folder(LinkKind::JV, viaFolder / "link" / "jv");
    ASSERT_EQ(Import(viaFolder, folder), 0);
    BridgeLink bridge(LinkKind::JV, BridgeCommand(viaBridge / "link" / "jv"), viaBridge / "logs");
    ASSERT_EQ(Import(viaBridge, bridge), 0) << bridge.LastFault();
    const auto expected = TableFiles(viaFolder / "db");
    ASSERT_FALSE(expected.empty());
    EXPECT_TRUE(TableFiles(viaBridge / "db") == expected);
    EXPECT_EQ(StoredStamp(viaBridge), StoredStamp(viaFolder));
    EXPECT_TRUE(TableFiles(viaBridge / "link" / "jv" / "save") == TableFiles(viaFolder / "link" / "jv" / "save"));
    // The bridge's log holds its start and end, never a record.
    const std::string log = ReadFile(bridge.LogFile());
    EXPECT_NE(log.find("serving the folder-backed JV-Link"), std::string::npos) << log;
    EXPECT_EQ(log.find("O1"), std::string::npos);
}

// Every fault ends the run through the component-error path: the run fails with the fault in its
// log, the stored time stamp does not move to the newest file's, and the next run through a working bridge completes
// the tables to the uninterrupted run's bytes.
TEST_F(BridgeImport, AMisbehavingBridgeEndsTheRunAndTheNextRunCompletesIt) {
    const fs::path reference = FreshCopy("reference");
    FolderLink folder(LinkKind::JV, reference / "link" / "jv");
    ASSERT_EQ(Import(reference, folder), 0);
    const auto expected = TableFiles(reference / "db");
    const std::string finalStamp = StoredStamp(reference);

    struct Case {
        const char* fault;
        const char* says;
    };
    const Case cases[] = {
        {"--fault die --at READS --nth 3", "終了しました"},
        {"--fault garble --at READS --nth 3", "応答が不正"},
        {"--fault oversize --at READS --nth 3", "長すぎます"},
        {"--fault silent --at READS --nth 3", "応答しません"},
        {"--fault die --at STATUS", "終了しました"},
        {"--fault silent --at OPEN", "応答しません"},
        {"--fault garble --at OPEN", "応答が不正"},
        {"--fault version", "プロトコルが違います"},
        {"--fault refuse", "開けません"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        const fs::path dir = FreshCopy("fault" + std::to_string(n++));
        Memos memos;
        BridgeLink bad(LinkKind::JV, FakeCommand(dir / "link" / "jv", c.fault), dir / "logs");
        bad.SetTimeouts(Short());
        const auto started = Clock::now();
        EXPECT_NE(Import(dir, bad, &memos), 0);
        EXPECT_LT(Clock::now() - started, std::chrono::seconds(8)); // no hang
        EXPECT_NE(memos.lines.find(c.says), std::string::npos) << memos.lines;
        EXPECT_FALSE(bad.Running());
        EXPECT_NE(StoredStamp(dir), finalStamp);
        for (const auto& [path, bytes] : TableFiles(dir / "db"))
            EXPECT_TRUE(Whole(bytes)) << path;

        BridgeLink good(LinkKind::JV, BridgeCommand(dir / "link" / "jv"), dir / "logs");
        ASSERT_EQ(Import(dir, good), 0) << good.LastFault();
        EXPECT_TRUE(TableFiles(dir / "db") == expected);
    }
}

// A stop request during a call sends the cancel call: a bridge that answers keeps its connection in
// step (the cancel call's answer is taken after the call's); one that does not is ended after the
// grace period.
TEST_F(BridgeImport, AStopRequestDuringACallReachesTheBridge) {
    const fs::path dir = FreshCopy("cancel");
    const fs::path linkDir = dir / "link" / "jv";
    for (const bool answers : {true, false}) {
        SCOPED_TRACE(answers ? "the bridge answers" : "the bridge is silent");
        fs::remove_all(linkDir / "save");
        BridgeLink link(LinkKind::JV,
                        FakeCommand(linkDir, answers ? "--delay STATUS 700" : "--fault silent --at STATUS"),
                        dir / "logs");
        BridgeTimeouts t = Short();
        t.wait = 20000;
        t.cancelGrace = answers ? 5000 : 300;
        link.SetTimeouts(t);
        CancelToken stop;
        link.SetCancelToken(&stop);
        ASSERT_EQ(link.Init("sid"), 0);
        int readCount = 0, downloadCount = 0;
        std::string stamp;
        ASSERT_EQ(link.Open("RACE", "20240101000000", 1, readCount, downloadCount, stamp), 0);
        ASSERT_GT(downloadCount, 0);
        auto stopper = std::async(std::launch::async, [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            stop.Cancel();
        });
        const auto started = Clock::now();
        const int status = link.Status();
        const auto took = Clock::now() - started;
        stopper.get();
        if (answers) {
            EXPECT_EQ(status, downloadCount);
            EXPECT_TRUE(link.LastFault().empty()) << link.LastFault();
            // Still in step: the next calls get their own answers.
            EXPECT_EQ(link.Cancel(), 0);
            EXPECT_EQ(link.Close(), 0);
            EXPECT_EQ(link.Version(), link.GreetingVersion());
            EXPECT_TRUE(link.Running());
        } else {
            EXPECT_EQ(status, kLinkInternalError);
            EXPECT_LT(took, std::chrono::seconds(3));
            EXPECT_NE(link.LastFault().find("中止"), std::string::npos) << link.LastFault();
            EXPECT_FALSE(link.Running());
            EXPECT_EQ(link.Close(), 0);
        }
    }
}

// The program asks for the next records while it stores the last ones. A stop during the reads
// finds that request out: a bridge that answers it and the cancel call stays in step; one that
// falls silent is ended after the grace period. Either way the run stops without moving the stamp.
TEST_F(BridgeImport, AStopDuringTheReadsFindsTheReadAheadCallOut) {
    class StopAtFirstFile : public Memos {
    public:
        explicit StopAtFirstFile(CancelToken& stop) : m_stop(stop) {}
        void Memo(const std::string& line) override {
            Memos::Memo(line);
            if (line.find("件") != std::string::npos || line.find("スキップ") != std::string::npos)
                m_stop.Cancel(); // the first file was read or passed over
        }

    private:
        CancelToken& m_stop;
    };
    const fs::path reference = FreshCopy("reference");
    FolderLink folder(LinkKind::JV, reference / "link" / "jv");
    ASSERT_EQ(Import(reference, folder), 0);
    const std::string finalStamp = StoredStamp(reference);
    for (const bool answers : {true, false}) {
        SCOPED_TRACE(answers ? "the bridge answers" : "the bridge is silent");
        const fs::path dir = FreshCopy(answers ? "answers" : "silent");
        BridgeLink link(
            LinkKind::JV,
            FakeCommand(dir / "link" / "jv", answers ? "--delay READS 300" : "--fault silent --at READS --nth 2"),
            dir / "logs");
        BridgeTimeouts t = Short();
        t.quick = 5000;
        t.cancelGrace = answers ? 5000 : 300;
        link.SetTimeouts(t);
        CancelToken stop;
        StopAtFirstFile memos(stop);
        const auto started = Clock::now();
        EXPECT_NE(Import(dir, link, &memos, &stop), 0);
        EXPECT_LT(Clock::now() - started, std::chrono::seconds(5)); // no hang
        EXPECT_NE(memos.lines.find("キャンセル"), std::string::npos) << memos.lines;
        EXPECT_NE(StoredStamp(dir), finalStamp);
        for (const auto& [path, bytes] : TableFiles(dir / "db"))
            EXPECT_TRUE(Whole(bytes)) << path;
        if (answers) {
            EXPECT_TRUE(link.LastFault().empty()) << link.LastFault();
            EXPECT_TRUE(link.Running());
            EXPECT_EQ(link.Version(), link.GreetingVersion()); // the next call gets its own answer
        } else {
            EXPECT_NE(link.LastFault().find("中止"), std::string::npos) << link.LastFault();
            EXPECT_FALSE(link.Running());
        }
    }
}

TEST_F(BridgeImport, ABridgeKilledDuringASetupImportLeavesWholeTablesAndTheNextRunCompletesThem) {
    const fs::path reference = FreshCopy("reference");
    BridgeLink referenceLink(LinkKind::JV, BridgeCommand(reference / "link" / "jv"), reference / "logs");
    const auto started = Clock::now();
    ASSERT_EQ(Import(reference, referenceLink), 0);
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started);
    const auto expected = TableFiles(reference / "db");
    const std::string finalStamp = StoredStamp(reference);
    for (const auto& [path, bytes] : expected)
        ASSERT_TRUE(Whole(bytes)) << path;

    std::mt19937 rng(11);
    int landed = 0;
    for (int trial = 0; landed < 20 && trial < 100; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        const fs::path dir = FreshCopy("killed" + std::to_string(trial));
        BridgeLink link(LinkKind::JV, BridgeCommand(dir / "link" / "jv"), dir / "logs");
        Memos memos;
        auto run = std::async(std::launch::async, [&] { return Import(dir, link, &memos); });
        std::this_thread::sleep_for(
            std::chrono::microseconds(std::uniform_int_distribution<int64_t>(0, took.count())(rng)));
        const int pid = link.Pid();
        if (pid > 0) ::kill(pid, SIGKILL);
        const int result = run.get();
        if (result != 0) {
            // The kill landed while the run was going on.
            ++landed;
            EXPECT_NE(StoredStamp(dir), finalStamp);
            EXPECT_NE(link.LastFault(), "") << result << memos.lines;
        } else {
            EXPECT_EQ(StoredStamp(dir), finalStamp);
        }
        for (const auto& [path, bytes] : TableFiles(dir / "db"))
            EXPECT_TRUE(Whole(bytes)) << path;
        BridgeLink again(LinkKind::JV, BridgeCommand(dir / "link" / "jv"), dir / "logs");
        ASSERT_EQ(Import(dir, again), 0) << again.LastFault();
        EXPECT_TRUE(TableFiles(dir / "db") == expected);
        EXPECT_EQ(StoredStamp(dir), finalStamp);
        fs::remove_all(dir);
    }
    EXPECT_EQ(landed, 20);
}

} // namespace
} // namespace varnello
