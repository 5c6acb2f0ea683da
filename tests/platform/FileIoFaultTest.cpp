#include "platform/FileIo.h"
#include "support/FaultFileSystem.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace varnello;
using namespace varnello::test;

namespace {

std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> out;
    for (const DirEntry& e : ListSorted(folder))
        out.push_back(e.path.filename().string());
    return out;
}

constexpr Fault kFaults[] = {Fault::Error, Fault::ShortWrite, Fault::DiskFull, Fault::Crash};

// The calls of a whole atomic write of path, from the recorded trace: the temporary file is
// written, synced and closed before it is renamed onto path, and the folder is synced after the
// rename, so that a power loss finds the old or the new contents.
void ExpectDurableOrder(const std::vector<std::string>& trace, const fs::path& path) {
    constexpr size_t kNone = std::string::npos;
    auto find = [&](auto&& matches) {
        for (size_t i = 0; i < trace.size(); ++i)
            if (matches(trace[i])) return i;
        return kNone;
    };
    const std::string onto = " -> " + path.string();
    const size_t rename = find([&](const std::string& l) { return l.starts_with("rename ") && l.ends_with(onto); });
    ASSERT_NE(rename, kNone) << "no rename onto the file:\n" << ::testing::PrintToString(trace);
    const std::string tmp = trace[rename].substr(7, trace[rename].size() - 7 - onto.size());
    ASSERT_NE(tmp, path.string());
    const size_t write = find([&](const std::string& l) { return l.starts_with("write ") && l.ends_with(" " + tmp); });
    const size_t sync = find([&](const std::string& l) { return l == "sync " + tmp; });
    const size_t close = find([&](const std::string& l) { return l == "close " + tmp; });
    const size_t folderSync =
        find([&](const std::string& l) { return l == "sync-dir " + path.parent_path().string(); });
    ASSERT_NE(write, kNone) << ::testing::PrintToString(trace);
    ASSERT_NE(sync, kNone) << "the temporary file is never synced";
    ASSERT_NE(close, kNone);
    ASSERT_NE(folderSync, kNone) << "the folder is never synced";
    EXPECT_LT(write, sync);
    EXPECT_LT(sync, close);
    EXPECT_LT(close, rename) << "synced and closed before the rename";
    EXPECT_GT(folderSync, rename) << "the folder is synced after the rename";
}

} // namespace

// A failure at any step of a rewrite leaves the old contents; the new ones appear whole or not at
// all, and only a crash may leave the temporary file behind.
TEST(FileIoFaults, AtomicWriteKeepsOldOrNewAtEveryStep) {
    const std::string oldData = "old contents\r\n";
    const std::string newData(100000, 'n');
    for (Fault fault : kFaults) {
        for (int step = 1;; ++step) {
            SCOPED_TRACE("fault " + std::to_string(static_cast<int>(fault)) + " at call " + std::to_string(step));
            TempDir dir;
            const fs::path path = dir / "db/t.DAT";
            WriteFile(path, oldData);
            FaultFileSystem files;
            files.FailAt(step, fault);
            std::string err;
            const bool ok = WriteFileAtomic(files, path, newData, &err);
            if (!files.Fired()) {
                ASSERT_TRUE(ok) << err;
                EXPECT_EQ(ReadFile(path), newData);
                ExpectDurableOrder(files.Trace(), path);
                break;
            }
            const std::string now = ReadFile(path);
            if (ok) {
                EXPECT_EQ(now, newData) << files.TraceText();
            } else {
                EXPECT_EQ(now, oldData) << files.TraceText();
                EXPECT_FALSE(err.empty());
            }
            if (fault != Fault::Crash) {
                EXPECT_EQ(Names(dir / "db"), std::vector<std::string>{"t.DAT"});
            }
        }
    }
}

TEST(FileIoFaults, FailedAppendIsReportedAndKeepsEarlierLines) {
    TempDir dir;
    const fs::path path = dir / "logs/a.log";
    for (int step = 1; step <= 4; ++step) { // folder, open, write, sync
        WriteFile(path, "one\r\n");
        FaultFileSystem files;
        files.FailAt(step);
        std::string err;
        const bool ok = AppendFileFlushed(files, path, "two\r\n", &err);
        EXPECT_EQ(ok, step == 1) << files.TraceText(); // the folder is there already
        EXPECT_EQ(ok, err.empty());
        EXPECT_EQ(ReadFile(path).substr(0, 5), "one\r\n");
    }
}

TEST(FileIoFaults, ReadErrorsAreNotEmptyFiles) {
    TempDir dir;
    WriteFile(dir / "f.txt", "abc");
    for (int step = 1; step <= 2; ++step) { // open, first read
        FaultFileSystem files;
        files.FailAt(step);
        EXPECT_EQ(ReadFileBytes(files, dir / "f.txt"), std::nullopt) << files.TraceText();
    }
    FaultFileSystem files;
    EXPECT_EQ(ReadFileBytes(files, dir / "f.txt"), "abc");
}

TEST(FileIoFaults, InstalledFileSystemServesTheFreeFunctions) {
    TempDir dir;
    FaultFileSystem files;
    {
        ScopedFileSystem use(files);
        files.FailAt(1, Fault::Crash);
        EXPECT_FALSE(WriteFileAtomic(dir / "x", "1"));
        EXPECT_FALSE(AppendFileFlushed(dir / "y", "1"));
        EXPECT_FALSE(ReadFileBytes(dir / "x"));
    }
    EXPECT_TRUE(WriteFileAtomic(dir / "x", "1")); // the real one is back
    EXPECT_EQ(&Files(), &PosixFileSystem());
}
