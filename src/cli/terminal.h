// Terminal: the questions brindle-unzip asks a person at a terminal.
#pragma once

#include <QString>

#include <optional>

class Terminal
{
public:
    enum class Answer { yes, no, all, cancel };

    // Whether a person can be asked: standard input is a terminal.
    static bool available();

    // Asks whether to replace an existing file; the question text comes from the engine.
    static Answer ask_overwrite(const QString& question);

    // Asks for the password of an entry without echoing it; nullopt when the person gives none
    // (an empty line or the end of input): the entry is then skipped.
    static std::optional<QString> ask_password(const QString& entry_name);

private:
    static QString read_line();
};
