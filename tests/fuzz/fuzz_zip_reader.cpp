// libFuzzer entry: reads the input as a whole archive in memory, then checks every entry's
// local header and data descriptor. Any crash, sanitizer report or hang is a finding.
#include "archive/zip/byte_source.h"
#include "archive/zip/local_header.h"
#include "archive/zip/zip_directory.h"

#include <cstddef>
#include <cstdint>

namespace zip = brindle::archive::zip;

using brindle::archive::zip::check_data_descriptor;
using brindle::archive::zip::check_local_header;
using brindle::archive::zip::EndError;
using brindle::archive::zip::read_zip_directory;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const zip::MemorySource source({ data, size });
    const brindle::archive::zip::DirectoryResult result = read_zip_directory(source);
    if (result.error != EndError::none) {
        return 0;
    }
    const zip::Directory& directory = result.directory;
    for (const zip::Entry& entry : directory.entries) {
        const zip::LocalHeader local = check_local_header(source, entry, directory.end.prefix);
        if (local.ok() && local.data_at <= local.data_end && local.data_end <= size) {
            (void)check_data_descriptor(source, entry, local.data_end);
        } else if (local.ok()) {
            __builtin_trap(); // an accepted header must describe bytes inside the input
        }
    }
    return 0;
}
