// The real file system of the Windows build of varnello-link-bridge: the FileIo.h primitives on the
// Win32 file calls (wide paths), and the process checks behind temporary file names. The folder
// back end (FolderLink) reads its link folder and writes its save folder through these.
#include "platform/FileIo.h"
#include "platform/ProcessIds.h"

#include <windows.h>

#include <system_error>

namespace varnello {

// The DWORD id is handed back as a long, the type that ProcessEnded takes back in.
long CurrentProcessId() {
    return static_cast<long>(::GetCurrentProcessId());
}

bool ProcessEnded(long pid) {
    HANDLE process = ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    // An id that no process has makes OpenProcess fail with ERROR_INVALID_PARAMETER, and only that
    // counts as ended; any other failure, such as access denied, counts as still running.
    if (!process) return ::GetLastError() == ERROR_INVALID_PARAMETER; // no such process
    // A zero timeout only polls: a process handle is signaled once the process has exited, so a
    // running one gives WAIT_TIMEOUT and false.
    const bool ended = ::WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    ::CloseHandle(process);
    return ended;
}

namespace {

// GetLastError is read here, so Fail must follow the failing Win32 call before another call
// changes the thread's last error; it returns false so that callers can write `return call() ||
// Fail(...)`.
bool Fail(std::string* err, const std::string& what) {
    if (err) *err = what + ": " + std::system_category().message(static_cast<int>(::GetLastError()));
    return false;
}

// For std::filesystem calls, whose error arrives in an error_code rather than in the thread's last
// error.
bool FailCode(std::string* err, const std::string& what, const std::error_code& ec) {
    if (err) *err = what + ": " + ec.message();
    return false;
}

// Owns the handle that OpenForRead opened and closes it when destroyed; copying is deleted so that
// the handle is closed once.
class WinReadable final : public ReadableFile {
public:
    explicit WinReadable(HANDLE h) : m_h(h) {}
    ~WinReadable() override { ::CloseHandle(m_h); }
    WinReadable(const WinReadable&) = delete;
    WinReadable& operator=(const WinReadable&) = delete;

    long long Read(char* buffer, size_t size) override {
        DWORD got = 0;
        // ReadFile counts in a DWORD, so one call reads at most 0x40000000 bytes (1 GiB): a 3 GiB
        // buffer gets 1 GiB and the caller reads again. A return of 0 is end of file and -1 is a
        // failed read.
        const DWORD want = static_cast<DWORD>(size > 0x40000000 ? 0x40000000 : size);
        if (!::ReadFile(m_h, buffer, want, &got, nullptr)) return -1;
        return static_cast<long long>(got);
    }

private:
    HANDLE m_h;
};

// The path is kept only for error messages; the destructor closes without reporting, so a caller
// that needs close errors calls Close itself.
class WinWritable final : public WritableFile {
public:
    WinWritable(HANDLE h, fs::path path) : m_h(h), m_path(std::move(path)) {}
    ~WinWritable() override { Close(nullptr); }
    WinWritable(const WinWritable&) = delete;
    WinWritable& operator=(const WinWritable&) = delete;

    bool Append(std::string_view data, std::string* err) override {
        const char* p = data.data();
        size_t left = data.size();
        // WriteFile may write less than asked, so the loop moves on by what was written. Chunks
        // are capped at 1 GiB to fit the DWORD count: 2.5 GiB goes out as 1, 1 and 0.5 GiB.
        while (left > 0) {
            DWORD wrote = 0;
            const DWORD chunk = static_cast<DWORD>(left > 0x40000000 ? 0x40000000 : left);
            if (!::WriteFile(m_h, p, chunk, &wrote, nullptr)) return Fail(err, "cannot write " + m_path.string());
            p += wrote;
            left -= wrote;
        }
        return true;
    }

    bool Sync(std::string* err) override {
        return ::FlushFileBuffers(m_h) || Fail(err, "cannot write " + m_path.string());
    }

    // The handle is marked closed before CloseHandle, so a second Close, including the
    // destructor's, returns true without closing it again.
    bool Close(std::string* err) override {
        if (m_h == INVALID_HANDLE_VALUE) return true;
        HANDLE h = m_h;
        m_h = INVALID_HANDLE_VALUE;
        return ::CloseHandle(h) || Fail(err, "cannot close " + m_path.string());
    }

private:
    HANDLE m_h;
    fs::path m_path;
};

class Win final : public FileSystem {
public:
    std::unique_ptr<ReadableFile> OpenForRead(const fs::path& path, std::string* err) override {
        // Others may go on reading, writing and deleting the file while it is open here;
        // OPEN_EXISTING makes a missing file a failure rather than creating it.
        HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            Fail(err, "cannot open " + path.string());
            return nullptr;
        }
        return std::make_unique<WinReadable>(h);
    }

    std::unique_ptr<WritableFile> OpenForWrite(const fs::path& path, WriteMode mode, std::string* err,
                                               unsigned) override {
        // By default the file is created or cut to empty. Append asks only for FILE_APPEND_DATA,
        // so every write lands at the end, and OPEN_ALWAYS creates a missing file. CreateNew fails
        // when the file already exists.
        DWORD access = GENERIC_WRITE, disposition = CREATE_ALWAYS;
        if (mode == WriteMode::Append) {
            access = FILE_APPEND_DATA;
            disposition = OPEN_ALWAYS;
        } else if (mode == WriteMode::CreateNew) {
            disposition = CREATE_NEW;
        }
        // No write sharing is granted, so while this handle is open no other handle can write the
        // file. The unnamed unsigned argument is not used.
        HANDLE h = ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, disposition,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            Fail(err, (mode == WriteMode::Append ? "cannot open " : "cannot create ") + path.string());
            return nullptr;
        }
        return std::make_unique<WinWritable>(h, path);
    }

    bool Rename(const fs::path& from, const fs::path& to, std::string* err) override {
        // The target is overwritten if present, and MOVEFILE_WRITE_THROUGH returns only once the
        // move has reached the disk.
        return ::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ||
               Fail(err, "cannot replace " + to.string());
    }

    bool Remove(const fs::path& path, std::string* err) override {
        std::error_code ec;
        // A missing path gives no error code, so removing what is not there succeeds.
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
        // The check runs again so that a file already standing at the path does not count as a
        // created folder.
        return fs::is_directory(path, ec) || FailCode(err, "cannot create " + path.string(), ec);
    }

    // Windows makes a folder's names durable by itself; there is no folder to flush.
    bool SyncDirectory(const fs::path&, std::string*) override { return true; }

    FileKind KindOf(const fs::path& path) override {
        // Every failure, not only a missing path, reports Missing.
        const DWORD a = ::GetFileAttributesW(path.c_str());
        if (a == INVALID_FILE_ATTRIBUTES) return FileKind::Missing;
        if (a & FILE_ATTRIBUTE_DIRECTORY) return FileKind::Directory;
        if (a & FILE_ATTRIBUTE_DEVICE) return FileKind::Other;
        return FileKind::Regular;
    }

    // Reparse points (symbolic links, junctions) count as links; their target is not needed here.
    std::optional<fs::path> ReadLink(const fs::path& path) override {
        const DWORD a = ::GetFileAttributesW(path.c_str());
        // A reparse point whose target read_symlink cannot give returns its own path, so it still
        // counts as a link.
        if (a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_REPARSE_POINT)) return std::nullopt;
        std::error_code ec;
        fs::path target = fs::read_symlink(path, ec);
        return ec ? path : target;
    }

    std::optional<FileAttributes> AttributesOf(const fs::path& path) override {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
        FileAttributes a;
        // Only the read-only attribute is mapped, to 0444, and anything else gives 0644. The size
        // joins two 32-bit halves: high 1 and low 16 give 4294967312.
        a.mode = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0644;
        a.size = (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        return a;
    }

    // Windows files have no mode bits or POSIX owner to carry over.
    bool SetAttributes(const fs::path&, const FileAttributes&, std::string*) override { return true; }

    std::optional<std::vector<DirEntry>> List(const fs::path& path, std::string* err) override {
        std::vector<DirEntry> out;
        std::error_code ec;
        // An error while iterating ends the loop and fails the whole listing; a status error on
        // one entry only leaves its kind as Other. status follows links, so a link to a file
        // counts as Regular.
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

} // namespace

// On Windows the real file system is this one.
FileSystem& PosixFileSystem() {
    // Built on the first call and kept until exit, so every caller shares one object.
    static Win win;
    return win;
}

} // namespace varnello
