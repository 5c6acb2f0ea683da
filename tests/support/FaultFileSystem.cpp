/*
 * Wraps a real FileSystem so that each mutating call, and each read, write, sync and close on the
 * files it opens, first goes through Next. Next gives the call its 1-based number, records it in
 * the trace and decides whether it passes, fails or, for a write, stores half its data. Opened
 * files are wrapped in FaultReadable or FaultWritable, which report back to the same owner, so
 * file-level calls share one count with the file-system calls. A failing call never reaches the
 * base system, except that a faulted close still closes the real file and a short write stores its
 * first half.
 */
#include "support/FaultFileSystem.h"

namespace varnello::test {

namespace {

// Always returns false, but Next ignores the result; the call is only for filling err when the
// caller asked for a message.
bool Refuse(std::string* err, const std::string& message) {
    if (err) *err = message;
    return false;
}

} // namespace

class FaultReadable final : public ReadableFile {
public:
    FaultReadable(FaultFileSystem& owner, std::unique_ptr<ReadableFile> base, fs::path path)
        : m_owner(owner), m_base(std::move(base)), m_path(std::move(path)) {}

    long long Read(char* buffer, size_t size) override {
        std::string err;
        // A refused read returns -1 without touching the base file, so the buffer is left as it
        // was.
        if (m_owner.Next("read " + m_path.string(), false, &err) != FaultFileSystem::Verdict::Pass) return -1;
        return m_base->Read(buffer, size);
    }

private:
    FaultFileSystem& m_owner;
    std::unique_ptr<ReadableFile> m_base;
    fs::path m_path;
};

class FaultWritable final : public WritableFile {
public:
    FaultWritable(FaultFileSystem& owner, std::unique_ptr<WritableFile> base, fs::path path)
        : m_owner(owner), m_base(std::move(base)), m_path(std::move(path)) {}
    // The real file is closed without counting a call: a crashed process has its files closed too.
    ~FaultWritable() override = default;

    bool Append(std::string_view data, std::string* err) override {
        switch (m_owner.Next("write " + std::to_string(data.size()) + " " + m_path.string(), true, err)) {
        case FaultFileSystem::Verdict::Pass:
            return m_base->Append(data, err);
        case FaultFileSystem::Verdict::Short:
            // Keeps the first half, rounded down: 12 bytes store 6, and a 1-byte write stores
            // nothing. The error message was already set by Next.
            m_base->Append(data.substr(0, data.size() / 2), nullptr);
            return false;
        case FaultFileSystem::Verdict::Fail:
            break;
        }
        return false;
    }

    bool Sync(std::string* err) override {
        if (m_owner.Next("sync " + m_path.string(), false, err) != FaultFileSystem::Verdict::Pass) return false;
        return m_base->Sync(err);
    }

    bool Close(std::string* err) override {
        // A second Close is neither counted nor traced, so closing explicitly and then destroying
        // the file adds only one call to the sweep.
        if (m_closed) return true;
        m_closed = true;
        if (m_owner.Next("close " + m_path.string(), false, err) != FaultFileSystem::Verdict::Pass) {
            // Even a faulted close releases the real handle. The caller sees the failure but no
            // descriptor is leaked.
            m_base->Close(nullptr);
            return false;
        }
        return m_base->Close(err);
    }

private:
    FaultFileSystem& m_owner;
    std::unique_ptr<WritableFile> m_base;
    fs::path m_path;
    bool m_closed = false;
};

std::string FaultFileSystem::TraceText() const {
    std::string out;
    // Numbers lines from 1 so each line matches the step passed to FailAt.
    for (size_t i = 0; i < m_trace.size(); ++i)
        out += std::to_string(i + 1) + " " + m_trace[i] + "\n";
    return out;
}

FaultFileSystem::Verdict FaultFileSystem::Next(const std::string& what, bool isWrite, std::string* err) {
    ++m_calls;
    m_trace.push_back(what);
    bool fail = false;
    Verdict verdict = Verdict::Fail;
    // Only the numbered call fires the fault. Afterwards, Error and ShortWrite let calls pass
    // again, Crash fails every call, and DiskFull fails only writes. FillDisk sets m_fired with
    // m_failAt 0, so it takes the DiskFull branch from the next write.
    if (m_failAt > 0 && m_calls == m_failAt) {
        m_fired = true;
        fail = true;
        // A ShortWrite that lands on a non-write call fails whole, like Error.
        if (m_fault == Fault::ShortWrite && isWrite) verdict = Verdict::Short;
    } else if (m_fired && m_fault == Fault::Crash) {
        fail = true;
    } else if (m_fired && m_fault == Fault::DiskFull && isWrite) {
        fail = true;
    }
    if (!fail) return Verdict::Pass;
    m_trace.back() += " (fails)";
    // The disk-full text is used only for writes. A DiskFull fault that fires on an open or rename
    // reports "injected fault".
    const bool full = m_fault == Fault::DiskFull && isWrite;
    Refuse(err, (full ? "No space left on device: " : "injected fault: ") + what);
    return verdict;
}

std::unique_ptr<ReadableFile> FaultFileSystem::OpenForRead(const fs::path& path, std::string* err) {
    if (Next("open-read " + path.string(), false, err) != Verdict::Pass) return nullptr;
    std::unique_ptr<ReadableFile> base = m_base.OpenForRead(path, err);
    // If the base open fails, its error stays in err and nothing is wrapped. Later reads are
    // counted only for files that actually opened.
    if (!base) return nullptr;
    return std::make_unique<FaultReadable>(*this, std::move(base), path);
}

std::unique_ptr<WritableFile> FaultFileSystem::OpenForWrite(const fs::path& path, WriteMode mode, std::string* err,
                                                            unsigned perms) {
    if (Next("open-write " + path.string(), false, err) != Verdict::Pass) return nullptr;
    std::unique_ptr<WritableFile> base = m_base.OpenForWrite(path, mode, err, perms);
    if (!base) return nullptr;
    return std::make_unique<FaultWritable>(*this, std::move(base), path);
}

bool FaultFileSystem::Rename(const fs::path& from, const fs::path& to, std::string* err) {
    if (Next("rename " + from.string() + " -> " + to.string(), false, err) != Verdict::Pass) return false;
    return m_base.Rename(from, to, err);
}

bool FaultFileSystem::Remove(const fs::path& path, std::string* err) {
    if (Next("remove " + path.string(), false, err) != Verdict::Pass) return false;
    return m_base.Remove(path, err);
}

bool FaultFileSystem::RemoveTree(const fs::path& path, std::string* err) {
    if (Next("remove-tree " + path.string(), false, err) != Verdict::Pass) return false;
    return m_base.RemoveTree(path, err);
}

bool FaultFileSystem::CreateDirectories(const fs::path& path, std::string* err) {
    if (Next("mkdir " + path.string(), false, err) != Verdict::Pass) return false;
    return m_base.CreateDirectories(path, err);
}

bool FaultFileSystem::SetAttributes(const fs::path& path, const FileAttributes& attributes, std::string* err) {
    if (Next("chmod " + path.string(), false, err) != Verdict::Pass) return false;
    return m_base.SetAttributes(path, attributes, err);
}

bool FaultFileSystem::SyncDirectory(const fs::path& path, std::string* err) {
    if (Next("sync-dir " + path.string(), false, err) != Verdict::Pass) return false;
    return m_base.SyncDirectory(path, err);
}

std::optional<std::vector<DirEntry>> FaultFileSystem::List(const fs::path& path, std::string* err) {
    if (Next("list " + path.string(), false, err) != Verdict::Pass) return std::nullopt;
    return m_base.List(path, err);
}

} // namespace varnello::test
