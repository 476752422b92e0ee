// How many files the process may have open at once.
#include "archive/disk/open_file_limit.h"

#include <sys/resource.h>

#include <algorithm>

namespace brindle::archive {

qsizetype open_file_limit()
{
    constexpr rlim_t no_limit = rlim_t{ 1 } << 20;
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return qsizetype(no_limit);
    }
    return qsizetype(std::min(limit.rlim_cur, no_limit));
}

} // namespace brindle::archive
