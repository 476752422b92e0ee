// Whether a symbolic link's target stays inside the destination folder.
#include "archive/link_target.h"

namespace link_target {

bool stays_inside(const QStringList& link_folders, const QByteArray& target)
{
    if (target.isEmpty() || target.startsWith('/') || target.contains('\0')) {
        return false;
    }
    qsizetype climbs = 0;
    bool named = false;
    for (const QByteArray& part : target.split('/')) {
        if (part.isEmpty() || part == ".") {
            continue;
        }
        if (part == "..") {
            if (named) {
                return false;
            }
            ++climbs;
        } else {
            named = true;
        }
    }
    return climbs <= link_folders.size();
}

} // namespace link_target
