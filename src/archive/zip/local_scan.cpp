// Recovering an archive's entries from its local headers when its central directory is lost.
#include "archive/zip/local_scan.h"
#include "archive/zip/byte_source.h"
#include "archive/zip/central_directory.h"
#include "archive/zip/extra_fields.h"
#include "archive/zip/little_endian.h"
#include "archive/zip/record_layout.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <optional>
#include <span>

using brindle::archive::le16;
using brindle::archive::le32;
using brindle::archive::le64;

namespace brindle::archive::zip {

namespace {

    // Reads start small and double up to block_size, so finding a record close by costs little
    // (an archive of a million tiny entries must not read a full block for each of them).
    constexpr std::size_t first_block_size = 512;
    constexpr std::size_t block_size = std::size_t(64) << 10;
    // Bytes kept in view past each position: the longest descriptor (24) and a signature after it.
    constexpr std::size_t lookahead = 32;
    constexpr quint16 zip64_field_id = 0x0001;
    constexpr quint16 deflated = 8;

    // Calls visit(position, bytes from there) for every position from `from` on, in order, until it
    // returns true; the bytes run lookahead long, or to the end of the file when it is nearer.
    // Returns the position where visit said yes.
    template <typename Visit> std::optional<quint64> scan_forward(const ByteSource& source, quint64 from, Visit visit)
    {
        const quint64 size = source.size();
        std::vector<uchar> block;
        std::size_t step = first_block_size;
        for (quint64 start = from; start < size; start += step, step = std::min(2 * step, block_size)) {
            const std::size_t length = std::size_t(std::min<quint64>(step + lookahead, size - start));
            if (!source.read_at(start, length, block)) {
                return std::nullopt;
            }
            const std::span<const uchar> bytes(block);
            for (std::size_t i = 0; i < std::min(length, step); ++i) {
                if (visit(start + i, bytes.subspan(i))) {
                    return start + i;
                }
            }
            if (size - start <= step) {
                break;
            }
        }
        return std::nullopt;
    }

    // Records that can follow an entry's data (and its descriptor).
    bool is_record_signature(quint32 signature)
    {
        return signature == local_header_signature || signature == central_header_signature
            || signature == end_record_signature || signature == zip64_end_record_signature;
    }

    bool signature_at(std::span<const uchar> bytes, quint32 signature)
    {
        return bytes.size() >= 4 && bytes[0] == 'P' && bytes[1] == 'K' && le32(bytes.data()) == signature;
    }

    struct Descriptor
    {
        quint32 crc = 0;
        quint64 compressed_size = 0;
        quint64 uncompressed_size = 0;
        quint64 length = 0; // its own, signature included
    };

    // The best reading of a data descriptor at the start of bytes (lookahead long unless the file
    // ends sooner) for data of compressed_size bytes, and of uncompressed_size when known. Of the
    // forms that agree, one with its signature wins, then one followed by another record or the end
    // of the file, then one of the width the local header announced. A form without signature
    // counts only when followed like that if bare_needs_record_after.
    std::optional<Descriptor> read_descriptor(std::span<const uchar> bytes, quint64 compressed_size,
                                              std::optional<quint64> uncompressed_size, bool wide_announced,
                                              bool bare_needs_record_after)
    {
        std::optional<Descriptor> best;
        int best_score = -1;
        for (const bool signature : { true, false }) {
            if (signature && !signature_at(bytes, data_descriptor_signature)) {
                continue;
            }
            for (const bool wide : { false, true }) {
                const std::size_t start = signature ? 4 : 0;
                const std::size_t length = start + (wide ? 20 : 12);
                if (bytes.size() < length) {
                    continue;
                }
                const uchar* p = bytes.data() + start;
                Descriptor d;
                d.crc = le32(p);
                d.compressed_size = wide ? le64(p + 4) : le32(p + 4);
                d.uncompressed_size = wide ? le64(p + 12) : le32(p + 8);
                d.length = length;
                if (d.compressed_size != compressed_size
                    || (uncompressed_size && d.uncompressed_size != *uncompressed_size)) {
                    continue;
                }
                const bool followed = bytes.size() == length
                    || (bytes.size() >= length + 4 && is_record_signature(le32(bytes.data() + length)));
                if (!signature && bare_needs_record_after && !followed) {
                    continue;
                }
                const int score = (signature ? 4 : 0) + (followed ? 2 : 0) + (wide == wide_announced ? 1 : 0);
                if (score > best_score) {
                    best = d;
                    best_score = score;
                }
            }
        }
        return best;
    }

    // What became of one entry's data.
    struct Delimited
    {
        enum class Outcome { recovered, unusable, cut } outcome = Outcome::cut;
        Descriptor descriptor; // when recovered through one
        quint64 next = 0; // where to look for the next header, unless cut
    };

    // Inflates the raw deflate stream at data_at to its end, output discarded, then reads the
    // descriptor right after it, which must give the stream's own lengths.
    Delimited delimit_deflate_stream(const ByteSource& source, quint64 data_at, bool wide_announced)
    {
        Delimited result;
        z_stream z{};
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK) {
            result.outcome = Delimited::Outcome::unusable;
            result.next = data_at;
            return result;
        }
        const quint64 size = source.size();
        std::vector<uchar> in;
        std::array<uchar, std::size_t(16) << 10> out{};
        quint64 fed_to = data_at;
        quint64 produced = 0;
        int rc = Z_OK;
        std::size_t step = first_block_size;
        while (rc == Z_OK || rc == Z_BUF_ERROR) {
            if (z.avail_in == 0) {
                const std::size_t length = std::size_t(std::min<quint64>(step, size - fed_to));
                step = std::min(2 * step, block_size);
                if (length == 0 || !source.read_at(fed_to, length, in)) {
                    break; // the stream runs past the end of the file
                }
                fed_to += length;
                z.next_in = in.data();
                z.avail_in = uInt(length);
            } else if (rc == Z_BUF_ERROR) {
                break; // no progress with input and output space: never expected, never looped on
            }
            z.next_out = out.data();
            z.avail_out = uInt(out.size());
            rc = inflate(&z, Z_NO_FLUSH);
            produced += out.size() - z.avail_out;
        }
        const quint64 stopped_at = fed_to - z.avail_in;
        inflateEnd(&z);
        if (rc == Z_STREAM_END) {
            std::vector<uchar> after;
            const std::size_t length = std::size_t(std::min<quint64>(lookahead, size - stopped_at));
            const std::optional<Descriptor> d = source.read_at(stopped_at, length, after)
                ? read_descriptor(after, stopped_at - data_at, produced, wide_announced, false)
                : std::nullopt;
            result.outcome = d ? Delimited::Outcome::recovered : Delimited::Outcome::unusable;
            result.next = stopped_at + (d ? d->length : 0);
            if (d) {
                result.descriptor = *d;
            }
        } else if (rc == Z_OK || rc == Z_BUF_ERROR) {
            result.outcome = Delimited::Outcome::cut;
        } else {
            // A damaged stream: its end is unknown, so the walk picks up where inflating failed,
            // which keeps every byte inflated at most once however many headers point at it.
            result.outcome = Delimited::Outcome::unusable;
            result.next = std::max(stopped_at, data_at);
        }
        return result;
    }

    // Searches from data_at for the descriptor whose compressed size is its distance from data_at.
    Delimited find_descriptor(const ByteSource& source, quint64 data_at, bool stored, bool wide_announced)
    {
        Delimited result;
        std::optional<Descriptor> found;
        const std::optional<quint64> at
            = scan_forward(source, data_at, [&](quint64 position, std::span<const uchar> bytes) {
                  const quint64 distance = position - data_at;
                  // Cheap refusals first: neither a signature nor a bare size equal to the distance.
                  const bool maybe_bare = bytes.size() >= 12 && (le32(bytes.data() + 4) == quint32(distance));
                  if (!signature_at(bytes, data_descriptor_signature) && !maybe_bare) {
                      return false;
                  }
                  found = read_descriptor(bytes, distance, stored ? std::optional<quint64>(distance) : std::nullopt,
                                          wide_announced, true);
                  return found.has_value();
              });
        if (at && found) {
            result.outcome = Delimited::Outcome::recovered;
            result.descriptor = *found;
            result.next = *at + found->length;
        }
        return result;
    }

    bool has_field(std::span<const uchar> block, quint16 id)
    {
        for (std::size_t at = 0; at + 4 <= block.size(); at += 4 + std::size_t(le16(block.data() + at + 2))) {
            if (le16(block.data() + at) == id) {
                return true;
            }
        }
        return false;
    }

    // The entry a local header describes, its sizes as the header states them.
    Entry entry_from_header(const uchar* p, std::span<const uchar> name, std::span<const uchar> extra, quint64 at)
    {
        Entry e;
        e.version_needed = le16(p + 4);
        e.flags = le16(p + 6);
        e.method = le16(p + 8);
        e.dos_time = le16(p + 10);
        e.dos_date = le16(p + 12);
        e.crc = le32(p + 14);
        e.compressed_size = le32(p + 18);
        e.uncompressed_size = le32(p + 22);
        e.local_header_offset = at;
        e.name.assign(name.begin(), name.end());
        // A local ZIP64 field holds both sizes when either is marked; some writers put only the
        // marked one, as in a central record.
        Zip64Needs both;
        both.uncompressed_size = both.compressed_size
            = e.uncompressed_size == zip64_marker32 || e.compressed_size == zip64_marker32;
        ExtraFields fields = parse_extra_fields(extra, both);
        if (both.compressed_size && !fields.compressed_size) {
            Zip64Needs marked;
            marked.uncompressed_size = e.uncompressed_size == zip64_marker32;
            marked.compressed_size = e.compressed_size == zip64_marker32;
            fields = parse_extra_fields(extra, marked);
        }
        apply_extra_fields(e, fields);
        return e;
    }

    // Flag bits no writer sets: unused (7 to 10) or reserved (12, 14, 15).
    constexpr quint16 unassigned_flags = 0xD780;

    // Whether a local header signature begins a header worth reading, rather than chance bytes
    // (a self-extractor's code holds the signature too): the version needed is one that exists
    // (6.3 is the latest) and no unassigned flag is set. The method is not judged, so an entry
    // of an unknown method is still listed, for the extractor to refuse.
    bool plausible_header(const uchar* p)
    {
        return (le16(p + 4) & 0xFF) <= 63 && (le16(p + 6) & unassigned_flags) == 0;
    }

} // namespace

Recovery recover_zip_entries(const ByteSource& source)
{
    Recovery recovery;
    const quint64 size = source.size();
    quint64 from = 0;
    std::vector<uchar> header;
    std::vector<uchar> name_and_extra;
    for (;;) {
        const std::optional<quint64> at = scan_forward(source, from, [](quint64, std::span<const uchar> bytes) {
            return bytes.size() >= 4 && bytes[0] == 'P' && bytes[1] == 'K' && is_record_signature(le32(bytes.data()));
        });
        if (!at || !source.read_at(*at, std::min<quint64>(local_header_size, size - *at), header)
            || le32(header.data()) != local_header_signature) {
            break; // the end of the file, or the directory's records
        }
        if (header.size() < local_header_size) {
            break; // cut inside the header
        }
        if (!plausible_header(header.data())) {
            from = *at + 4;
            continue;
        }
        const std::size_t name_length = le16(header.data() + 26);
        const std::size_t extra_length = le16(header.data() + 28);
        const quint64 data_at = *at + local_header_size + name_length + extra_length;
        if (!source.read_at(*at + local_header_size, name_length + extra_length, name_and_extra)) {
            break;
        }
        if (!recovery.local_headers_seen && *at != 0) {
            recovery.warnings.push_back(Warning::data_in_front);
        }
        recovery.local_headers_seen = true;
        const std::span<const uchar> name = std::span<const uchar>(name_and_extra).first(name_length);
        const std::span<const uchar> extra = std::span<const uchar>(name_and_extra).subspan(name_length);
        Entry entry = entry_from_header(header.data(), name, extra, *at);

        Delimited delimited;
        if (!entry.has_data_descriptor()) {
            const std::optional<quint64> data_end = checked_add(data_at, entry.compressed_size);
            if (data_end && *data_end <= size) {
                delimited.outcome = Delimited::Outcome::recovered;
                delimited.next = *data_end;
            }
        } else {
            const bool wide = has_field(extra, zip64_field_id);
            delimited = entry.method == deflated && !entry.encrypted()
                ? delimit_deflate_stream(source, data_at, wide)
                : find_descriptor(source, data_at, entry.method == 0 && !entry.encrypted(), wide);
            entry.crc = delimited.descriptor.crc;
            entry.compressed_size = delimited.descriptor.compressed_size;
            entry.uncompressed_size = delimited.descriptor.uncompressed_size;
        }
        if (delimited.outcome == Delimited::Outcome::cut) {
            // The entry the file ends in is listed too, so that it fails in its turn: its data
            // runs past the end of the file whatever its sizes say.
            if (entry.has_data_descriptor()) {
                entry.compressed_size = size - std::min(size, data_at) + 1;
            }
            recovery.entries.push_back(std::move(entry));
            recovery.last_cut = true;
            break;
        }
        if (delimited.outcome == Delimited::Outcome::recovered) {
            recovery.entries.push_back(std::move(entry));
        }
        from = delimited.next;
    }
    return recovery;
}

} // namespace brindle::archive::zip
