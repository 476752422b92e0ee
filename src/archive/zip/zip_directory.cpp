// Reading an archive's listing: its end records, then its central directory.
#include "archive/zip/zip_directory.h"
#include "archive/zip/byte_source.h"

namespace brindle::archive::zip {

StoredDirectory read_stored_directory(const ByteSource& source)
{
    EndResult found = find_archive_end(source);
    StoredDirectory stored;
    stored.error = found.error;
    if (found.error != EndError::none) {
        return stored;
    }
    stored.end = std::move(found.end);
    // The directory runs up to the end records, whatever size the end record states.
    const ArchiveEnd& end = stored.end;
    if (end.records_at > end.directory_at
        && !source.read_at(end.directory_at, std::size_t(end.records_at - end.directory_at), stored.bytes)) {
        stored.error = EndError::not_an_archive;
    }
    return stored;
}

DirectoryResult read_zip_directory(const ByteSource& source)
{
    StoredDirectory stored = read_stored_directory(source);
    DirectoryResult result;
    result.error = stored.error;
    if (stored.error != EndError::none) {
        return result;
    }
    Directory& directory = result.directory;
    CentralDirectory central = parse_central_directory(stored.bytes, stored.end.stated_entry_count);
    directory.end = std::move(stored.end);
    directory.warnings = directory.end.warnings;
    directory.entries = std::move(central.entries);
    directory.warnings.insert(directory.warnings.end(), central.warnings.begin(), central.warnings.end());
    return result;
}

} // namespace brindle::archive::zip
