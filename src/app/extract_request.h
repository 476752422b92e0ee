// ExtractRequest: the engine entry numbers that an extraction run works through, in order.
#pragma once

#include <QList>

struct ExtractRequest
{
    // Position p (1-based) of the request is entry_numbers[p - 1]. Any number of entries;
    // each fill replaces the whole list, so no slot of an earlier fill survives.
    QList<qint32> entry_numbers;

    qint32 entry_count() const { return static_cast<qint32>(entry_numbers.size()); }
    qint32 at(qint32 position) const { return entry_numbers.at(position - 1); }
    void clear() { entry_numbers.clear(); }
};
