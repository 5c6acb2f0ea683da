/*
 * Takes an exclusive flock on a folder, opened read-only, or on a file, created when missing and
 * never opened through a symbolic link, waiting until it is free; any failure leaves m_fd at -1.
 */
#include "platform/FileLock.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace varnello {

FileLock::FileLock(const std::filesystem::path& path, Target target) {
    const int flags =
        target == Target::Folder ? O_RDONLY | O_DIRECTORY | O_CLOEXEC : O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC;
    m_fd = ::open(path.c_str(), flags, 0644);
    if (m_fd < 0) return;
    while (::flock(m_fd, LOCK_EX) != 0) {
        // A signal that interrupts the wait only restarts it.
        if (errno == EINTR) continue;
        ::close(m_fd);
        m_fd = -1;
        return;
    }
}

FileLock::~FileLock() {
    if (m_fd >= 0) ::close(m_fd);
}

} // namespace varnello
