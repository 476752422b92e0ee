// Recovering an archive's entries from its local headers when its central directory is lost.
#pragma once

#include "archive/zip/zip_entry.h"
#include "archive/zip/zip_warning.h"

#include <vector>

namespace brindle::archive::zip {

class ByteSource;

struct Recovery
{
    bool local_headers_seen = false; // at least one local header signature with a sane header
    std::vector<Entry> entries; // recovered, in file order
    bool last_cut = false; // the last entry is cut by the end of the file: its data runs past it
    std::vector<brindle::archive::zip::Warning> warnings;
};

// Walks the local headers from the start of the file (skipping any bytes in front of the first)
// and returns every entry whose data can be delimited: by the sizes in its header, or, for an
// entry followed by a data descriptor, by inflating its deflate stream to its end or by finding
// the descriptor whose compressed size is its distance from the data. The walk stops at the
// first central directory or end record, and at the first entry whose data runs past the end of
// the file (a download cut short), which is returned last, with last_cut set. Each entry is as a central record
// would give it, with version_made_by 0 (local headers carry no host) and local_header_offset
// the header's position in the file, so check_local_header(source, entry, 0) finds its data.
// Time is linear in the file's size (each deflate stream is inflated once); memory is bounded
// apart from the entries returned. CRC-32s are not checked.
Recovery recover_zip_entries(const ByteSource& source);

} // namespace brindle::archive::zip
