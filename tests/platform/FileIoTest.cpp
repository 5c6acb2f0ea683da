#include "platform/FileIo.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace varnello;
using namespace varnello::test;

TEST(FileIo, AtomicWriteReplacesAndCreatesFolders) {
    TempDir dir;
    auto path = dir / "a/b/c.txt";
    ASSERT_TRUE(WriteFileAtomic(path, "one"));
    ASSERT_TRUE(WriteFileAtomic(path, "two"));
    EXPECT_EQ(ReadFile(path), "two");
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path.parent_path()), {}), 1);
}

TEST(FileIo, FailedAtomicWriteLeavesWhatWasThere) {
    TempDir dir;
    // The target is a folder: the final rename must fail and nothing may be lost or left behind.
    WriteFile(dir / "t/keep.txt", "kept");
    std::string err;
    EXPECT_FALSE(WriteFileAtomic(dir / "t", "new", &err));
    EXPECT_FALSE(err.empty());
    EXPECT_EQ(ReadFile(dir / "t/keep.txt"), "kept");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1); // no temp file left
}

TEST(FileIo, AppendCreatesAndContinues) {
    TempDir dir;
    auto path = dir / "logs/x.log";
    ASSERT_TRUE(AppendFileFlushed(path, "a\r\n"));
    ASSERT_TRUE(AppendFileFlushed(path, "b\r\n"));
    EXPECT_EQ(ReadFile(path), "a\r\nb\r\n");
    EXPECT_FALSE(AppendFileFlushed(dir / "logs/x.log/sub", "c")); // a file where a folder must be
}

TEST(FileIo, SplitsAnyLineEnds) {
    EXPECT_EQ(SplitLines("a\r\nb\nc\rd"), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(SplitLines("a\r\n\r\nb\r\n"), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_TRUE(SplitLines("").empty());
    EXPECT_EQ(JoinLinesCrLf({"a", "b"}), "a\r\nb\r\n");
}
