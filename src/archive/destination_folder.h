// DestinationFolder: the folder extraction writes into, and the folders below it.
#pragma once

#include "archive/engine_error.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>

// Every folder below the destination is reached from an open handle of its parent, one name at
// a time and never through a symbolic link, so no name in an archive and no link on disk can lead
// a write outside. Handles are kept for the folders already reached, which keeps the system
// calls per extracted file few.
class DestinationFolder
{
public:
    struct Folder
    {
        int fd = -1;
        bool fresh = false; // created by this object: nothing was in it before
    };

    // Opens the folder at path, creating it (and its parents) when missing.
    static std::unique_ptr<DestinationFolder> open(const QString& path, engine_error::Code& error);
    ~DestinationFolder();
    DestinationFolder(const DestinationFolder&) = delete;
    DestinationFolder& operator=(const DestinationFolder&) = delete;

    // The path it was opened with, ending in "/".
    const QString& path() const { return m_path; }

    // The folder at these parts below the destination, created when missing. A symbolic link
    // where a folder must be is refused (unsafe_path), a file there too (folder_in_the_way).
    Folder folder(const QStringList& parts, engine_error::Code& error);
    // Whether a real folder (not a link) is at these parts below the destination now.
    bool has_folder(const QStringList& parts);

private:
    DestinationFolder() = default;
    Folder reach(const QStringList& parts, qsizetype count, bool create, engine_error::Code& error);
    void forget_folders();

    int m_root = -1;
    QString m_path;
    QHash<QString, Folder> m_folders; // by relative path
};
