// Finding the end of an archive: its end records, where its central directory really is, and
// how many bytes in front of it its offsets do not count.
#include "archive/zip/end_records.h"
#include "archive/zip/byte_source.h"
#include "archive/zip/little_endian.h"
#include "archive/zip/record_layout.h"

#include <algorithm>
#include <optional>

using brindle::archive::le16;
using brindle::archive::le32;
using brindle::archive::le64;

namespace brindle::archive::zip {

namespace {

    // The fields of an end record, widened by its ZIP64 end record when that is really there.
    struct Stated
    {
        quint64 records_at = 0;
        quint64 count = 0;
        quint64 size = 0;
        quint64 offset = 0;
        quint32 disk = 0;
        quint32 directory_disk = 0;
        bool zip64 = false;
        bool locator_ignored = false;
    };

    bool has_signature(const ByteSource& source, quint64 at, quint32 signature)
    {
        std::vector<uchar> bytes;
        return source.read_at(at, 4, bytes) && le32(bytes.data()) == signature;
    }

    // The ZIP64 end record the locator just before the end record points at: at its stated
    // offset, or right before the locator when data in front shifted it.
    std::optional<quint64> zip64_record_at(const ByteSource& source, quint64 locator_at)
    {
        std::vector<uchar> locator;
        if (!source.read_at(locator_at, zip64_locator_size, locator)
            || le32(locator.data()) != zip64_locator_signature) {
            return std::nullopt;
        }
        const quint64 stated = le64(locator.data() + 8);
        if (range_fits(stated, zip64_end_record_size, locator_at)
            && has_signature(source, stated, zip64_end_record_signature)) {
            return stated;
        }
        if (locator_at >= zip64_end_record_size) {
            const quint64 adjacent = locator_at - zip64_end_record_size;
            if (adjacent > stated && has_signature(source, adjacent, zip64_end_record_signature)) {
                return adjacent;
            }
        }
        return std::nullopt;
    }

    // The end record's own fields.
    Stated read_plain(quint64 at, const uchar* record)
    {
        Stated s;
        s.records_at = at;
        s.disk = le16(record + 4);
        s.directory_disk = le16(record + 6);
        s.count = le16(record + 10);
        s.size = le32(record + 12);
        s.offset = le32(record + 16);
        return s;
    }

    // The end record widened by the ZIP64 end record its locator points at. The 64-bit values
    // count where the 32-bit fields hold their marker; elsewhere the two must agree, so that
    // "PK\6\6" inside a name or a comment is never taken for the record.
    std::optional<Stated> read_wide(const ByteSource& source, const Stated& plain, bool& locator_ignored)
    {
        if (plain.records_at < zip64_locator_size) {
            return std::nullopt;
        }
        const quint64 locator_at = plain.records_at - zip64_locator_size;
        if (!has_signature(source, locator_at, zip64_locator_signature)) {
            return std::nullopt;
        }
        const std::optional<quint64> record_at = zip64_record_at(source, locator_at);
        std::vector<uchar> r;
        if (!record_at || !source.read_at(*record_at, zip64_end_record_size, r) || le64(r.data() + 4) < 44) {
            locator_ignored = true;
            return std::nullopt;
        }
        Stated s = plain;
        s.zip64 = true;
        s.records_at = *record_at;
        const auto widen = [](auto& value, auto marker, quint64 wide) {
            if (value == marker) {
                value = wide;
                return true;
            }
            return value == wide;
        };
        if (!widen(s.disk, quint32(zip64_marker16), le32(r.data() + 16))
            || !widen(s.directory_disk, quint32(zip64_marker16), le32(r.data() + 20))
            || !widen(s.count, quint64(zip64_marker16), le64(r.data() + 32))
            || !widen(s.size, quint64(zip64_marker32), le64(r.data() + 40))
            || !widen(s.offset, quint64(zip64_marker32), le64(r.data() + 48))) {
            locator_ignored = true;
            return std::nullopt;
        }
        return s;
    }

    // Central records that follow one another from start without passing limit.
    struct Walk
    {
        quint64 records = 0;
        quint64 end = 0;
    };

    Walk walk_records(const ByteSource& source, quint64 start, quint64 limit, quint64 enough)
    {
        Walk w{ 0, start };
        std::vector<uchar> header;
        while (w.records <= enough && range_fits(w.end, central_header_size, limit)
               && source.read_at(w.end, central_header_size, header)
               && le32(header.data()) == central_header_signature) {
            const quint64 next = w.end + central_header_size + le16(header.data() + 28) + le16(header.data() + 30)
                + le16(header.data() + 32);
            if (next > limit) {
                break;
            }
            w.end = next;
            ++w.records;
        }
        return w;
    }

    // Where the directory of these end records really starts, if anywhere: at the stated
    // offset, or where it must start to end at the end records (data in front). When both
    // hold records, the start whose records reach the end records and match the count wins.
    std::optional<ArchiveEnd> locate_directory(const ByteSource& source, const Stated& s)
    {
        ArchiveEnd end;
        end.records_at = s.records_at;
        end.stated_directory_size = s.size;
        end.stated_entry_count = s.count;
        end.zip64 = s.zip64;
        if (s.locator_ignored) {
            end.warnings.push_back(Warning::zip64_locator_ignored);
        }
        if (s.count == 0 && s.size == 0) {
            if (s.offset > s.records_at) {
                return std::nullopt;
            }
            end.directory_at = s.records_at;
            end.prefix = s.records_at - s.offset;
            return end;
        }
        const std::optional<quint64> stated_end = checked_add(s.offset, s.size);
        std::vector<quint64> starts;
        if (s.offset < s.records_at && has_signature(source, s.offset, central_header_signature)) {
            starts.push_back(s.offset);
        }
        if (stated_end && *stated_end < s.records_at && s.size <= s.records_at) {
            const quint64 shifted = s.records_at - s.size;
            if (has_signature(source, shifted, central_header_signature)) {
                starts.push_back(shifted);
            }
        }
        if (starts.empty()) {
            return std::nullopt;
        }
        quint64 best = starts.front();
        if (starts.size() == 2 && !(stated_end && *stated_end == s.records_at)) {
            int best_score = -1;
            for (const quint64 start : starts) {
                const Walk w = walk_records(source, start, s.records_at, s.count);
                const int score = (w.end == s.records_at ? 2 : 0) + (w.records == s.count ? 1 : 0);
                if (score > best_score) {
                    best_score = score;
                    best = start;
                }
            }
        }
        // A ZIP64 end record lies after the whole directory; one inside it is a name's bytes.
        const std::optional<quint64> directory_end = checked_add(best, s.size);
        if (s.zip64 && (!directory_end || *directory_end > s.records_at)) {
            return std::nullopt;
        }
        end.directory_at = best;
        end.prefix = best > s.offset ? best - s.offset : 0;
        if (end.prefix > 0) {
            end.warnings.push_back(Warning::data_in_front);
        }
        if (best + s.size != s.records_at) {
            end.warnings.push_back(Warning::directory_size_mismatch);
        }
        return end;
    }

    // The archive end these end records describe, if their directory is really there: read as
    // ZIP64 when its records are there and the directory ends before them, else as plain.
    std::optional<ArchiveEnd> read_end(const ByteSource& source, quint64 at, const uchar* record, bool& split)
    {
        const Stated plain = read_plain(at, record);
        bool locator_ignored = false;
        const std::optional<Stated> wide = read_wide(source, plain, locator_ignored);
        for (Stated stated : { wide.value_or(plain), plain }) {
            stated.locator_ignored = locator_ignored;
            if (stated.disk != 0 || stated.directory_disk != 0) {
                split = true;
                continue;
            }
            std::optional<ArchiveEnd> end = locate_directory(source, stated);
            if (end) {
                return end;
            }
        }
        return std::nullopt;
    }

} // namespace

EndResult find_archive_end(const ByteSource& source)
{
    EndResult result;
    const quint64 file_size = source.size();
    if (file_size < end_record_size) {
        result.error = EndError::not_an_archive;
        return result;
    }
    const quint64 tail_size = std::min(file_size, end_record_size + max_comment_size);
    const quint64 tail_at = file_size - tail_size;
    std::vector<uchar> tail;
    if (!source.read_at(tail_at, std::size_t(tail_size), tail)) {
        result.error = EndError::not_an_archive;
        return result;
    }
    bool split = false;
    // End records front to back: the first whose comment ends with the file, unless it lies
    // inside the comment an earlier one states (a ZIP stored in the real archive's comment);
    // failing that, the first with a directory at all.
    std::optional<ArchiveEnd> first_valid;
    int valid_count = 0;
    quint64 covered_until = 0; // where the comment of an earlier valid end record says it ends
    for (quint64 i = 0; i + end_record_size <= tail_size; ++i) {
        const uchar* record = tail.data() + i;
        if (le32(record) != end_record_signature) {
            continue;
        }
        const quint64 at = tail_at + i;
        std::optional<ArchiveEnd> end = read_end(source, at, record, split);
        if (!end) {
            continue;
        }
        ++valid_count;
        const quint64 comment_length = le16(record + 20);
        const quint64 after = tail_size - i - end_record_size;
        end->end_record_at = at;
        const uchar* comment = record + end_record_size;
        end->comment.assign(comment, comment + std::min(comment_length, after));
        // Readers that take the last end record in the file would take one inside the comment.
        const uchar signature[] = { 'P', 'K', 5, 6 };
        if (std::search(end->comment.begin(), end->comment.end(), std::begin(signature), std::end(signature))
            != end->comment.end()) {
            end->warnings.push_back(Warning::another_end_record);
        }
        if (comment_length == after && at >= covered_until) {
            result.end = std::move(*end);
            return result;
        }
        covered_until = std::max(covered_until, at + end_record_size + comment_length);
        if (!first_valid) {
            end->warnings.push_back(comment_length > after ? Warning::comment_past_end : Warning::data_after);
            first_valid = std::move(end);
        }
    }
    if (first_valid) {
        // Another end record with a directory, and none that ends with the file: readers differ
        // in which one they take.
        if (valid_count > 1
            && std::find(first_valid->warnings.begin(), first_valid->warnings.end(), Warning::another_end_record)
                == first_valid->warnings.end()) {
            first_valid->warnings.push_back(Warning::another_end_record);
        }
        result.end = std::move(*first_valid);
        return result;
    }
    result.error = split ? EndError::split_archive : EndError::not_an_archive;
    return result;
}

} // namespace brindle::archive::zip
