// How much may still be written where a folder is, or is about to be made.
#include "archive/disk/free_space.h"

#include "app/file_descriptor.h"

#include <cerrno>
#include <limits>

#include <fcntl.h>
#include <sys/statvfs.h>

namespace brindle::archive {

namespace {

    // The folder above path: "a/b" -> "a", "a" -> ".", "/a" -> "/"; trailing slashes do not count.
    QByteArray parent_of(QByteArray path)
    {
        while (path.size() > 1 && path.endsWith('/')) {
            path.chop(1);
        }
        const qsizetype slash = path.lastIndexOf('/');
        if (slash < 0) {
            return QByteArrayLiteral(".");
        }
        return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
    }

} // namespace

std::optional<FreeSpace> free_space(const QByteArray& native_path)
{
    QByteArray path = native_path.isEmpty() ? QByteArrayLiteral(".") : native_path;
    for (;;) {
        const FileDescriptor folder(::open(path.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (folder) {
            struct statvfs st
            {
            };
            if (::fstatvfs(folder.get(), &st) != 0 || st.f_blocks == 0 || st.f_frsize == 0) {
                return std::nullopt;
            }
            const quint64 block_size = st.f_frsize;
            const quint64 blocks = st.f_bavail;
            const quint64 most = std::numeric_limits<quint64>::max();
            return FreeSpace{ blocks > most / block_size ? most : blocks * block_size, block_size };
        }
        // Only a folder that is not there yet is looked for further up; one that cannot be
        // searched, or a file in the way, leaves the question open.
        if (errno != ENOENT || path == "." || path == "/") {
            return std::nullopt;
        }
        path = parent_of(path);
    }
}

} // namespace brindle::archive
