#pragma once
// The file-system seam: the one way the core reads, writes, appends, renames, lists, removes and
// syncs files. Every call goes to the installed FileSystem (the real POSIX one unless a test
// installed another with ScopedFileSystem), so a test can make any single call fail: an open, a
// short write, an fsync, a rename, a full disk (tests/support/FaultFileSystem.h).
//
// The free functions below carry the program's safety rules and are what the core uses:
// every rewrite is atomic (temp file in the same folder, fsync, rename, fsync of the folder),
// every append is flushed to disk before returning. Contents are bytes (CP932 for the program's
// text files). Errors are values: false / nullopt, and an optional message that says why.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnello {

namespace fs = std::filesystem;

enum class FileKind { Missing, Regular, Directory, Other };

struct DirEntry {
    fs::path path;
    FileKind kind = FileKind::Other;
};

// An open file being read from the start.
class ReadableFile {
public:
    virtual ~ReadableFile() = default;
    // Up to size bytes into buffer: the count read, 0 at the end, -1 on an error.
    virtual long long Read(char* buffer, size_t size) = 0;
};

// An open file being written. Append writes all of data or returns false (a short write or a full
// disk may have left part of it in the file). Close is called by the destructor when not done.
class WritableFile {
public:
    virtual ~WritableFile() = default;
    virtual bool Append(std::string_view data, std::string* err = nullptr) = 0;
    virtual bool Sync(std::string* err = nullptr) = 0;
    virtual bool Close(std::string* err = nullptr) = 0;
};

enum class WriteMode {
    Truncate,  // created or emptied
    Append,    // created or continued at its end
    CreateNew, // created; fails when the path exists
};

// The mode bits (07777), owner and size of a file. SetAttributes leaves the size alone.
struct FileAttributes {
    unsigned mode = 0;
    unsigned uid = 0;
    unsigned gid = 0;
    unsigned long long size = 0; // bytes
};

// The primitives. Implementations: PosixFileSystem (the real one), FaultFileSystem (tests).
class FileSystem {
public:
    virtual ~FileSystem() = default;

    virtual std::unique_ptr<ReadableFile> OpenForRead(const fs::path& path, std::string* err = nullptr) = 0;
    // perms are the mode bits of a created file (0644, 0600 for private files).
    virtual std::unique_ptr<WritableFile> OpenForWrite(const fs::path& path, WriteMode mode, std::string* err = nullptr,
                                                       unsigned perms = 0644) = 0;
    // Replaces to (a file) by from in one step.
    virtual bool Rename(const fs::path& from, const fs::path& to, std::string* err = nullptr) = 0;
    // Removes a file or an empty folder; true when it is gone (also when it was never there).
    virtual bool Remove(const fs::path& path, std::string* err = nullptr) = 0;
    // Removes a folder with everything in it (or a file); true when it is gone.
    virtual bool RemoveTree(const fs::path& path, std::string* err = nullptr) = 0;
    virtual bool CreateDirectories(const fs::path& path, std::string* err = nullptr) = 0;
    // Makes the names of a folder (renames, new files) durable.
    virtual bool SyncDirectory(const fs::path& path, std::string* err = nullptr) = 0;
    // Follows symbolic links.
    virtual FileKind KindOf(const fs::path& path) = 0;
    // The target written in a symbolic link; nullopt when path is not one.
    virtual std::optional<fs::path> ReadLink(const fs::path& path) = 0;
    // The mode bits, owner and size of an existing file (links followed); nullopt when there is none.
    virtual std::optional<FileAttributes> AttributesOf(const fs::path& path) = 0;
    // Gives a file the mode bits and, as far as the process may, the owner.
    virtual bool SetAttributes(const fs::path& path, const FileAttributes& attributes, std::string* err = nullptr) = 0;
    // The entries of a folder in no particular order; nullopt when it cannot be read.
    virtual std::optional<std::vector<DirEntry>> List(const fs::path& path, std::string* err = nullptr) = 0;
};

// The real file system.
FileSystem& PosixFileSystem();

// The installed file system: PosixFileSystem() unless a ScopedFileSystem is alive.
FileSystem& Files();

// Installs a file system for its lifetime (tests); the previous one comes back at its end. The
// file system is not owned and must outlive the scope. Not for use while other threads do I/O.
class ScopedFileSystem {
public:
    explicit ScopedFileSystem(FileSystem& files);
    ~ScopedFileSystem();
    ScopedFileSystem(const ScopedFileSystem&) = delete;
    ScopedFileSystem& operator=(const ScopedFileSystem&) = delete;

private:
    FileSystem* m_previous;
};

// Replaces path with data atomically; creates missing parent folders. On failure the old file is
// untouched, no temporary file is left, false is returned and err (when given) says why. A path
// that is a symbolic link stays one: the file it leads to is replaced. An existing file keeps its
// mode bits and (where the process may) its owner; a new one gets perms as OpenForWrite.
bool WriteFileAtomic(FileSystem& files, const fs::path& path, std::string_view data, std::string* err = nullptr,
                     unsigned perms = 0644);
bool WriteFileAtomic(const fs::path& path, std::string_view data, std::string* err = nullptr);

// Appends data to path (created with its folders when missing) and flushes it to disk.
bool AppendFileFlushed(FileSystem& files, const fs::path& path, std::string_view data, std::string* err = nullptr);
bool AppendFileFlushed(const fs::path& path, std::string_view data, std::string* err = nullptr);

// The whole file, or nullopt when it cannot be read (missing, a folder, a read error). err (when
// given) says why, and stays empty when the file does not exist.
std::optional<std::string> ReadFileBytes(FileSystem& files, const fs::path& path, std::string* err = nullptr);
std::optional<std::string> ReadFileBytes(const fs::path& path, std::string* err = nullptr);

// Shorthands on the installed file system.
inline FileKind KindOf(const fs::path& path) {
    return Files().KindOf(path);
}
inline bool IsRegularFile(const fs::path& path) {
    return KindOf(path) == FileKind::Regular;
}
inline bool IsDirectory(const fs::path& path) {
    return KindOf(path) == FileKind::Directory;
}
inline bool Exists(const fs::path& path) {
    return KindOf(path) != FileKind::Missing;
}
inline bool CreateDirectories(const fs::path& path) {
    return Files().CreateDirectories(path);
}
// The entries of a folder sorted by path (empty when it cannot be read).
std::vector<DirEntry> ListSorted(const fs::path& folder);

// Removes what a rewrite that was killed left behind in folder and its subfolders down to depth
// levels: the temporary files "<name>.tmp<pid>_<n>" of programs that are no longer running (a
// running program's are its rewrites under way). Returns how many were removed.
int RemoveStaleTempFiles(const fs::path& folder, int depth = 0);

// Splits text into lines at CR LF, lone LF or lone CR; the line ends are removed. A final line
// end does not produce an empty last line.
std::vector<std::string> SplitLines(std::string_view text);

// Joins lines with CR LF, each line terminated.
std::string JoinLinesCrLf(const std::vector<std::string>& lines);

} // namespace varnello
