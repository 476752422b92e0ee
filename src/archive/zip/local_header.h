// Checking an entry's local header and data descriptor against its central record.
#pragma once

#include "archive/zip/extra_fields.h"

#include <QtGlobal>

#include <optional>
#include <vector>

namespace brindle::archive::zip {

class ByteSource;
struct Entry;

// Where an entry's data lies, or why it cannot be found. A damaged local header is the
// entry's fault only.
struct LocalHeader
{
    enum class Fault {
        none,
        no_header, // no local header signature where the entry says (nor at its unshifted offset)
        data_outside_file, // the header or the compressed data runs past the end of the file
    };
    Fault fault = Fault::none;
    quint64 header_at = 0;
    quint64 data_at = 0;
    quint64 data_end = 0; // data_at plus the central record's compressed size
    quint16 flags = 0; // the local header's own
    bool name_differs = false; // the local name is not the central one (the central one counts)
    // The method, the encryption flag, or (without a data descriptor) the CRC-32 or a size is
    // not the central record's.
    bool fields_differ = false;
    quint16 extra_length = 0; // the extra block, which follows the name
    // The sizes that hold the ZIP64 marker, so are in a ZIP64 field of the extra block.
    bool zip64_compressed = false;
    bool zip64_uncompressed = false;
    std::vector<uchar> extra; // the extra block, when it came with the header's read
    bool extra_read = false;
    bool ok() const { return fault == Fault::none; }
};

// A data descriptor after the data: with or without its signature, 32- or 64-bit sizes.
struct DataDescriptor
{
    bool found = false; // some form of it matches the central record
    bool has_signature = false;
    bool wide_sizes = false;
    quint32 crc = 0;
    quint64 compressed_size = 0;
    quint64 uncompressed_size = 0;
};

// Finds the local header of entry at its offset plus prefix; when that holds none and prefix
// is not zero, at the bare offset as long as the name there is the entry's (writers that count
// some records but not others). Its name and extra lengths give where the data starts.
LocalHeader check_local_header(const ByteSource& source, const Entry& entry, quint64 prefix);

// Reads and parses the extra block of a local header found by check_local_header; nullopt when
// it cannot be read.
std::optional<ExtraFields> read_local_extra(const ByteSource& source, const LocalHeader& local);

// Reads the data descriptor at data_end and checks it against the central record: found when
// one of its forms carries the entry's CRC-32 and sizes. Extraction never needs it.
DataDescriptor check_data_descriptor(const ByteSource& source, const Entry& entry, quint64 data_end);

} // namespace brindle::archive::zip
