// Maker information: version text.
#include "app/product_info.h"

namespace brindle::app::product_info {

QString version_text()
{
    return QString::number(version_major) + QLatin1Char('.') + QString::number(version_minor) + QLatin1Char('.')
        + QString::number(version_revision);
}

} // namespace brindle::app::product_info
