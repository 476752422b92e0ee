// Parsing the central directory's records, one by one, every length checked.
#pragma once

#include "archive/zip/zip_entry.h"
#include "archive/zip/zip_warning.h"

#include <QtGlobal>

#include <functional>
#include <span>
#include <vector>

namespace brindle::archive::zip {

struct CentralDirectory
{
    std::vector<Entry> entries; // in directory order
    std::vector<brindle::archive::zip::Warning> warnings;
};

// Reads the records from the start of bytes to their end. Bytes that are no record are skipped
// to the next record's signature, with a warning; a record cut by the end of bytes ends the
// directory with a warning, and is still read when its name is whole; a count other than
// stated_count is read as found, with a warning. No record's content fails the directory.
CentralDirectory parse_central_directory(std::span<const uchar> bytes, quint64 stated_count);

// The same walk without keeping the entries: take gets each record with its offset in bytes.
// Returns the warnings.
std::vector<Warning> walk_central_directory(std::span<const uchar> bytes, quint64 stated_count,
                                            const std::function<void(std::size_t at, Entry&& entry)>& take);

// The record at the start of bytes parsed again, once a walk has found its fixed part and its
// name there; an extra block cut by the end of bytes is read as far as it goes.
Entry parse_central_record(std::span<const uchar> record);

// Completes an entry whose fixed fields and stored name are set: the ZIP64 values that its
// extra block holds replace the 32-bit ones, the times and AES field are taken, and the name is
// decoded. Central records and local headers (when the directory is lost) both go through it.
void apply_extra_fields(Entry& entry, const ExtraFields& extra);

// The text of a stored name: the Unicode Path field's name when its CRC-32 matches the stored
// bytes; UTF-8 when the bytes are valid UTF-8; CP437 otherwise.
void decode_entry_name(Entry& entry, const std::optional<UnicodePath>& unicode_path);

} // namespace brindle::archive::zip
