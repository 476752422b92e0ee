// Terminal: the questions brindle-unzip asks a person at a terminal.
#include "cli/terminal.h"

#include <cstdio>

#include <termios.h>
#include <unistd.h>

bool Terminal::available()
{
    return ::isatty(STDIN_FILENO) == 1;
}

QString Terminal::read_line()
{
    QByteArray line;
    for (int c = std::fgetc(stdin); c != EOF && c != '\n'; c = std::fgetc(stdin)) {
        line.append(char(c));
    }
    return QString::fromLocal8Bit(line);
}

Terminal::Answer Terminal::ask_overwrite(const QString& question)
{
    for (;;) {
        std::fprintf(stderr, "%s\n[y]es, [n]o, [a]ll, [c]ancel: ", question.toLocal8Bit().constData());
        std::fflush(stderr);
        const QString answer = read_line().trimmed().toLower();
        if (std::feof(stdin) != 0) {
            return Answer::no;
        }
        if (answer == QLatin1String("y") || answer == QLatin1String("yes")) {
            return Answer::yes;
        }
        if (answer == QLatin1String("n") || answer == QLatin1String("no")) {
            return Answer::no;
        }
        if (answer == QLatin1String("a") || answer == QLatin1String("all")) {
            return Answer::all;
        }
        if (answer == QLatin1String("c") || answer == QLatin1String("cancel")) {
            return Answer::cancel;
        }
    }
}

std::optional<QString> Terminal::ask_password(const QString& entry_name)
{
    // Echo goes off before the prompt shows, and input typed ahead is kept.
    termios saved{};
    const bool can_hide = ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (can_hide) {
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    std::fprintf(stderr, "%s is encrypted. Password (empty to skip): ", entry_name.toLocal8Bit().constData());
    std::fflush(stderr);
    const QString password = read_line();
    if (can_hide) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    }
    std::fprintf(stderr, "\n");
    if (password.isEmpty()) {
        return std::nullopt;
    }
    return password;
}
