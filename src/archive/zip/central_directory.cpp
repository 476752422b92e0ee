// Parsing the central directory's records, one by one, every length checked.
#include "archive/zip/central_directory.h"
#include "archive/names/entry_name.h"
#include "archive/zip/little_endian.h"
#include "archive/zip/record_layout.h"

#include <QByteArray>
#include <QStringDecoder>

#include <zlib.h>

#include <algorithm>

using brindle::archive::le16;
using brindle::archive::le32;

namespace brindle::archive::zip {

namespace {

    QByteArray as_bytes(const std::vector<uchar>& bytes)
    {
        return { reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()) };
    }

    std::optional<QString> utf8_text(const std::vector<uchar>& bytes)
    {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = utf8.decode(as_bytes(bytes));
        if (utf8.hasError()) {
            return std::nullopt;
        }
        return text;
    }

} // namespace

void apply_extra_fields(Entry& entry, const ExtraFields& extra)
{
    entry.uncompressed_size = extra.uncompressed_size.value_or(entry.uncompressed_size);
    entry.compressed_size = extra.compressed_size.value_or(entry.compressed_size);
    entry.local_header_offset = extra.local_header_offset.value_or(entry.local_header_offset);
    entry.disk_number = extra.disk_number.value_or(entry.disk_number);
    entry.unix_modified = extra.unix_modified;
    entry.ntfs_modified = extra.ntfs_modified;
    entry.ntfs_accessed = extra.ntfs_accessed;
    entry.ntfs_created = extra.ntfs_created;
    entry.aes = extra.aes;
    entry.malformed_extra = extra.malformed;
    decode_entry_name(entry, extra.unicode_path);
}

void decode_entry_name(Entry& entry, const std::optional<UnicodePath>& unicode_path)
{
    if (unicode_path) {
        const quint32 stored_crc
            = quint32(::crc32(0, entry.name.data(), uInt(entry.name.size()))); // names are at most 64 KiB
        if (stored_crc == unicode_path->name_crc) {
            if (std::optional<QString> text = utf8_text(unicode_path->name)) {
                entry.text = std::move(*text);
                entry.name_from_unicode_path = true;
                return;
            }
        }
        entry.unicode_path_ignored = true;
    }
    if (entry.utf8_flagged()) {
        if (std::optional<QString> text = utf8_text(entry.name)) {
            entry.text = std::move(*text);
            return;
        }
    }
    entry.text = brindle::archive::entry_name::decode(as_bytes(entry.name), false);
}

Entry parse_central_record(std::span<const uchar> record)
{
    const uchar* p = record.data();
    Entry e;
    e.version_made_by = le16(p + 4);
    e.version_needed = le16(p + 6);
    e.flags = le16(p + 8);
    e.method = le16(p + 10);
    e.dos_time = le16(p + 12);
    e.dos_date = le16(p + 14);
    e.crc = le32(p + 16);
    e.compressed_size = le32(p + 20);
    e.uncompressed_size = le32(p + 24);
    e.disk_number = le16(p + 34);
    e.internal_attributes = le16(p + 36);
    e.external_attributes = le32(p + 38);
    e.local_header_offset = le32(p + 42);
    const std::size_t name_length = le16(p + 28);
    // A record cut by the end of the directory keeps what is there of its extra block.
    const std::size_t extra_length = std::min<std::size_t>(
        le16(p + 30), record.size() - std::min<std::size_t>(record.size(), central_header_size + name_length));
    const uchar* name = p + central_header_size;
    e.name.assign(name, name + name_length);

    Zip64Needs needs;
    needs.uncompressed_size = e.uncompressed_size == zip64_marker32;
    needs.compressed_size = e.compressed_size == zip64_marker32;
    needs.local_header_offset = e.local_header_offset == zip64_marker32;
    needs.disk_number = e.disk_number == zip64_marker16;
    apply_extra_fields(e, parse_extra_fields({ name + name_length, extra_length }, needs));
    return e;
}

std::vector<Warning> walk_central_directory(std::span<const uchar> bytes, quint64 stated_count,
                                            const std::function<void(std::size_t at, Entry&& entry)>& take)
{
    std::vector<Warning> warnings;
    const auto warn = [&warnings](Warning w) {
        if (std::find(warnings.begin(), warnings.end(), w) == warnings.end()) {
            warnings.push_back(w);
        }
    };
    const uchar signature[] = { 'P', 'K', 1, 2 };
    quint64 count = 0;
    std::size_t at = 0;
    std::size_t resume_from = 0; // where to look for the next record when the bytes at `at` are none
    while (at + 4 <= bytes.size()) {
        constexpr quint32 directory_signature_record = 0x05054b50; // ends the records when present
        if (le32(bytes.data() + at) == directory_signature_record) {
            break;
        }
        if (le32(bytes.data() + at) != central_header_signature) {
            // Bytes that are no record (a record of the wrong kind, or a length that overshot the
            // next one): the records after them are still read, from the next signature on.
            warn(Warning::directory_record_unreadable);
            const auto next = std::search(bytes.begin() + std::ptrdiff_t(resume_from), bytes.end(),
                                          std::begin(signature), std::end(signature));
            if (next == bytes.end()) {
                break;
            }
            at = std::size_t(next - bytes.begin());
            continue;
        }
        const std::size_t left = bytes.size() - at;
        if (left < central_header_size) {
            warn(Warning::directory_truncated);
            break;
        }
        const uchar* p = bytes.data() + at;
        const std::size_t name_end = central_header_size + std::size_t(le16(p + 28));
        const std::size_t length = name_end + std::size_t(le16(p + 30)) + std::size_t(le16(p + 32));
        if (length > left) {
            warn(Warning::directory_truncated);
            if (name_end > left) {
                break; // the name itself is cut: the record names no entry
            }
            // The extra block or the comment is cut: the entry is read with what is there.
            take(at, parse_central_record(bytes.subspan(at)));
            ++count;
            break;
        }
        take(at, parse_central_record(bytes.subspan(at, length)));
        ++count;
        resume_from = at + name_end;
        at += length;
    }
    if (at < bytes.size() && at + 4 > bytes.size()) {
        warn(Warning::directory_record_unreadable);
    }
    if (count != stated_count) {
        warn(Warning::entry_count_mismatch);
    }
    return warnings;
}

CentralDirectory parse_central_directory(std::span<const uchar> bytes, quint64 stated_count)
{
    CentralDirectory directory;
    // No more records than the bytes can hold, whatever the end record claims.
    directory.entries.reserve(std::size_t(std::min<quint64>(stated_count, bytes.size() / central_header_size)));
    directory.warnings = walk_central_directory(
        bytes, stated_count, [&](std::size_t, Entry&& entry) { directory.entries.push_back(std::move(entry)); });
    return directory;
}

} // namespace brindle::archive::zip
