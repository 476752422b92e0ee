// DestinationFolder: the folder extraction writes into, and the folders below it.
#include "archive/disk/destination_folder.h"

#include "archive/disk/entry_writer.h"
#include "archive/disk/errno_fault.h"
#include "archive/disk/open_file_limit.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace engine_error = brindle::archive::engine_error;
using brindle::archive::fault_from_errno;

namespace {

// Folder handles kept at most: an eighth of the open files the process may have, at most 128
// (of the usual limit of 1024), at least one (under a limit of a few files, where the archive, the
// destination and the file being written need the rest); when more are needed the less recently
// used half is let go.
constexpr qsizetype max_kept_folders = 128;
constexpr qsizetype least_kept_folders = 1;
constexpr int folder_flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Makes the folder at path and its missing parents, as the bytes name them; errno is left as the
// failing call set it.
bool make_path(const QByteArray& path)
{
    for (qsizetype at = 1; at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '/') {
            continue;
        }
        const QByteArray part = path.left(at);
        if (::mkdir(part.constData(), 0777) != 0 && errno != EEXIST) {
            return false;
        }
    }
    return true;
}

// The process's umask, read without changing it (changing it, even for a moment, would race with
// other threads creating files).
mode_t current_umask()
{
    static const mode_t mask = [] {
        QFile status(QStringLiteral("/proc/self/status"));
        if (status.open(QIODevice::ReadOnly)) {
            for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
                if (line.startsWith("Umask:")) {
                    bool ok = false;
                    const uint value = line.mid(6).trimmed().toUInt(&ok, 8);
                    if (ok) {
                        return mode_t(value);
                    }
                }
            }
        }
        const mode_t old = ::umask(022);
        ::umask(old);
        return old;
    }();
    return mask;
}

// Innermost folders first, by their relative paths.
void sort_innermost_first(QStringList& keys)
{
    std::sort(keys.begin(), keys.end(), [](const QString& a, const QString& b) {
        const qsizetype depth_a = a.count(QLatin1Char('/'));
        const qsizetype depth_b = b.count(QLatin1Char('/'));
        return depth_a != depth_b ? depth_a > depth_b : a < b;
    });
}

bool out_of_descriptors(int error_number)
{
    return error_number == EMFILE || error_number == ENFILE;
}

} // namespace

engine_error::Made<DestinationFolder> DestinationFolder::open(const QString& path)
{
    return open(QFile::encodeName(path));
}

engine_error::Made<DestinationFolder> DestinationFolder::open(const QByteArray& native_path, bool create)
{
    if (native_path.isEmpty()) {
        return engine_error::no_destination;
    }
    auto root = std::make_shared<FileDescriptor>(::open(native_path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root->is_open() && errno == ENOENT && create && make_path(native_path)) {
        root->reset(::open(native_path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    if (!root->is_open()) {
        const int reason = errno;
        const engine_error::Code error = fault_from_errno(reason, engine_error::cannot_create_folder);
        errno = reason;
        return error;
    }
    struct stat st
    {
    };
    if (::fstat(root->get(), &st) != 0) {
        st = {};
    }
    std::unique_ptr<DestinationFolder> folder(new DestinationFolder);
    folder->m_device = quint64(st.st_dev);
    folder->m_inode = quint64(st.st_ino);
    folder->m_root = std::move(root);
    folder->m_max_kept = std::clamp(brindle::archive::open_file_limit() / 8, least_kept_folders, max_kept_folders);
    const QString path = QFile::decodeName(native_path);
    folder->m_path = path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
    folder->m_given_path = path;
    return folder;
}

bool DestinationFolder::is_same_folder(const QString& path) const
{
    struct stat st
    {
    };
    return path == m_given_path && ::stat(QFile::encodeName(path).constData(), &st) == 0
        && quint64(st.st_dev) == m_device && quint64(st.st_ino) == m_inode;
}

DestinationFolder::~DestinationFolder()
{
    finish();
}

void DestinationFolder::set_attributes_later(const QStringList& parts, qint64 mtime, std::optional<quint32> permissions)
{
    const QString key = parts.join(QLatin1Char('/'));
    if (parts.isEmpty() || !m_created.contains(key) || (mtime < 0 && !permissions)) {
        return;
    }
    m_later.insert(key, { mtime, permissions });
}

void DestinationFolder::remove_folders_made_ahead()
{
    if (m_made_ahead.isEmpty()) {
        return;
    }
    QStringList keys(m_made_ahead.cbegin(), m_made_ahead.cend());
    m_made_ahead.clear();
    sort_innermost_first(keys); // a parent is empty only once its children are gone
    for (const QString& key : std::as_const(keys)) {
        const QStringList parts = key.split(QLatin1Char('/'));
        engine_error::Code error = engine_error::ok;
        const Folder parent = reach(parts, parts.size() - 1, false, error);
        if (parent.fd() < 0
            || ::unlinkat(parent.fd(), QFile::encodeName(parts.last()).constData(), AT_REMOVEDIR) != 0) {
            continue; // not empty after all, or gone: left as it is
        }
        m_kept.remove(key);
        m_created.remove(key);
        m_swept.remove(key);
        m_later.remove(key);
    }
}

void DestinationFolder::finish()
{
    remove_folders_made_ahead();
    if (m_later.isEmpty()) {
        return;
    }
    // Innermost first: a parent whose mode takes away search permission must still let its
    // children be reached.
    QStringList keys = m_later.keys();
    sort_innermost_first(keys);
    const mode_t mask = current_umask();
    for (const QString& key : std::as_const(keys)) {
        const Attributes& wanted = m_later[key];
        const QStringList parts = key.split(QLatin1Char('/'));
        engine_error::Code error = engine_error::ok;
        const Folder found = reach(parts, parts.size(), false, error);
        if (found.fd() < 0) {
            continue;
        }
        if (wanted.permissions) {
            // Never set-user-ID, set-group-ID or sticky.
            ::fchmod(found.fd(), mode_t(*wanted.permissions) & 0777 & ~mask);
        }
        if (wanted.mtime >= 0) {
            const struct timespec times[2] = { { time_t(wanted.mtime), 0 }, { time_t(wanted.mtime), 0 } };
            ::futimens(found.fd(), times);
        }
    }
    m_later.clear();
}

std::optional<DestinationFolder::Existing> DestinationFolder::existing(const QStringList& parts, const QString& leaf)
{
    if (m_kept.size() > m_max_kept) {
        forget_least_used();
    }
    engine_error::Code error = engine_error::ok;
    return existing_in(reach(parts, parts.size(), false, error), leaf);
}

std::optional<DestinationFolder::Existing> DestinationFolder::existing_in(const Folder& folder, const QString& leaf)
{
    struct stat st
    {
    };
    if (folder.fd() < 0 || ::fstatat(folder.fd(), QFile::encodeName(leaf).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return std::nullopt;
    }
    return Existing{ S_ISDIR(st.st_mode), quint64(st.st_size), qint64(st.st_mtim.tv_sec) };
}

void DestinationFolder::forget_least_used()
{
    std::vector<quint64> uses;
    uses.reserve(size_t(m_kept.size()));
    for (const Kept& k : std::as_const(m_kept)) {
        uses.push_back(k.last_use);
    }
    auto middle = uses.begin() + std::ptrdiff_t(uses.size() / 2);
    std::nth_element(uses.begin(), middle, uses.end());
    const quint64 keep_from = *middle;
    for (auto it = m_kept.begin(); it != m_kept.end();) {
        // A folder a writer or a file written ahead still holds stays: let go, it would be opened
        // again under a second descriptor for the next file in it.
        if (it->last_use < keep_from && it->folder.handle.use_count() == 1) {
            it = m_kept.erase(it); // closed once its last holder lets it go
        } else {
            ++it;
        }
    }
}

bool DestinationFolder::let_go_of_unused()
{
    bool let_go = false;
    for (auto it = m_kept.begin(); it != m_kept.end();) {
        if (it->folder.handle.use_count() == 1) {
            it = m_kept.erase(it);
            let_go = true;
        } else {
            ++it;
        }
    }
    return let_go;
}

int DestinationFolder::open_folder_in(int parent, const char* name)
{
    int fd = ::openat(parent, name, folder_flags);
    if (fd < 0 && out_of_descriptors(errno) && let_go_of_unused()) {
        fd = ::openat(parent, name, folder_flags);
    }
    return fd;
}

DestinationFolder::Folder DestinationFolder::folder(const QStringList& parts, engine_error::Code& error)
{
    if (!m_made_ahead.isEmpty()) {
        // Asked for in its turn: this folder and those above it are the run's own now.
        for (qsizetype count = 1; count <= parts.size(); ++count) {
            m_made_ahead.remove(parts.mid(0, count).join(QLatin1Char('/')));
        }
    }
    return find_or_make(parts, error);
}

DestinationFolder::Folder DestinationFolder::folder_ahead(const QStringList& parts, engine_error::Code& error)
{
    m_making_ahead = true;
    Folder found = find_or_make(parts, error);
    m_making_ahead = false;
    return found;
}

DestinationFolder::Folder DestinationFolder::find_or_make(const QStringList& parts, engine_error::Code& error)
{
    error = engine_error::ok;
    if (m_kept.size() > m_max_kept) {
        forget_least_used();
    }
    Folder found = reach(parts, parts.size(), true, error);
    if (found.fd() >= 0 && !found.fresh) {
        const QString key = parts.join(QLatin1Char('/'));
        if (!m_swept.contains(key)) {
            m_swept.insert(key);
            remove_stale_temporaries(found.fd());
        }
    }
    return found;
}

void DestinationFolder::remove_stale_temporaries(int folder)
{
    // A stream of its own, so the shared handle's position is left alone.
    FileDescriptor own(::openat(folder, ".", folder_flags));
    DIR* listing = own ? ::fdopendir(own.get()) : nullptr;
    if (listing == nullptr) {
        return;
    }
    own.release(); // the stream closes it
    const int listed = ::dirfd(listing);
    while (const dirent* item = ::readdir(listing)) {
        const QByteArray name(item->d_name);
        if (!EntryWriter::is_temporary_name(name)) {
            continue;
        }
        // Opened without following a link and without waiting on a pipe; only a regular file
        // that nobody holds locked goes, and only while its name still means that file.
        const FileDescriptor file(::openat(listed, item->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat opened
        {
        };
        if (!file || ::fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode)
            || ::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
            continue;
        }
        struct stat named
        {
        };
        if (::fstatat(listed, item->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == opened.st_dev
            && named.st_ino == opened.st_ino) {
            ::unlinkat(listed, item->d_name, 0);
        }
    }
    ::closedir(listing);
}

DestinationFolder::Handle DestinationFolder::kept_folder(const QStringList& parts) const
{
    if (parts.isEmpty()) {
        return m_root;
    }
    const auto known = m_kept.constFind(parts.join(QLatin1Char('/')));
    return known == m_kept.cend() ? nullptr : known->folder.handle;
}

bool DestinationFolder::has_folder(const QStringList& parts)
{
    if (m_kept.size() > m_max_kept) {
        forget_least_used();
    }
    engine_error::Code error = engine_error::ok;
    return reach(parts, parts.size(), false, error).fd() >= 0;
}

DestinationFolder::Folder DestinationFolder::keep(const QString& key, Folder folder)
{
    m_kept.insert(key, { folder, ++m_uses });
    return folder;
}

DestinationFolder::Handle DestinationFolder::open_in_one_call(const QString& key)
{
    open_how how{};
    how.flags = folder_flags & ~O_NOFOLLOW;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    FileDescriptor fd(int(::syscall(SYS_openat2, m_root->get(), QFile::encodeName(key).constData(), &how, sizeof how)));
    if (!fd) {
        if (errno == ENOSYS) {
            m_one_call_works = false; // an older kernel: name by name it is
        }
        return nullptr;
    }
    return std::make_shared<const FileDescriptor>(std::move(fd));
}

DestinationFolder::Folder DestinationFolder::reach(const QStringList& parts, qsizetype count, bool create,
                                                   engine_error::Code& error)
{
    if (count == 0) {
        return { m_root, false };
    }
    const QString key = parts.mid(0, count).join(QLatin1Char('/'));
    const auto known = m_kept.find(key);
    if (known != m_kept.end()) {
        known->last_use = ++m_uses;
        return known->folder;
    }
    const bool made_here = m_created.contains(key);
    const QString parent_key = parts.mid(0, count - 1).join(QLatin1Char('/'));
    const bool parent_made_here = count > 1 && m_created.contains(parent_key);
    // Below a folder made here, a name is there only if it was made here too.
    const bool surely_missing = parent_made_here && !made_here;
    if (m_one_call_works && !surely_missing && !m_kept.contains(parent_key)) {
        if (Handle found = open_in_one_call(key)) {
            return keep(key, { std::move(found), made_here });
        }
    }
    // From the parent, one name: opened, or made when missing.
    const Folder parent_folder = reach(parts, count - 1, create, error);
    if (parent_folder.fd() < 0) {
        return {};
    }
    const int parent = parent_folder.fd();
    const QByteArray name = QFile::encodeName(parts[count - 1]);
    // The parent may have been made just now.
    const bool missing = !made_here && m_created.contains(parent_key);
    bool fresh = false;
    FileDescriptor fd(missing ? -1 : open_folder_in(parent, name.constData()));
    if (!fd && (missing || errno == ENOENT) && create) {
        if (::mkdirat(parent, name.constData(), 0777) == 0) {
            fresh = true;
            m_created.insert(key);
            if (m_making_ahead) {
                m_made_ahead.insert(key);
            }
        } else if (errno != EEXIST) {
            error = fault_from_errno(errno, engine_error::cannot_create_folder);
            return {};
        }
        fd.reset(open_folder_in(parent, name.constData()));
    }
    if (!fd) {
        const int open_error = errno;
        struct stat st
        {
        };
        if (::fstatat(parent, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode)) {
            // Never walk through a link, wherever it points: the archive may have planted it.
            error = S_ISLNK(st.st_mode) ? engine_error::unsafe_path : engine_error::folder_in_the_way;
        } else {
            // A folder that is there but cannot be opened, or a parent that cannot be searched:
            // the system's reason.
            error = fault_from_errno(open_error, engine_error::cannot_create_folder);
        }
        return {};
    }
    return keep(key, { std::make_shared<const FileDescriptor>(std::move(fd)), fresh });
}
