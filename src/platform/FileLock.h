#pragma once
// An exclusive advisory lock (flock) that two programs working on the same data folder take in
// turn: the constructor waits until the lock is free, the destructor releases it. The system drops
// the lock when its holder ends, also when it is killed, so a crashed program never leaves one.
//
// The lock is taken on a folder or on a file that is never replaced (a file rewritten atomically
// gets a new inode, so a lock on it would not be seen by the next reader). Locking a file creates
// it when missing (empty, mode 0644). A path that cannot be opened gives no lock: Held() says so,
// and the caller decides whether to go on.
#include <filesystem>

namespace varnello {

class FileLock {
public:
    enum class Target { Folder, File };
    FileLock(const std::filesystem::path& path, Target target);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool Held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

} // namespace varnello
