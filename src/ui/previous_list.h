// The lists of previously used archives and folders: no exact duplicates, kept in order of a key.
#pragma once

#include <QStringList>

#include <functional>

// The text a list is ordered by, made from one entry.
using PreviousKey = std::function<QString(const QString&)>;

// Appends the entry unless one with exactly the same text is present (letter case counts). Then,
// with two or more entries, orders the list by an exchange procedure: for each i and within it
// each j, entries i and j change places when key(j) > key(i), keys compared code unit by code
// unit. This gives ascending keys; entries with equal keys are not kept in a stable order and
// may change places on every call, as users of the lists have always seen them do.
void add_to_previous_list(QStringList& list, const QString& entry, const PreviousKey& key);

// Removes the entry at a 1-based position; the entries behind it move one place forward.
// A position outside the list changes nothing.
void remove_from_previous_list(QStringList& list, qsizetype position);
