// CliOptions: the command line of brindle-unzip, in the conventions of the common unzip command.
#pragma once

#include <QString>
#include <QStringList>

struct CliOptions
{
    enum class Mode { extract, list, test, help, version };
    enum class Existing { ask, overwrite, never };

    Mode mode = Mode::extract;
    Existing existing = Existing::ask;
    bool junk_folders = false;
    bool quiet = false;
    bool password_given = false;
    QString password;
    QString destination = QStringLiteral(".");
    QString archive;
    QStringList entries; // names or wildcard patterns; empty: every entry
    QString error; // set when the command line is not usable

    // Reads the arguments after the program name. Flags may be grouped ("-oq"); -P and -d take
    // the next argument or the rest of their group ("-dout").
    static CliOptions parse(const QStringList& arguments);

    static QString usage();
};
