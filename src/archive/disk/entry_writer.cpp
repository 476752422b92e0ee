// EntryWriter: writes one extracted file under a temporary name and moves it into place.
#include "archive/disk/entry_writer.h"

#include "archive/disk/errno_fault.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using brindle::app::write_all;
using brindle::archive::fault_from_errno;
namespace engine_error = brindle::archive::engine_error;

namespace {

// Room left in a 255-byte name for the temporary name's additions.
constexpr qsizetype max_leaf_in_temporary = 200;
constexpr char temporary_marker[] = ".brindle-";
constexpr qsizetype temporary_marker_size = sizeof temporary_marker - 1;

bool is_decimal(QByteArrayView digits)
{
    return !digits.isEmpty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::atomic<unsigned> g_sequence{ 0 };
// Whether linkat() takes a descriptor alone (AT_EMPTY_PATH, which wants CAP_DAC_READ_SEARCH);
// else its /proc/self/fd path is linked.
std::atomic<bool> g_empty_path_links{ true };

// Whether an unnamed file can be given a name here: through /proc when AT_EMPTY_PATH is refused.
bool unnamed_files_linkable()
{
    static const bool linkable = ::access("/proc/self/fd", X_OK) == 0;
    return linkable;
}

const QByteArray& process_tag()
{
    static const QByteArray tag = QByteArray::number(::getpid()) + '-';
    return tag;
}

} // namespace

EntryWriter::EntryWriter(std::shared_ptr<const FileDescriptor> folder, const QString& leaf)
    : m_folder_handle(std::move(folder))
    , m_folder(m_folder_handle->get())
    , m_leaf(QFile::encodeName(leaf))
{
}

EntryWriter::~EntryWriter()
{
    m_file.reset();
    if (!m_committed && !m_temporary.isEmpty()) {
        ::unlinkat(m_folder, m_temporary.constData(), 0);
    }
}

bool EntryWriter::is_temporary_name(const QByteArray& name)
{
    // The leaf may itself hold the marker: the last one is the writer's.
    const qsizetype marker = name.lastIndexOf(temporary_marker);
    if (!name.startsWith('.') || marker < 2) {
        return false;
    }
    const QByteArrayView tail = QByteArrayView(name).sliced(marker + temporary_marker_size);
    const qsizetype dash = tail.indexOf('-');
    return dash >= 0 && is_decimal(tail.first(dash)) && is_decimal(tail.sliced(dash + 1));
}

engine_error::Code EntryWriter::make_temporary_name(const auto& create)
{
    const QByteArray stem = "." + m_leaf.left(max_leaf_in_temporary) + temporary_marker + process_tag();
    for (int attempt = 0; attempt < 100; ++attempt) {
        m_temporary = stem + QByteArray::number(g_sequence++);
        if (create(m_temporary.constData())) {
            return engine_error::ok;
        }
        if (errno != EEXIST) {
            const int error = errno;
            m_temporary.clear();
            return fault_from_errno(error, engine_error::cannot_create_file);
        }
    }
    m_temporary.clear();
    return engine_error::cannot_create_file;
}

engine_error::Code EntryWriter::create_file(quint32 permissions, bool anonymous)
{
    if (anonymous && unnamed_files_linkable()) {
        m_file.reset(::openat(m_folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode_t(permissions & 0777)));
        if (m_file.is_open()) {
            m_anonymous = true;
            return engine_error::ok;
        }
        // A file system without unnamed files (or any other failure, which the named way reports
        // in its own words): a named temporary.
    }
    return make_temporary_name([&](const char* name) {
        m_file.reset(
            ::openat(m_folder, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode_t(permissions & 0777)));
        if (!m_file.is_open()) {
            return false;
        }
        // The lock marks the file as being written. Only a sweep that took the new file for a
        // dead run's leftover can hold it already, and that sweep is about to remove the name:
        // the next name is taken instead. A file system without flock is written unmarked.
        if (::flock(m_file.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            m_file.reset();
            errno = EEXIST;
            return false;
        }
        return true;
    });
}

engine_error::Code EntryWriter::create_symlink(const QByteArray& target)
{
    return make_temporary_name([&](const char* name) { return ::symlinkat(target.constData(), m_folder, name) == 0; });
}

engine_error::Code EntryWriter::write(const char* data, size_t size)
{
    return write_all(m_file.get(), data, size) ? engine_error::ok : fault_from_errno(errno, engine_error::write_error);
}

engine_error::Code EntryWriter::close_file()
{
    if (m_file.close() != 0) {
        return fault_from_errno(errno, engine_error::write_error);
    }
    return engine_error::ok;
}

bool EntryWriter::link_anonymous(const char* name)
{
    if (g_empty_path_links.load(std::memory_order_relaxed)) {
        if (::linkat(m_file.get(), "", m_folder, name, AT_EMPTY_PATH) == 0) {
            return true;
        }
        if (errno != ENOENT && errno != EPERM) {
            return false;
        }
        g_empty_path_links.store(false, std::memory_order_relaxed);
    }
    char path[32];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", m_file.get());
    return ::linkat(AT_FDCWD, path, m_folder, name, AT_SYMLINK_FOLLOW) == 0;
}

engine_error::Code EntryWriter::commit_anonymous(bool replace, bool& exists)
{
    using namespace engine_error;
    if (link_anonymous(m_leaf.constData())) {
        m_anonymous = false;
        m_committed = true;
        if (m_file.close() != 0) {
            // A write that failed late: the name goes again, as the data is not whole.
            const int error = errno;
            ::unlinkat(m_folder, m_leaf.constData(), 0);
            return fault_from_errno(error, write_error);
        }
        return ok;
    }
    if (errno != EEXIST) {
        return fault_from_errno(errno, cannot_create_file);
    }
    if (!replace) {
        exists = true; // the file stays open and unnamed for a commit with replace
        return ok;
    }
    // Replaced in one step, as a named temporary would be: linked under such a name (locked, so
    // no sweep takes it for a leftover), then renamed over the existing one.
    ::flock(m_file.get(), LOCK_EX | LOCK_NB);
    if (const Code linked = make_temporary_name([&](const char* name) { return link_anonymous(name); }); linked != ok) {
        return linked;
    }
    m_anonymous = false;
    return commit(-1, true, exists);
}

void EntryWriter::set_owner(quint32 uid, quint32 gid)
{
    if (::geteuid() == 0) {
        m_owner = std::make_pair(uid, gid);
    }
}

void EntryWriter::set_modified(qint64 mtime)
{
    if (mtime >= 0 && m_file.is_open()) {
        const struct timespec times[2] = { { time_t(mtime), 0 }, { time_t(mtime), 0 } };
        ::futimens(m_file.get(), times);
    }
}

engine_error::Code EntryWriter::commit(qint64 mtime, bool replace, bool& exists)
{
    using namespace engine_error;
    exists = false;
    if (m_owner && (m_file.is_open() || !m_temporary.isEmpty())) {
        // Done before the name is taken, so a file never shows under its name with the wrong
        // owner. A failure (not root, an unknown id) leaves the extracting user's.
        const uid_t uid = m_owner->first;
        const gid_t gid = m_owner->second;
        [[maybe_unused]] const int owned = m_file.is_open()
            ? ::fchown(m_file.get(), uid, gid)
            : ::fchownat(m_folder, m_temporary.constData(), uid, gid, AT_SYMLINK_NOFOLLOW);
        m_owner.reset();
    }
    if (m_special_bits != 0 && m_file.is_open()) {
        struct stat st
        {
        };
        if (::fstat(m_file.get(), &st) == 0) {
            ::fchmod(m_file.get(), (st.st_mode & 0777) | mode_t(m_special_bits));
        }
        m_special_bits = 0;
    }
    if (m_file.is_open()) {
        set_modified(mtime);
        if (m_anonymous) {
            return commit_anonymous(replace, exists);
        }
        if (const Code closed = close_file(); closed != ok) {
            return closed;
        }
    }
    const char* from = m_temporary.constData();
    const char* to = m_leaf.constData();
    int result = 0;
    if (replace) {
        result = ::renameat(m_folder, from, m_folder, to);
    } else {
        result = ::renameat2(m_folder, from, m_folder, to, RENAME_NOREPLACE);
        if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
            // File systems without the no-replace rename: a hard link fails the same way when
            // the name is taken.
            result = ::linkat(m_folder, from, m_folder, to, 0);
            if (result == 0) {
                ::unlinkat(m_folder, from, 0);
            }
        }
        if (result != 0 && errno == EEXIST) {
            exists = true;
            return ok;
        }
    }
    if (result != 0) {
        return errno == EISDIR || errno == ENOTEMPTY || errno == EEXIST ? folder_in_the_way
                                                                        : fault_from_errno(errno, cannot_create_file);
    }
    m_committed = true;
    return ok;
}
