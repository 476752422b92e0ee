// Reading an archive's listing: its end records, then its central directory.
#pragma once

#include "archive/zip/central_directory.h"
#include "archive/zip/end_records.h"

namespace brindle::archive::zip {

class ByteSource;

struct Directory
{
    ArchiveEnd end;
    std::vector<Entry> entries;
    std::vector<brindle::archive::zip::Warning> warnings; // the end records' and the directory's
};

// The end records and the central directory's bytes as stored, not yet parsed.
struct StoredDirectory
{
    EndError error = EndError::none;
    ArchiveEnd end;
    std::vector<uchar> bytes;
};

// Fails as read_zip_directory does.
StoredDirectory read_stored_directory(const ByteSource& source);

struct DirectoryResult
{
    EndError error = EndError::none;
    Directory directory;
};

// The archive's entries in directory order. Fails only when no end record with its directory
// is found or the archive is split; every fault after that is a warning or an entry's own.
DirectoryResult read_zip_directory(const ByteSource& source);

} // namespace brindle::archive::zip
