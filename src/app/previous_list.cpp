// Lists of previously used paths.
#include "app/previous_list.h"

#include "app/file_services.h"

#include <utility>

using brindle::app::file_name_from_path;

namespace brindle::app {

void add_to_previous_list(QStringList& list, const QString& path, PreviousListKey key)
{
    if (!list.contains(path, Qt::CaseSensitive)) {
        list.append(path);
    }
    const qsizetype n = list.size();
    if (n < 2) {
        return;
    }
    // Each key is computed once, and keys.at(k) stays the key of list.at(k) because both lists are
    // swapped together.
    QStringList keys;
    keys.reserve(n);
    for (const QString& entry : std::as_const(list)) {
        keys.append((key == PreviousListKey::file_name ? file_name_from_path(entry) : entry).toUpper());
    }
    for (qsizetype i = 0; i < n; ++i) {
        for (qsizetype j = 0; j < n; ++j) {
            // Entries x, y, z with keys A, A, B become z, y, x in the first pass and end as y, x,
            // z: sorted, with the equal pair exchanged.
            if (QString::compare(keys.at(j), keys.at(i), Qt::CaseSensitive) > 0) {
                list.swapItemsAt(i, j);
                keys.swapItemsAt(i, j);
            }
        }
    }
}

void remove_from_previous_list(QStringList& list, qsizetype position)
{
    if (position >= 1 && position <= list.size()) {
        // Position 1 is index 0.
        list.removeAt(position - 1);
    }
}

} // namespace brindle::app
