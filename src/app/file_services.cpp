// File-system services.
#include "app/file_services.h"

#include "app/file_descriptor.h"
#include "app/user_folders.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

using brindle::app::xdg_cache_home;

namespace {

struct DirCloser
{
    void operator()(DIR* dir) const noexcept { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// Empties the folder open as `folder` (taken over and closed here), descending only into real
// folders opened with O_NOFOLLOW, and removing links and files by name. Returns false when
// anything could not be removed.
bool empty_folder(FileDescriptor folder)
{
    // fdopendir takes the descriptor over only when it succeeds: until then folder still owns it,
    // afterwards closedir closes it.
    DirHandle dir(::fdopendir(folder.get()));
    if (!dir) {
        return false;
    }
    folder.release();
    bool ok = true;
    while (true) {
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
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
        if (::fstatat(::dirfd(dir.get()), name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = false;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            FileDescriptor child(::openat(::dirfd(dir.get()), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!child) {
                ok = false;
                continue;
            }
            if (!empty_folder(std::move(child))) {
                ok = false;
            }
            if (::unlinkat(::dirfd(dir.get()), name, AT_REMOVEDIR) != 0) {
                ok = false;
            }
        } else if (::unlinkat(::dirfd(dir.get()), name, 0) != 0) {
            ok = false;
        }
    }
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
    FileDescriptor folder(::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder) {
        return errno != 0 ? errno : EIO;
    }
    const bool emptied = empty_folder(std::move(folder));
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
