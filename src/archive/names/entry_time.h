// The text of an entry's modification time as the engine's callers show it.
#pragma once

#include <QString>

namespace brindle::archive {

// "yyyy-MM-ddTHH:mm:ss" in local time for seconds since the epoch; "" when it cannot be
// converted. localtime_r reads the time zone once per process, where QDateTime asks the C
// library to look at it again (a stat of /etc/localtime) for every entry.
QString local_time_text(qint64 seconds);

} // namespace brindle::archive
