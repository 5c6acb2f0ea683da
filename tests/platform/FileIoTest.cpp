#include "platform/FileIo.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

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

TEST(FileIo, AtomicWriteGoesThroughLinksAndKeepsModeAndOwner) {
    TempDir dir;
    const fs::path real = dir / "real/V.ini";
    WriteFile(real, "old");
    ASSERT_EQ(::chmod(real.c_str(), 0600), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(real.c_str(), 65534, 65534), 0);
    }
    fs::create_directories(dir / "link");
    fs::create_symlink("../real/V.ini", dir / "link/V.ini"); // relative, from the link's folder
    fs::create_symlink(dir / "link/V.ini", dir / "chain");   // a link to a link
    ASSERT_TRUE(WriteFileAtomic(dir / "chain", "new"));
    EXPECT_TRUE(fs::is_symlink(dir / "chain"));
    EXPECT_TRUE(fs::is_symlink(dir / "link/V.ini"));
    EXPECT_EQ(ReadFile(real), "new");
    struct stat st {};
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    if (root) {
        EXPECT_EQ(st.st_uid, 65534u);
    }
    EXPECT_EQ(fs::directory_iterator(dir / "real")->path().filename(), "V.ini"); // no temporary left
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "real"), fs::directory_iterator()), 1);

    // A link to a file not written yet: the file is created where the link leads.
    fs::create_symlink("../real/new.ini", dir / "link/new.ini");
    ASSERT_TRUE(WriteFileAtomic(dir / "link/new.ini", "x"));
    EXPECT_TRUE(fs::is_symlink(dir / "link/new.ini"));
    EXPECT_EQ(ReadFile(dir / "real/new.ini"), "x");

    // A loop of links is refused and nothing is written.
    fs::create_symlink("b", dir / "a");
    fs::create_symlink("a", dir / "b");
    std::string err;
    EXPECT_FALSE(WriteFileAtomic(dir / "a", "y", &err));
    EXPECT_NE(err.find("symbolic links"), std::string::npos);
    EXPECT_TRUE(fs::is_symlink(dir / "a"));
}
