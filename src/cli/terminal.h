// Terminal: the questions brindle-unzip asks a person at a terminal.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class Terminal
{
public:
    enum class Answer { yes, no, all, cancel };

    // Whether a person can be asked: standard input is a terminal.
    static bool available();

    // Asks whether to replace an existing file; the question text comes from the engine, its
    // lines escaped. A stop signal while it waits answers cancel.
    static Answer ask_overwrite(const QString& question);

    // Asks for the password of an entry without echoing it; nullopt when the person gives none
    // (an empty line or the end of input): the entry is then skipped. Echo is back on however the
    // question ends, a stop signal while it waits included (which also gives nullopt).
    static std::optional<QByteArray> ask_password(const QString& entry_name);

private:
    // One line from standard input without its newline; nullopt at the end of input or when a
    // stop signal came while waiting.
    static std::optional<QByteArray> read_line();
};
