// ArchiveFile: the archive's file, open for reading as long as the archive is, and who it is.
#pragma once

#include "app/file_descriptor.h"
#include "archive/disk/file_source.h"
#include "archive/engine_error.h"

#include <QByteArray>

#include <memory>

// Knows the file by its device, inode, size and modification time when opened, so a caller can
// tell whether a path still names that very file, unchanged.
class ArchiveFile
{
public:
    // What tells one file from another, and a file from itself once changed.
    struct Identity
    {
        quint64 device = 0;
        quint64 inode = 0;
        qint64 size = 0;
        qint64 mtime_ns = 0;
        bool operator==(const Identity&) const = default;
    };
    // Opens the regular file at path (the bytes the system names it with): archive_not_found
    // when there is none, not_a_regular_file when it is a folder, FIFO, socket or device (found
    // out without waiting on it), or why it cannot be read.
    static brindle::archive::engine_error::Made<ArchiveFile> open(const QByteArray& path);

    const QByteArray& path() const { return m_path; }
    const ZipFileSource& source() const { return *m_source; }
    // Whether path names this file, unchanged since it was opened.
    bool is_same_file(const QByteArray& path) const;

private:
    ArchiveFile() = default;

    QByteArray m_path;
    FileDescriptor m_fd;
    Identity m_identity;
    std::unique_ptr<ZipFileSource> m_source;
};
