// ProgressLine: the one-line progress of a long entry, shown on a terminal's standard error.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

// Shown only once an entry has taken about a second, redrawn in place a few times a second (bytes
// done, percent, rate), and erased when the entry is over or before any other message is printed.
// Never shown when standard error is not a terminal.
class ProgressLine
{
public:
    explicit ProgressLine(bool wanted);

    void start(const QString& entry_name, quint64 size);
    void update(quint64 done);
    // Erases the line if it is showing.
    void clear();

private:
    QByteArray line(quint64 done) const;

    bool m_enabled;
    bool m_showing = false;
    QString m_name;
    quint64 m_size = 0;
    QElapsedTimer m_started;
    qint64 m_last_drawn = 0;
};
