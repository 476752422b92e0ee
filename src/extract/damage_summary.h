// The ways an archive is damaged, as the windows' messages list them.
#pragma once

#include <QString>
#include <QStringList>

namespace brindle::extract {

// The first few lines of damage, one to a line, and how many more there are.
QString damage_summary(const QStringList& damage);

} // namespace brindle::extract
