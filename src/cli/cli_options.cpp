// CliOptions: the command line of brindle-unzip, in the conventions of the common unzip command.
#include "cli/cli_options.h"

namespace {

bool is_option(const QByteArray& arg)
{
    return arg.size() > 1 && arg.startsWith('-');
}

// One flag without a value; false when it is not one brindle-unzip knows.
bool take_flag(char flag, CliOptions& o, bool& verbose)
{
    using Mode = CliOptions::Mode;
    switch (flag) {
    case 'l':
        o.mode = verbose ? Mode::verbose_list : Mode::list;
        return true;
    case 'v':
        verbose = true;
        if (o.mode == Mode::extract || o.mode == Mode::list) {
            o.mode = Mode::verbose_list;
        }
        return true;
    case 't':
        o.mode = Mode::test;
        return true;
    case 'p':
        o.mode = Mode::to_stdout;
        return true;
    case 'c':
        o.mode = Mode::to_stdout_with_names;
        return true;
    case 'z':
        o.mode = Mode::comment;
        return true;
    case 'T':
        o.mode = Mode::archive_time;
        return true;
    case 'o':
        o.existing = CliOptions::Existing::overwrite;
        return true;
    case 'n':
        o.existing = CliOptions::Existing::never;
        return true;
    case 'j':
        o.junk_folders = true;
        return true;
    case 'q':
        ++o.quiet;
        return true;
    case 'u':
        o.update = true;
        return true;
    case 'f':
        o.freshen = true;
        return true;
    case 'C':
        o.case_insensitive = true;
        return true;
    case 'L':
        ++o.lower_case;
        return true;
    case 'D':
        ++o.no_times;
        return true;
    case 'X':
        o.restore_owner = true;
        return true;
    case 'K':
        o.keep_special_bits = true;
        return true;
    case 'h':
        o.mode = Mode::help;
        return true;
    default:
        return false;
    }
}

} // namespace

CliOptions CliOptions::parse(const QList<QByteArray>& arguments)
{
    CliOptions o;
    bool options_ended = false;
    bool excluding = false; // the arguments after -x, up to the next option
    bool verbose = false;
    bool zipinfo = false; // -Z: a zipinfo format must follow
    QList<QByteArray> positional;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QByteArray& arg = arguments[i];
        if (options_ended || !is_option(arg)) {
            (excluding ? o.excluded : positional) << arg;
            continue;
        }
        excluding = false;
        if (arg == "--") {
            options_ended = true;
            continue;
        }
        if (arg == "--help") {
            o.mode = Mode::help;
            return o;
        }
        if (arg == "--version") {
            o.mode = Mode::version;
            return o;
        }
        if (arg.startsWith("--")) {
            o.error = QStringLiteral("unknown option %1").arg(QString::fromUtf8(arg));
            return o;
        }
        for (qsizetype k = 1; k < arg.size(); ++k) {
            const char flag = arg[k];
            if (zipinfo) {
                // Only the names-only format, which scripts use most.
                if (flag != '1' && flag != '2') {
                    o.error = QStringLiteral("-Z supports only -Z1 (names only), not -Z%1").arg(QLatin1Char(flag));
                    return o;
                }
                o.mode = Mode::names_only;
                zipinfo = false;
                continue;
            }
            if (flag == 'P' || flag == 'd' || flag == 'O' || flag == 'I') {
                QByteArray value = arg.mid(k + 1);
                if (value.isEmpty()) {
                    if (i + 1 >= arguments.size()) {
                        o.error = QStringLiteral("option -%1 needs a value").arg(QLatin1Char(flag));
                        return o;
                    }
                    value = arguments[++i];
                }
                if (flag == 'P') {
                    o.password = value;
                    o.password_given = true;
                } else if (flag == 'd') {
                    o.destination = value;
                } else if (flag == 'O') {
                    o.dos_charset = value;
                } else {
                    o.other_charset = value;
                }
                break;
            }
            if (flag == 'x') {
                excluding = true;
                continue;
            }
            if (flag == 'Z') {
                zipinfo = true;
                continue;
            }
            if (!take_flag(flag, o, verbose)) {
                o.error = QStringLiteral("unknown option -%1").arg(QLatin1Char(flag));
                return o;
            }
            if (o.mode == Mode::help) {
                return o;
            }
        }
    }
    if (zipinfo) {
        o.error = QStringLiteral("-Z needs a format: -Z1 (names only)");
        return o;
    }
    if (arguments.isEmpty()) {
        o.mode = Mode::help; // the bare command shows how to use it
        return o;
    }
    if (positional.isEmpty()) {
        if (verbose) {
            o.mode = Mode::version; // "-v" alone
            return o;
        }
        o.error = QStringLiteral("no archive named");
        return o;
    }
    o.archive = positional.takeFirst();
    o.entries = positional;
    return o;
}

QString CliOptions::usage()
{
    return QStringLiteral("Usage: brindle-unzip [-Z1] [-options] archive[.zip] [entry...] [-x entry...] [-d folder]\n"
                          "\n"
                          "Extracts a ZIP archive: every entry, or those the entry patterns name (* any text,\n"
                          "? one character, [abc] [a-z] [!abc] one character listed or not), less those after -x.\n"
                          "\n"
                          "What to do (extract when none is given):\n"
                          "  -l           list the entries\n"
                          "  -v           list the entries verbosely: method, compressed size, ratio, CRC-32\n"
                          "  -Z1          list the names only, one a line\n"
                          "  -z           show the archive's comment\n"
                          "  -t           test the entries: decode and check them, writing nothing\n"
                          "  -p           extract to standard output, data only (messages go to standard error)\n"
                          "  -c           extract to standard output, each entry after its name\n"
                          "  -T           set the archive's time to that of its newest entry\n"
                          "How:\n"
                          "  -d folder    extract into folder (created when missing; default: the current folder)\n"
                          "  -x entry...  leave out the entries these patterns match\n"
                          "  -o           overwrite existing files without asking\n"
                          "  -n           never overwrite existing files\n"
                          "  -u           update: extract entries newer than the files there, and missing files\n"
                          "  -f           freshen: extract only entries newer than files already there\n"
                          "  -j           junk folder names: extract every file into the destination itself\n"
                          "  -C           match entry patterns regardless of case\n"
                          "  -L           lower-case names stored by upper-case-only systems (-LL: every name)\n"
                          "  -D           do not restore folders' times (-DD: nor files')\n"
                          "  -X           restore the owner the archive records (when run as root)\n"
                          "  -K           keep set-user-ID, set-group-ID and sticky bits (dropped by default)\n"
                          "  -O charset   character set of names stored by MS-DOS and Windows (e.g. CP866)\n"
                          "  -I charset   character set of names stored by other systems (e.g. ISO-8859-2)\n"
                          "               (without them it is judged from the names themselves)\n"
                          "  -P password  password of encrypted entries (visible to other users: prefer the prompt)\n"
                          "  -q           quiet: print only problems (-qq: quieter)\n"
                          "  --           end of options\n"
                          "  --help       show this text\n"
                          "  --version    show the version\n"
                          "\n"
                          "Without -o or -n an existing file is asked about at a terminal (yes, no, all, cancel) and\n"
                          "kept when there is none; without -P a password is asked for at a terminal. Control\n"
                          "characters in entry names are shown as ^J, ^[ or \\x7f and become \"_\" in names on disk.\n"
                          "Ctrl+C (SIGINT), SIGTERM and SIGHUP stop the run: the file being written is removed.\n"
                          "\n"
                          "Exit status:\n"
                          "   0  all went well\n"
                          "   1  warnings: some entries were skipped or renamed, or the archive is damaged (each\n"
                          "      kind of damage read around is told once) or its records disagree\n"
                          "   2  an entry is damaged or could not be written, or the destination could not be made\n"
                          "   3  the archive is badly damaged or cannot be read\n"
                          "  4-7 out of memory (brindle-unzip uses 5)\n"
                          "   9  the archive was not found, or is not a ZIP archive\n"
                          "  10  wrong command line\n"
                          "  11  no entry matches a name given\n"
                          "  50  the disk is full, or the entries would not fit into its free space (checked\n"
                          "      before anything is written)\n"
                          "  51  the archive ended early\n"
                          "  80  stopped (by a signal or at a prompt)\n"
                          "  81  an entry's compression method or encryption is not supported\n"
                          "  82  no correct password was given for the encrypted entries\n");
}
