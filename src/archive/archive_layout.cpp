// Where an archive starts inside its file and which bytes each entry's local record covers.
#include "archive/archive_layout.h"
#include "archive/little_endian.h"

#include <QByteArray>

#include <algorithm>
#include <numeric>

#include <sys/stat.h>
#include <unistd.h>

using brindle::archive::le16;
using brindle::archive::le32;
using brindle::archive::le64;

namespace {

// Finds an archive by its end record and works out which file bytes its entries take.
// ArchiveLayout::read searches the tail of the file through locate, which hands candidates to
// accept_end_record; one that fits fills in the prefix and the directory's place, size and count.
// read_ranges relies on those fields, so it runs only after a find, and turns directory records
// into file positions. overlapping stands apart: it works on the ranges it is given and keeps no
// state.
constexpr quint32 end_signature = 0x06054b50;
constexpr quint32 end64_signature = 0x06064b50;
constexpr quint32 locator64_signature = 0x07064b50;
constexpr quint32 central_signature = 0x02014b50;
constexpr qint64 end_record_size = 22;
constexpr qint64 locator64_size = 20;
constexpr qint64 end64_record_size = 56;
constexpr qint64 central_record_size = 46;
constexpr qint64 local_header_size = 30;
constexpr qint64 max_comment = 0xFFFF;

bool read_at(int fd, quint64 offset, QByteArray& buffer, qint64 size)
{
    buffer.resize(size);
    qint64 done = 0;
    while (done < size) {
        // pread may deliver less than asked, so each round continues where the last stopped; it
        // also leaves the descriptor's own file position alone.
        const ssize_t n = ::pread(fd, buffer.data() + done, size_t(size - done), off_t(offset + quint64(done)));
        // Zero means the file ended before size bytes came, which counts as failure just like an
        // error.
        if (n <= 0) {
            return false;
        }
        done += n;
    }
    return true;
}

} // namespace

ArchiveLayout ArchiveLayout::read(int fd, bool with_ranges)
{
    ArchiveLayout layout;
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0) {
        return layout;
    }
    layout.m_file_size = quint64(st.st_size);
    layout.m_found = layout.locate(fd);
    // A failure in read_ranges does not undo the find: found() stays true, the prefix stays usable
    // and ranges() is empty.
    if (layout.m_found && with_ranges) {
        layout.read_ranges(fd);
    }
    return layout;
}

bool ArchiveLayout::locate(int fd)
{
    // The longest tail worth searching is 22 + 65535 + 20 + 56 = 65633 bytes: an end record with
    // the longest comment, and the two ZIP64 records in front of it. A smaller file is read whole.
    const qint64 tail_size
        = qint64(std::min<quint64>(m_file_size, end_record_size + max_comment + locator64_size + end64_record_size));
    if (tail_size < end_record_size) {
        return false;
    }
    const quint64 tail_start = m_file_size - quint64(tail_size);
    QByteArray tail;
    if (!read_at(fd, tail_start, tail, tail_size)) {
        return false;
    }
    const auto* bytes = reinterpret_cast<const uchar*>(tail.constData());
    // An end record whose comment reaches the end of the file exactly, the first such one (a
    // later one may sit inside that comment); failing that, the last one (data may follow).
    for (const bool exact : { true, false }) {
        const qint64 first = exact ? 0 : tail_size - end_record_size;
        const qint64 step = exact ? 1 : -1;
        for (qint64 at = first; at >= 0 && at <= tail_size - end_record_size; at += step) {
            const uchar* p = bytes + at;
            if (le32(p) != end_signature) {
                continue;
            }
            // With a tail of 100 bytes, a record at 70 whose comment is 8 long fits exactly: 70 +
            // 22 + 8 = 100.
            const bool reaches_end = at + end_record_size + le16(p + 20) == tail_size;
            if ((exact && !reaches_end) || !accept_end_record(bytes, at, tail_start)) {
                continue;
            }
            return true;
        }
    }
    return false;
}

bool ArchiveLayout::accept_end_record(const uchar* bytes, qint64 at, quint64 tail_start)
{
    const uchar* p = bytes + at;
    const quint64 end_position = tail_start + quint64(at);
    quint64 directory_offset = le32(p + 16);
    quint64 directory_size = le32(p + 12);
    quint64 count = le16(p + 10);
    quint64 records_start = end_position; // where the directory must end
    const qint64 locator_at = at - locator64_size;
    // The first test keeps both the locator and the 56-byte record before it inside the tail
    // buffer.
    if (locator_at >= end64_record_size && le32(bytes + locator_at) == locator64_signature) {
        // ZIP64: the 64-bit end record sits just before the locator (its extensible data is
        // never written in practice).
        const uchar* end64 = bytes + locator_at - end64_record_size;
        if (le32(end64) == end64_signature) {
            count = le64(end64 + 32);
            directory_size = le64(end64 + 40);
            directory_offset = le64(end64 + 48);
            records_start = end_position - quint64(locator64_size + end64_record_size);
        }
    }
    // The offset is compared first because the subtraction is unsigned and would wrap if the
    // offset were larger.
    if (directory_offset > records_start || directory_size > records_start - directory_offset) {
        return false;
    }
    // If the directory must end at 5000 but is stated as offset 3900 and size 100, then 1000 bytes
    // lie in front of the archive. Members are set only from here on, so a rejected candidate
    // leaves no trace.
    m_prefix = records_start - (directory_offset + directory_size);
    m_directory_offset = directory_offset;
    m_directory_size = directory_size;
    m_entry_count = count;
    return true;
}

void ArchiveLayout::read_ranges(int fd)
{
    // The count comes from the file and sizes the reserve below, so it is held to what the
    // directory has room for: 460 bytes allow at most 10 records.
    if (m_directory_size > m_file_size || m_entry_count > m_directory_size / central_record_size) {
        return;
    }
    QByteArray directory;
    if (!read_at(fd, m_directory_offset + m_prefix, directory, qint64(m_directory_size))) {
        return;
    }
    const auto* bytes = reinterpret_cast<const uchar*>(directory.constData());
    const qint64 size = directory.size();
    std::vector<Range> ranges;
    ranges.reserve(m_entry_count);
    qint64 at = 0;
    while (at + central_record_size <= size && le32(bytes + at) == central_signature) {
        const uchar* p = bytes + at;
        quint64 compressed = le32(p + 20);
        const quint64 uncompressed = le32(p + 24);
        const quint16 name_length = le16(p + 28);
        const quint16 extra_length = le16(p + 30);
        const quint16 comment_length = le16(p + 32);
        quint64 offset = le32(p + 42);
        const qint64 next = at + central_record_size + name_length + extra_length + comment_length;
        // Returning here drops the ranges gathered so far, as m_ranges is assigned only after the
        // loop.
        if (next > size) {
            return;
        }
        // ZIP64 extra field: the 64-bit values of the fields that hold 0xFFFFFFFF, in order.
        const uchar* extra = p + central_record_size + name_length;
        for (qint64 e = 0; e + 4 <= extra_length;) {
            const quint16 id = le16(extra + e);
            const quint16 length = le16(extra + e + 2);
            if (e + 4 + length > extra_length) {
                break;
            }
            if (id == 0x0001) {
                const uchar* v = extra + e + 4;
                const uchar* v_end = v + length;
                // This value is not needed, but its eight bytes come first and must be stepped
                // over, or compressed would be read from them.
                if (uncompressed == 0xFFFFFFFFu && v + 8 <= v_end) {
                    v += 8;
                }
                if (compressed == 0xFFFFFFFFu && v + 8 <= v_end) {
                    compressed = le64(v);
                    v += 8;
                }
                if (offset == 0xFFFFFFFFu && v + 8 <= v_end) {
                    offset = le64(v);
                }
            }
            e += 4 + length;
        }
        Range range;
        // With prefix 1000, offset 200, an 8-byte name and 50 compressed bytes, the range runs
        // from 1200 to 1200 + 30 + 8 + 50 = 1288.
        range.begin = offset + m_prefix;
        range.end = range.begin + local_header_size + name_length + compressed;
        range.compressed_size = compressed;
        ranges.push_back(range);
        at = next;
    }
    m_ranges = std::move(ranges);
}

std::vector<bool> ArchiveLayout::overlapping(const std::vector<Range>& ranges)
{
    std::vector<bool> result(ranges.size(), false);
    std::vector<size_t> order(ranges.size());
    std::iota(order.begin(), order.end(), size_t(0));
    // Indices are sorted rather than ranges, so the result keeps the caller's order.
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return ranges[a].begin < ranges[b].begin; });
    // Walk by start position; an entry that starts before the furthest end seen so far overlaps
    // the entry that reached that end. Empty ranges cover nothing.
    quint64 furthest_end = 0;
    size_t furthest = 0;
    bool any = false;
    for (const size_t i : order) {
        if (ranges[i].begin == ranges[i].end) {
            continue;
        }
        // Comparing with the furthest end, not the previous one, catches long entries: after 0-100
        // and 20-40, a range starting at 50 still overlaps the first. Ranges that merely touch do
        // not count.
        if (any && ranges[i].begin < furthest_end) {
            result[i] = true;
            result[furthest] = true;
        }
        if (!any || ranges[i].end > furthest_end) {
            any = true;
            furthest_end = ranges[i].end;
            furthest = i;
        }
    }
    return result;
}
