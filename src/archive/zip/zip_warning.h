// The faults the ZIP reader works around rather than refusing the archive or the entry, and the
// signs that another reader could take the same bytes for another archive.
#pragma once

#include <QString>
#include <QtGlobal>

namespace brindle::archive::zip {

enum class Warning {
    comment_past_end, // the end record's comment length runs past the end of the file
    data_after, // bytes after the end record's comment that it does not count
    directory_size_mismatch, // the end record states a size the directory does not have
    entry_count_mismatch, // the end record states a count the directory does not hold
    directory_truncated, // a central record runs past the directory's end
    directory_record_unreadable, // bytes in the directory that are no central record
    zip64_locator_ignored, // a ZIP64 locator that points at no ZIP64 end record
    data_in_front, // bytes before the archive that its offsets do not count
    another_end_record, // a second end record another reader could take: in the comment, or after it
};

// What the words of a warning need to know about the archive.
struct WarningFacts
{
    quint64 stated_count = 0; // the entries the end record counts
    quint64 found_count = 0; // the records the directory holds
    bool zip64 = false; // the counts are the ZIP64 end record's
    quint64 stated_directory_size = 0;
    quint64 directory_size = 0; // from the first record to the end records
    quint64 bytes_in_front = 0;
    quint64 bytes_after = 0;
    quint64 end_record_at = 0;
    quint64 entries_from_local_headers = 0; // entries found from their local headers besides the directory's
};

// What was wrong and what the reader did about it, in words.
QString describe(Warning warning, const WarningFacts& facts);

} // namespace brindle::archive::zip
