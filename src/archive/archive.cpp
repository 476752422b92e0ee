// Archive: one archive opened through the ZIP reader, with every entry's decoded facts.
#include "archive/archive.h"

#include "archive/disk/archive_file.h"
#include "archive/names/code_page.h"
#include "archive/names/entry_name.h"
#include "archive/names/name_encoding.h"
#include "archive/read/entry_data.h"
#include "archive/zip/little_endian.h"
#include "archive/zip/local_header.h"
#include "archive/zip/local_scan.h"
#include "archive/zip/record_layout.h"
#include "archive/zip/zip_directory.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <ctime>
#include <map>

#include <sys/stat.h>

namespace zip = brindle::archive::zip;

namespace engine_error = brindle::archive::engine_error;
namespace entry_name = brindle::archive::entry_name;
namespace name_encoding = brindle::archive::name_encoding;
using brindle::archive::zip::check_data_descriptor;
using brindle::archive::zip::check_local_header;
using brindle::archive::zip::EndError;
using brindle::archive::zip::parse_central_record;
using brindle::archive::zip::read_local_extra;
using brindle::archive::zip::read_stored_directory;
using brindle::archive::zip::recover_zip_entries;
using brindle::archive::zip::walk_central_directory;

// A name the reader could not settle by itself: not ASCII, and stored without the UTF-8 flag and
// without a usable Unicode Path field, or flagged but not UTF-8.
struct PendingName
{
    std::size_t index;
    QByteArray bytes;
    int host;
};

namespace {

constexpr int host_unix = 3;
constexpr int host_osx = 19;

// A DOS date and time, which name the local time of the machine that wrote them; -1 when
// they name no real day.
qint64 dos_time_to_unix(quint16 date, quint16 time)
{
    struct tm t
    {
    };
    t.tm_year = 80 + (date >> 9);
    t.tm_mon = ((date >> 5) & 0x0f) - 1;
    t.tm_mday = date & 0x1f;
    t.tm_hour = time >> 11;
    t.tm_min = (time >> 5) & 0x3f;
    t.tm_sec = (time & 0x1f) * 2;
    t.tm_isdst = -1;
    if (t.tm_mon < 0 || t.tm_mon > 11 || t.tm_mday == 0) {
        return -1;
    }
    const time_t seconds = mktime(&t);
    return seconds == time_t(-1) ? -1 : qint64(seconds);
}

qint64 modification_time(const zip::Entry& record)
{
    if (record.unix_modified) {
        return *record.unix_modified;
    }
    constexpr quint64 ticks_per_second = 10000000;
    constexpr qint64 seconds_1601_to_1970 = 11644473600;
    if (record.ntfs_modified && *record.ntfs_modified != 0) {
        return qint64(*record.ntfs_modified / ticks_per_second) - seconds_1601_to_1970;
    }
    return dos_time_to_unix(record.dos_date, record.dos_time);
}

ArchiveEntry::Encryption encryption_of(const zip::Entry& record)
{
    using Encryption = ArchiveEntry::Encryption;
    if (!record.encrypted()) {
        return Encryption::none;
    }
    if (record.strong_encryption()) {
        return Encryption::unsupported;
    }
    if (!record.is_aes()) {
        return Encryption::zipcrypto;
    }
    if (!record.aes || (record.aes->version != 1 && record.aes->version != 2)) {
        return Encryption::unsupported;
    }
    switch (record.aes->strength) {
    case 1:
        return Encryption::aes128;
    case 2:
        return Encryption::aes192;
    case 3:
        return Encryption::aes256;
    default:
        return Encryption::unsupported;
    }
}

bool is_ascii(const std::vector<uchar>& bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](uchar c) { return c < 0x80; });
}

bool is_utf8(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes); // decodes only once made a QString
    return !utf8.hasError();
}

// The entry's name as text: "/" between folders, and a name ending in "/" names a folder.
void set_name(ArchiveEntry& e, QString text)
{
    if (entry_name::host_uses_backslash(e.host_system)) {
        text.replace(QLatin1Char('\\'), QLatin1Char('/'));
    }
    e.name = std::move(text);
    if (e.name.endsWith(QLatin1Char('/'))) {
        e.is_directory = true;
        e.is_symlink = false;
    }
}

// The decoders of the character sets an archive's names are read in, each opened once.
class NameReaders
{
public:
    // The bytes in the charset; the usual reading (UTF-8, else CP437) when it cannot read them.
    QString read(const QByteArray& charset, const QByteArray& bytes)
    {
        if (charset == "CP437") {
            return entry_name::from_cp437(bytes);
        }
        if (charset != "UTF-8") {
            auto found
                = std::find_if(m_pages.begin(), m_pages.end(), [&](const auto& p) { return p.first == charset; });
            if (found == m_pages.end()) {
                m_pages.emplace_back(charset, std::make_unique<CodePage>(charset));
                found = std::prev(m_pages.end());
            }
            if (std::optional<QString> text = found->second->decode(bytes)) {
                return std::move(*text);
            }
        }
        return entry_name::decode(bytes, false);
    }

private:
    std::vector<std::pair<QByteArray, std::unique_ptr<CodePage>>> m_pages;
};

ArchiveEntry entry_from(const zip::Entry& record, std::size_t index, std::vector<PendingName>& pending)
{
    ArchiveEntry e;
    const int host = record.host();
    e.host_system = quint8(host);
    if (!record.name_from_unicode_path && !is_ascii(record.name)) {
        QByteArray raw(reinterpret_cast<const char*>(record.name.data()), qsizetype(record.name.size()));
        if (!record.utf8_flagged() || !is_utf8(raw)) {
            pending.push_back({ index, std::move(raw), host });
        }
    }
    e.size = record.uncompressed_size;
    e.compressed_size = record.compressed_size;
    e.crc = record.crc;
    e.method = record.real_method() >= 0 ? CompressionMethod(record.real_method()) : CompressionMethod::aes;
    e.flags = record.flags;
    e.encryption = encryption_of(record);
    // AE-2 entries carry no CRC-32 (0 in its place); their authentication code protects the data.
    e.crc_known = !(e.is_aes() && record.aes->version == 2);

    if (host == host_unix || host == host_osx) {
        const quint32 mode = record.external_attributes >> 16;
        e.is_symlink = S_ISLNK(mode);
        e.is_directory = S_ISDIR(mode);
        e.permissions = mode & 07777;
    } else if (entry_name::host_uses_backslash(host)) {
        e.is_directory = (record.external_attributes & 0x10) != 0;
        e.read_only = (record.external_attributes & 0x01) != 0;
    }
    set_name(e, record.text);
    e.mtime = modification_time(record);
    return e;
}

// Reads the pending names in the charset given for their host, or else in the one judged from
// all of them and the comment together; returns that charset (see Archive::names_charset).
QByteArray read_names(std::vector<ArchiveEntry>& entries, const std::vector<PendingName>& pending,
                      const QByteArray& comment, QString& comment_text, const Archive::NameCharsets& charsets)
{
    const auto given = [&](int host) -> const QByteArray& {
        return entry_name::host_uses_backslash(host) ? charsets.dos : charsets.other;
    };
    std::vector<name_encoding::StoredText> unsettled;
    QByteArray used;
    for (const PendingName& name : pending) {
        if (given(name.host).isEmpty()) {
            unsettled.push_back({ name.bytes, name.host });
        } else if (used.isEmpty()) {
            used = given(name.host);
        }
    }
    if (charsets.dos.isEmpty() || charsets.other.isEmpty()) {
        unsettled.push_back({ comment, -1 });
    }
    const QByteArray judged = name_encoding::guess(unsettled);
    NameReaders readers;
    for (const PendingName& name : pending) {
        const QByteArray& charset = given(name.host).isEmpty() ? judged : given(name.host);
        set_name(entries[name.index], readers.read(charset, name.bytes));
    }
    const QByteArray comment_charset = !judged.isEmpty() ? judged
        : !charsets.dos.isEmpty()                        ? charsets.dos
                                                         : charsets.other;
    comment_text = readers.read(comment_charset, comment);
    return judged.isEmpty() ? used : judged;
}

// Whether the file is a piece of an archive split into several files other than the last,
// which holds the directory: the first piece starts with the split marker, and writers name
// the pieces before the last ".z01", ".z02" and so on.
bool is_split_segment(const QByteArray& path, const zip::ByteSource& source)
{
    constexpr quint32 split_marker = 0x08074b50; // "PK\7\8"
    constexpr quint32 single_piece_marker = 0x30304b50; // "PK00"
    std::vector<uchar> start;
    if (source.read_at(0, 4, start)) {
        const quint32 first = brindle::archive::le32(start.data());
        if (first == split_marker || first == single_piece_marker) {
            return true;
        }
    }
    static const QRegularExpression piece_name(QStringLiteral("\\.z[0-9]{2,}$"),
                                               QRegularExpression::CaseInsensitiveOption);
    return piece_name.match(QString::fromLatin1(path)).hasMatch();
}

// A stretch of the file: an entry's local header and data.
struct Range
{
    quint64 begin = 0;
    quint64 end = 0;
};

// For each of the entries' ranges, whether it shares bytes with the range of an earlier entry
// that is itself kept: of entries that share bytes, the first is read and the later are refused.
// Empty ranges cover nothing.
std::vector<bool> overlapping(const std::vector<Range>& ranges)
{
    std::vector<bool> result(ranges.size(), false);
    // Nearly every archive has its entries one after the other, in the order of the directory.
    quint64 last_end = 0;
    const bool in_order = std::all_of(ranges.begin(), ranges.end(), [&last_end](const Range& r) {
        if (r.begin == r.end) {
            return true;
        }
        const bool after = r.begin >= last_end;
        last_end = r.end;
        return after;
    });
    if (in_order) {
        return result;
    }
    std::map<quint64, quint64> kept; // begin to end; the kept ranges never overlap each other
    for (size_t i = 0; i < ranges.size(); ++i) {
        const Range& r = ranges[i];
        if (r.begin == r.end) {
            continue;
        }
        const auto next = kept.lower_bound(r.begin);
        if ((next != kept.end() && next->first < r.end)
            || (next != kept.begin() && std::prev(next)->second > r.begin)) {
            result[i] = true;
        } else {
            kept.emplace_hint(next, r.begin, r.end);
        }
    }
    return result;
}

// The first entry of each name that more than one entry has, in the order of the entries.
std::vector<std::size_t> repeated_names(const std::vector<ArchiveEntry>& entries)
{
    // An open-addressing table of the names seen, by hash: one look-up per entry, and names
    // compared only where their hashes are equal. Each slot holds a hash and an entry's index
    // plus one (a directory of 4 GiB holds fewer than 2^32 records).
    std::size_t capacity = 16;
    while (capacity < 2 * entries.size()) {
        capacity *= 2;
    }
    struct Slot
    {
        quint32 hash = 0;
        quint32 entry = 0;
    };
    std::vector<Slot> table(capacity);
    std::vector<bool> told(entries.size(), false);
    std::vector<std::size_t> first_of_repeated;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto hash = quint32(qHash(entries[i].name));
        for (std::size_t at = hash & (capacity - 1);; at = (at + 1) & (capacity - 1)) {
            Slot& slot = table[at];
            if (slot.entry == 0) {
                slot = { hash, quint32(i + 1) };
                break;
            }
            const std::size_t seen = slot.entry - 1;
            if (slot.hash == hash && entries[seen].name == entries[i].name) {
                if (!told[seen]) {
                    told[seen] = true;
                    first_of_repeated.push_back(seen);
                }
                break;
            }
        }
    }
    return first_of_repeated;
}

} // namespace

Archive::Archive() = default;
Archive::~Archive() = default;

engine_error::Made<Archive> Archive::open(const QString& path)
{
    return open(QFile::encodeName(path));
}

engine_error::Made<Archive> Archive::open(const QByteArray& path, const NameCharsets& charsets)
{
    using namespace engine_error;
    Made<ArchiveFile> file = ArchiveFile::open(path);
    if (!file) {
        return file.code();
    }
    std::unique_ptr<Archive> archive(new Archive);
    archive->m_file = file.take();
    const zip::ByteSource& source = archive->m_file->source();

    brindle::archive::zip::StoredDirectory stored = read_stored_directory(source);
    if (stored.error == EndError::split_archive) {
        return multi_volume;
    }
    if (stored.error != EndError::none && is_split_segment(path, source)) {
        return multi_volume; // one piece of several: its entries run on in the next
    }
    std::vector<PendingName> pending;
    zip::WarningFacts facts;
    if (stored.error != EndError::none) {
        // No usable directory (a download cut short, a directory overwritten): the entries whose
        // local headers delimit their data are still there. With none, there is nothing to offer.
        archive->m_recovered = true;
        archive->add_from_local_headers(pending);
        if (archive->nothing_readable()) {
            return not_a_zip;
        }
        facts.bytes_in_front = archive->m_recovered_records.front().local_header_offset;
    } else {
        const zip::ArchiveEnd& end = stored.end;
        archive->m_prefix = end.prefix;
        archive->m_comment
            = QByteArray(reinterpret_cast<const char*>(end.comment.data()), qsizetype(end.comment.size()));
        archive->m_warnings = end.warnings;
        archive->m_directory_bytes = std::move(stored.bytes);
        // No more records than the bytes can hold, whatever the end record claims.
        const std::size_t most = std::size_t(std::min<quint64>(
            end.stated_entry_count, archive->m_directory_bytes.size() / brindle::archive::zip::central_header_size));
        archive->m_entries.reserve(most);
        archive->m_record_at.reserve(most);
        const std::vector<zip::Warning> directory_warnings = walk_central_directory(
            archive->m_directory_bytes, end.stated_entry_count, [&](std::size_t at, zip::Entry&& record) {
                archive->m_record_at.push_back(at);
                archive->m_entries.push_back(entry_from(record, archive->m_entries.size(), pending));
            });
        archive->m_warnings.insert(archive->m_warnings.end(), directory_warnings.begin(), directory_warnings.end());
        facts.stated_count = end.stated_entry_count;
        facts.found_count = archive->m_entries.size();
        facts.zip64 = end.zip64;
        facts.stated_directory_size = end.stated_directory_size;
        facts.directory_size = end.records_at - end.directory_at;
        facts.bytes_in_front = end.prefix;
        facts.bytes_after
            = source.size() - std::min(source.size(), end.end_record_at + zip::end_record_size + end.comment.size());
        facts.end_record_at = end.end_record_at;
        // Records the directory lost (cut, or bytes that are none) may still be found from their
        // local headers; an archive whose directory yields nothing, where it counts entries, too.
        const bool lost_records = std::any_of(directory_warnings.begin(), directory_warnings.end(), [](zip::Warning w) {
            return w == zip::Warning::directory_truncated || w == zip::Warning::directory_record_unreadable;
        });
        if (lost_records || (archive->m_entries.empty() && end.stated_entry_count > 0)) {
            facts.entries_from_local_headers = archive->add_from_local_headers(pending);
            if (archive->nothing_readable()) {
                return archive_damaged; // nothing readable is an error, not an empty archive
            }
            // The count is judged by every entry found, those of the local headers too.
            facts.found_count = archive->m_entries.size();
            if (facts.found_count == facts.stated_count) {
                std::erase(archive->m_warnings, zip::Warning::entry_count_mismatch);
            }
        }
    }
    archive->m_names_charset
        = read_names(archive->m_entries, pending, archive->m_comment, archive->m_comment_text, charsets);
    archive->describe_damage(facts);
    return archive;
}

std::size_t Archive::add_from_local_headers(std::vector<PendingName>& pending)
{
    zip::Recovery recovery = recover_zip_entries(m_file->source());
    if (m_recovered) {
        // Bytes in front of the first local header count only without a directory, whose
        // offsets say otherwise where there is one.
        m_warnings.insert(m_warnings.end(), recovery.warnings.begin(), recovery.warnings.end());
    }
    // The entries the directory gave already have their local headers; the rest are added.
    std::vector<quint64> known(m_record_at.size());
    for (std::size_t i = 0; i < known.size(); ++i) {
        known[i] = record(qint64(i)).local_header_offset + m_prefix;
    }
    std::sort(known.begin(), known.end());
    std::size_t added = 0;
    for (std::size_t i = 0; i < recovery.entries.size(); ++i) {
        zip::Entry& found = recovery.entries[i];
        if (found.local_header_offset < m_prefix
            || std::binary_search(known.begin(), known.end(), found.local_header_offset)) {
            continue;
        }
        found.local_header_offset -= m_prefix; // as the directory's own entries count it
        m_recovered_records.push_back(std::move(found));
        m_entries.push_back(entry_from(m_recovered_records.back(), m_entries.size(), pending));
        ++added;
        if (recovery.last_cut && i + 1 == recovery.entries.size()) {
            m_cut_entry = qint64(m_entries.size()) - 1;
        }
    }
    return added;
}

void Archive::describe_damage(const zip::WarningFacts& facts)
{
    std::vector<zip::Warning> told;
    for (const zip::Warning warning : m_warnings) {
        if (std::find(told.begin(), told.end(), warning) == told.end()) {
            told.push_back(warning);
            m_damage << zip::describe(warning, facts);
        }
    }
    if (m_recovered) {
        m_damage << QStringLiteral("the central directory is missing or unreadable: %1 recovered from their "
                                   "local headers")
                        .arg(m_entries.size() - (cut_short() ? 1 : 0) == 1
                                 ? QStringLiteral("1 entry")
                                 : QStringLiteral("%1 entries").arg(m_entries.size() - (cut_short() ? 1 : 0)));
    }
    if (m_cut_entry >= 0) {
        m_damage << QStringLiteral("the file ends inside the data of \"%1\": the archive was cut short")
                        .arg(m_entries[size_t(m_cut_entry)].name);
    }
    const std::vector<std::size_t> repeated = repeated_names(m_entries);
    if (!repeated.empty()) {
        m_damage << QStringLiteral("%1 more than once, as \"%2\": each is extracted in its turn, the later "
                                   "meeting the earlier's file")
                        .arg(repeated.size() == 1 ? QStringLiteral("a name occurs")
                                                  : QStringLiteral("%1 names occur").arg(repeated.size()),
                             m_entries[repeated.front()].name);
    }
}

std::vector<Archive::Charset> Archive::offered_charsets()
{
    std::vector<Charset> offered;
    for (const name_encoding::NamePage& page : name_encoding::known_pages()) {
        offered.push_back({ QByteArray(page.charset), QString::fromLatin1(page.label) });
    }
    return offered;
}

bool Archive::knows_charset(const QByteArray& charset)
{
    return CodePage(charset).valid();
}

bool Archive::is_current(const QString& path) const
{
    return m_file->is_same_file(QFile::encodeName(path));
}

zip::Entry Archive::record(qint64 index) const
{
    if (size_t(index) >= m_record_at.size()) {
        return m_recovered_records[size_t(index) - m_record_at.size()];
    }
    return parse_central_record(std::span<const uchar>(m_directory_bytes).subspan(m_record_at[size_t(index)]));
}

QByteArray Archive::stored_name(qint64 index) const
{
    const zip::Entry r = record(index);
    return QByteArray(reinterpret_cast<const char*>(r.name.data()), qsizetype(r.name.size()));
}

engine_error::Code Archive::locate_data(qint64 index, EntryData& data) const
{
    if (index == m_cut_entry) {
        return engine_error::entry_cut_off;
    }
    const zip::Entry r = record(index);
    const zip::LocalHeader local = check_local_header(m_file->source(), r, m_prefix);
    switch (local.fault) {
    case zip::LocalHeader::Fault::none:
        // A local name that differs from the central one (another spelling of it, or none)
        // does not make the data wrong: the central name counts and the CRC-32 judges the data.
        break;
    case zip::LocalHeader::Fault::no_header:
        return engine_error::damaged_entry;
    case zip::LocalHeader::Fault::data_outside_file:
        return engine_error::read_error;
    }
    data.source = &m_file->source();
    data.entry = &entry(index);
    data.begin = local.data_at;
    data.end = local.data_end;
    // Writers that put the sizes after the data choose the DOS time's high byte as ZipCrypto's
    // check byte, as they know no CRC-32 yet; some still use the CRC's.
    const uchar crc_check = uchar(r.crc >> 24);
    const uchar time_check = uchar(r.dos_time >> 8);
    data.zipcrypto_check = r.has_data_descriptor() ? time_check : crc_check;
    data.zipcrypto_other_check = r.has_data_descriptor() ? std::optional<uchar>(crc_check) : std::nullopt;
    data.aes_strength = r.aes ? r.aes->strength : 0;
    return engine_error::ok;
}

QStringList Archive::inconsistencies(qint64 index) const
{
    const zip::Entry r = record(index);
    QStringList found;
    if (r.malformed_extra) {
        found << QStringLiteral("bad extra field in the central directory (a field overruns its block)");
    }
    if (r.unicode_path_ignored) {
        found << QStringLiteral("its Unicode Path field does not belong to its stored name");
    }
    const zip::LocalHeader local = check_local_header(m_file->source(), r, m_prefix);
    if (local.fault == zip::LocalHeader::Fault::none) {
        if (local.name_differs) {
            found << QStringLiteral("its local header gives another name");
        }
        if (local.fields_differ) {
            found << QStringLiteral("its local header disagrees with the central directory");
        }
        const std::optional<zip::ExtraFields> extra = read_local_extra(m_file->source(), local);
        if (extra && extra->malformed) {
            found << QStringLiteral("bad extra field in the local header (a field overruns its block)");
        }
        constexpr quint16 descriptor_flag = 0x0008;
        if ((local.flags & descriptor_flag) != 0 && !check_data_descriptor(m_file->source(), r, local.data_end).found) {
            found << QStringLiteral("its data descriptor is missing or disagrees with the central directory");
        }
    }
    return found;
}

std::optional<std::pair<quint32, quint32>> Archive::owner(qint64 index) const
{
    const zip::LocalHeader local = check_local_header(m_file->source(), record(index), m_prefix);
    if (local.fault != zip::LocalHeader::Fault::none) {
        return std::nullopt;
    }
    const std::optional<zip::ExtraFields> extra = read_local_extra(m_file->source(), local);
    if (!extra || !extra->uid || !extra->gid) {
        return std::nullopt;
    }
    return std::make_pair(quint32(*extra->uid), quint32(*extra->gid));
}

bool Archive::overlaps(qint64 index)
{
    if (!m_layout_checked) {
        m_layout_checked = true;
        // Each entry with data covers its local header, with the header's own name and extra
        // field, and its compressed data. Empty entries decode to nothing whatever they share, and
        // an entry whose local header cannot be found fails by itself: those cover nothing.
        std::vector<Range> ranges(m_entries.size());
        for (size_t i = 0; i < ranges.size(); ++i) {
            if (m_entries[i].size == 0) {
                continue;
            }
            const zip::LocalHeader local = check_local_header(m_file->source(), record(qint64(i)), m_prefix);
            if (local.ok()) {
                ranges[i] = { local.header_at, local.data_end };
            }
        }
        m_overlapping = overlapping(ranges);
    }
    return m_overlapping[size_t(index)];
}
