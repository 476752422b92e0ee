// ProgressLine: the one-line progress of a long entry, shown on a terminal's standard error.
#include "cli/progress_line.h"

#include "archive/data_size.h"
#include "cli/safe_text.h"

#include <cstdio>

#include <sys/ioctl.h>
#include <unistd.h>

using brindle::archive::data_size_text;

namespace {

constexpr qint64 show_after_ms = 1000;
constexpr qint64 redraw_every_ms = 250;
constexpr int fallback_columns = 80;

int terminal_columns()
{
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        return size.ws_col;
    }
    return fallback_columns;
}

void write_err(const QByteArray& bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

} // namespace

ProgressLine::ProgressLine(bool wanted)
    : m_enabled(wanted && ::isatty(STDERR_FILENO) == 1)
{
}

void ProgressLine::start(const QString& entry_name, quint64 size)
{
    // Erasing first also resets m_showing, so the new entry has to run its own full second before
    // anything is drawn.
    clear();
    m_name = SafeText::escaped(entry_name);
    m_size = size;
    m_started.start();
    m_last_drawn = 0;
}

void ProgressLine::update(quint64 done)
{
    // Until start() has been called the timer is invalid and its elapsed time means nothing.
    if (!m_enabled || !m_started.isValid()) {
        return;
    }
    const qint64 elapsed = m_started.elapsed();
    // The redraw interval counts only while the line is showing, so after clear() makes way for a
    // message the next update past the first second draws at once.
    if (elapsed < show_after_ms || (m_showing && elapsed - m_last_drawn < redraw_every_ms)) {
        return;
    }
    m_last_drawn = elapsed;
    m_showing = true;
    // The carriage return goes back to column one, and ESC[K wipes what a longer previous line
    // left at the end.
    write_err("\r" + line(done) + "\033[K");
}

void ProgressLine::clear()
{
    if (m_showing) {
        write_err("\r\033[K");
        m_showing = false;
    }
}

QByteArray ProgressLine::line(quint64 done) const
{
    const double seconds = double(m_started.elapsed()) / 1000.0;
    // An empty entry counts as complete, which also avoids dividing by zero.
    const int percent = m_size == 0 ? 100 : int(done * 100 / m_size);
    const QString figures = QStringLiteral("  %1  %2%  %3/s")
                                .arg(data_size_text(double(done)))
                                .arg(percent)
                                .arg(data_size_text(seconds > 0 ? double(done) / seconds : 0));
    // One line that never wraps, or the carriage return could not take it back: a long name
    // gives way from its start.
    const qsizetype room = qMax<qsizetype>(terminal_columns() - 1 - figures.size(), 8);
    // With 80 columns and 20 characters of figures, room is 59, so a longer name becomes "..." and
    // its last 56 characters; the minimum of 8 keeps that count positive.
    QString name = m_name;
    if (name.size() > room) {
        name = QStringLiteral("...") + name.right(room - 3);
    }
    return (name + figures).toUtf8();
}
