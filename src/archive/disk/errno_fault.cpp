// The engine's result code for a failed system call.
#include "archive/disk/errno_fault.h"

#include <cerrno>

namespace brindle::archive {

engine_error::Code fault_from_errno(int error_number, engine_error::Code fallback)
{
    switch (error_number) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG: // past the file size limit: no room for this file either
        return engine_error::disk_full;
    case ENOMEM:
        return engine_error::out_of_memory;
    case EACCES:
    case EPERM:
    case EROFS:
        return engine_error::permission_denied;
    case ENAMETOOLONG:
        return engine_error::name_too_long;
    case EMFILE:
    case ENFILE:
        return engine_error::too_many_open_files;
    case EIO:
        return engine_error::write_error;
    default:
        return fallback;
    }
}

} // namespace brindle::archive
