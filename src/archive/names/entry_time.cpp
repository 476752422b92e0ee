// The text of an entry's modification time as the engine's callers show it.
#include "archive/names/entry_time.h"

#include <cstdio>
#include <ctime>

namespace brindle::archive {

QString local_time_text(qint64 seconds)
{
    const time_t t = time_t(seconds);
    struct tm local
    {
    };
    if (localtime_r(&t, &local) == nullptr) {
        return QString();
    }
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return QString::fromLatin1(text);
}

} // namespace brindle::archive
