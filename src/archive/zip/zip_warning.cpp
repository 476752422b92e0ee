// The faults the ZIP reader works around, in words: what was wrong, and what was done.
#include "archive/zip/zip_warning.h"

namespace brindle::archive::zip {

namespace {

    QString entries(quint64 count)
    {
        return count == 1 ? QStringLiteral("1 entry") : QStringLiteral("%1 entries").arg(count);
    }

    QString bytes(quint64 count)
    {
        return count == 1 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(count);
    }

    QString also_found(const WarningFacts& f)
    {
        return f.entries_from_local_headers == 0
            ? QString()
            : QStringLiteral("; %1 more found from their local headers").arg(entries(f.entries_from_local_headers));
    }

} // namespace

QString describe(Warning warning, const WarningFacts& f)
{
    switch (warning) {
    case Warning::comment_past_end:
        return QStringLiteral("the archive comment's length runs past the end of the file: the comment read to "
                              "the end");
    case Warning::data_after:
        return QStringLiteral("%1 after the end of the archive that are not its comment: ignored")
            .arg(bytes(f.bytes_after));
    case Warning::directory_size_mismatch:
        return QStringLiteral("the end record gives the central directory %1, it has %2: read as found")
            .arg(bytes(f.stated_directory_size), QString::number(f.directory_size));
    case Warning::entry_count_mismatch:
        return QStringLiteral("the %1 counts %2, the %3 holds %4: all %5 read")
            .arg(f.zip64 ? QStringLiteral("ZIP64 end record") : QStringLiteral("end record"), entries(f.stated_count),
                 f.entries_from_local_headers == 0 ? QStringLiteral("directory") : QStringLiteral("archive"),
                 QString::number(f.found_count), QString::number(f.found_count));
    case Warning::directory_truncated:
        return QStringLiteral("a record of the central directory runs past its end: read as far as it goes")
            + also_found(f);
    case Warning::directory_record_unreadable:
        return QStringLiteral("the central directory holds bytes that are no record: the records after them "
                              "read")
            + also_found(f);
    case Warning::zip64_locator_ignored:
        return QStringLiteral("the ZIP64 locator points at no ZIP64 end record: the end record read alone");
    case Warning::data_in_front:
        return QStringLiteral("%1 before the archive that its offsets do not count: read past them")
            .arg(bytes(f.bytes_in_front));
    case Warning::another_end_record:
        return QStringLiteral("a second end record (in the comment or in an entry's data) could be read as "
                              "another archive, as other programs may: the one at byte %1 read")
            .arg(f.end_record_at);
    }
    return {};
}

} // namespace brindle::archive::zip
