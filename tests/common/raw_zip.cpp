// RawZip: writes ZIP archives byte by byte, for fixtures that no well-behaved writer would make.
#include "raw_zip.h"

#include <QFile>

#include <zlib.h>

namespace brindle::test {

// Builds ZIP archives in memory from queued entries, whose stated fields may disagree with their
// data. The chained calls fill m_entries; bytes() then writes the local records, the central
// directory that points back at them, and the end record, and write() saves the result. The patch
// functions work afterwards on finished bytes, finding headers by signature and name. Numbers are
// written through put16, put32 and put64, low byte first.
quint32 crc32_of(const QByteArray& data)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : data) {
        // The cast stops a negative char from spreading its sign: 0x80 must enter as 0x80, not
        // 0xFFFFFF80.
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k) {
            // The subtraction gives all ones when the low bit is set and zero otherwise, so the
            // polynomial is applied only when a 1 is shifted out.
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

void put16(QByteArray& out, quint64 v)
{
    out.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
}

// The low half goes first: 0x04034b50 becomes the bytes 50 4b 03 04.
void put32(QByteArray& out, quint64 v)
{
    put16(out, v & 0xFFFF);
    put16(out, (v >> 16) & 0xFFFF);
}

void put64(QByteArray& out, quint64 v)
{
    put32(out, v & 0xFFFFFFFFu);
    put32(out, v >> 32);
}

QByteArray raw_deflate(const QByteArray& data, int level)
{
    z_stream z{};
    // Negative window bits make zlib leave out its header and checksum.
    deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound needs the initialised stream; a buffer of that size lets the single Z_FINISH
    // call below complete.
    QByteArray out(qsizetype(deflateBound(&z, uLong(data.size()))), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}

namespace {

    // The caller must leave four bytes from at onwards; each goes through quint8 so that no sign
    // bits spill into the others.
    quint32 get32(const QByteArray& in, qsizetype at)
    {
        return quint32(quint8(in[at])) | (quint32(quint8(in[at + 1])) << 8) | (quint32(quint8(in[at + 2])) << 16)
            | (quint32(quint8(in[at + 3])) << 24);
    }

    void set32(QByteArray& in, qsizetype at, quint32 v)
    {
        for (int k = 0; k < 4; ++k) {
            in[at + k] = char((v >> (8 * k)) & 0xFF);
        }
    }

} // namespace

RawZip& RawZip::add(const Entry& entry)
{
    m_entries.push_back(entry);
    return *this;
}

RawZip& RawZip::file(const QByteArray& name, const QByteArray& data, int host)
{
    Entry e;
    e.name = name;
    e.data = data;
    e.host = host;
    return add(e);
}

RawZip& RawZip::symlink(const QByteArray& name, const QByteArray& target)
{
    Entry e;
    e.name = name;
    e.data = target;
    // The link type bits plus 0777; the host stays at its default of 3, so bytes() does write this
    // mode.
    e.unix_mode = 0120777;
    return add(e);
}

RawZip& RawZip::claimed(const QByteArray& name, quint64 size)
{
    Entry e;
    e.name = name;
    e.data = raw_deflate("claimed");
    e.method = 8;
    if (size < 0xFFFFFFFFu) {
        e.size = qint64(size);
    } else {
        // 0xFFFFFFFF is the marker for "see ZIP64", so a size of exactly that value takes this
        // branch too. For 5 GiB the extra block is id 1, length 8, then 0x140000000 in eight
        // bytes.
        e.size = 0xFFFFFFFFu; // see the ZIP64 field
        put16(e.extra, 0x0001);
        put16(e.extra, 8);
        put64(e.extra, size);
    }
    return add(e);
}

RawZip& RawZip::comment(const QByteArray& text, qint64 stated_length)
{
    m_comment = text;
    m_comment_length = stated_length;
    return *this;
}

QByteArray RawZip::bytes() const
{
    QByteArray out;
    std::vector<quint32> offsets;
    constexpr quint32 dos_time = 0x6000; // 12:00
    constexpr quint32 dos_date = 0x58B1; // 2024-05-17
    for (const Entry& e : m_entries) {
        // crc is a signed 64-bit field so that all 32-bit values, 0 and 0xFFFFFFFF included, can
        // be stated while -1 still means "compute it".
        const quint32 crc = e.crc >= 0 ? quint32(e.crc) : crc32_of(e.data);
        if (e.shares_data_of >= 0) {
            // The entry pointed at must come earlier in the list, as its offset is looked up here.
            // Pushing one offset for each entry keeps offsets and m_entries in step for the
            // directory loop.
            offsets.push_back(offsets[size_t(e.shares_data_of)]);
            continue;
        }
        offsets.push_back(quint32(out.size()));
        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, quint32(e.flags));
        put16(out, quint32(e.method));
        put16(out, dos_time);
        put16(out, dos_date);
        put32(out, crc);
        // The compressed size is the real length of the data even when the uncompressed size is
        // made up.
        put32(out, quint32(e.data.size()));
        put32(out, quint32(e.size >= 0 ? e.size : e.data.size()));
        const QByteArray& local_name = e.local_name ? *e.local_name : e.name;
        const QByteArray& local_extra = e.local_extra ? *e.local_extra : e.extra;
        put16(out, quint32(local_name.size()));
        put16(out, quint32(local_extra.size()));
        out += local_name;
        out += local_extra;
        out += e.data;
    }
    const quint32 directory_start = quint32(out.size());
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const Entry& e = m_entries[i];
        // CRC and sizes come from the entry that owns the data, while name, flags, method and
        // attributes stay the entry's own.
        const Entry& owner = e.shares_data_of >= 0 ? m_entries[size_t(e.shares_data_of)] : e;
        const quint32 crc = owner.crc >= 0 ? quint32(owner.crc) : crc32_of(owner.data);
        put32(out, 0x02014b50);
        // The host fills the high byte and version 2.0 the low one: host 3 gives 0x0314.
        put16(out, quint32(e.host << 8) | 20);
        put16(out, 20);
        put16(out, quint32(e.flags));
        put16(out, quint32(e.method));
        put16(out, dos_time);
        put16(out, dos_date);
        put32(out, crc);
        put32(out, quint32(owner.data.size()));
        put32(out, quint32(owner.size >= 0 ? owner.size : owner.data.size()));
        put16(out, quint32(e.name.size()));
        put16(out, quint32(e.extra.size()));
        put16(out, 0);
        put16(out, 0);
        put16(out, 0);
        // Unix hosts keep the mode in the upper 16 bits: 0100644 becomes 0x81A40000.
        put32(out, e.host == 3 ? e.unix_mode << 16 : 0);
        put32(out, offsets[i]);
        out += e.name;
        out += e.extra;
    }
    // Taken before the end record is appended, so that record is not counted.
    const quint32 directory_size = quint32(out.size()) - directory_start;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, quint32(m_entries.size()));
    put16(out, quint32(m_entries.size()));
    put32(out, directory_size);
    put32(out, directory_start);
    put16(out, quint32(m_comment_length >= 0 ? m_comment_length : m_comment.size()));
    out += m_comment;
    return out;
}

bool RawZip::write(const QString& path) const
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes()) >= 0;
}

namespace {

    // Tries every byte position instead of following the records, so it also works where sizes or
    // offsets are made up. The name is compared over its own length, so pass one that does not
    // begin another entry's name.
    void patch_field(QByteArray& archive, const QByteArray& name, qsizetype local_at, qsizetype central_at,
                     quint32 value)
    {
        for (qsizetype at = 0; at + 46 <= archive.size(); ++at) {
            const quint32 signature = get32(archive, at);
            if (signature == 0x04034b50 && archive.mid(at + 30, name.size()) == name) {
                set32(archive, at + local_at, value);
            } else if (signature == 0x02014b50 && archive.mid(at + 46, name.size()) == name) {
                set32(archive, at + central_at, value);
            }
        }
    }

} // namespace

void patch_declared_size(QByteArray& archive, const QByteArray& name, quint32 size)
{
    patch_field(archive, name, 22, 24, size);
}

void patch_crc(QByteArray& archive, const QByteArray& name, quint32 crc)
{
    // The CRC sits two bytes later in the central header, which has an extra "version made by"
    // field after its signature.
    patch_field(archive, name, 14, 16, crc);
}

} // namespace brindle::test
