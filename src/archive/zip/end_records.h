// Finding the end of an archive: its end records, where its central directory really is, and
// how many bytes in front of it its offsets do not count.
#pragma once

#include "archive/zip/zip_warning.h"

#include <QtGlobal>

#include <vector>

namespace brindle::archive::zip {

class ByteSource;

// What the end records say once checked against the file. Every position here is a file
// position; the archive's own offsets become file positions by adding prefix.
struct ArchiveEnd
{
    quint64 end_record_at = 0;
    quint64 records_at = 0; // where the end records begin: the ZIP64 end record if any, else the end record
    quint64 directory_at = 0; // the first central record
    quint64 stated_directory_size = 0;
    quint64 stated_entry_count = 0;
    quint64 prefix = 0;
    bool zip64 = false;
    std::vector<uchar> comment; // as stored, cut where the file ends
    std::vector<brindle::archive::zip::Warning> warnings;
};

enum class EndError {
    none,
    not_an_archive, // no end record whose directory is where it says or must be
    split_archive, // the end record belongs to one disk of several
};

struct EndResult
{
    EndError error = EndError::none;
    ArchiveEnd end;
};

// Searches the last 65,557 bytes for end records and takes the first whose comment ends with
// the file and whose central directory is really there (at its stated offset, or shifted by
// data put in front); failing that the first with a directory, with a warning. A ZIP stored
// inside the comment is never taken, and "PK\6\6" anywhere but where the ZIP64 locator points
// is never read as a ZIP64 end record.
EndResult find_archive_end(const ByteSource& source);

} // namespace brindle::archive::zip
