// CliOptions: the command line of brindle-unzip, in the conventions of the common unzip command.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Paths, patterns and the password stay the bytes they were given as: a name in any encoding
// reaches the system unchanged.
struct CliOptions
{
    enum class Mode {
        extract,
        list, // -l
        verbose_list, // -v (or -lv)
        names_only, // -Z1
        comment, // -z
        test, // -t
        to_stdout, // -p
        to_stdout_with_names, // -c
        archive_time, // -T
        help,
        version,
    };
    enum class Existing { ask, overwrite, never };

    Mode mode = Mode::extract;
    Existing existing = Existing::ask;
    bool junk_folders = false; // -j
    int quiet = 0; // -q, -qq
    bool update = false; // -u: newer entries and missing files
    bool freshen = false; // -f: newer entries of files already there
    bool case_insensitive = false; // -C
    int lower_case = 0; // -L: names from upper-case-only systems; -LL: every name
    int no_times = 0; // -D: not on folders; -DD: on nothing
    bool restore_owner = false; // -X
    bool keep_special_bits = false; // -K
    bool password_given = false;
    QByteArray password;
    QByteArray destination = QByteArrayLiteral(".");
    QByteArray dos_charset; // -O
    QByteArray other_charset; // -I
    QByteArray archive;
    QList<QByteArray> entries; // names or wildcard patterns; empty: every entry
    QList<QByteArray> excluded; // -x
    QString error; // set when the command line is not usable

    // Reads the arguments after the program name. Flags may be grouped ("-oq"); -P, -d, -O and
    // -I take the next argument or the rest of their group ("-dout"); -x takes the arguments that
    // follow up to the next option. Options may come before or after the archive; "--" ends them.
    static CliOptions parse(const QList<QByteArray>& arguments);

    static QString usage();
};
