// FolderLock: flock() on a lock file, checked against the file at its path.
#include "app/folder_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

bool same_file(int fd, const std::string& path)
{
    struct stat held
    {
    };
    struct stat named
    {
    };
    return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev
        && held.st_ino == named.st_ino;
}

} // namespace

FolderLock::FolderLock(FileDescriptor fd, std::string path)
    : m_fd(std::move(fd))
    , m_path(std::move(path))
{
}

std::optional<FolderLock> FolderLock::try_take(const std::string& lock_path)
{
    // A few rounds at most: each retry means a holder removed the file between our open and lock.
    for (int attempt = 0; attempt < 4; ++attempt) {
        FileDescriptor fd(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd) {
            return std::nullopt;
        }
        int rc = 0;
        do {
            rc = ::flock(fd.get(), LOCK_EX | LOCK_NB);
        } while (rc != 0 && errno == EINTR);
        if (rc != 0) {
            return std::nullopt; // held by a live process (or locks unsupported: treated alike)
        }
        if (same_file(fd.get(), lock_path)) {
            return FolderLock(std::move(fd), lock_path);
        }
    }
    return std::nullopt;
}

bool FolderLock::still_at_path() const
{
    return m_fd && same_file(m_fd.get(), m_path);
}

void FolderLock::remove_and_release()
{
    if (still_at_path()) {
        ::unlink(m_path.c_str());
    }
    m_fd.reset();
}
