// Whether a symbolic link's target stays inside the destination folder.
#pragma once

#include <QByteArray>
#include <QStringList>

namespace link_target {

// A link in the folder reached by link_folders (below the destination) may point only within
// the destination: a relative target whose ".." parts all come first and climb no higher than
// the destination. A ".." after a named part is refused too, since that part may itself be a
// link that leads elsewhere.
bool stays_inside(const QStringList& link_folders, const QByteArray& target);

} // namespace link_target
