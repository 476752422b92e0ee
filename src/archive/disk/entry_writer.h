// EntryWriter: writes one extracted file under a temporary name and moves it into place.
#pragma once

#include "app/file_descriptor.h"
#include "archive/engine_error.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <utility>

// The data goes to a new temporary file in the target folder; only commit() gives it its real
// name, after the caller has checked the data. A file written in one go (its data already
// decoded and checked) is made without any name, where the file system allows (O_TMPFILE), and
// linked under its real name: fewer system calls than a named temporary, and nothing for a
// killed run to leave behind. Until then, and whenever it is dropped without a
// commit, the real name is untouched: a damaged entry, a wrong password or a full disk never
// leaves a damaged file or harms the file it would have replaced. The writer holds its folder's
// handle itself, so the folder stays the one it was given whatever else opens or closes folders.
// While the data is written the writer holds an exclusive flock on the temporary file: a
// temporary name that no one holds was left by a run that was killed outright, and is garbage.
class EntryWriter
{
public:
    EntryWriter(std::shared_ptr<const FileDescriptor> folder, const QString& leaf);
    ~EntryWriter();
    EntryWriter(const EntryWriter&) = delete;
    EntryWriter& operator=(const EntryWriter&) = delete;

    // Whether a file name has the shape of a writer's temporary name:
    // ".<leaf>.brindle-<pid>-<sequence>".
    static bool is_temporary_name(const QByteArray& name);

    // Creates the temporary file with these permission bits (the umask applies); unnamed when
    // anonymous is set and the file system can (see above).
    brindle::archive::engine_error::Code create_file(quint32 permissions, bool anonymous = false);
    brindle::archive::engine_error::Code write(const char* data, size_t size);
    // Creates the temporary name as a symbolic link to target instead.
    brindle::archive::engine_error::Code create_symlink(const QByteArray& target);

    // Gives the file (or link) this owner when it is committed, when running as root; any
    // other user keeps the files as its own.
    void set_owner(quint32 uid, quint32 gid);
    // Keeps the set-user-ID, set-group-ID and sticky bits of mode on the file when it is
    // committed (after the owner, whose change would clear them).
    void keep_special_bits(quint32 mode) { m_special_bits = mode & 07000; }

    // Sets the open file's modification time now (when mtime >= 0).
    void set_modified(qint64 mtime);

    // Sets the modification time (when mtime >= 0), closes the file and renames it to its real
    // name. Without replace an existing name is left alone: exists is set, nothing is renamed,
    // and commit may be called again with replace, or the writer dropped.
    brindle::archive::engine_error::Code commit(qint64 mtime, bool replace, bool& exists);

private:
    brindle::archive::engine_error::Code make_temporary_name(const auto& create);
    brindle::archive::engine_error::Code close_file();
    // Links the unnamed file under name; false with errno set.
    bool link_anonymous(const char* name);
    brindle::archive::engine_error::Code commit_anonymous(bool replace, bool& exists);

    std::shared_ptr<const FileDescriptor> m_folder_handle;
    int m_folder;
    QByteArray m_leaf;
    QByteArray m_temporary;
    FileDescriptor m_file;
    std::optional<std::pair<quint32, quint32>> m_owner;
    quint32 m_special_bits = 0;
    bool m_committed = false;
    bool m_anonymous = false; // m_file has no name yet
};
