// Archive: one archive opened through the ZIP reader, with every entry's decoded facts.
#pragma once

#include "archive/archive_entry.h"
#include "archive/engine_error.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class ArchiveFile;
struct EntryData;

namespace brindle::archive::zip {
struct Entry;
struct WarningFacts;
enum class Warning;
} // namespace brindle::archive::zip
struct PendingName;

// Opened once and kept while the file on disk stays the same, so the central directory is read
// once per archive however many actions follow. The file stays open for the entries' data.
class Archive
{
public:
    // The character sets of names stored without the UTF-8 flag and without a usable Unicode
    // Path field (and of flagged names that are not UTF-8), as iconv names them: dos for archives
    // made on MS-DOS, Windows and OS/2, other for the rest. Empty: the character set is judged
    // from all of the archive's names together. A name the given set cannot read
    // keeps the usual reading, UTF-8 when the bytes are valid UTF-8 and code page 437 otherwise.
    struct NameCharsets
    {
        QByteArray dos;
        QByteArray other;
    };

    // Opens the archive at path; the fault when it cannot be read as an archive.
    static brindle::archive::engine_error::Made<Archive> open(const QString& path);
    // The same for a path given as the bytes the system names it with, whatever their encoding.
    static brindle::archive::engine_error::Made<Archive> open(const QByteArray& native_path,
                                                              const NameCharsets& charsets = {});

    ~Archive();
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    // A character set names can be read in: iconv's name for it and the name people know it by.
    struct Charset
    {
        QByteArray name;
        QString label;
    };
    // The character sets offered to the user, UTF-8 first: the DOS pages, their Windows
    // neighbours, and the pages Unix systems wrote before UTF-8.
    static std::vector<Charset> offered_charsets();
    // Whether names can be read in the character set (as iconv names it) that NameCharsets gives.
    static bool knows_charset(const QByteArray& charset);

    // Whether path still names the very file this was opened from, unchanged.
    bool is_current(const QString& path) const;
    // The archive's comment, as stored, and as text in the character set of the names.
    const QByteArray& comment() const { return m_comment; }
    const QString& comment_text() const { return m_comment_text; }
    // The character set the names that needed one were read in, as iconv names it: the one
    // chosen or the one judged from the names; "" when every name was flagged UTF-8 or ASCII.
    const QByteArray& names_charset() const { return m_names_charset; }

    qint64 count() const { return qint64(m_entries.size()); }
    const ArchiveEntry& entry(qint64 index) const { return m_entries[size_t(index)]; }
    // The entry's name as stored, before any decoding.
    QByteArray stored_name(qint64 index) const;
    // Whether the archive had no usable central directory, so its entries were recovered from
    // their local headers: the archive is damaged, and entries past the damage are lost.
    bool recovered() const { return m_recovered; }
    // Whether the file ends inside an entry's data (a download cut short): that entry, the last
    // one, fails with entry_cut_off.
    bool cut_short() const { return m_cut_entry >= 0; }
    // Every way in which the archive's records are damaged, or could be read as another archive,
    // that the reader worked around: one line per kind, saying what was wrong and what was done.
    // Empty for a sound archive. An entry's own faults are told when it is read.
    const QStringList& damage() const { return m_damage; }

    // Where the entry's data lies, from its local header, and what reading it takes: ok, or
    // damaged_entry / read_error. For the engine's read path; safe to call from several threads.
    brindle::archive::engine_error::Code locate_data(qint64 index, EntryData& data) const;
    // Every way in which the entry's records disagree with each other or are malformed, in
    // words; none for an entry whose records are sound.
    QStringList inconsistencies(qint64 index) const;
    // The owner (user and group ids) the entry's local header records; nothing when it records none.
    std::optional<std::pair<quint32, quint32>> owner(qint64 index) const;

    // Whether the entry's local header or data shares bytes with an earlier entry's that is read:
    // of entries that share bytes (a zip bomb's trick), only the first is read. Worked out for
    // every entry on first use.
    bool overlaps(qint64 index);

private:
    Archive();
    // Adds the entries whose local headers delimit their data and that the directory does not
    // give (all of them when there is no directory); returns how many.
    std::size_t add_from_local_headers(std::vector<PendingName>& pending);
    void describe_damage(const brindle::archive::zip::WarningFacts& facts);
    // No entries, or only one the end of the file cuts.
    bool nothing_readable() const { return m_entries.size() == (m_cut_entry >= 0 ? 1U : 0U); }
    // The entry's central record as stored, parsed anew at each call: only the decoded entries
    // and the directory's bytes are kept, which holds a listing of many entries to little memory.
    brindle::archive::zip::Entry record(qint64 index) const;

    QByteArray m_comment;
    QString m_comment_text;
    QByteArray m_names_charset;
    std::unique_ptr<ArchiveFile> m_file;
    quint64 m_prefix = 0; // bytes in front of the archive, which its offsets do not count
    std::vector<brindle::archive::zip::Warning> m_warnings;
    QStringList m_damage;
    // The central directory as stored and where each entry's record starts in it; then the
    // records rebuilt from local headers, for the entries after those (all, with no directory).
    std::vector<uchar> m_directory_bytes;
    std::vector<std::size_t> m_record_at;
    std::vector<brindle::archive::zip::Entry> m_recovered_records;
    qint64 m_cut_entry = -1; // the entry the end of the file cuts, if any
    std::vector<ArchiveEntry> m_entries;
    std::vector<bool> m_overlapping;
    bool m_layout_checked = false;
    bool m_recovered = false;
};
