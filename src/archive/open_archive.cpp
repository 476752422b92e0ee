// OpenArchive: one archive opened through libzip, with every entry's decoded facts.
#include "archive/open_archive.h"
#include "archive/little_endian.h"

#include "app/file_descriptor.h"
#include "archive/archive_layout.h"
#include "archive/entry_name.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using brindle::archive::le16;
using brindle::archive::le32;
using brindle::archive::le64;
namespace engine_error = brindle::archive::engine_error;
namespace entry_name = brindle::archive::entry_name;

namespace {

constexpr zip_uint16_t extended_timestamp_id = 0x5455;
constexpr zip_uint16_t ntfs_times_id = 0x000a;
constexpr int host_unix = 3;
constexpr int host_osx = 19;

struct FileIdentity
{
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 mtime_ns = 0;
};

FileIdentity identity_of(const struct stat& st)
{
    return { quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_size),
             qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec };
}

// Modification time from the extended timestamp field (Unix seconds) or the NTFS field
// (100 ns units since 1601), as the central directory holds them; -1 when neither is usable.
qint64 extra_field_mtime(zip_t* zip, zip_uint64_t index)
{
    zip_uint16_t length = 0;
    const zip_uint8_t* data
        = zip_file_extra_field_get_by_id(zip, index, extended_timestamp_id, 0, &length, ZIP_FL_CENTRAL);
    if (data != nullptr && length >= 5 && (data[0] & 1) != 0) {
        return qint64(qint32(le32(data + 1)));
    }
    data = zip_file_extra_field_get_by_id(zip, index, ntfs_times_id, 0, &length, ZIP_FL_CENTRAL);
    if (data != nullptr && length >= 32 && le16(data + 4) == 1 && le16(data + 6) >= 24) {
        const quint64 file_time = le64(data + 8);
        constexpr qint64 seconds_1601_to_1970 = 11644473600;
        if (file_time != 0) {
            return qint64(file_time / 10000000) - seconds_1601_to_1970;
        }
    }
    return -1;
}

} // namespace

std::unique_ptr<OpenArchive> OpenArchive::open(const QString& path, engine_error::Code& error)
{
    using namespace engine_error;
    const QByteArray encoded = QFile::encodeName(path);
    FileDescriptor fd(::open(encoded.constData(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        error = errno == ENOENT || errno == ENOTDIR ? archive_not_found : from_errno(errno, read_error);
        return nullptr;
    }
    struct stat st
    {
    };
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        error = not_a_zip;
        return nullptr;
    }
    std::unique_ptr<OpenArchive> archive(new OpenArchive);
    archive->m_path = path;
    const FileIdentity id = identity_of(st);
    archive->m_device = id.device;
    archive->m_inode = id.inode;
    archive->m_size = id.size;
    archive->m_mtime_ns = id.mtime_ns;

    int zip_error = ZIP_ER_OK;
    archive->m_zip.reset(zip_open(encoded.constData(), ZIP_RDONLY, &zip_error));
    if (!archive->m_zip && (zip_error == ZIP_ER_NOZIP || zip_error == ZIP_ER_INCONS)) {
        // Data in front of the archive whose offsets do not count it (a self-extractor stub, or
        // padding): open the archive from where it really starts.
        const ArchiveLayout layout = ArchiveLayout::read(fd.get(), false);
        if (layout.found() && layout.prefix() > 0) {
            zip_error_t source_error;
            zip_error_init(&source_error);
            ZipSourceHandle source(zip_source_file_create(encoded.constData(), layout.prefix(), -1, &source_error));
            zip_error_fini(&source_error);
            if (source) {
                zip_error_t open_error;
                zip_error_init(&open_error);
                archive->m_zip.reset(zip_open_from_source(source.get(), ZIP_RDONLY, &open_error));
                if (archive->m_zip) {
                    static_cast<void>(source.release()); // the archive owns it now
                    archive->m_prefix = layout.prefix();
                }
                zip_error_fini(&open_error);
            }
        }
    }
    if (!archive->m_zip) {
        error = from_libzip(zip_error, errno);
        return nullptr;
    }
    archive->read_entries();
    error = ok;
    return archive;
}

bool OpenArchive::is_current(const QString& path) const
{
    if (path != m_path) {
        return false;
    }
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        return false;
    }
    const FileIdentity id = identity_of(st);
    return id.device == m_device && id.inode == m_inode && id.size == m_size && id.mtime_ns == m_mtime_ns;
}

void OpenArchive::read_entries()
{
    const zip_int64_t count = zip_get_num_entries(m_zip.get(), 0);
    m_entries.reserve(size_t(std::max<zip_int64_t>(count, 0)));
    for (zip_int64_t i = 0; i < count; ++i) {
        m_entries.push_back(read_entry(zip_uint64_t(i)));
    }
}

ArchiveEntry OpenArchive::read_entry(zip_uint64_t index) const
{
    zip_t* zip = m_zip.get();
    ArchiveEntry e;
    zip_stat_t st;
    zip_stat_init(&st);
    zip_stat_index(zip, index, 0, &st);
    zip_uint8_t host = 0;
    zip_uint32_t attributes = 0;
    zip_file_get_external_attributes(zip, index, 0, &host, &attributes);
    e.host_system = host;

    const char* raw = zip_get_name(zip, index, ZIP_FL_ENC_RAW);
    e.name = entry_name::decode(QByteArray(raw != nullptr ? raw : ""), entry_name::host_uses_backslash(host));
    e.size = (st.valid & ZIP_STAT_SIZE) != 0 ? st.size : 0;
    e.compressed_size = (st.valid & ZIP_STAT_COMP_SIZE) != 0 ? st.comp_size : 0;
    e.crc = (st.valid & ZIP_STAT_CRC) != 0 ? st.crc : 0;
    e.method = (st.valid & ZIP_STAT_COMP_METHOD) != 0 ? st.comp_method : 0;
    e.encryption = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 ? st.encryption_method : 0;
    // WinZip AES entries of the AE-2 kind carry no CRC-32 (0 in its place); their authentication
    // code protects the data instead.
    e.crc_known = !(e.encryption >= ZIP_EM_AES_128 && e.encryption <= ZIP_EM_AES_256 && e.crc == 0 && e.size > 0);

    if (host == host_unix || host == host_osx) {
        const quint32 mode = attributes >> 16;
        e.is_symlink = S_ISLNK(mode);
        e.is_directory = S_ISDIR(mode);
        e.permissions = mode & 0777;
    } else if (entry_name::host_uses_backslash(host)) {
        e.is_directory = (attributes & 0x10) != 0;
        e.read_only = (attributes & 0x01) != 0;
    }
    if (e.name.endsWith(QLatin1Char('/'))) {
        e.is_directory = true;
        e.is_symlink = false;
    }
    e.mtime = extra_field_mtime(zip, index);
    if (e.mtime < 0 && (st.valid & ZIP_STAT_MTIME) != 0) {
        e.mtime = qint64(st.mtime);
    }
    return e;
}

bool OpenArchive::overlaps(qint64 index)
{
    if (!m_layout_checked) {
        m_layout_checked = true;
        FileDescriptor fd(::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_CLOEXEC));
        const ArchiveLayout layout = fd.get() >= 0 ? ArchiveLayout::read(fd.get(), true) : ArchiveLayout();
        // Trust the walk only where it saw the directory libzip read: same start, same entries.
        bool same = layout.found() && layout.prefix() == m_prefix && layout.ranges().size() == m_entries.size();
        for (size_t i = 0; same && i < m_entries.size(); ++i) {
            same = layout.ranges()[i].compressed_size == m_entries[i].compressed_size;
        }
        if (same) {
            // Empty entries decode to nothing whatever they share, so only entries with data count.
            std::vector<ArchiveLayout::Range> ranges = layout.ranges();
            for (size_t i = 0; i < ranges.size(); ++i) {
                if (m_entries[i].size == 0) {
                    ranges[i].end = ranges[i].begin;
                }
            }
            m_overlapping = ArchiveLayout::overlapping(ranges);
        } else {
            // The directory could not be walked here: at least refuse archives whose entries
            // cannot all fit into the file side by side.
            quint64 total = 0;
            for (const ArchiveEntry& e : m_entries) {
                total += e.size == 0 ? 0 : 30 + e.compressed_size;
            }
            m_overlapping.assign(m_entries.size(), total > quint64(m_size));
        }
    }
    return m_overlapping[size_t(index)];
}
