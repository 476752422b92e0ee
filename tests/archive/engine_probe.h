// EngineProbe: drives an UnzipEngine as the program's windows do and records its events.
#pragma once

#include "archive/facade/unzip_engine.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace brindle::test {

class EngineProbe
{
public:
    explicit EngineProbe(UnzipEngine& engine);

    // Replies given to message kind 8 (file exists), in order; -1 once they run out.
    QList<int> overwrite_replies;
    // Reply to every cancel query (0: go on).
    int cancel_reply = 0;

    QList<QPair<int, QString>> messages; // kind, text
    QList<int> progress_percents;
    int cancel_queries = 0;

    int count_of(int kind) const;
    QStringList texts_of(int kind) const;

    // Writes the listing sequence: zip_file, file_spec "*.*", action 3, then action 4 for
    // every entry; returns the names in listing order.
    QStringList list(const QString& archive);
    // Loads entry index by action 7 and extracts it by action 8; returns error_code.
    int extract(qint64 index, const QString& password = QString());

private:
    UnzipEngine& m_engine;
};

} // namespace brindle::test
