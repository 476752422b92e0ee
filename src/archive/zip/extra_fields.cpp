// The extra fields of a central record that the reader uses, read leniently.
#include "archive/zip/extra_fields.h"
#include "archive/zip/little_endian.h"

using brindle::archive::le16;
using brindle::archive::le32;
using brindle::archive::le64;

namespace brindle::archive::zip {

namespace {

    constexpr quint16 zip64_id = 0x0001;
    constexpr quint16 ntfs_id = 0x000a;
    constexpr quint16 timestamp_id = 0x5455;
    constexpr quint16 unicode_path_id = 0x7075;
    constexpr quint16 unix_owner_id = 0x7875;
    constexpr quint16 old_unix_id = 0x5855;
    constexpr quint16 aes_id = 0x9901;

    bool read_zip64(std::span<const uchar> data, Zip64Needs needs, ExtraFields& out)
    {
        std::size_t at = 0;
        const auto take64 = [&](std::optional<quint64>& value) {
            if (at + 8 > data.size()) {
                return false;
            }
            value = le64(data.data() + at);
            at += 8;
            return true;
        };
        if (needs.uncompressed_size && !take64(out.uncompressed_size)) {
            return false;
        }
        if (needs.compressed_size && !take64(out.compressed_size)) {
            return false;
        }
        if (needs.local_header_offset && !take64(out.local_header_offset)) {
            return false;
        }
        if (needs.disk_number) {
            if (at + 4 > data.size()) {
                return false;
            }
            out.disk_number = le32(data.data() + at);
        }
        return true;
    }

    // In a central record only the modification time must be there; the flags may still
    // announce the others, which only the local header carries.
    bool read_timestamp(std::span<const uchar> data, ExtraFields& out)
    {
        if (data.empty()) {
            return false;
        }
        const uchar flags = data[0];
        std::size_t at = 1;
        std::optional<qint64>* times[] = { &out.unix_modified, &out.unix_accessed, &out.unix_created };
        for (int bit = 0; bit < 3; ++bit) {
            if ((flags & (1u << bit)) == 0) {
                continue;
            }
            if (at + 4 > data.size()) {
                return bit > 0;
            }
            *times[bit] = qint64(qint32(le32(data.data() + at)));
            at += 4;
        }
        return true;
    }

    bool read_ntfs(std::span<const uchar> data, ExtraFields& out)
    {
        std::size_t at = 4; // reserved
        while (at + 4 <= data.size()) {
            const quint16 tag = le16(data.data() + at);
            const quint16 size = le16(data.data() + at + 2);
            at += 4;
            if (size > data.size() - at) {
                return false;
            }
            if (tag == 1) {
                if (size < 24) {
                    return false;
                }
                out.ntfs_modified = le64(data.data() + at);
                out.ntfs_accessed = le64(data.data() + at + 8);
                out.ntfs_created = le64(data.data() + at + 16);
            }
            at += size;
        }
        return at == data.size();
    }

    bool read_unicode_path(std::span<const uchar> data, ExtraFields& out)
    {
        if (data.size() < 5 || data[0] != 1) {
            return false;
        }
        UnicodePath path;
        path.name_crc = le32(data.data() + 1);
        path.name.assign(data.begin() + 5, data.end());
        out.unicode_path = std::move(path);
        return true;
    }

    // Version 1: the UID's size and the UID, then the GID's size and the GID, little-endian. An
    // empty field (as central records carry it) says nothing.
    bool read_unix_owner(std::span<const uchar> data, ExtraFields& out)
    {
        if (data.empty()) {
            return true;
        }
        if (data[0] != 1) {
            return true; // a later version: not understood, not wrong
        }
        std::size_t at = 1;
        std::optional<quint32> ids[2];
        for (std::optional<quint32>& id : ids) {
            if (at >= data.size() || data[at] > data.size() - at - 1) {
                return false;
            }
            const std::size_t size = data[at++];
            quint64 value = 0;
            for (std::size_t k = 0; k < size; ++k) {
                value |= k < 8 ? quint64(data[at + k]) << (8 * k) : 0;
            }
            if (value <= 0xffffffffu) {
                id = quint32(value);
            }
            at += size;
        }
        out.uid = ids[0];
        out.gid = ids[1];
        return true;
    }

    // The older field: access and modification times, then (in local headers) 16-bit UID and GID.
    bool read_old_unix(std::span<const uchar> data, ExtraFields& out)
    {
        if (data.size() >= 12 && !out.uid) {
            out.uid = le16(data.data() + 8);
            out.gid = le16(data.data() + 10);
        }
        return data.size() >= 8 || data.empty();
    }

    bool read_aes(std::span<const uchar> data, ExtraFields& out)
    {
        if (data.size() < 7 || data[2] != 'A' || data[3] != 'E') {
            return false;
        }
        AesField aes;
        aes.version = le16(data.data());
        aes.strength = data[4];
        aes.method = le16(data.data() + 5);
        if ((aes.version != 1 && aes.version != 2) || aes.strength < 1 || aes.strength > 3) {
            return false;
        }
        out.aes = aes;
        return true;
    }

} // namespace

ExtraFields parse_extra_fields(std::span<const uchar> block, Zip64Needs needs)
{
    ExtraFields out;
    std::size_t at = 0;
    while (at + 4 <= block.size()) {
        const quint16 id = le16(block.data() + at);
        const std::size_t size = le16(block.data() + at + 2);
        at += 4;
        if (size > block.size() - at) {
            out.malformed = true;
            return out;
        }
        const std::span<const uchar> data = block.subspan(at, size);
        at += size;
        bool ok = true;
        switch (id) {
        case zip64_id:
            ok = read_zip64(data, needs, out);
            break;
        case timestamp_id:
            ok = read_timestamp(data, out);
            break;
        case ntfs_id:
            ok = read_ntfs(data, out);
            break;
        case unicode_path_id:
            ok = read_unicode_path(data, out);
            break;
        case aes_id:
            ok = read_aes(data, out);
            break;
        case unix_owner_id:
            ok = read_unix_owner(data, out);
            break;
        case old_unix_id:
            ok = read_old_unix(data, out);
            break;
        default:
            break;
        }
        out.malformed = out.malformed || !ok;
    }
    // A few bytes too short for a field header: padding some writers leave, not a fault.
    return out;
}

} // namespace brindle::archive::zip
