// Terminal: the questions brindle-unzip asks a person at a terminal.
#include "cli/terminal.h"

#include "cli/safe_text.h"
#include "cli/stop_signals.h"

#include <QStringList>

#include <cerrno>
#include <cstdio>

#include <termios.h>
#include <unistd.h>

namespace {

// Turns echo off for its lifetime and back on at its end, whichever way the prompt is left.
class EchoOff
{
public:
    EchoOff()
        : m_saved_ok(::tcgetattr(STDIN_FILENO, &m_saved) == 0)
    {
        if (m_saved_ok) {
            termios quiet = m_saved;
            quiet.c_lflag &= ~tcflag_t(ECHO);
            ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
        }
    }
    ~EchoOff()
    {
        if (m_saved_ok) {
            ::tcsetattr(STDIN_FILENO, TCSANOW, &m_saved);
        }
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    termios m_saved{};
    bool m_saved_ok;
};

void prompt(const QByteArray& text)
{
    std::fflush(stdout);
    std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
    std::fflush(stderr);
}

} // namespace

bool Terminal::available()
{
    return ::isatty(STDIN_FILENO) == 1;
}

std::optional<QByteArray> Terminal::read_line()
{
    // Read straight from the descriptor, a byte at a time, so nothing typed ahead is taken from a
    // later question; a stop signal ends the wait.
    QByteArray line;
    for (;;) {
        if (!StopSignals::wait_readable(STDIN_FILENO)) {
            return std::nullopt;
        }
        char c = 0;
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return line.isEmpty() ? std::nullopt : std::optional<QByteArray>(line);
        }
        if (c == '\n') {
            return line;
        }
        line.append(c);
    }
}

Terminal::Answer Terminal::ask_overwrite(const QString& question)
{
    QStringList lines = question.split(QLatin1Char('\n'));
    for (QString& l : lines) {
        l = SafeText::escaped(l);
    }
    const QByteArray text = lines.join(QLatin1Char('\n')).toUtf8() + "\n[y]es, [n]o, [a]ll, [c]ancel: ";
    for (;;) {
        prompt(text);
        const std::optional<QByteArray> line = read_line();
        if (!line) {
            return StopSignals::requested() ? Answer::cancel : Answer::no;
        }
        const QByteArray answer = line->trimmed().toLower();
        if (answer == "y" || answer == "yes") {
            return Answer::yes;
        }
        if (answer == "n" || answer == "no") {
            return Answer::no;
        }
        if (answer == "a" || answer == "all") {
            return Answer::all;
        }
        if (answer == "c" || answer == "cancel") {
            return Answer::cancel;
        }
    }
}

std::optional<QByteArray> Terminal::ask_password(const QString& entry_name)
{
    std::optional<QByteArray> password;
    {
        // Echo goes off before the prompt shows, and input typed ahead is kept.
        const EchoOff echo_off;
        prompt(SafeText::shown(entry_name) + " is encrypted. Password (empty to skip): ");
        password = read_line();
    }
    prompt("\n");
    if (!password || password->isEmpty()) {
        return std::nullopt;
    }
    return password;
}
