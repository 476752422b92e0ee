// File-system services.
#include "app/file_services.h"

#include "app/user_folders.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using brindle::app::cache_folder;
using brindle::app::delete_folder_tree;
using brindle::app::file_name_from_path;
using brindle::app::is_nonempty_file;
using brindle::app::long_path_name;
using brindle::app::xdg_cache_home;

namespace {

// Empties the folder open as dir_fd (which this function closes), descending only into real
// folders opened with O_NOFOLLOW, and removing links and files by name. Returns false when
// anything could not be removed.
bool empty_folder(int dir_fd)
{
    DIR* dir = ::fdopendir(dir_fd);
    if (dir == nullptr) {
        ::close(dir_fd);
        return false;
    }
    bool ok = true;
    while (true) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) {
            if (errno != 0) {
                ok = false;
            }
            break;
        }
        const char* name = entry->d_name;
        if ((name[0] == '.' && name[1] == '\0') || (name[0] == '.' && name[1] == '.' && name[2] == '\0')) {
            continue;
        }
        struct stat st
        {
        };
        if (::fstatat(::dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = false;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            const int child = ::openat(::dirfd(dir), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0) {
                ok = false;
                continue;
            }
            if (!empty_folder(child)) {
                ok = false;
            }
            if (::unlinkat(::dirfd(dir), name, AT_REMOVEDIR) != 0) {
                ok = false;
            }
        } else if (::unlinkat(::dirfd(dir), name, 0) != 0) {
            ok = false;
        }
    }
    ::closedir(dir);
    return ok;
}

} // namespace

namespace brindle::app {

int delete_folder_tree(const QString& path)
{
    QString p = path;
    if (p.endsWith(QLatin1Char('/')) && p.size() > 1) {
        p.chop(1);
    }
    if (p.isEmpty()) {
        return ENOENT;
    }
    const QByteArray native = QFile::encodeName(p);
    struct stat st
    {
    };
    if (::lstat(native.constData(), &st) != 0) {
        return errno != 0 ? errno : ENOENT;
    }
    if (!S_ISDIR(st.st_mode)) {
        return ENOTDIR; // a file or a link is not a folder tree; leave it alone
    }
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return errno != 0 ? errno : EIO;
    }
    const bool emptied = empty_folder(fd);
    if (::rmdir(native.constData()) != 0) {
        return errno != 0 ? errno : EIO;
    }
    return emptied ? 0 : EIO;
}

bool is_nonempty_file(const QString& path)
{
    if (path.isEmpty()) {
        return false;
    }
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        return false;
    }
    return S_ISREG(st.st_mode) && st.st_size > 1;
}

QString file_name_from_path(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

QString cache_folder()
{
    QString folder = xdg_cache_home();
    if (folder.isEmpty()) {
        return QStringLiteral("/");
    }
    if (!folder.endsWith(QLatin1Char('/'))) {
        folder += QLatin1Char('/');
    }
    return folder;
}

QString long_path_name(const QString& path)
{
    if (path.isEmpty()) {
        return {};
    }
    const bool trailing = path.endsWith(QLatin1Char('/'));
    const QString absolute = QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path);
    QString clean = QDir::cleanPath(absolute);
    struct stat st
    {
    };
    if (::lstat(QFile::encodeName(clean).constData(), &st) != 0) {
        return path;
    }
    if (trailing && !clean.endsWith(QLatin1Char('/'))) {
        clean += QLatin1Char('/');
    }
    return clean;
}

} // namespace brindle::app
