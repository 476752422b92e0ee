// One central directory record, as the ZIP reader hands it out.
#pragma once

#include "archive/archive_entry.h"
#include "archive/zip/extra_fields.h"

#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace brindle::archive::zip {

struct Entry
{
    std::vector<uchar> name; // as stored
    QString text; // the name to show and extract under
    bool name_from_unicode_path = false;
    bool unicode_path_ignored = false; // its CRC-32 did not match the stored name, or it was not UTF-8
    bool malformed_extra = false;

    quint16 version_made_by = 0;
    quint16 version_needed = 0;
    quint16 flags = 0;
    quint16 method = 0; // as stored: 99 for AES, whose real method is in aes
    quint16 dos_time = 0;
    quint16 dos_date = 0;
    quint32 crc = 0;
    quint64 compressed_size = 0;
    quint64 uncompressed_size = 0;
    quint64 local_header_offset = 0; // as the archive states it, before any prefix
    quint32 disk_number = 0;
    quint16 internal_attributes = 0;
    quint32 external_attributes = 0;

    std::optional<qint64> unix_modified; // extended timestamp, seconds since 1970 UTC
    std::optional<quint64> ntfs_modified; // NTFS, 100 ns ticks since 1601 UTC
    std::optional<quint64> ntfs_accessed;
    std::optional<quint64> ntfs_created;
    std::optional<AesField> aes;

    int host() const { return version_made_by >> 8; }
    // The Unix mode in the high half of the external attributes, for archives made on Unix.
    quint32 unix_mode() const { return host() == 3 ? external_attributes >> 16 : 0; }
    bool encrypted() const { return (flags & 0x0001) != 0; }
    bool has_data_descriptor() const { return (flags & 0x0008) != 0; }
    bool utf8_flagged() const { return (flags & 0x0800) != 0; }
    bool strong_encryption() const { return encrypted() && (flags & 0x0040) != 0; }
    bool is_aes() const { return method == quint16(CompressionMethod::aes); }
    bool zipcrypto() const { return encrypted() && !strong_encryption() && !is_aes(); }
    // The method the data is compressed with, under AES encryption too; -1 when method 99 lacks its field.
    int real_method() const { return !is_aes() ? int(method) : aes ? aes->method : -1; }
};

} // namespace brindle::archive::zip
