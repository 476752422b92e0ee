// Whether a symbolic link's target stays inside the destination folder.
#include "archive/disk/link_target.h"

#include <QFile>

namespace brindle::archive::link_target {

bool stays_inside(const QStringList& link_folders, const QByteArray& target,
                  const std::function<bool(const QStringList&)>& is_real_folder)
{
    if (target.isEmpty() || target.startsWith('/') || target.contains('\0')) {
        return false;
    }
    QStringList path = link_folders;
    qsizetype named = 0; // parts at the end of path that the target named
    for (const QByteArray& part : target.split('/')) {
        if (part.isEmpty() || part == ".") {
            continue;
        }
        if (part != "..") {
            path << QFile::decodeName(part);
            ++named;
            continue;
        }
        if (path.isEmpty()) {
            return false; // above the destination
        }
        if (named > 0) {
            if (!is_real_folder(path)) {
                return false;
            }
            --named;
        }
        path.removeLast();
    }
    return true;
}

} // namespace brindle::archive::link_target
