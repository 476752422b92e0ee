// DestinationFolder: the folder extraction writes into, and the folders below it.
#include "archive/destination_folder.h"

#include <QDir>
#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Folder handles kept at most; beyond it the cache starts again (an archive with this many
// folders has them spread in its own order anyway).
constexpr qsizetype max_kept_folders = 256;

} // namespace

std::unique_ptr<DestinationFolder> DestinationFolder::open(const QString& path, engine_error::Code& error)
{
    if (path.isEmpty()) {
        error = engine_error::no_destination;
        return nullptr;
    }
    // The result is not looked at: if the folder could not be made, the open below fails and
    // supplies the error.
    QDir().mkpath(path);
    // O_NOFOLLOW is left out here, unlike in reach(): the destination itself may be a link, only
    // the folders below it may not.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error = engine_error::from_errno(errno, engine_error::cannot_create_folder);
        return nullptr;
    }
    std::unique_ptr<DestinationFolder> folder(new DestinationFolder);
    folder->m_root = fd;
    folder->m_path = path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
    error = engine_error::ok;
    return folder;
}

DestinationFolder::~DestinationFolder()
{
    forget_folders();
    if (m_root >= 0) {
        ::close(m_root);
    }
}

// This closes descriptors that folder() has handed out, so callers must neither close them nor use
// them after a later folder() call. The root stays open.
void DestinationFolder::forget_folders()
{
    for (const Folder& f : std::as_const(m_folders)) {
        ::close(f.fd);
    }
    m_folders.clear();
}

DestinationFolder::Folder DestinationFolder::folder(const QStringList& parts, engine_error::Code& error)
{
    error = engine_error::ok;
    if (parts.isEmpty()) {
        return {m_root, false};
    }
    // Done before reach() starts, since clearing the cache during its recursion would close the
    // parent being used. One call can overshoot the limit: with 256 kept, a new path three folders
    // deep makes 259, and the next call clears them.
    if (m_folders.size() > max_kept_folders) {
        forget_folders();
    }
    return reach(parts, parts.size(), true, error);
}

bool DestinationFolder::has_folder(const QStringList& parts)
{
    engine_error::Code error = engine_error::ok;
    return parts.isEmpty() || reach(parts, parts.size(), false, error).fd >= 0;
}

// Works back from the full path to the nearest prefix that is cached, or the root, then opens one
// name at a time on the way down. For a/b/c with only "a" cached, it opens b from a's descriptor,
// then c from b's, and caches both.
DestinationFolder::Folder DestinationFolder::reach(const QStringList& parts, qsizetype count, bool create,
                                                   engine_error::Code& error)
{
    if (count == 0) {
        return {m_root, false};
    }
    const QString key = parts.mid(0, count).join(QLatin1Char('/'));
    const auto known = m_folders.constFind(key);
    if (known != m_folders.constEnd()) {
        return *known;
    }
    const Folder parent = reach(parts, count - 1, create, error);
    if (parent.fd < 0) {
        return {};
    }
    const QByteArray name = QFile::encodeName(parts[count - 1]);
    // O_NOFOLLOW guards only the last name of a path, which is why each call is given a single
    // name.
    constexpr int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    Folder made;
    made.fd = ::openat(parent.fd, name.constData(), flags);
    if (made.fd < 0 && errno == ENOENT && create) {
        if (::mkdirat(parent.fd, name.constData(), 0777) == 0) {
            // EEXIST means that something took the name since the first open; it is then opened
            // like any existing folder, with fresh left false.
            made.fresh = true;
        } else if (errno != EEXIST) {
            error = engine_error::from_errno(errno, engine_error::cannot_create_folder);
            return {};
        }
        made.fd = ::openat(parent.fd, name.constData(), flags);
    }
    if (made.fd < 0) {
        // Saved because fstatat may overwrite errno.
        const int open_error = errno;
        struct stat st {};
        if (::fstatat(parent.fd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            // Never walk through a link, wherever it points: the archive may have planted it.
            error = S_ISLNK(st.st_mode) ? engine_error::unsafe_path : engine_error::folder_in_the_way;
        } else {
            error = engine_error::from_errno(open_error, engine_error::cannot_create_folder);
        }
        return {};
    }
    // Failures are not cached, so a later call tries the disk again. The stored fresh flag comes
    // back with each cache hit.
    m_folders.insert(key, made);
    return made;
}
