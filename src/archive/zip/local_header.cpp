// Checking an entry's local header and data descriptor against its central record.
#include "archive/zip/local_header.h"
#include "archive/zip/byte_source.h"
#include "archive/zip/little_endian.h"
#include "archive/zip/record_layout.h"
#include "archive/zip/zip_entry.h"

#include <algorithm>
#include <vector>

using brindle::archive::le16;
using brindle::archive::le32;
using brindle::archive::le64;

namespace brindle::archive::zip {

namespace {

    // Room read beyond the name in the same call, which holds the whole extra block of nearly
    // every local header: one read per entry instead of three.
    constexpr std::size_t extra_read_ahead = 64;

    // The local header at `at`, with as much of the wanted length as the file holds.
    bool header_at(const ByteSource& source, quint64 at, std::size_t wanted, std::vector<uchar>& header)
    {
        if (at >= source.size() || source.size() - at < local_header_size) {
            return false;
        }
        const auto length = std::size_t(std::min<quint64>(wanted, source.size() - at));
        return source.read_at(at, length, header) && le32(header.data()) == local_header_signature;
    }

    bool name_matches(const std::vector<uchar>& header, const Entry& entry)
    {
        return le16(header.data() + 26) == entry.name.size() && header.size() >= local_header_size + entry.name.size()
            && std::equal(entry.name.begin(), entry.name.end(), header.begin() + local_header_size);
    }

} // namespace

LocalHeader check_local_header(const ByteSource& source, const Entry& entry, quint64 prefix)
{
    LocalHeader local;
    std::vector<uchar> header;
    const std::size_t wanted = local_header_size + entry.name.size() + extra_read_ahead;
    const std::optional<quint64> shifted = checked_add(entry.local_header_offset, prefix);
    if (shifted && header_at(source, *shifted, wanted, header)) {
        local.header_at = *shifted;
        local.name_differs = !name_matches(header, entry);
    } else if (prefix != 0 && header_at(source, entry.local_header_offset, wanted, header)
               && name_matches(header, entry)) {
        local.header_at = entry.local_header_offset;
    } else {
        local.fault = LocalHeader::Fault::no_header;
        return local;
    }
    local.flags = le16(header.data() + 6);
    local.extra_length = le16(header.data() + 28);
    constexpr quint16 encrypted_flag = 0x0001;
    constexpr quint16 descriptor_flag = 0x0008;
    const quint32 local_crc = le32(header.data() + 14);
    const quint32 local_compressed = le32(header.data() + 18);
    const quint32 local_uncompressed = le32(header.data() + 22);
    local.zip64_compressed = local_compressed == zip64_marker32;
    local.zip64_uncompressed = local_uncompressed == zip64_marker32;
    const auto size_differs
        = [](quint32 stated, quint64 central) { return stated != zip64_marker32 && stated != central; };
    local.fields_differ = le16(header.data() + 8) != entry.method || ((local.flags ^ entry.flags) & encrypted_flag) != 0
        || ((local.flags & descriptor_flag) == 0
            && (local_crc != entry.crc || size_differs(local_compressed, entry.compressed_size)
                || size_differs(local_uncompressed, entry.uncompressed_size)));
    const std::size_t extra_at = local_header_size + le16(header.data() + 26);
    if (extra_at + local.extra_length <= header.size()) {
        local.extra.assign(header.begin() + std::ptrdiff_t(extra_at),
                           header.begin() + std::ptrdiff_t(extra_at + local.extra_length));
        local.extra_read = true;
    }
    const quint64 lengths = local_header_size + quint64(le16(header.data() + 26)) + local.extra_length;
    const std::optional<quint64> data_at = checked_add(local.header_at, lengths);
    const std::optional<quint64> data_end = data_at ? checked_add(*data_at, entry.compressed_size) : std::nullopt;
    if (!data_end || *data_end > source.size()) {
        local.fault = LocalHeader::Fault::data_outside_file;
        return local;
    }
    local.data_at = *data_at;
    local.data_end = *data_end;
    return local;
}

std::optional<ExtraFields> read_local_extra(const ByteSource& source, const LocalHeader& local)
{
    std::vector<uchar> read;
    if (!local.ok()
        || (!local.extra_read && !source.read_at(local.data_at - local.extra_length, local.extra_length, read))) {
        return std::nullopt;
    }
    // A local ZIP64 field holds both sizes whenever the header defers either to it; some writers
    // put only the marked one, as in a central record.
    const std::vector<uchar>& extra = local.extra_read ? local.extra : read;
    Zip64Needs both;
    both.uncompressed_size = both.compressed_size = local.zip64_compressed || local.zip64_uncompressed;
    ExtraFields fields = parse_extra_fields(extra, both);
    if (fields.malformed && both.compressed_size) {
        Zip64Needs marked;
        marked.compressed_size = local.zip64_compressed;
        marked.uncompressed_size = local.zip64_uncompressed;
        ExtraFields only_marked = parse_extra_fields(extra, marked);
        if (!only_marked.malformed) {
            return only_marked;
        }
    }
    return fields;
}

DataDescriptor check_data_descriptor(const ByteSource& source, const Entry& entry, quint64 data_end)
{
    DataDescriptor best;
    std::vector<uchar> bytes;
    const quint64 available = data_end <= source.size() ? source.size() - data_end : 0;
    if (!source.read_at(data_end, std::size_t(std::min<quint64>(available, 24)), bytes)) {
        return best;
    }
    // Each form: signature or not, then CRC-32 and the two sizes, 4 or 8 bytes each.
    for (const bool signature : { true, false }) {
        for (const bool wide : { false, true }) {
            const std::size_t start = signature ? 4 : 0;
            const std::size_t length = start + 4 + (wide ? 16 : 8);
            if (bytes.size() < length || (signature && le32(bytes.data()) != data_descriptor_signature)) {
                continue;
            }
            const uchar* p = bytes.data() + start;
            DataDescriptor d;
            d.has_signature = signature;
            d.wide_sizes = wide;
            d.crc = le32(p);
            d.compressed_size = wide ? le64(p + 4) : le32(p + 4);
            d.uncompressed_size = wide ? le64(p + 12) : le32(p + 8);
            d.found = d.crc == entry.crc && d.compressed_size == entry.compressed_size
                && d.uncompressed_size == entry.uncompressed_size;
            if (d.found) {
                return d;
            }
            if (!best.has_signature && signature) {
                best = d; // what it says, though it disagrees
            }
        }
    }
    return best;
}

} // namespace brindle::archive::zip
