#pragma once
// A file system for fault tests: it passes every call to a real one (the POSIX file system by
// default, so the files stay inspectable in a TempDir) and fails the call chosen by its number.
//
// Calls are counted from 1 in the order they reach it: every open, read, write, sync, close,
// rename, remove, folder creation, folder sync, attribute change and listing (KindOf, ReadLink and
// AttributesOf, pure queries, are not counted).
// The usual sweep runs an operation once per call number until a run finishes without reaching
// the fault:
//
//     for (int step = 1;; ++step) {
//         FaultFileSystem files;
//         files.FailAt(step, Fault::ShortWrite);
//         ScopedFileSystem use(files);
//         const bool ok = Operation();
//         if (!files.Fired()) break;
//         ... the stored data is the old or, when ok, the new ...
//     }
//
// Faults:
//   Error       the call fails once; later calls work again
//   ShortWrite  a write stores the first half of its data, then fails; other calls fail as Error
//   DiskFull    from that call on every write fails with nothing stored (ENOSPC)
//   Crash       from that call on every call fails: the process stopped there, so nothing it
//               would do afterwards (clean-up included) happens
#include "platform/FileIo.h"

#include <string>
#include <vector>

namespace varnello::test {

enum class Fault { Error, ShortWrite, DiskFull, Crash };

class FaultFileSystem : public FileSystem {
public:
    explicit FaultFileSystem(FileSystem& base = PosixFileSystem()) : m_base(base) {}

    // The call with that number (1-based) meets the fault; 0 disarms.
    void FailAt(int call, Fault fault = Fault::Error) {
        m_failAt = call;
        m_fault = fault;
    }
    // The disk is full from now on: every write of data fails, everything else passes.
    void FillDisk() {
        m_failAt = 0;
        m_fault = Fault::DiskFull;
        m_fired = true;
    }
    // Whether the fault was reached.
    bool Fired() const { return m_fired; }
    // Calls counted so far.
    int Calls() const { return m_calls; }
    // One line per counted call ("rename a -> b", "write 12 x"), for failure messages.
    const std::vector<std::string>& Trace() const { return m_trace; }
    std::string TraceText() const;

    std::unique_ptr<ReadableFile> OpenForRead(const fs::path& path, std::string* err = nullptr) override;
    std::unique_ptr<WritableFile> OpenForWrite(const fs::path& path, WriteMode mode, std::string* err = nullptr,
                                               unsigned perms = 0644) override;
    bool Rename(const fs::path& from, const fs::path& to, std::string* err = nullptr) override;
    bool Remove(const fs::path& path, std::string* err = nullptr) override;
    bool RemoveTree(const fs::path& path, std::string* err = nullptr) override;
    bool CreateDirectories(const fs::path& path, std::string* err = nullptr) override;
    bool SyncDirectory(const fs::path& path, std::string* err = nullptr) override;
    FileKind KindOf(const fs::path& path) override { return m_base.KindOf(path); }
    std::optional<fs::path> ReadLink(const fs::path& path) override { return m_base.ReadLink(path); }
    std::optional<FileAttributes> AttributesOf(const fs::path& path) override { return m_base.AttributesOf(path); }
    bool SetAttributes(const fs::path& path, const FileAttributes& attributes, std::string* err = nullptr) override;
    std::optional<std::vector<DirEntry>> List(const fs::path& path, std::string* err = nullptr) override;

private:
    friend class FaultReadable;
    friend class FaultWritable;
    enum class Verdict { Pass, Fail, Short };
    // Counts a call and says what happens to it; err gets the injected message on a failure.
    Verdict Next(const std::string& what, bool isWrite, std::string* err);

    FileSystem& m_base;
    int m_failAt = 0;
    Fault m_fault = Fault::Error;
    int m_calls = 0;
    bool m_fired = false;
    std::vector<std::string> m_trace;
};

} // namespace varnello::test
