// The ways an archive is damaged, as the windows' messages list them.
#include "extract/damage_summary.h"

#include <algorithm>

namespace brindle::extract {

QString damage_summary(const QStringList& damage)
{
    // A message box is no place for thousands of lines: an archive can be damaged in every entry.
    constexpr qsizetype shown = 5;
    QStringList lines;
    for (qsizetype i = 0; i < std::min(shown, damage.size()); ++i) {
        lines << QStringLiteral("- ") + damage.at(i);
    }
    if (damage.size() > shown) {
        lines << QStringLiteral("(and %1 more)").arg(damage.size() - shown);
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace brindle::extract
