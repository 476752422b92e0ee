// DestinationFolder: the folder extraction writes into, and the folders below it.
#pragma once

#include "app/file_descriptor.h"
#include "archive/engine_error.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// Every folder below the destination is reached without following any symbolic link: in one
// system call where the kernel resolves the whole path beneath the destination (openat2 with
// RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS), else one name at a time from its parent's handle. No
// name in an archive and no link on disk can lead a write outside. Handles of recently used
// folders are kept, which keeps the system calls per extracted file few. A handle is shared with
// whoever asked for it: letting a folder go from the cache never closes a handle still in use, so
// a descriptor number can never come to mean another folder under its holder.
// The first time a folder that was already there is asked for, the temporary files that a killed
// extraction left in it (writer's temporary names no live writer holds) are removed.
// A folder made here can be given the archive's time and mode; they are set once the extraction
// is over (finish() or the destructor), after every file in it was written, so that writing into
// it neither changes the time again nor is refused by a mode without write permission.
class DestinationFolder
{
public:
    using Handle = std::shared_ptr<const FileDescriptor>;

    struct Folder
    {
        Handle handle;
        bool fresh = false; // created by this object: nothing was in it before

        int fd() const { return handle ? handle->get() : -1; }
    };

    // Opens the folder at path, creating it (and its parents) when missing unless create is off.
    // The path is taken as the bytes the system names it with, whatever their encoding. On failure
    // errno still holds the system's reason.
    static brindle::archive::engine_error::Made<DestinationFolder> open(const QByteArray& native_path,
                                                                        bool create = true);
    static brindle::archive::engine_error::Made<DestinationFolder> open(const QString& path);
    ~DestinationFolder();
    DestinationFolder(const DestinationFolder&) = delete;
    DestinationFolder& operator=(const DestinationFolder&) = delete;

    // The path it was opened with, ending in "/".
    const QString& path() const { return m_path; }

    // The folder at these parts below the destination, created when missing, and swept of stale
    // temporaries on the first call for it. A symbolic link
    // where a folder must be is refused (unsafe_path), a file there too (folder_in_the_way); a
    // folder there that cannot be opened is refused with the system's reason (permission_denied,
    // too_many_open_files, ...). The handle stays open for as long as the caller holds it.
    Folder folder(const QStringList& parts, brindle::archive::engine_error::Code& error);
    // The same for a file that is written ahead of its turn: the folders it makes are noted as
    // made ahead until folder() is asked for them or for a folder below them.
    Folder folder_ahead(const QStringList& parts, brindle::archive::engine_error::Code& error);
    // Removes again the folders made ahead that folder() never asked for, when they are empty:
    // innermost first, one rmdir each, never anything in them. What a run cut short made for the
    // entries it never reached goes this way. Called by finish() too.
    void remove_folders_made_ahead();
    // Closes the kept folder handles nobody else holds, for a process short of descriptors;
    // false when there was none.
    bool let_go_of_unused();
    // The handle of the folder at these parts when it is open already (reached before and kept),
    // else nullptr; nothing is opened or created. The same handle folder() gives for them.
    Handle kept_folder(const QStringList& parts) const;
    // Whether a real folder (not a link) is at these parts below the destination now.
    bool has_folder(const QStringList& parts);
    // What is at a name in a folder already.
    struct Existing
    {
        bool is_folder = false;
        quint64 size = 0;
        qint64 mtime = 0; // seconds since the epoch
    };
    // What is at leaf in the folder at parts, without creating anything or following a link;
    // nothing when the folder or the leaf is not there.
    std::optional<Existing> existing(const QStringList& parts, const QString& leaf);
    // The same in an open folder.
    static std::optional<Existing> existing_in(const Folder& folder, const QString& leaf);
    // Whether path is the path this was opened with and still names the same folder.
    bool is_same_folder(const QString& path) const;

    // Gives the folder at parts this modification time (when >= 0) and these permission bits
    // (when not nullopt; the umask applies and only the rwx bits are kept) once the extraction is
    // over. Only a folder this object made is changed: a folder that was there keeps its own.
    void set_attributes_later(const QStringList& parts, qint64 mtime, std::optional<quint32> permissions);
    // Sets the attributes given to set_attributes_later, innermost folders first. Called by the
    // destructor too.
    void finish();

private:
    struct Kept
    {
        Folder folder;
        quint64 last_use = 0;
    };
    struct Attributes
    {
        qint64 mtime = -1;
        std::optional<quint32> permissions;
    };

    DestinationFolder() = default;
    Folder find_or_make(const QStringList& parts, brindle::archive::engine_error::Code& error);
    Folder reach(const QStringList& parts, qsizetype count, bool create, brindle::archive::engine_error::Code& error);
    // openat() of a folder below parent; short of descriptors, once more after let_go_of_unused().
    int open_folder_in(int parent, const char* name);
    Handle open_in_one_call(const QString& key);
    Folder keep(const QString& key, Folder folder);
    void forget_least_used();
    static void remove_stale_temporaries(int folder);

    Handle m_root;
    QString m_path;
    QString m_given_path; // as the caller gave it
    quint64 m_device = 0; // the folder's identity when opened
    quint64 m_inode = 0;
    QHash<QString, Kept> m_kept; // by relative path
    QSet<QString> m_created; // every folder this object made, by relative path
    QSet<QString> m_swept; // every folder already swept of stale temporaries, by relative path
    QSet<QString> m_made_ahead; // folders made by folder_ahead() and not yet asked for by folder()
    bool m_making_ahead = false; // within folder_ahead()
    QHash<QString, Attributes> m_later; // attributes to set at the end, by relative path
    quint64 m_uses = 0;
    qsizetype m_max_kept = 0; // folder handles kept at most
    bool m_one_call_works = true;
};
