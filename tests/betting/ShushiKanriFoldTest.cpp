// Folding the vote logs into the history files: where each line goes, and that a fold stopped at
// any moment (a failing call, a killed process) and run again leaves every bet exactly once.
#include "betting/ShushiKanri.h"
#include "betting/VoteLog.h"

#include "HistoryFixtures.h"
#include "platform/FileIo.h"
#include "support/FaultFileSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace varnello {
namespace {

namespace fs = std::filesystem;
using test::Masks;
using test::TempDir;
using test::VoteLine;

// Every line of every history file (and of unfiled.txt), sorted; vote logs and the journal apart.
struct FolderState {
    std::vector<std::string> historyLines;
    std::vector<std::string> otherFiles;
};

FolderState StateOf(const fs::path& logDir) {
    FolderState s;
    if (!fs::exists(logDir)) return s;
    for (const auto& e : fs::recursive_directory_iterator(logDir)) {
        if (!e.is_regular_file()) continue;
        const std::string name = e.path().filename().string();
        if (name.find(".tmp") != std::string::npos) continue; // left by an atomic write that was stopped
        if (name.rfind("sk", 0) == 0 || name == "unfiled.txt") {
            for (std::string& l : SplitLines(test::ReadFile(e.path())))
                s.historyLines.push_back(std::move(l));
        } else {
            s.otherFiles.push_back(fs::relative(e.path(), logDir).string());
        }
    }
    std::sort(s.historyLines.begin(), s.historyLines.end());
    std::sort(s.otherFiles.begin(), s.otherFiles.end());
    return s;
}

TEST(HistoryFold, FilesEachLineByKindAndRaceDateAndConsumesTheLogs) {
    TempDir dir;
    VoteLine jra;
    jra.voted = "20261212", jra.date = "20261213", jra.masks = Masks({1, 2});
    VoteLine shortDate = jra;
    shortDate.date = "2026105"; // year, one-digit month, two-digit day
    VoteLine nar = jra;
    nar.tag = "NARGATELOG001", nar.course = "44";
    VoteLine win5 = jra;
    win5.tag = "BETGATEWIN5LOG001";
    VoteLine badDate = jra;
    badDate.date = "../../ab";
    // Lines the program did not write as they stand: kept aside unchanged, never dropped with their log.
    const std::vector<std::string> unreadable = {"garbage line", "\xEF\xBB\xBF" + jra.Text(), " " + jra.Text(),
                                                 "betgatelog001" + jra.Text().substr(13)};
    test::WriteVoteLog(
        dir.Path(), "ipat261212101500.log",
        {jra.Text(), unreadable[0], unreadable[1], shortDate.Text(), unreadable[2], win5.Text(), unreadable[3], "  "});
    // Files whose names only begin like a vote log's are not vote logs.
    for (const char* name :
         {"ipat_memo.txt", "NARrative.doc", "IPAT261212101500.log", "ipat261212101500.log.bak", "nar2612121016.log"})
        test::WriteFile(dir / "TohyoLog" / name, jra.Text() + "\r\n");
    test::WriteVoteLog(dir.Path(), "nar261212101600.log", {nar.Text(), badDate.Text()});
    test::WriteVoteLog(dir.Path(), "ipat261212101700.log", {});
    test::WriteFile(dir / "TohyoLog" / "notes.txt", "kept\r\n");
    // Lines the vote sender could not write into TohyoLog wait beside it.
    VoteLine beside = jra;
    beside.time = "11:00";
    test::WriteFile(dir / "ipat261212110000.log", beside.Text() + "\r\n");
    test::WriteFile(dir / "ipatnotes.log", "kept\r\n");

    const fs::path logDir = TohyoLogDir(dir.Path());
    const FoldResult r = FoldVoteLogs(logDir);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.voteLogs, 4);
    EXPECT_EQ(r.lines, 5);
    EXPECT_EQ(r.dropped, 1) << "the blank line";
    EXPECT_EQ(r.unfiled, 1);
    EXPECT_EQ(r.unreadable, 4);

    EXPECT_EQ(test::ReadFile(logDir / "2026/12/skjra20261213.txt"), jra.Text() + "\r\n" + beside.Text() + "\r\n")
        << "filed under the race date, not the voting day";
    EXPECT_FALSE(fs::exists(dir / "ipat261212110000.log"));
    EXPECT_TRUE(fs::exists(dir / "ipatnotes.log"));
    VoteLine padded = shortDate;
    padded.date = "20260105";
    EXPECT_EQ(test::ReadFile(logDir / "2026/01/skjra20260105.txt"), padded.Text() + "\r\n");
    EXPECT_EQ(test::ReadFile(logDir / "2026/12/sknar20261213.txt"), nar.Text() + "\r\n");
    EXPECT_EQ(test::ReadFile(logDir / "2026/12/skwin520261213.txt"), win5.Text() + "\r\n");
    std::string unfiled;
    for (const std::string& line : unreadable)
        unfiled += line + "\r\n";
    EXPECT_EQ(test::ReadFile(logDir / "unfiled.txt"), unfiled + badDate.Text() + "\r\n") << "kept, never a path";
    EXPECT_EQ(StateOf(logDir).otherFiles,
              (std::vector<std::string>{"IPAT261212101500.log", "NARrative.doc", "ipat261212101500.log.bak",
                                        "ipat_memo.txt", "nar2612121016.log", "notes.txt"}));

    // A second fold with a new log appends to the same day.
    test::WriteVoteLog(dir.Path(), "ipat261212180000.log", {jra.Text()});
    ASSERT_TRUE(FoldVoteLogs(logDir).ok);
    EXPECT_EQ(test::ReadFile(logDir / "2026/12/skjra20261213.txt"),
              jra.Text() + "\r\n" + beside.Text() + "\r\n" + jra.Text() + "\r\n");
}

// A history with judged lines already in it, and three vote logs over many days.
struct Fixture {
    explicit Fixture(const fs::path& programDir, int linesPerLog = 40) : logDir(TohyoLogDir(programDir)) {
        std::vector<std::string> existing = {"BETGATELOG001,20261130,0000,09:00,00,20261201,06,01,1,0," + Masks({3}) +
                                                 ",0,00001,abc*****,1,1,100,1,1,250,0,0,0,0",
                                             "BETGATELOG001,20261130,0000,09:01,00,20261201,06,02,1,0," + Masks({4}) +
                                                 ",0,00001,abc*****,1,1,100,1,0,0,0,0,0,0"};
        std::string text;
        for (const std::string& l : existing)
            text += l + "\r\n";
        test::WriteFile(logDir / "2026/12/skjra20261201.txt", text);
        expected = existing;
        for (int log = 0; log < 3; ++log) {
            std::vector<std::string> lines;
            for (int i = 0; i < linesPerLog; ++i) {
                VoteLine v;
                v.tag = log == 2 ? "NARGATELOG001" : "BETGATELOG001";
                v.course = log == 2 ? "44" : "06";
                v.date = "2026120" + std::to_string(i % 6 + 1);
                v.race = (i % 12 < 9 ? "0" : "") + std::to_string(i % 12 + 1);
                v.time = "1" + std::to_string(log) + ":" + (i < 10 ? "0" : "") + std::to_string(i % 60);
                v.masks = Masks({i % 18 + 1});
                v.type = 1, v.form = "0", v.units = i + 1;
                lines.push_back(v.Text());
            }
            expected.insert(expected.end(), lines.begin(), lines.end());
            test::WriteVoteLog(
                programDir, (log == 2 ? "nar26121210" : "ipat26121210") + std::to_string(10 + log) + "00.log", lines);
        }
        std::sort(expected.begin(), expected.end());
    }
    void ExpectEveryBetOnce() const {
        const FolderState s = StateOf(logDir);
        EXPECT_EQ(s.historyLines, expected);
        EXPECT_TRUE(s.otherFiles.empty()) << s.otherFiles.front();
    }
    fs::path logDir;
    std::vector<std::string> expected;
};

TEST(HistoryFold, StoppedAtAnyCallAndFoldedAgainKeepsEveryBetOnce) {
    for (test::Fault fault : {test::Fault::Crash, test::Fault::ShortWrite}) {
        for (int step = 1;; ++step) {
            TempDir dir;
            Fixture fx(dir.Path(), 3);
            test::FaultFileSystem files;
            files.FailAt(step, fault);
            {
                ScopedFileSystem use(files);
                FoldVoteLogs(fx.logDir);
            }
            if (!files.Fired()) break;
            // The disk works again (or the program was started again).
            const FoldResult again = FoldVoteLogs(fx.logDir);
            ASSERT_TRUE(again.ok) << again.error;
            SCOPED_TRACE("fault " + std::to_string(static_cast<int>(fault)) + " at call " + std::to_string(step) +
                         "\n" + files.TraceText());
            fx.ExpectEveryBetOnce();
            if (HasFailure()) return;
        }
    }
}

TEST(HistoryFold, KilledProcessAtRandomMomentsLosesAndDuplicatesNothing) {
    // How long an undisturbed fold takes here, to spread the kills over it.
    std::chrono::microseconds span{0};
    {
        TempDir dir;
        Fixture fx(dir.Path());
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(FoldVoteLogs(fx.logDir).ok);
        span = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
        fx.ExpectEveryBetOnce();
    }
    // The child tells through a pipe when its fold starts ('S') and when it has ended ('E'); the kill
    // comes a random moment after the start. Only a kill that met the child between the two counts
    // as landed mid-fold; when a child got to the end first, the moments are drawn closer to the
    // start, so that the kills keep landing while it folds however busy the machine is.
    std::mt19937 random(20261213);
    long delayMax = std::max<long>(span.count(), 200);
    int midFold = 0;
    for (int round = 0; round < 150 && midFold < 30; ++round) {
        TempDir dir;
        Fixture fx(dir.Path());
        const long delay = std::uniform_int_distribution<long>(0, delayMax)(random);
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(pipeFds[0]);
            if (write(pipeFds[1], "S", 1) != 1) _exit(1);
            FoldVoteLogs(fx.logDir);
            if (write(pipeFds[1], "E", 1) != 1) _exit(1);
            _exit(0);
        }
        close(pipeFds[1]);
        char mark = 0;
        const bool started = read(pipeFds[0], &mark, 1) == 1 && mark == 'S';
        std::this_thread::sleep_for(std::chrono::microseconds(delay));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        const bool ended = read(pipeFds[0], &mark, 1) == 1; // the write end is closed: no block
        close(pipeFds[0]);
        ASSERT_TRUE(started);
        if (WIFSIGNALED(status) && !ended)
            ++midFold;
        else
            delayMax = std::max<long>(delayMax * 3 / 4, 100);
        const FoldResult again = FoldVoteLogs(fx.logDir);
        ASSERT_TRUE(again.ok) << again.error;
        SCOPED_TRACE("round " + std::to_string(round) + ", killed " + std::to_string(delay) + " us after the start");
        fx.ExpectEveryBetOnce();
        if (HasFailure()) return;
    }
    EXPECT_GE(midFold, 20) << "the kills should land while folding";
}

TEST(HistoryFold, TwoProgramsFoldingAtOnceFileEachBetOnce) {
    for (int round = 0; round < 8; ++round) {
        TempDir dir;
        Fixture fx(dir.Path(), 10);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) _exit(FoldVoteLogs(fx.logDir).ok ? 0 : 1);
        const FoldResult mine = FoldVoteLogs(fx.logDir);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(mine.ok) << mine.error;
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        SCOPED_TRACE("round " + std::to_string(round));
        fx.ExpectEveryBetOnce();
        if (HasFailure()) return;
    }
}

// The vote sender continues the log of the current second while another program folds: every
// line it wrote ends in the history once, none is lost with a removed log or folded twice.
TEST(HistoryFold, VotesWrittenDuringFoldsAreFiledOnce) {
    TempDir dir;
    const fs::path logDir = TohyoLogDir(dir.Path());
    std::vector<std::string> expected;
    for (int i = 0; i < 120; ++i) {
        VoteLine v;
        v.time = "10:" + std::string(i % 60 < 10 ? "0" : "") + std::to_string(i % 60);
        v.race = (i % 12 < 9 ? "0" : "") + std::to_string(i % 12 + 1);
        v.masks = Masks({i % 18 + 1});
        v.type = 1, v.form = "0", v.units = i + 1;
        expected.push_back(v.Text());
    }
    const DateTime now{{2026, 12, 12}, 10, 15, 0, 0};
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        for (const std::string& line : expected)
            if (!varnello::WriteVoteLog(dir.Path(), "ipat", {line}, now).written) _exit(1);
        _exit(0);
    }
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0)
        ASSERT_TRUE(FoldVoteLogs(logDir).ok);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(FoldVoteLogs(logDir).ok);
    std::sort(expected.begin(), expected.end());
    const FolderState s = StateOf(logDir);
    EXPECT_EQ(s.historyLines, expected);
    EXPECT_TRUE(s.otherFiles.empty()) << s.otherFiles.front();
}

// A search judges and writes back a day file while another program keeps filing votes into it:
// every filed bet stays (the judging writes under the fold's lock, on the file as it is then).
TEST(HistoryFold, JudgingWhileAnotherProgramFilesKeepsEveryBet) {
    TempDir dir;
    const fs::path logDir = TohyoLogDir(dir.Path());
    test::WritePayoutDay(dir.Path(), "20261212", true, {test::HrRecord("20261212", "06", 1).Pay(1, 0, "01", 250)});
    // Judged bets already in the day file make each read and write back take a little while.
    VoteLine old;
    old.date = "20261212", old.race = "01", old.type = 1, old.form = "0", old.masks = Masks({1});
    std::string text;
    for (int i = 0; i < 500; ++i)
        text += old.Text() + ",1,100,1,1,250,0,0,0,0\r\n";
    test::WriteFile(logDir / "2026/12/skjra20261212.txt", text);
    constexpr int kVotes = 150;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        for (int i = 0; i < kVotes; ++i) {
            VoteLine v = old;
            v.time = "1" + std::to_string(i / 60) + ":" + (i % 60 < 10 ? "0" : "") + std::to_string(i % 60);
            const DateTime at{{2026, 12, 12}, 10 + i / 3600, i / 60 % 60, i % 60, 0};
            if (!varnello::WriteVoteLog(dir.Path(), "ipat", {v.Text()}, at).written) _exit(1);
            if (!FoldVoteLogs(logDir).ok) _exit(1);
        }
        _exit(0);
    }
    int status = 0;
    int searches = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        SearchHistory(dir.Path(), dir / "db", {});
        ++searches;
    }
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(FoldVoteLogs(logDir).ok);
    SearchHistory(dir.Path(), dir / "db", {});
    const std::vector<std::string> lines = SplitLines(test::ReadFile(logDir / "2026/12/skjra20261212.txt"));
    EXPECT_EQ(lines.size(), 500u + kVotes) << searches << " searches";
    for (const std::string& line : lines)
        EXPECT_NE(line.find(",1,100,1,1,250,"), std::string::npos) << "judged: " << line;
}

} // namespace
} // namespace varnello
