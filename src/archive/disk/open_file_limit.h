// How many files the process may have open at once, so that what is kept open stays well within.
#pragma once

#include <QtGlobal>

namespace brindle::archive {

// The process's soft limit on open descriptors (RLIMIT_NOFILE) as it is now; a large number when
// there is none.
qsizetype open_file_limit();

} // namespace brindle::archive
