// RawZip: writes ZIP archives byte by byte, for fixtures that no well-behaved writer would make.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace brindle::test {

// Stored entries only; every field that hostile archives bend can be set.
class RawZip
{
public:
    struct Entry
    {
        QByteArray name{};
        QByteArray data{};
        int host = 3; // "version made by" system: 3 Unix, 0 MS-DOS
        quint32 unix_mode = 0100644; // for Unix hosts
        qint64 crc = -1; // -1: the data's true CRC-32
        qint64 size = -1; // the declared uncompressed size; -1: the data's own (as stored)
        int shares_data_of = -1; // >= 0: no local record of its own, points at that entry's
        int method = 0; // only stated: the data is written as given
        int flags = 0;
        QByteArray extra{}; // the same extra block in both headers
        std::optional<QByteArray> local_name{}; // the local header's own, when it differs
        std::optional<QByteArray> local_extra{};
    };

    RawZip& add(const Entry& entry);
    RawZip& file(const QByteArray& name, const QByteArray& data, int host = 3);
    RawZip& symlink(const QByteArray& name, const QByteArray& target);
    // An entry that only claims its size: the directory states it (from 4 GiB on in a ZIP64 extra
    // field), the data is a few bytes of Deflate. Whatever judges the archive by its directory
    // sees the size; reading the entry fails.
    RawZip& claimed(const QByteArray& name, quint64 size);
    // The archive comment; its stated length may differ from its size.
    RawZip& comment(const QByteArray& text, qint64 stated_length = -1);

    QByteArray bytes() const;
    bool write(const QString& path) const;

private:
    std::vector<Entry> m_entries;
    QByteArray m_comment;
    qint64 m_comment_length = -1;
};

// Append the low 16, 32 or all 64 bits of v, little-endian, as ZIP records store numbers.
void put16(QByteArray& out, quint64 v);
void put32(QByteArray& out, quint64 v);
void put64(QByteArray& out, quint64 v);

// data as a raw Deflate stream (no zlib header), as ZIP entries hold it.
QByteArray raw_deflate(const QByteArray& data, int level = 6);

// The CRC-32 of data, as ZIP headers hold it.
quint32 crc32_of(const QByteArray& data);

// Replace the declared uncompressed size, or the CRC-32, of the named entry in both of its headers.
void patch_declared_size(QByteArray& archive, const QByteArray& name, quint32 size);
void patch_crc(QByteArray& archive, const QByteArray& name, quint32 crc);

} // namespace brindle::test
