// OpenArchive: one archive opened through libzip, with every entry's decoded facts.
#pragma once

#include "archive/archive_entry.h"
#include "archive/engine_error.h"
#include "archive/zip_handles.h"

#include <QString>

#include <memory>
#include <vector>

// Opened once and kept while the file on disk stays the same, so the central directory is read
// once per archive however many actions follow.
class OpenArchive
{
public:
    // Opens the archive at path; nullptr with error set when it cannot be read as an archive.
    static std::unique_ptr<OpenArchive> open(const QString& path, brindle::archive::engine_error::Code& error);

    // Whether path still names the very file this was opened from, unchanged.
    bool is_current(const QString& path) const;

    zip_t* zip() const { return m_zip.get(); }
    qint64 count() const { return qint64(m_entries.size()); }
    const ArchiveEntry& entry(qint64 index) const { return m_entries[size_t(index)]; }

    // Whether the entry's data overlaps another entry's in the file. Worked out on first use.
    bool overlaps(qint64 index);

private:
    OpenArchive() = default;
    void read_entries();
    ArchiveEntry read_entry(zip_uint64_t index) const;

    QString m_path;
    ZipArchiveHandle m_zip;
    quint64 m_prefix = 0;
    // identity of the file when opened
    quint64 m_device = 0;
    quint64 m_inode = 0;
    qint64 m_size = 0;
    qint64 m_mtime_ns = 0;
    std::vector<ArchiveEntry> m_entries;
    std::vector<bool> m_overlapping;
    bool m_layout_checked = false;
};
