// Imports of a generated demo folder through the folder-backed links: a setup import rebuilds the
// tables the generator wrote, and an import killed at any moment leaves tables that the next run
// completes to exactly the same bytes.
#include "DemoGenerator.h"

#include "acquisition/LinkImport.h"
#include "frame/TConfig.h"
#include "frame/TErrorLog.h"
#include "platform/FolderLink.h"
#include "store/TOddsTables.h"
#include "support/DemoImportFolder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <map>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace varnello {
namespace {

namespace fs = std::filesystem;
using test::TableFiles;
using test::TempDir;

class DemoImport : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_demo = new TempDir;
        demo::GenerateDemoData(test::ImportDemoOptions(s_demo->Path()));
    }
    static void TearDownTestSuite() { delete s_demo; }

    // A copy of the demo folder without its odds and payout tables.
    fs::path FreshCopy(const std::string& name) { return test::FreshImportCopy(s_demo->Path(), work.Path() / name); }

    // One import as the CLI runs it; returns its result.
    static int Import(const fs::path& dataDir, Side side, const ImportParameters& p, ImportMode mode) {
        TConfig config(dataDir, nullptr);
        config.LoadFromIni();
        TErrorLog log(dataDir / "logs", nullptr);
        log.SetShowDialog(false);
        FolderLink link(side == Side::JRA ? LinkKind::JV : LinkKind::NV,
                        dataDir / "link" / (side == Side::JRA ? "jv" : "nv"));
        TJVTables jv(config, &log);
        TNVTables nv(config, &log);
        ImportProgress progress;
        CancelToken cancel;
        TLinkImport imp(side, link, side == Side::JRA ? static_cast<TOddsTables&>(jv) : nv, config, &log, progress,
                        cancel);
        imp.SetPollInterval(0);
        return imp.RunImport(p, mode);
    }

    static TempDir* s_demo;
    TempDir work;
};

TempDir* DemoImport::s_demo = nullptr;

TEST_F(DemoImport, SetupImportRebuildsTheTablesTheLinkFoldersCover) {
    const fs::path dir = FreshCopy("setup");
    for (Side side : {Side::JRA, Side::NAR}) {
        const auto check = MakeImportParameters(side, {ImportMode::Setup, true, "", "", false, true, "2024", "5"}, "");
        ASSERT_TRUE(check.ok);
        EXPECT_EQ(Import(dir, side, check.parameters, ImportMode::Setup), 0);
    }
    const auto generated = TableFiles(s_demo->Path() / "db");
    const auto imported = TableFiles(dir / "db");
    ASSERT_FALSE(imported.empty());
    // Every table the import wrote is the generator's, byte for byte...
    for (const auto& [path, bytes] : imported) {
        auto it = generated.find(path);
        ASSERT_NE(it, generated.end()) << path;
        EXPECT_TRUE(it->second == bytes) << path;
    }
    // ...and every odds table and every payout table of the covered days was written.
    int covered = 0;
    for (const auto& [path, bytes] : generated) {
        const std::string day = path.substr(path.size() - 8, 4); // mmdd of ".../mmdd.DAT"
        if (day < "0506") continue;
        ++covered;
        EXPECT_TRUE(imported.count(path)) << path;
    }
    EXPECT_GT(covered, 20);
}

TEST_F(DemoImport, AnImportKilledAtAnyMomentIsCompletedByTheNextRun) {
    const ImportParameters diff{"RACE", "20240101000000", 1};
    const fs::path reference = FreshCopy("reference");
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(Import(reference, Side::JRA, diff, ImportMode::Individual), 0);
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    const auto expected = TableFiles(reference / "db");
    TConfig referenceConfig(reference, nullptr);
    referenceConfig.LoadFromIni();
    const std::string finalStamp = referenceConfig.RACE;
    ASSERT_NE(finalStamp, diff.fromTime);
    ASSERT_FALSE(expected.empty());

    // The child tells through a pipe when its import starts ('S') and when it has ended ('E'); the
    // kill comes a random moment after the start. Only kills that met the child between the two
    // count; when a child got to the end first, the moments are drawn closer to the start.
    std::mt19937 rng(7);
    int64_t waitMax = took.count();
    int midImport = 0;
    for (int round = 0; round < 16 && midImport < 4; ++round) {
        const fs::path dir = FreshCopy("killed" + std::to_string(round));
        const auto wait = std::chrono::microseconds(std::uniform_int_distribution<int64_t>(0, waitMax)(rng));
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(pipeFds[0]);
            if (write(pipeFds[1], "S", 1) != 1) _exit(1);
            Import(dir, Side::JRA, diff, ImportMode::Individual);
            if (write(pipeFds[1], "E", 1) != 1) _exit(1);
            _exit(0);
        }
        close(pipeFds[1]);
        char mark = 0;
        const bool started = read(pipeFds[0], &mark, 1) == 1 && mark == 'S';
        std::this_thread::sleep_for(wait);
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        const bool ended = read(pipeFds[0], &mark, 1) == 1;
        close(pipeFds[0]);
        ASSERT_TRUE(started);
        if (WIFSIGNALED(status) && !ended)
            ++midImport;
        else
            waitMax = std::max<int64_t>(waitMax * 3 / 4, 1000);

        // The from-time moved only if the killed run had reflected everything.
        TConfig config(dir, nullptr);
        config.LoadFromIni();
        if (TableFiles(dir / "db") != expected) EXPECT_NE(config.RACE, finalStamp) << "round " << round;
        // Whatever the killed run left, the next run ends the job.
        ASSERT_EQ(Import(dir, Side::JRA, diff, ImportMode::Individual), 0);
        const auto got = TableFiles(dir / "db");
        EXPECT_EQ(got.size(), expected.size()) << "round " << round;
        for (const auto& [path, bytes] : expected) {
            auto it = got.find(path);
            ASSERT_NE(it, got.end()) << path;
            EXPECT_TRUE(it->second == bytes) << "round " << round << " " << path;
        }
        fs::remove_all(dir);
    }
    EXPECT_GE(midImport, 4) << "the kills should land while importing";
}

} // namespace
} // namespace varnello
