// Maker information: version text.
#include "app/mdl_myinfo.h"

namespace mdl_myinfo {

QString version_text()
{
    return QString::number(version_major) + QLatin1Char('.') + QString::number(version_minor) + QLatin1Char('.')
        + QString::number(version_revision);
}

} // namespace mdl_myinfo
