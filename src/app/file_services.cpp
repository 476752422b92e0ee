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
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

using brindle::app::xdg_cache_home;

namespace {

struct DirCloser
{
    void operator()(DIR* dir) const noexcept { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// Which file an entry is, whatever its name.
struct FileId
{
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator<(const FileId& other) const { return dev != other.dev ? dev < other.dev : ino < other.ino; }
    bool operator==(const FileId& other) const { return dev == other.dev && ino == other.ino; }
};

FileId id_of(const struct stat& st)
{
    return { st.st_dev, st.st_ino };
}

std::optional<FileId> id_of_descriptor(int fd)
{
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0) {
        return std::nullopt;
    }
    return id_of(st);
}

// A folder open for reading its entries; the stream owns the descriptor.
DirHandle open_stream(FileDescriptor folder)
{
    DirHandle dir(::fdopendir(folder.get()));
    if (dir) {
        folder.release(); // fdopendir took it over
    }
    return dir;
}

bool is_dot_or_dot_dot(const char* name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Empties the folder open as `top`. The walk holds one folder open at a time (two while it steps
// down or up), so a tree of any depth is removed under a small limit of open files: it steps down
// into the first sub-folder it meets, and once a folder is empty it steps back up through ".."
// and removes it by the name it was entered by. Entries are never followed through links:
// sub-folders are opened with O_NOFOLLOW and checked to be the entry just seen, and every step up
// is checked to land in the folder it came from, so a tree moved while it is being removed
// stops the walk instead of leading it outside. What cannot be removed is remembered and passed
// over, so the walk always ends. Returns false when anything could not be removed.
bool empty_folder(FileDescriptor top)
{
    struct Step
    {
        FileId parent;
        std::string name; // of the folder stepped into, inside parent
    };
    std::vector<Step> path; // one entry per level below the top: memory, not descriptors
    std::set<FileId> passed_over;

    const std::optional<FileId> top_id = id_of_descriptor(top.get());
    if (!top_id) {
        return false;
    }
    FileId current_id = *top_id;
    DirHandle dir = open_stream(std::move(top));
    if (!dir) {
        return false;
    }
    bool ok = true;
    while (true) {
        FileDescriptor child;
        std::string child_name;
        FileId child_id;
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
            if (is_dot_or_dot_dot(name)) {
                continue;
            }
            struct stat st
            {
            };
            if (::fstatat(::dirfd(dir.get()), name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                ok = false;
                continue;
            }
            if (passed_over.count(id_of(st)) != 0) {
                continue;
            }
            if (!S_ISDIR(st.st_mode)) {
                if (::unlinkat(::dirfd(dir.get()), name, 0) != 0) {
                    passed_over.insert(id_of(st));
                    ok = false;
                }
                continue;
            }
            FileDescriptor opened(::openat(::dirfd(dir.get()), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!opened || id_of_descriptor(opened.get()) != id_of(st)) {
                // Unreadable (or swapped under us): an empty folder can still go by name.
                opened.reset();
                if (::unlinkat(::dirfd(dir.get()), name, AT_REMOVEDIR) != 0) {
                    passed_over.insert(id_of(st));
                    ok = false;
                }
                continue;
            }
            child = std::move(opened);
            child_name = name;
            child_id = id_of(st);
            break;
        }

        if (child) {
            // Step down: the stream of this folder is closed; its entries are read again from the
            // start on the way back, when only those passed over are left before the next folder.
            dir.reset();
            path.push_back({ current_id, std::move(child_name) });
            current_id = child_id;
            dir = open_stream(std::move(child));
            if (!dir) {
                return false;
            }
            continue;
        }
        if (path.empty()) {
            return ok;
        }

        // This folder is as empty as it gets: step up and remove it.
        FileDescriptor parent(::openat(::dirfd(dir.get()), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        const Step step = std::move(path.back());
        path.pop_back();
        if (!parent || id_of_descriptor(parent.get()) != step.parent) {
            return false; // the tree was moved: never wander off into another one
        }
        dir.reset();
        if (::unlinkat(parent.get(), step.name.c_str(), AT_REMOVEDIR) != 0) {
            passed_over.insert(current_id);
            ok = false;
        }
        current_id = step.parent;
        dir = open_stream(std::move(parent));
        if (!dir) {
            return false;
        }
    }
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
