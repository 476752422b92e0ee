// ArchiveFile: the archive's file, open for reading as long as the archive is, and who it is.
#include "archive/disk/archive_file.h"

#include "archive/disk/errno_fault.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>

namespace engine_error = brindle::archive::engine_error;

namespace {

ArchiveFile::Identity identity_of(const struct stat& st)
{
    return { quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_size),
             qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec };
}

} // namespace

engine_error::Made<ArchiveFile> ArchiveFile::open(const QByteArray& path)
{
    // Opened without waiting: a FIFO without a writer (or a device) would otherwise hold the open
    // until someone writes, and only a regular file is read at all.
    FileDescriptor fd(::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd) {
        return errno == ENOENT || errno == ENOTDIR
            ? engine_error::archive_not_found
            : brindle::archive::fault_from_errno(errno, engine_error::read_error);
    }
    struct stat st
    {
    };
    if (::fstat(fd.get(), &st) != 0) {
        return brindle::archive::fault_from_errno(errno, engine_error::read_error);
    }
    if (!S_ISREG(st.st_mode)) {
        return engine_error::not_a_regular_file;
    }
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags == -1 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        return brindle::archive::fault_from_errno(errno, engine_error::read_error);
    }
    std::unique_ptr<ArchiveFile> file(new ArchiveFile);
    file->m_path = path;
    file->m_identity = identity_of(st);
    file->m_source = std::make_unique<ZipFileSource>(fd.get());
    file->m_fd = std::move(fd);
    return file;
}

bool ArchiveFile::is_same_file(const QByteArray& path) const
{
    if (path != m_path) {
        return false;
    }
    struct stat st
    {
    };
    if (::stat(path.constData(), &st) != 0) {
        return false;
    }
    return identity_of(st) == m_identity;
}
