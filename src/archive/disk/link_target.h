// Whether a symbolic link's target stays inside the destination folder.
#pragma once

#include <QByteArray>
#include <QStringList>

#include <functional>

namespace brindle::archive::link_target {

// A link in the folder reached by link_folders (below the destination) may point only within
// the destination: a relative target that never climbs above it. A ".." that backs out of a part
// named in the target itself is allowed only when that part is a real folder on disk already
// (is_real_folder, given the parts below the destination): were it a link, or made one later by
// another entry, the ".." would lead wherever that link points. Folders, once there, are never
// replaced by extraction, so the check holds.
bool stays_inside(const QStringList& link_folders, const QByteArray& target,
                  const std::function<bool(const QStringList&)>& is_real_folder);

} // namespace brindle::archive::link_target
