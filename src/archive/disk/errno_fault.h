// The engine's result code for a failed system call.
#pragma once

#include "archive/engine_error.h"

namespace brindle::archive {

// disk_full, out_of_memory, permission_denied, name_too_long, too_many_open_files or write_error
// for the errors that say so whatever the call; fallback for the rest.
engine_error::Code fault_from_errno(int error_number, engine_error::Code fallback);

} // namespace brindle::archive
