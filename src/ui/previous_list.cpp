// The lists of previously used archives and folders.
#include "ui/previous_list.h"

// Keeps a list free of exact duplicates and in key order, and removes entries by 1-based position.
void add_to_previous_list(QStringList& list, const QString& entry, const PreviousKey& key)
{
    if (!list.contains(entry, Qt::CaseSensitive)) {
        list.append(entry);
    }
    const qsizetype n = list.size();
    if (n < 2) {
        return;
    }
    // Each key is made once and then travels with its entry: an exchange must move both lists, or
    // later comparisons would use another entry's key.
    QStringList keys;
    keys.reserve(n);
    for (const QString& item : list) {
        keys.append(key(item));
    }
    for (qsizetype i = 0; i < n; ++i) {
        for (qsizetype j = 0; j < n; ++j) {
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
        list.removeAt(position - 1);
    }
}
