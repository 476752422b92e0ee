// Lists of previously used paths (archives, folders): adding with the exchange sort, removing.
#pragma once

#include <QString>
#include <QStringList>

// What a list is sorted by: the upper-cased file name of each entry (the archive history) or
// the whole upper-cased path (the folder chooser's previous folders).
enum class PreviousListKey { file_name, full_path };

namespace brindle::app {

// Adds the path unless an entry has exactly the same characters (letter case counts), then, with
// two or more entries, sorts the list by this exchange procedure, whether or not anything was
// added:
//   for i = 1..n, for j = 1..n: if key(j) > key(i), exchange entries i and j.
// Keys are upper-cased and compared code unit by code unit. The procedure yields ascending order
// but swaps entries with equal keys on every call; callers rely on that exact behaviour.
void add_to_previous_list(QStringList& list, const QString& path, PreviousListKey key);

// Removes entry `position` (1-based); later entries move one place forward. Positions outside
// 1..size are ignored.
void remove_from_previous_list(QStringList& list, qsizetype position);

} // namespace brindle::app
