// The extra fields of a central record that the reader uses, read leniently.
#pragma once

#include <QtGlobal>

#include <optional>
#include <span>
#include <vector>

namespace brindle::archive::zip {

// WinZip AES (0x9901): which format, how strong, and the method the data was compressed with
// before encryption (the record itself says 99).
struct AesField
{
    int version = 0; // 1: AE-1 (CRC-32 kept), 2: AE-2 (CRC-32 zero)
    int strength = 0; // 1, 2, 3: AES-128, -192, -256
    int method = 0;
};

// Info-ZIP Unicode Path (0x7075): a UTF-8 name for a record whose stored name had the CRC-32 given.
struct UnicodePath
{
    quint32 name_crc = 0;
    std::vector<uchar> name;
};

struct ExtraFields
{
    // ZIP64 (0x0001): only the values whose 32-bit fields hold the marker, in their order.
    std::optional<quint64> uncompressed_size;
    std::optional<quint64> compressed_size;
    std::optional<quint64> local_header_offset;
    std::optional<quint32> disk_number;
    // Extended timestamp (0x5455): seconds since 1970, UTC.
    std::optional<qint64> unix_modified;
    std::optional<qint64> unix_accessed;
    std::optional<qint64> unix_created;
    // NTFS (0x000a): 100-nanosecond ticks since 1601, UTC.
    std::optional<quint64> ntfs_modified;
    std::optional<quint64> ntfs_accessed;
    std::optional<quint64> ntfs_created;
    // Owner, from Info-ZIP's Unix fields (0x7875, or the older 0x5855), which local headers carry.
    std::optional<quint32> uid;
    std::optional<quint32> gid;
    std::optional<UnicodePath> unicode_path;
    std::optional<AesField> aes;
    bool malformed = false; // some field was cut short or overran the block, and was skipped
};

// Which ZIP64 values a central record needs: those whose 32-bit fields hold the marker.
struct Zip64Needs
{
    bool uncompressed_size = false;
    bool compressed_size = false;
    bool local_header_offset = false;
    bool disk_number = false;
};

// Reads the fields of one record's extra block. A malformed field is skipped and noted, never
// fatal; a field header that runs past the block ends the reading there.
ExtraFields parse_extra_fields(std::span<const uchar> block, Zip64Needs needs);

} // namespace brindle::archive::zip
