// Reading an archive's listing: its end records, then its central directory.
#include "archive/zip/zip_directory.h"
#include "archive/zip/byte_source.h"


namespace brindle::archive::zip {

DirectoryResult read_zip_directory(const ZipByteSource& source)
{
    EndResult found = find_archive_end(source);
    DirectoryResult result;
    result.error = found.error;
    if (found.error != EndError::none) {
        return result;
    }
    ZipDirectory& directory = result.directory;
    directory.end = std::move(found.end);
    directory.warnings = directory.end.warnings;
    // The directory runs up to the end records, whatever size the end record states.
    const ZipArchiveEnd& end = directory.end;
    std::vector<uchar> bytes;
    if (end.records_at > end.directory_at
        && !source.read_at(end.directory_at, std::size_t(end.records_at - end.directory_at), bytes)) {
        result.error = EndError::not_an_archive;
        return result;
    }
    ZipCentralDirectory central = parse_central_directory(bytes, end.stated_entry_count);
    directory.entries = std::move(central.entries);
    directory.warnings.insert(directory.warnings.end(), central.warnings.begin(), central.warnings.end());
    return result;
}

} // namespace brindle::archive::zip
