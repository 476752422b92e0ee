// How an amount of data is shown to people.
#include "archive/data_size.h"

#include <iterator>

namespace brindle::archive {

QString data_size_text(double bytes)
{
    static const char* const units[] = { "B", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB" };
    constexpr int last_unit = int(std::size(units)) - 1;
    int unit = 0;
    while (bytes >= 1024 && unit < last_unit) {
        bytes /= 1024;
        ++unit;
    }
    return QStringLiteral("%1 %2").arg(bytes, 0, 'f', unit == 0 ? 0 : 1).arg(QLatin1String(units[unit]));
}

} // namespace brindle::archive
