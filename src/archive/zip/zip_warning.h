// The faults the ZIP reader works around rather than refusing the archive or the entry.
#pragma once

namespace brindle::archive::zip {

enum class Warning {
    comment_length_mismatch, // the end record's comment does not end where the file does
    directory_size_mismatch, // the end record states a size the directory does not have
    entry_count_mismatch, // the end record states a count the directory does not hold
    directory_truncated, // the last central record runs past the directory's end
    zip64_locator_ignored, // a ZIP64 locator that points at no ZIP64 end record
    data_in_front, // bytes before the archive that its offsets do not count
};

} // namespace brindle::archive::zip
