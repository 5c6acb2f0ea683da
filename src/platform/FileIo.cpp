/*
 * Provides the FileSystem behind every file access: a POSIX implementation, plus a global slot
 * through which ScopedFileSystem installs another for a scope, read by Files(). On top of it,
 * WriteFileAtomic writes a temporary named with the process id, syncs it and renames it over the
 * target; AppendFileFlushed appends and syncs; ReadFileBytes reads a whole regular file.
 * RemoveStaleTempFiles later deletes temporaries whose process has ended, reading the pid back
 * from the name. SplitLines and JoinLinesCrLf convert between text and lines.
 */
#include "platform/FileIo.h"
#include "platform/ProcessIds.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <random>

// The Windows build of the link bridge has its own real file system and process checks
// (tools/link-bridge/win/WinFileSystem.cpp); everything else here is shared.
#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace varnello {

#ifndef _WIN32
long CurrentProcessId() {
    return static_cast<long>(::getpid());
}

// Signal 0 sends nothing and only checks the process; only ESRCH counts as ended, so a live
// process of another user (EPERM) is treated as running.
bool ProcessEnded(long pid) {
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}
#endif

namespace {

// Reads errno, so it must be called right after the failing call; it always returns false so it
// can end an "ok || Fail(...)" expression.
bool Fail(std::string* err, const std::string& what) {
    if (err) *err = what + ": " + std::strerror(errno);
    return false;
}

// Marked [[maybe_unused]] because its only callers, in the POSIX class, are compiled out when
// _WIN32 is defined.
[[maybe_unused]] bool FailCode(std::string* err, const std::string& what, const std::error_code& ec) {
    if (err) *err = what + ": " + ec.message();
    return false;
}

#ifndef _WIN32
class PosixReadable final : public ReadableFile {
public:
    explicit PosixReadable(int fd) : m_fd(fd) {}
    ~PosixReadable() override { ::close(m_fd); }
    PosixReadable(const PosixReadable&) = delete;
    PosixReadable& operator=(const PosixReadable&) = delete;

    // Retries a read interrupted by a signal; otherwise returns the byte count, 0 at end of file,
    // or a negative value with errno set.
    long long Read(char* buffer, size_t size) override {
        for (;;) {
            ssize_t n = ::read(m_fd, buffer, size);
            if (n < 0 && errno == EINTR) continue;
            return n;
        }
    }

private:
    int m_fd;
};

// Owns its descriptor; the destructor closes it without reporting errors, so callers who need
// close errors call Close themselves.
class PosixWritable final : public WritableFile {
public:
    PosixWritable(int fd, fs::path path) : m_fd(fd), m_path(std::move(path)) {}
    ~PosixWritable() override { Close(nullptr); }
    PosixWritable(const PosixWritable&) = delete;
    PosixWritable& operator=(const PosixWritable&) = delete;

    // write may accept fewer bytes than asked, so the loop continues from where it stopped until
    // all data is written.
    bool Append(std::string_view data, std::string* err) override {
        const char* p = data.data();
        size_t left = data.size();
        while (left > 0) {
            ssize_t n = ::write(m_fd, p, left);
            if (n < 0) {
                if (errno == EINTR) continue;
                return Fail(err, "cannot write " + m_path.string());
            }
            p += n;
            left -= static_cast<size_t>(n);
        }
        return true;
    }

    bool Sync(std::string* err) override { return ::fsync(m_fd) == 0 || Fail(err, "cannot write " + m_path.string()); }

    // The descriptor is marked closed before close runs, so a second Close, including the
    // destructor's, returns true without closing a reused number.
    bool Close(std::string* err) override {
        if (m_fd < 0) return true;
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0 || Fail(err, "cannot close " + m_path.string());
    }

private:
    int m_fd;
    fs::path m_path;
};

class Posix final : public FileSystem {
public:
    std::unique_ptr<ReadableFile> OpenForRead(const fs::path& path, std::string* err) override {
        // O_CLOEXEC keeps the descriptor from passing into programs started with exec.
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            Fail(err, "cannot open " + path.string());
            return nullptr;
        }
        return std::make_unique<PosixReadable>(fd);
    }

    std::unique_ptr<WritableFile> OpenForWrite(const fs::path& path, WriteMode mode, std::string* err,
                                               unsigned perms) override {
        // perms applies only when the file is created, reduced by the process umask; CreateNew
        // adds O_EXCL so an existing file makes the open fail instead of being reused.
        int flags = O_WRONLY | O_CREAT | O_CLOEXEC;
        if (mode == WriteMode::Truncate) flags |= O_TRUNC;
        if (mode == WriteMode::Append) flags |= O_APPEND;
        if (mode == WriteMode::CreateNew) flags |= O_EXCL;
        int fd = ::open(path.c_str(), flags, static_cast<mode_t>(perms));
        if (fd < 0) {
            Fail(err, (mode == WriteMode::Append ? "cannot open " : "cannot create ") + path.string());
            return nullptr;
        }
        return std::make_unique<PosixWritable>(fd, path);
    }

    bool Rename(const fs::path& from, const fs::path& to, std::string* err) override {
        // rename replaces an existing target in one step when both paths are on the same file
        // system.
        return ::rename(from.c_str(), to.c_str()) == 0 || Fail(err, "cannot replace " + to.string());
    }

    bool Remove(const fs::path& path, std::string* err) override {
        std::error_code ec;
        // fs::remove reports no error for a missing path, so removing something absent succeeds.
        fs::remove(path, ec);
        return !ec || FailCode(err, "cannot remove " + path.string(), ec);
    }

    bool RemoveTree(const fs::path& path, std::string* err) override {
        std::error_code ec;
        fs::remove_all(path, ec);
        return !ec || FailCode(err, "cannot remove " + path.string(), ec);
    }

    bool CreateDirectories(const fs::path& path, std::string* err) override {
        std::error_code ec;
        fs::create_directories(path, ec);
        if (ec) return FailCode(err, "cannot create " + path.string(), ec);
        // A path that already exists as something other than a folder fails here even when
        // create_directories reported no error.
        return fs::is_directory(path, ec) || FailCode(err, "cannot create " + path.string(), ec);
    }

    bool SyncDirectory(const fs::path& path, std::string* err) override {
        // An empty path means the current folder. Syncing the folder makes a rename or creation
        // inside it survive a power loss.
        int fd = ::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return Fail(err, "cannot open " + path.string());
        const bool ok = ::fsync(fd) == 0 || Fail(err, "cannot sync " + path.string());
        ::close(fd);
        return ok;
    }

    FileKind KindOf(const fs::path& path) override {
        std::error_code ec;
        // fs::status follows links, and with an error code a failed lookup yields none or
        // not_found, so an unreadable path is reported as Missing.
        const fs::file_status st = fs::status(path, ec);
        if (st.type() == fs::file_type::not_found || st.type() == fs::file_type::none) return FileKind::Missing;
        if (st.type() == fs::file_type::regular) return FileKind::Regular;
        if (st.type() == fs::file_type::directory) return FileKind::Directory;
        return FileKind::Other;
    }

    std::optional<fs::path> ReadLink(const fs::path& path) override {
        std::error_code ec;
        // Gives nullopt both for a path that is not a link and for a link that cannot be read.
        if (!fs::is_symlink(fs::symlink_status(path, ec))) return std::nullopt;
        fs::path target = fs::read_symlink(path, ec);
        if (ec) return std::nullopt;
        return target;
    }

    std::optional<FileAttributes> AttributesOf(const fs::path& path) override {
        // stat follows links, so these are the target's attributes; the mode keeps the permission,
        // set-id and sticky bits (07777).
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) return std::nullopt;
        return FileAttributes{static_cast<unsigned>(st.st_mode & 07777), st.st_uid, st.st_gid,
                              static_cast<unsigned long long>(st.st_size)};
    }

    bool SetAttributes(const fs::path& path, const FileAttributes& a, std::string* err) override {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) return Fail(err, "cannot read the attributes of " + path.string());
        // The owner first (a change of owner may clear the set-id bits the mode then restores).
        // Only root may give a file away; anyone may keep the group when they belong to it.
        if ((st.st_uid != a.uid || st.st_gid != a.gid) && ::chown(path.c_str(), a.uid, a.gid) != 0) {
            // On EPERM the owner is left as it is (uid -1) and only the group is tried; EPERM
            // there too is accepted, so an ordinary user still gets the mode set.
            if (errno != EPERM) return Fail(err, "cannot set the owner of " + path.string());
            if (::chown(path.c_str(), static_cast<uid_t>(-1), a.gid) != 0 && errno != EPERM)
                return Fail(err, "cannot set the group of " + path.string());
        }
        return ::chmod(path.c_str(), a.mode) == 0 || Fail(err, "cannot set the mode of " + path.string());
    }

    std::optional<std::vector<DirEntry>> List(const fs::path& path, std::string* err) override {
        std::vector<DirEntry> out;
        std::error_code ec;
        // Each kind comes from a status that follows links, so a broken link or unreadable entry
        // is listed as Other; an error while iterating discards the partial list, and the order is
        // whatever the directory gives.
        for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code fe;
            const fs::file_status st = it->status(fe);
            FileKind kind = FileKind::Other;
            if (st.type() == fs::file_type::regular)
                kind = FileKind::Regular;
            else if (st.type() == fs::file_type::directory)
                kind = FileKind::Directory;
            out.push_back({it->path(), kind});
        }
        if (ec) {
            FailCode(err, "cannot list " + path.string(), ec);
            return std::nullopt;
        }
        return out;
    }
};

#endif

// Null means nothing is installed and Files() falls back to the POSIX file system.
std::atomic<FileSystem*> g_installed{nullptr};

} // namespace

#ifndef _WIN32
FileSystem& PosixFileSystem() {
    // Created on first use; every call returns the same object.
    static Posix posix;
    return posix;
}
#endif

FileSystem& Files() {
    FileSystem* installed = g_installed.load(std::memory_order_acquire);
    return installed ? *installed : PosixFileSystem();
}

// The previous pointer is swapped out atomically and put back by the destructor, so nested scopes
// restore correctly only when they end in reverse order, and the installed object must outlive its
// scope.
ScopedFileSystem::ScopedFileSystem(FileSystem& files)
    : m_previous(g_installed.exchange(&files, std::memory_order_acq_rel)) {}

ScopedFileSystem::~ScopedFileSystem() {
    g_installed.store(m_previous, std::memory_order_release);
}

namespace {

// The file a path leads to: symbolic links followed, a relative target read from the link's folder.
std::optional<fs::path> FinalTarget(FileSystem& files, const fs::path& path, std::string* err) {
    fs::path at = path;
    // Forty hops stop a cycle of links. A relative target joins the link's folder: /a/l pointing
    // to ../b/f becomes /a/../b/f.
    for (int hops = 0; hops < 40; ++hops) {
        const std::optional<fs::path> link = files.ReadLink(at);
        if (!link) return at;
        at = link->is_absolute() ? *link : at.parent_path() / *link;
    }
    if (err) *err = "cannot replace " + path.string() + ": too many levels of symbolic links";
    return std::nullopt;
}

} // namespace

bool WriteFileAtomic(FileSystem& files, const fs::path& linkOrFile, std::string_view data, std::string* err,
                     unsigned perms) {
    // Renaming onto a link would replace the link and leave its target stale.
    const std::optional<fs::path> target = FinalTarget(files, linkOrFile, err);
    if (!target) return false;
    const fs::path& path = *target;
    // The existing file's owner and mode are copied to the replacement below; a new file has none
    // and keeps perms.
    const std::optional<FileAttributes> keep = files.AttributesOf(path);
    const fs::path dir = path.parent_path();
    // A missing folder shows up as a failure to create the temporary file below.
    if (!dir.empty()) files.CreateDirectories(dir);
    // One generator per thread, seeded once, so concurrent writers in one process draw different
    // names without locking.
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    fs::path tmp = path;
    // Gives names like data.txt.tmp4321_57; the pid is what lets RemoveStaleTempFiles decide later
    // whether the writer has ended.
    tmp += ".tmp" + std::to_string(CurrentProcessId()) + "_" + std::to_string(rng() % 1000000);
    // CreateNew fails on a name collision instead of writing into another writer's temporary file.
    std::unique_ptr<WritableFile> out = files.OpenForWrite(tmp, WriteMode::CreateNew, err, perms);
    if (!out) return false;
    // Data is synced and the file closed before the rename, so the target never names contents not
    // yet on disk, and a close error still counts as failure.
    if (!out->Append(data, err) || !out->Sync(err) || !out->Close(err)) {
        out.reset();
        files.Remove(tmp);
        return false;
    }
    out.reset();
    // Attributes are set while the file still has its temporary name, so the target never appears
    // with the temporary's mode; on either failure the temporary is removed and the old file stays
    // as it was.
    if ((keep && !files.SetAttributes(tmp, *keep, err)) || !files.Rename(tmp, path, err)) {
        files.Remove(tmp);
        return false;
    }
    // The new contents are in place; a failed folder sync only weakens durability after a power
    // loss, which the caller cannot act on.
    files.SyncDirectory(dir);
    return true;
}

bool WriteFileAtomic(const fs::path& path, std::string_view data, std::string* err) {
    return WriteFileAtomic(Files(), path, data, err);
}

// Creates the folder if needed; the append open writes at the current end, and the sync puts the
// data on disk before true is returned. A failure partway can leave part of the data appended.
bool AppendFileFlushed(FileSystem& files, const fs::path& path, std::string_view data, std::string* err) {
    const fs::path dir = path.parent_path();
    if (!dir.empty()) files.CreateDirectories(dir);
    std::unique_ptr<WritableFile> out = files.OpenForWrite(path, WriteMode::Append, err);
    if (!out) return false;
    return out->Append(data, err) && out->Sync(err) && out->Close(err);
}

bool AppendFileFlushed(const fs::path& path, std::string_view data, std::string* err) {
    return AppendFileFlushed(Files(), path, data, err);
}

std::optional<std::string> ReadFileBytes(FileSystem& files, const fs::path& path, std::string* err) {
    // err is cleared first, so nullopt with an empty err means the file is missing, while a set
    // err means it could not be read.
    if (err) err->clear();
    const FileKind kind = files.KindOf(path);
    if (kind == FileKind::Missing) return std::nullopt;
    if (kind != FileKind::Regular) {
        if (err) *err = "cannot read " + path.string() + ": not a regular file";
        return std::nullopt;
    }
    std::unique_ptr<ReadableFile> in = files.OpenForRead(path, err);
    if (!in) return std::nullopt;
    std::string data;
    // The size only reserves space; reading goes on until end of file, so a file that grows
    // meanwhile is still read whole.
    if (const std::optional<FileAttributes> attributes = files.AttributesOf(path); attributes && attributes->size > 0)
        data.reserve(static_cast<size_t>(attributes->size));
    char buf[65536];
    for (;;) {
        const long long n = in->Read(buf, sizeof buf);
        if (n < 0) {
            Fail(err, "cannot read " + path.string());
            return std::nullopt;
        }
        if (n == 0) break;
        data.append(buf, static_cast<size_t>(n));
    }
    return data;
}

std::optional<std::string> ReadFileBytes(const fs::path& path, std::string* err) {
    return ReadFileBytes(Files(), path, err);
}

std::vector<DirEntry> ListSorted(const fs::path& folder) {
    // A listing failure yields an empty list. Sorting by path makes the order the same on every
    // run.
    std::vector<DirEntry> entries = Files().List(folder).value_or(std::vector<DirEntry>{});
    std::sort(entries.begin(), entries.end(), [](const DirEntry& a, const DirEntry& b) { return a.path < b.path; });
    return entries;
}

namespace {

// The pid in a temporary file name "<name>.tmp<pid>_<n>", 0 when the name is not one.
long TempFilePid(const std::string& name) {
    // The last ".tmp" is used; position 0 is refused because the name would be only the suffix.
    const size_t tmp = name.rfind(".tmp");
    if (tmp == std::string::npos || tmp == 0) return 0;
    const std::string rest = name.substr(tmp + 4);
    const size_t underscore = rest.find('_');
    // The pid and the counter must each be one to nine digits, which also keeps std::stol in
    // range: "a.txt.tmp4321_57" gives 4321.
    if (underscore == std::string::npos || underscore == 0 || underscore > 9 || underscore + 1 == rest.size() ||
        rest.size() - underscore > 10)
        return 0;
    for (size_t i = 0; i < rest.size(); ++i)
        if (i != underscore && (rest[i] < '0' || rest[i] > '9')) return 0;
    return std::stol(rest.substr(0, underscore));
}

} // namespace

int RemoveStaleTempFiles(const fs::path& folder, int depth) {
    int removed = 0;
    for (const DirEntry& e : ListSorted(folder)) {
        if (e.kind == FileKind::Directory) {
            // Folders are entered only while depth remains and only when they are not links, so
            // the walk stays inside the tree and cannot loop.
            if (depth > 0 && !Files().ReadLink(e.path)) removed += RemoveStaleTempFiles(e.path, depth - 1);
            continue;
        }
        if (e.kind != FileKind::Regular) continue;
        const long pid = TempFilePid(e.path.filename().string());
        // This process's own temporaries may still be in use and are left alone.
        if (pid <= 0 || pid == CurrentProcessId()) continue;
        if (!ProcessEnded(pid)) continue; // still running (or not ours to ask)
        // Failed removals are not counted; a pid taken over by a new process keeps its file until
        // that process ends.
        if (Files().Remove(e.path)) ++removed;
    }
    return removed;
}

// CR, LF and CRLF each end a line and a final terminator adds no empty line: "a\r\n\nb" gives
// {"a", "", "b"}, and "a\n" gives {"a"}.
std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.emplace_back(text.substr(start, i - start));
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            start = i + 1;
        }
    }
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

// Every line, the last included, ends with CRLF, so SplitLines returns the same lines when none
// holds CR or LF; an empty list gives an empty text.
std::string JoinLinesCrLf(const std::vector<std::string>& lines) {
    std::string out;
    size_t total = 0;
    for (const auto& l : lines)
        total += l.size() + 2;
    out.reserve(total);
    for (const auto& l : lines) {
        out += l;
        out += "\r\n";
    }
    return out;
}

} // namespace varnello
