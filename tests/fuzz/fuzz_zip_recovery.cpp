// libFuzzer entry: recovers the entries of the input as if its central directory were lost, then
// finds every recovered entry's data by its local header. Any crash, sanitizer report or hang is a
// finding, and so is a recovered entry whose data its local header does not delimit (but for the
// one the input ends in, whose data must run past the end).
#include "archive/zip/byte_source.h"
#include "archive/zip/local_header.h"
#include "archive/zip/local_scan.h"

#include <cstddef>
#include <cstdint>

namespace zip = brindle::archive::zip;

using brindle::archive::zip::check_local_header;
using brindle::archive::zip::recover_zip_entries;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const zip::MemorySource source({ data, size });
    const zip::Recovery recovery = recover_zip_entries(source);
    quint64 previous_end = 0;
    for (std::size_t i = 0; i < recovery.entries.size(); ++i) {
        const zip::Entry& entry = recovery.entries[i];
        const zip::LocalHeader local = check_local_header(source, entry, 0);
        // The entry the input ends in comes last, its data running past the end.
        if (recovery.last_cut && i + 1 == recovery.entries.size()) {
            if (local.fault != zip::LocalHeader::Fault::data_outside_file || entry.local_header_offset < previous_end) {
                __builtin_trap();
            }
            break;
        }
        // Entries come in file order, each header where the entry says and its data inside the input.
        if (!local.ok() || local.header_at != entry.local_header_offset || local.name_differs
            || local.data_end - local.data_at != entry.compressed_size || local.data_end > size
            || entry.local_header_offset < previous_end) {
            __builtin_trap();
        }
        previous_end = local.data_end;
    }
    return 0;
}
