// DestinationFolder: the folder extraction writes into, and the folders below it.
#pragma once

#include "app/file_descriptor.h"
#include "archive/engine_error.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

// Every folder below the destination is reached without following any symbolic link: in one
// system call where the kernel resolves the whole path beneath the destination (openat2 with
// RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS), else one name at a time from its parent's handle. No
// name in an archive and no link on disk can lead a write outside. Handles of recently used
// folders are kept, which keeps the system calls per extracted file few. A handle is shared with
// whoever asked for it: letting a folder go from the cache never closes a handle still in use, so
// a descriptor number can never come to mean another folder under its holder.
// The first time a folder that was already there is asked for, the temporary files that a killed
// extraction left in it (writer's temporary names no live writer holds) are removed.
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

    // Opens the folder at path, creating it (and its parents) when missing.
    static std::unique_ptr<DestinationFolder> open(const QString& path, brindle::archive::engine_error::Code& error);
    ~DestinationFolder();
    DestinationFolder(const DestinationFolder&) = delete;
    DestinationFolder& operator=(const DestinationFolder&) = delete;

    // The path it was opened with, ending in "/".
    const QString& path() const { return m_path; }

    // The folder at these parts below the destination, created when missing, and swept of stale
    // temporaries on the first call for it. A symbolic link
    // where a folder must be is refused (unsafe_path), a file there too (folder_in_the_way). The
    // handle stays open for as long as the caller holds it.
    Folder folder(const QStringList& parts, brindle::archive::engine_error::Code& error);
    // Whether a real folder (not a link) is at these parts below the destination now.
    bool has_folder(const QStringList& parts);

private:
    struct Kept
    {
        Folder folder;
        quint64 last_use = 0;
    };

    DestinationFolder() = default;
    Folder reach(const QStringList& parts, qsizetype count, bool create, brindle::archive::engine_error::Code& error);
    Handle open_in_one_call(const QString& key);
    Folder keep(const QString& key, Folder folder);
    void forget_least_used();
    static void remove_stale_temporaries(int folder);

    Handle m_root;
    QString m_path;
    QHash<QString, Kept> m_kept; // by relative path
    QSet<QString> m_created; // every folder this object made, by relative path
    QSet<QString> m_swept; // every folder already swept of stale temporaries, by relative path
    quint64 m_uses = 0;
    bool m_one_call_works = true;
};
