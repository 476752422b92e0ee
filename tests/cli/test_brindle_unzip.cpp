// brindle-unzip as scripts and people use it: options, exit status, messages, the questions it
// asks at a terminal, its progress line, and how it stops on a signal.
#include "common/raw_zip.h"
#include "common/test_files.h"
#include "common/test_main.h"
#include "common/zip_maker.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <functional>

#include <fcntl.h>
#include <ftw.h>
#include <grp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

using brindle::test::RawZip;
using brindle::test::read_file;
using brindle::test::write_file;
using brindle::test::ZipMaker;

namespace {

// The binary under test, found through a path the build defines as a macro. The two string
// literals join at compile time, so the macro has to be a quoted string. initTestCase checks that
// the file can be executed before any test relies on it.
const QString program = QStringLiteral(BRINDLE_BIN_DIR "/brindle-unzip");

// What one run of the program left behind, whichever helper started it. run and run_bytes fill
// both texts; run_at_terminal puts everything into out, because a terminal shows standard output
// and standard error as one stream.
struct Run
{
    int status = -1; // -1: ended by a signal, or never ended
    QString out;
    QString err;
};

// Runs the program to its end through QProcess and decodes both streams as UTF-8. Arguments are
// QStrings here, so a name that is not valid in the file system's encoding has to go through
// run_bytes instead.
Run run(const QStringList& arguments, const std::function<void()>& in_child = {})
{
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice()); // no terminal
    if (in_child) {
        // The modifier runs in the child between fork and exec, so limits and signal settings made
        // there apply to the program and not to the test process.
        p.setChildProcessModifier(in_child);
    }
    p.start(program, arguments);
    p.waitForFinished(60000);
    return { p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
             QString::fromUtf8(p.readAllStandardError()) };
}

// Builds the null-terminated pointer array that execv expects. The pointers lead into the byte
// arrays themselves, which is why the list is taken by non-const reference: data() gives each
// array a buffer of its own. The list must outlive the result and must not be changed while the
// result is in use.
std::vector<char*> argv_of(QList<QByteArray>& args)
{
    std::vector<char*> argv;
    for (QByteArray& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    return argv;
}

// What a child does to itself before the program starts; only async-signal-safe calls.
using InChild = void (*)();

// Starts the program with these argument bytes (no text type in between), standard input from
// /dev/null and its output to the descriptors given (-1: /dev/null); nothing else of the test's
// stays open in it. in_child (if any) runs in the child just before the program starts.
pid_t start(const QList<QByteArray>& arguments, int out = -1, int err = -1, InChild in_child = nullptr,
            const QString& started = program)
{
    QList<QByteArray> args{ QFile::encodeName(started) };
    args += arguments;
    // The argument array is built before the fork because building it allocates memory, and
    // between fork and exec the child may make only async-signal-safe calls.
    std::vector<char*> argv = argv_of(args);
    const pid_t child = ::fork();
    if (child == 0) {
        // Opened for reading and writing, since the one descriptor serves as standard input and as
        // either output that was not given. It is closed with all the others from 3 up once the
        // copies onto 0, 1 and 2 are in place.
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(out >= 0 ? out : null, 1);
        ::dup2(err >= 0 ? err : null, 2);
        ::close_range(3, ~0U, 0);
        // Comes after the descriptors from 3 up are closed, so a limit on open files set here
        // leaves the program exactly its three standard ones as a start. A callback that fails
        // ends the child with 126, and a failed execv with 127, so that a test can tell both from
        // the program's own statuses.
        if (in_child != nullptr) {
            in_child();
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return child;
}

// Blocks until the child ends and reaps it. A child killed by a signal has no exit status and
// gives -1, which the SIGKILL row of stop_signal_mid_entry counts on.
int wait_for(pid_t child)
{
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The exit status of a child that is to end within half a minute; -2 (and the child killed) when
// it does not.
int wait_for_end(pid_t child)
{
    // 3000 rounds with a pause of 10 ms make the 30 seconds.
    for (int waited = 0; waited < 3000; ++waited) {
        int status = 0;
        // With WNOHANG waitpid returns 0 while the child still runs and its process id once it has
        // been reaped, so the status is read only in the second case.
        if (::waitpid(child, &status, WNOHANG) == child) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        ::usleep(10000);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // Distinct from -1, so a run that had to be killed here is not mistaken for one that a signal
    // ended by itself. The child has been reaped by now and leaves no zombie.
    return -2;
}

// Run as an ordinary user when the tests run as root, who may open any folder whatever its mode.
void as_ordinary_user()
{
    // The user and group number that Linux systems commonly give to "nobody".
    constexpr uid_t nobody = 65534;
    // The order matters: supplementary groups and the group go first, because once setuid has
    // given up root the process may no longer change them. The chain stops at the first call that
    // fails, and the child then exits rather than run the program with root's rights. When the
    // tests do not run as root, nothing is changed.
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)) {
        ::_exit(126);
    }
}

// The limit is a template argument because start takes a plain function pointer, which cannot
// carry a value of its own. Each limit used is therefore an instantiation of its own, such as
// with_open_file_limit<7>.
template <rlim_t limit> void with_open_file_limit()
{
    // Soft and hard limit are both lowered, so the program cannot simply raise the soft one again.
    const rlimit low{ limit, limit };
    if (::setrlimit(RLIMIT_NOFILE, &low) != 0) {
        ::_exit(126);
    }
}

// The counterpart of run for arguments that must arrive byte for byte, for a child that changes
// itself first, or for another copy of the program. It reads both pipes side by side, because
// reading one to its end first could leave the program blocked on the other once that is full.
Run run_bytes(const QList<QByteArray>& arguments, InChild in_child = nullptr, const QString& started = program)
{
    int out[2];
    int err[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0) {
        // The default Run has status -1, so a test that expects an exit status fails when the
        // pipes cannot be made.
        return {};
    }
    // The parent closes its write ends straight after this. While it held them the pipes would
    // never report their end, and the loop below would run into its time-out.
    const pid_t child = start(arguments, out[1], err[1], in_child, started);
    ::close(out[1]);
    ::close(err[1]);
    QByteArray collected[2];
    // Index 0 is standard output and index 1 standard error, in step with collected.
    pollfd fds[2] = { { out[0], POLLIN, 0 }, { err[0], POLLIN, 0 } };
    int open_pipes = 2;
    // Ends when both pipes are closed, or when neither has had anything to report for 30 seconds.
    while (open_pipes > 0 && ::poll(fds, 2, 30000) > 0) {
        for (int k = 0; k < 2; ++k) {
            // A pipe whose writer has gone may report POLLHUP without POLLIN. It has to be read
            // all the same, since the read that returns 0 is what closes it and counts it off.
            if (fds[k].fd >= 0 && (fds[k].revents & (POLLIN | POLLHUP)) != 0) {
                char buffer[4096];
                const ssize_t n = ::read(fds[k].fd, buffer, sizeof buffer);
                if (n > 0) {
                    collected[k].append(buffer, n);
                } else {
                    ::close(fds[k].fd);
                    // poll skips entries with a negative descriptor, so the array can stay as it
                    // is while the other pipe is read on.
                    fds[k].fd = -1;
                    --open_pipes;
                }
            }
        }
    }
    return { wait_for(child), QString::fromUtf8(collected[0]), QString::fromUtf8(collected[1]) };
}

// Runs the program on a pseudo-terminal, typing each answer once the output so far contains its
// cue, and calling on_tick (if given) between reads; returns everything the terminal showed and
// the exit status.
Run run_at_terminal(const QStringList& arguments, const QList<QPair<QString, QByteArray>>& answers,
                    const std::function<void(pid_t child, int master, const QByteArray& shown)>& on_tick = {},
                    termios* after = nullptr)
{
    Run result;
    // O_NOCTTY keeps the new terminal from becoming the test process's own controlling terminal.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    // The other end of a pseudo-terminal cannot be opened until grantpt and unlockpt have been
    // called on this one. A failure leaves the default status of -1.
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        return result;
    }
    // Copied at once, since ptsname returns a pointer to storage that a later call may overwrite.
    const QByteArray slave_name = ::ptsname(master);
    QList<QByteArray> args{ QFile::encodeName(program) };
    for (const QString& a : arguments) {
        args << a.toUtf8();
    }
    std::vector<char*> argv = argv_of(args);
    const pid_t child = ::fork();
    if (child == 0) {
        ::setsid();
        // The child has just become the leader of a new session without a controlling terminal, so
        // opening this one without O_NOCTTY makes it the controlling terminal. The program thus
        // finds a terminal both on its standard descriptors and through /dev/tty.
        const int slave = ::open(slave_name.constData(), O_RDWR);
        ::dup2(slave, 0);
        ::dup2(slave, 1);
        ::dup2(slave, 2);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    QByteArray shown;
    qsizetype next_answer = 0;
    // Where the search for the next cue begins in the output. It moves past each cue that was
    // answered, so a cue listed twice needs two appearances on the screen.
    qsizetype answered_up_to = 0;
    QElapsedTimer running;
    running.start();
    // Thirty seconds for the whole conversation, not for each answer. A program that waits for an
    // answer the test does not have is given up here and killed further down.
    while (running.elapsed() < 30000) {
        pollfd p{ master, POLLIN, 0 };
        // With a callback the wait is cut to 1 ms, so that on_tick can catch short-lived states
        // such as a half-written temporary file. Without one, 50 ms is enough.
        if (::poll(&p, 1, on_tick ? 1 : 50) > 0) {
            char buffer[4096];
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            // On Linux reading the master end fails, rather than returning 0, once the last
            // descriptor on the other end is closed, so both results count as the end.
            if (n <= 0) {
                break; // the program ended and closed the terminal
            }
            shown.append(buffer, n);
        }
        if (next_answer < answers.size()) {
            // If "[c]ancel" is found at offset 40, the next search starts at 41 and can only find
            // a later question. The search covers all output collected since then, so a cue that
            // arrives split over two reads is still found.
            const qsizetype cue = shown.indexOf(answers[next_answer].first.toUtf8(), answered_up_to);
            if (cue >= 0) {
                answered_up_to = cue + 1;
                const QByteArray typed = answers[next_answer++].second;
                // The answer goes to the master end, which is as if it had been typed: the
                // terminal's own settings decide whether it is echoed back into shown.
                if (::write(master, typed.constData(), size_t(typed.size())) < 0) {
                    break;
                }
            }
        }
        // Called on every round, also when nothing new was printed, so a callback that is to act
        // once has to remember that it has.
        if (on_tick) {
            on_tick(child, master, shown);
        }
    }
    int status = 0;
    pid_t ended = 0;
    // The terminal closes slightly before the process can be reaped, so the exit gets up to 2
    // seconds (100 rounds of 20 ms) before the child is killed.
    for (int waited = 0; waited < 100 && ended == 0; ++waited) {
        ended = ::waitpid(child, &status, WNOHANG);
        if (ended == 0) {
            ::usleep(20000);
        }
    }
    if (ended == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        // Overwrites the status of the kill, so that the result is -1 for a program that did not
        // end by itself.
        status = -1;
    }
    // Asked through the master end while it is still open, as the terminal and its settings vanish
    // with it. The program has ended by now, so these are the settings it left behind.
    if (after != nullptr) {
        ::tcgetattr(master, after);
    }
    ::close(master);
    result.status = status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = QString::fromUtf8(shown);
    return result;
}

// The hidden temporary names in a folder.
QStringList temporaries_in(const QString& folder)
{
    // The names begin with a dot, so QDir leaves them out unless Hidden is asked for.
    return QDir(folder).entryList({ QStringLiteral(".*.brindle-*") }, QDir::Files | QDir::Hidden | QDir::System);
}

// Stops the child once the temporary file of its big entry is there with most of the entry still
// to come; false (child left running) while that is not so yet.
bool stopped_mid_entry(pid_t child, const QString& folder, qint64 entry_size)
{
    // Exactly one name is needed: none means that the entry has not been started or is already in
    // place, and with several there is no telling which belongs to the big entry.
    const QStringList found = temporaries_in(folder);
    if (found.size() != 1) {
        return false;
    }
    ::kill(child, SIGSTOP);
    // The size is looked at after the stop signal, so that a true answer still holds when the
    // caller acts on it. On true the child stays stopped, and the caller has to send SIGCONT.
    const QFileInfo temporary(folder + QLatin1Char('/') + found.first());
    // The file may have been renamed into place between the listing and the stop, hence exists().
    // The margin of 16 MiB means that for the 96 MiB entry a temporary file below 80 MiB counts as
    // caught in the middle.
    if (temporary.exists() && temporary.size() < entry_size - 16 * 1024 * 1024) {
        return true;
    }
    ::kill(child, SIGCONT);
    return false;
}

// Removes a tree whose names need not be valid UTF-8 (which Qt's own removal cannot name).
void remove_tree(const QByteArray& path)
{
    ::nftw(
        path.constData(), [](const char* name, const struct stat*, int, FTW*) { return ::remove(name); }, 16,
        FTW_DEPTH | FTW_PHYS);
}

// The permission bits along with set-user-ID, set-group-ID and sticky, without the file type.
// lstat looks at the entry itself, so a symbolic link would not be followed. The structure starts
// zeroed, so a path that cannot be examined gives 0.
mode_t mode_of(const QString& path)
{
    struct stat st
    {
    };
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

} // namespace

// Runs the built program as a separate process and judges it by exit status, output and the files
// it leaves. initTestCase makes the archives shared by the tests, which refer to them by name
// through m_archives; tests that need something special write their own. Output folders are named
// after the test and its row, so that runs do not find each other's files.
class TestBrindleUnzip : public QObject
{
    Q_OBJECT

private:
    // Holds the fixtures and nearly all output, and is removed with its contents when the test
    // object goes.
    QTemporaryDir m_dir;
    QMap<QString, QString> m_archives; // fixture name to path
    // Path of the big archive, empty until big_archive has written it.
    QString m_big;
    // 96 MiB. The size serves both to make the entry and to judge in stopped_mid_entry how much of
    // it is still to come.
    static constexpr qint64 big_size = qint64(96) * 1024 * 1024;

    QString path(const QString& name) const { return m_dir.filePath(name); }

    // The arguments with "%X" replaced by fixture X's path and "%OUT" by out.
    QStringList expand(const QStringList& arguments, const QString& out) const
    {
        QStringList expanded;
        for (const QString& a : arguments) {
            // Compared before the general "%" case, which would otherwise look for a fixture named
            // OUT.
            if (a == QLatin1String("%OUT")) {
                expanded << out;
            } else if (a.startsWith(QLatin1Char('%'))) {
                // A name that is no fixture stays as it is, percent sign included, so a misspelt
                // one reaches the program as a file that does not exist.
                expanded << m_archives.value(a.mid(1), a);
            } else {
                expanded << a;
            }
        }
        return expanded;
    }

    // An archive with one entry big enough to be caught in the middle of, made once.
    QString big_archive()
    {
        // The archive is made at the first call and shared by the tests on signals, blocked output
        // and progress, which spares writing 96 MiB for each of their rows.
        if (m_big.isEmpty()) {
            m_big = path(QStringLiteral("big.zip"));
            // Many small files in folders of their own come after it, written ahead while it is.
            ZipMaker maker;
            maker.file(QStringLiteral("big.bin"), QByteArray(big_size, 'z'));
            for (int i = 0; i < 200; ++i) {
                maker.file(QStringLiteral("small%1/f.txt").arg(i), QByteArray::number(i));
            }
            if (!maker.write(m_big)) {
                // Cleared again on failure, so the caller's check for an empty path fails and a
                // later call tries once more.
                m_big.clear();
            }
        }
        return m_big;
    }

private Q_SLOTS:
    // Qt Test calls this once before the other tests and runs none of them if it fails, so they
    // can take the fixtures for granted.
    void initTestCase()
    {
        QVERIFY2(QFileInfo(program).isExecutable(), "build brindle-unzip first");
        // A generic lambda, because fixtures come from two makers that share no more here than
        // write(path). ZipMaker is for ordinary archives, RawZip for those with unusual bytes. The
        // fixture's name is also its file name, with ".zip" added.
        const auto add = [this](const QString& name, const auto& maker) {
            const QString p = path(name + QStringLiteral(".zip"));
            m_archives[name] = p;
            return maker.write(p);
        };
        // Several rows depend on these figures: 5 bytes for "alpha", 3000 for b.txt, and the
        // folder as an entry of its own. Together they give the listing's total of 3005 bytes in 3
        // files.
        QVERIFY(add(QStringLiteral("plain"),
                    ZipMaker()
                        .dir(QStringLiteral("docs/"))
                        .file(QStringLiteral("docs/a.txt"), "alpha")
                        .file(QStringLiteral("b.txt"), QByteArray(3000, 'b'))));
        // One password but two kinds of encryption, so a single right answer has to open both
        // entries.
        QVERIFY(add(QStringLiteral("secret"),
                    ZipMaker()
                        .encrypted(QStringLiteral("s1.txt"), "one", "right")
                        .encrypted(QStringLiteral("s2.txt"), "two", "right", ZipMaker::Encryption::Aes256)));
        // One entry that needs a password and one that does not, which separates "nothing could be
        // read" (82) from "something was left out" (1).
        QVERIFY(add(QStringLiteral("mixed"),
                    ZipMaker().encrypted(QStringLiteral("s1.txt"), "one", "right").file(QStringLiteral("p.txt"), "p")));
        // The middle entry is stored uncompressed so that its data can be found in the file as
        // plain bytes and changed. The good entries on either side show that its failure stays its
        // own.
        QVERIFY(add(QStringLiteral("damaged"),
                    ZipMaker()
                        .file(QStringLiteral("good1.txt"), "1")
                        .file(QStringLiteral("bad.txt"), "bbbbbbbb", ZipMaker::Method::Stored)
                        .file(QStringLiteral("good2.txt"), "2")));
        QByteArray damaged = read_file(m_archives[QStringLiteral("damaged")]);
        // Changing a byte of stored data leaves every size and offset right, so the checksum is
        // what gives the damage away.
        damaged[damaged.indexOf("bbbbbbbb")] = 'X';
        write_file(m_archives[QStringLiteral("damaged")], damaged);
        m_archives[QStringLiteral("cut")] = path(QStringLiteral("cut.zip"));
        // The first "good2.txt" in the file is the name in the third local header. Keeping 5 bytes
        // of it ends the file after "good2", so the directory is gone, the third entry is cut in
        // its header, and two entries remain to be recovered.
        write_file(m_archives[QStringLiteral("cut")], damaged.left(damaged.indexOf("good2.txt") + 5));

        // Method 97 is WavPack. The data is never meant to be decoded, since the rows expect the
        // entry to be refused for its method while fine.txt beside it is read.
        RawZip::Entry unsupported{ .name = "wavpack.wv", .data = "????", .method = 97 };
        QVERIFY(add(QStringLiteral("method"), RawZip().add(unsupported).file("fine.txt", "fine")));
        // The extra field announces 0x28 = 40 bytes of content but only 5 follow, so it runs past
        // the end of its block. The lengths are given explicitly because the first literal
        // contains a zero byte.
        const QByteArray overrun = QByteArray("UT\x28\x00", 4)
            + QByteArray("\x01"
                         "abcd");
        QVERIFY(add(QStringLiteral("overrun"),
                    RawZip().add({ .name = "a.txt", .data = "a", .local_extra = overrun }).file("b.txt", "b")));
        // One name each with a line feed, an escape sequence, a carriage return and DEL.
        // control_characters_in_names follows them to the disk and to the screen.
        QVERIFY(add(QStringLiteral("control"),
                    RawZip()
                        .file("new\nline.txt", "n")
                        .file("esc\x1b[31mred.txt", "e")
                        .file("cr\rfake.txt", "c")
                        .file("del\x7f.txt", "d")));
        QVERIFY(add(QStringLiteral("traversal"), RawZip().file("../evil.txt", "x").file("ok.txt", "y")));
        QVERIFY(add(QStringLiteral("comment"), RawZip().file("c.txt", "c").comment("hello\r\ncomment\x1b[31m")));
        // The last argument is the system the entry claims to come from: 0 is MS-DOS and 3 is
        // Unix. Only the first name is both from DOS and wholly in capitals, so -L is to change
        // that one alone, while -LL changes all three.
        QVERIFY(add(QStringLiteral("upper"),
                    RawZip().file("README.TXT", "r", 0).file("Mixed.Txt", "m", 0).file("UNIX.TXT", "u", 3)));
        QVERIFY(add(QStringLiteral("cp866"), RawZip().file("\x8f\xe0\xa8\xa2\xa5\xe2.txt", "r", 0)));
        // "Архив отчётов" in CP866, read with the names
        QVERIFY(add(QStringLiteral("cp866-comment"),
                    RawZip()
                        .file("\x8f\xe0\xa8\xa2\xa5\xe2.txt", "r", 0)
                        .comment("\x80\xe0\xe5\xa8\xa2 \xae\xe2\xe7\xf1\xe2\xae\xa2")));
        QVERIFY(add(QStringLiteral("-dash"), ZipMaker().file(QStringLiteral("dash.txt"), "dash")));
        m_archives[QStringLiteral("notzip")] = path(QStringLiteral("notzip.zip"));
        write_file(m_archives[QStringLiteral("notzip")], "not a zip archive");
        m_archives[QStringLiteral("piece")] = path(QStringLiteral("piece.z01"));
        // Begins with the marker of a split archive, followed by the first 200 bytes of an
        // ordinary one. The program is to recognise the piece and say so instead of calling it
        // damaged.
        write_file(m_archives[QStringLiteral("piece")],
                   QByteArray("PK\x07\x08", 4) + read_file(m_archives[QStringLiteral("plain")]).left(200));
        // Registered but never written, for the row about an archive that is not there.
        m_archives[QStringLiteral("missing")] = path(QStringLiteral("missing.zip"));
        // The file is called plain.zip, so this path leads nowhere until the program adds the
        // suffix by itself.
        m_archives[QStringLiteral("plain-without-suffix")] = path(QStringLiteral("plain"));
        m_archives[QStringLiteral("a-file")] = path(QStringLiteral("notzip.zip"));
        m_archives[QStringLiteral("fifo")] = path(QStringLiteral("fifo.zip"));
        // Nothing ever writes to this FIFO, so opening it for reading in the ordinary way would
        // block for good. The row that uses it expects a prompt refusal.
        QCOMPARE(::mkfifo(QFile::encodeName(m_archives[QStringLiteral("fifo")]).constData(), 0600), 0);
        m_archives[QStringLiteral("folder")] = m_dir.path();
    }

    // Each row is one command line with the status and messages it must give. Statuses group the
    // outcomes: 1 for a warning, 2 for damage, 9 for an archive that cannot be opened, 10 for
    // wrong usage, 11 for names that match nothing, 81 for an unsupported method and 82 for
    // passwords.
    void statuses_and_output_data()
    {
        QTest::addColumn<QStringList>("arguments"); // %X: fixture X; %OUT: a new folder
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("out"); // contained in standard output; "=" first: all of it
        QTest::addColumn<QString>("err"); // contained in standard error
        QTest::addColumn<int>("err_lines"); // -1: any number

        QTest::newRow("extract") << QStringList{ "-d", "%OUT", "%plain" } << 0 << "  extracted: docs/a.txt\n"
                                 << "" << 0;
        QTest::newRow("list") << QStringList{ "-l", "%plain" } << 0 << "     3000  "
                              << "" << 0;
        // 5 + 3000 bytes, and the folder entry counts as one of the 3 files.
        QTest::newRow("list, totals") << QStringList{ "-l", "%plain" } << 0 << "     3005                     3 files\n"
                                      << "" << 0;
        QTest::newRow("verbose list") << QStringList{ "-v", "%plain" } << 0 << "       5  Defl:"
                                      << "" << 0;
        QTest::newRow("names only") << QStringList{ "-Z1", "%plain" } << 0 << "=docs/\ndocs/a.txt\nb.txt\n"
                                    << "" << 0;
        QTest::newRow("names in a code page")
            << QStringList{ "-Z1", "-O", "CP866", "%cp866" } << 0 << "=\u041f\u0440\u0438\u0432\u0435\u0442.txt\n"
            << "" << 0;
        QTest::newRow("names in a code page, judged")
            << QStringList{ "-Z1", "%cp866" } << 0 << "=\u041f\u0440\u0438\u0432\u0435\u0442.txt\n"
            << "" << 0;
        // The same bytes as in the rows above, read as another code page, give other letters. The
        // odd name is the point: it shows that the option was followed even where the program's
        // own judgement would have been better.
        QTest::newRow("names in a code page, the one given wins")
            << QStringList{ "-Z1", "-O", "CP1251", "%cp866" } << 0 << "=\u040f\u0430\u0401\u045e\u0490\u0432.txt\n"
            << "" << 0;
        // -I is for names from Unix. The fixture's entry is marked as made on DOS, so the option
        // must have no effect on it.
        QTest::newRow("names in a code page, -I leaves DOS names to the judgement")
            << QStringList{ "-Z1", "-I", "CP1251", "%cp866" } << 0 << "=\u041f\u0440\u0438\u0432\u0435\u0442.txt\n"
            << "" << 0;
        QTest::newRow("comment in the names' code page")
            << QStringList{ "-z", "%cp866-comment" } << 0
            << "\n\u0410\u0440\u0445\u0438\u0432 \u043e\u0442\u0447\u0451\u0442\u043e\u0432\n"
            << "" << 0;
        // The comment's CR LF comes out as a plain line feed, and its escape byte as "^[", so a
        // comment cannot send commands to the terminal.
        QTest::newRow("comment, escaped") << QStringList{ "-z", "%comment" } << 0 << "\nhello\ncomment^[[31m\n"
                                          << "" << 0;
        QTest::newRow("test") << QStringList{ "-t", "%plain" } << 0 << "No errors detected in compressed data of "
                              << "" << 0;
        QTest::newRow("test, damaged entry") << QStringList{ "-t", "%damaged" } << 2 << "At least one error"
                                             << "bad.txt: CRC error" << 1;
        QTest::newRow("test, extra field overruns its block")
            << QStringList{ "-t", "%overrun" } << 1 << "At least one warning"
            << "a.txt: bad extra field" << 1;
        QTest::newRow("test, unsupported method") << QStringList{ "-t", "%method" } << 81 << "testing: fine.txt"
                                                  << "unsupported compression method" << 1;
        // The leading "=" makes this exact: the five bytes of the entry and nothing else, not even
        // a final newline, as a pipe needs it.
        QTest::newRow("to standard output") << QStringList{ "-p", "%plain", "docs/a.txt" } << 0 << "=alpha"
                                            << "" << 0;
        QTest::newRow("to standard output, named")
            << QStringList{ "-c", "%plain", "docs/a.txt" } << 0 << " extracting: docs/a.txt\nalpha"
            << "" << 0;
        QTest::newRow("archive not found") << QStringList{ "-l", "%missing" } << 9 << "="
                                           << "cannot find or open" << 1;
        QTest::newRow("found without its suffix") << QStringList{ "-l", "%plain-without-suffix" } << 0 << "3 files"
                                                  << "" << 0;
        QTest::newRow("not an archive") << QStringList{ "-l", "%notzip" } << 9 << "="
                                        << "cannot read" << 1;
        // The refusal has to come from looking at the file's type, as an attempt to read would
        // wait for a writer.
        QTest::newRow("FIFO without a writer as the archive") << QStringList{ "-l", "%fifo" } << 9 << "="
                                                              << ": Not a regular file" << 1;
        QTest::newRow("folder as the archive") << QStringList{ "-d", "%OUT", "%folder" } << 9 << "="
                                               << ": Not a regular file" << 1;
        QTest::newRow("piece of a split archive") << QStringList{ "-l", "%piece" } << 3 << "="
                                                  << "several volumes" << 1;
        QTest::newRow("unknown option") << QStringList{ "-Y", "%plain" } << 10 << "="
                                        << "unknown option -Y; see brindle-unzip --help" << 1;
        QTest::newRow("unknown long option") << QStringList{ "--frobnicate", "%plain" } << 10 << "="
                                             << "--frobnicate" << 1;
        // Called with nothing at all the program explains itself and succeeds, whereas options
        // without an archive, as in the row after next but one, are an error.
        QTest::newRow("no arguments: the usage") << QStringList{} << 0 << "Usage: brindle-unzip"
                                                 << "" << 0;
        QTest::newRow("no archive") << QStringList{ "-o" } << 10 << "="
                                    << "no archive" << 1;
        QTest::newRow("option without its value") << QStringList{ "%plain", "-d" } << 10 << "="
                                                  << "-d" << 1;
        QTest::newRow("zipinfo format not supported") << QStringList{ "-Z7", "%plain" } << 10 << "="
                                                      << "-Z1" << 1;
        QTest::newRow("unknown character set") << QStringList{ "-O", "NO-SUCH-SET", "-l", "%plain" } << 10 << "="
                                               << "NO-SUCH-SET" << 1;
        QTest::newRow("ends options") << QStringList{ "-l", "--", "%-dash" } << 0 << "dash.txt"
                                      << "" << 0;
        QTest::newRow("no entry matches") << QStringList{ "-d", "%OUT", "%plain", "nothing.txt" } << 11 << ""
                                          << "caution: filename not matched:  nothing.txt" << 1;
        // The matching entry is extracted all the same, and 11 tells a script that one of its
        // names found nothing.
        QTest::newRow("one name of two matches")
            << QStringList{ "-d", "%OUT", "%plain", "b.txt", "nothing.txt" } << 11 << "extracted: b.txt"
            << "nothing.txt" << 1;
        // A listing is more lenient than extraction: with one of two names matched it ends with 0,
        // and with 11 only when nothing matches at all, as the next row shows. The unmatched name
        // is reported in both cases.
        QTest::newRow("listing, one name of two matches")
            << QStringList{ "-l", "%plain", "b.txt", "nothing.txt" } << 0 << " 1 file\n"
            << "nothing.txt" << 1;
        QTest::newRow("listing, nothing matches") << QStringList{ "-l", "%plain", "nothing.txt" } << 11 << " 0 files\n"
                                                  << "nothing.txt" << 1;
        // Two error lines, one for each entry. The status is 82 because no entry could be read; in
        // the next row a plain entry comes out and the same mistake gives 1.
        QTest::newRow("wrong password for every entry")
            << QStringList{ "-P", "wrong", "-d", "%OUT", "%secret" } << 82 << ""
            << "s1.txt: wrong password" << 2;
        QTest::newRow("wrong password, a plain entry extracted")
            << QStringList{ "-P", "wrong", "-d", "%OUT", "%mixed" } << 1 << "extracted: p.txt"
            << "wrong password" << 1;
        QTest::newRow("no terminal to ask for the password") << QStringList{ "-d", "%OUT", "%secret" } << 82 << ""
                                                             << "s2.txt: needs a password" << 2;
        // Also covers a value written directly after its option letter, without a space.
        QTest::newRow("right password") << QStringList{ "-Pright", "-d", "%OUT", "%secret" } << 0 << "extracted: s2.txt"
                                        << "" << 0;
        QTest::newRow("damaged entry among good ones")
            << QStringList{ "-d", "%OUT", "%damaged" } << 2 << "extracted: good2.txt"
            << "bad.txt: CRC error" << 1;
        // Naming good1.txt keeps the run away from bad.txt, whose checksum is wrong. What remains
        // is the warning about the lost directory, hence 1 and not 2.
        QTest::newRow("archive damaged, entries recovered")
            << QStringList{ "-d", "%OUT", "%cut", "good1.txt" } << 1 << "extracted: good1.txt"
            << "2 entries recovered" << 1;
        QTest::newRow("entry leading outside refused")
            << QStringList{ "-d", "%OUT", "%traversal" } << 1 << "extracted: ok.txt"
            << "../evil.txt: Unsafe path" << 1;
        QTest::newRow("unsupported method") << QStringList{ "-d", "%OUT", "%method" } << 81 << "extracted: fine.txt"
                                            << "wavpack.wv: unsupported" << 1;
        QTest::newRow("-L: names listed as written")
            << QStringList{ "-Z1", "-L", "%upper" } << 0 << "=readme.txt\nMixed.Txt\nUNIX.TXT\n"
            << "" << 0;
        QTest::newRow("-LL: every name listed in lower case")
            << QStringList{ "-l", "-LL", "%upper" } << 0 << "   mixed.txt\n"
            << "" << 0;
        QTest::newRow("-LL: verbose listing") << QStringList{ "-v", "-LL", "%upper" } << 0 << "  unix.txt\n"
                                              << "" << 0;
        QTest::newRow("-L: extracted under the name written")
            << QStringList{ "-L", "-d", "%OUT", "%upper" } << 0
            << "  extracted: readme.txt\n  extracted: Mixed.Txt\n  extracted: UNIX.TXT\n"
            << "" << 0;
        QTest::newRow("-LL: tested") << QStringList{ "-t", "-LL", "%upper" } << 0 << "testing: readme.txt"
                                     << "" << 0;
        // The pattern is in capitals, as the entry is stored, while the output shows the name in
        // lower case: -LL changes how names are written, not what has to be typed to select them
        // here.
        QTest::newRow("-LL: named before its data")
            << QStringList{ "-c", "-LL", "%upper", "UNIX.TXT" } << 0 << " extracting: unix.txt\nu"
            << "" << 0;
        QTest::newRow("destination is a file") << QStringList{ "-d", "%a-file", "%plain" } << 2 << ""
                                               << "cannot create extraction directory: " << 1;
    }

    void statuses_and_output()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QFETCH(int, err_lines);
        // The row's name is part of the folder's, so each row that uses %OUT starts with a folder
        // that does not exist yet.
        const Run r = run(expand(arguments, path(QStringLiteral("out-") + QTest::currentDataTag())));
        QVERIFY2(r.status == status, qPrintable(QStringLiteral("status %1; %2").arg(r.status).arg(r.err)));
        if (out.startsWith(QLatin1Char('='))) {
            QCOMPARE(r.out, out.mid(1));
        } else {
            QVERIFY2(r.out.contains(out), qPrintable(r.out));
        }
        // An empty text is contained in anything, so for rows without a message it is the line
        // count of 0 below that requires silence.
        QVERIFY2(r.err.contains(err), qPrintable(r.err));
        if (err_lines >= 0) {
            QVERIFY2(r.err.count(QLatin1Char('\n')) == err_lines, qPrintable(r.err));
        }
    }

    // Every kind of damage the reader works around is told, once, and the run ends with a
    // warning; an entry that cannot be read fails by itself; nothing readable is an error.
    void damage_is_told_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("arguments"); // the archive and -d OUT are added at the end
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("err");
        QTest::addColumn<int>("err_lines");
        QTest::addColumn<QStringList>("extracted");
        const QByteArray three = RawZip().file("a.txt", "a").file("b.txt", "b").file("c.txt", "c").bytes();
        // The end record is the last structure in the file, so searching backwards finds it.
        const qsizetype end_at = three.lastIndexOf("PK\x05\x06");
        QByteArray counted_five = three;
        // Offsets 8 and 10 of the end record hold the number of entries on this disk and in total,
        // two bytes each with the low byte first. Both are changed from 3 to 5 so that they still
        // agree with each other.
        counted_five[end_at + 8] = 5;
        counted_five[end_at + 10] = 5;
        const QStringList abc{ "a.txt", "b.txt", "c.txt" };
        const QString five = QStringLiteral("the end record counts 5 entries, the directory holds 3: all 3 read");
        QTest::newRow("wrong entry count") << counted_five << QStringList{} << 1 << five << 1 << abc;
        // This row and the next repeat the damage with -t and -l: the warning must not depend on
        // what is done with the entries, and no file may appear.
        QTest::newRow("wrong entry count, tested")
            << counted_five << QStringList{ "-t" } << 1 << five << 1 << QStringList{};
        QTest::newRow("wrong entry count, listed")
            << counted_five << QStringList{ "-l" } << 1 << five << 1 << QStringList{};
        QTest::newRow("comment past the end")
            << RawZip().file("a.txt", "a").comment("abc", 200).bytes() << QStringList{} << 1
            << "comment's length runs past the end" << 1 << QStringList{ "a.txt" };
        QTest::newRow("bytes in front") << QByteArray(100, '\x90') + three << QStringList{} << 1
                                        << "100 bytes before the archive" << 1 << abc;
        QTest::newRow("bytes after") << three + "junk" << QStringList{} << 1 << "4 bytes after the end" << 1 << abc;
        QTest::newRow("end record signature in the comment")
            << RawZip().file("a.txt", "a").comment(QByteArray("PK\x05\x06 look", 9)).bytes() << QStringList{} << 1
            << "a second end record" << 1 << QStringList{ "a.txt" };
        // -o lets the second entry replace the first without a question. One file is left at the
        // end, and the warning is the only sign that there were two entries.
        QTest::newRow("a name twice") << RawZip().file("d.txt", "1").file("d.txt", "2").bytes() << QStringList{ "-o" }
                                      << 1 << "as \"d.txt\"" << 1 << QStringList{ "d.txt" };

        // The only central record's name runs past the directory: its local header gives it.
        QByteArray name_past = RawZip().file("only.txt", "o").bytes();
        const qsizetype central_at = name_past.indexOf("PK\x01\x02");
        // Offset 28 of a central record is the low byte of the name's length. It grows from 8 to
        // 200, far more than the directory holds.
        name_past[central_at + 28] = char(200);
        QTest::newRow("name past the directory")
            << name_past << QStringList{} << 1 << "1 entry more found from their local headers" << 1
            << QStringList{ "only.txt" };
        QByteArray nothing = name_past;
        // The archive starts with its local header, so this spoils the third byte of that
        // signature and takes away the last way to find the entry.
        nothing[2] = 'X'; // and no local header either
        QTest::newRow("nothing readable") << nothing << QStringList{} << 3 << "Archive damaged" << 1 << QStringList{};
        QByteArray bad_signature = three;
        // The inner search finds the first central record, and the outer one starts a byte later
        // to find the second. Its signature is broken there, so b.txt is lost from the directory
        // but has to come out all the same.
        bad_signature[bad_signature.indexOf("PK\x01\x02", bad_signature.indexOf("PK\x01\x02") + 1) + 2] = 'X';
        QTest::newRow("a central record's signature wrong")
            << bad_signature << QStringList{} << 1 << "bytes that are no record" << 1 << abc;

        // Local headers that disagree with the directory: read as the directory says, and told.
        QTest::newRow("longer central names")
            << RawZip()
                   .add({ .name = "folder/a much longer name.txt", .data = QByteArray(100, 'x'), .local_name = "x" })
                   .file("next.txt", "n")
                   .bytes()
            << QStringList{} << 1 << "its local header gives another name" << 1
            << QStringList{ "folder/a much longer name.txt", "next.txt" };
        QByteArray other_method = three;
        // Offset 8 of a local header is the low byte of its compression method. The data is still
        // stored, so reading it correctly proves that the directory's word was taken.
        other_method[8] = 8; // the first local header says Deflate
        QTest::newRow("local method differs")
            << other_method << QStringList{} << 1 << "a.txt: its local header disagrees" << 1 << abc;

        // One entry's fault is its own.
        QTest::newRow("two records, one local header")
            << RawZip().file("a.txt", QByteArray(1000, 'a')).add({ .name = "b.txt", .shares_data_of = 0 }).bytes()
            << QStringList{} << 2 << "b.txt: Entries overlap" << -1 << QStringList{ "a.txt" };
        // The first entry takes 30 + 7 + 50 = 87 bytes and the second one's data starts at 124, so
        // a cut at half the file falls among the 500 bytes of two.txt. The first entry is whole
        // and the second has only part of its data.
        const QByteArray two
            = RawZip().file("one.txt", QByteArray(50, '1')).file("two.txt", QByteArray(500, '2')).bytes();
        QTest::newRow("cut download") << two.left(two.size() / 2) << QStringList{} << 2
                                      << "two.txt: The archive ends inside this item" << -1 << QStringList{ "one.txt" };
    }

    void damage_is_told()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, err);
        QFETCH(int, err_lines);
        QFETCH(QStringList, extracted);
        const QString archive = path(QStringLiteral("damage-") + QTest::currentDataTag() + QStringLiteral(".zip"));
        const QString out = path(QStringLiteral("damage-out-") + QTest::currentDataTag());
        write_file(archive, bytes);
        // -q leaves out the ordinary progress output. The folder is passed even for -t and -l,
        // which must leave it alone: these rows expect no files.
        const Run r = run(QStringList(arguments) << QStringLiteral("-q") << archive << QStringLiteral("-d") << out);
        QVERIFY2(r.status == status, qPrintable(QStringLiteral("status %1; %2").arg(r.status).arg(r.err)));
        QVERIFY2(r.err.contains(err), qPrintable(r.err));
        if (err_lines >= 0) {
            QVERIFY2(r.err.count(QLatin1Char('\n')) == err_lines, qPrintable(r.err));
        }
        QStringList found;
        // A folder that was never made gives an empty iteration, so rows that extract nothing need
        // no case of their own.
        QDirIterator files(out, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            found << QDir(out).relativeFilePath(files.next());
        }
        // Folders are read in no particular order, so the expected lists are written sorted and
        // the found one is brought into the same order.
        found.sort();
        QCOMPARE(found, extracted);
    }

    void help_documents_every_status()
    {
        const Run r = run({ QStringLiteral("--help") });
        QCOMPARE(r.status, 0);
        QVERIFY(r.out.startsWith(QStringLiteral("Usage: brindle-unzip")));
        // Each status has to begin a line of its own in the help. The number is padded to two
        // places, so 0 is looked for as a line break, three spaces, "0" and two spaces, and 10
        // with two spaces before it. The statuses 4 to 7 share one line and are checked
        // separately.
        for (const int status : { 0, 1, 2, 3, 9, 10, 11, 50, 51, 80, 81, 82 }) {
            QVERIFY2(r.out.contains(QStringLiteral("\n  %1  ").arg(status, 2)), qPrintable(QString::number(status)));
        }
        QVERIFY(r.out.contains(QStringLiteral("4-7")));
        const Run v = run({ QStringLiteral("--version") });
        QCOMPARE(v.status, 0);
        QVERIFY(v.out.startsWith(QStringLiteral("brindle-unzip ")));
    }

    void extracts_with_options_data()
    {
        QTest::addColumn<QStringList>("arguments"); // -d and a folder are added at the end
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        QTest::newRow("everything") << QStringList{ "%plain" } << QStringList{ "docs/a.txt", "b.txt" } << QStringList{};
        QTest::newRow("junk folders") << QStringList{ "-j", "%plain" } << QStringList{ "a.txt", "b.txt" }
                                      << QStringList{ "docs" };
        QTest::newRow("grouped flags") << QStringList{ "-jq", "%plain" } << QStringList{ "a.txt", "b.txt" }
                                       << QStringList{ "docs" };
        QTest::newRow("named entry") << QStringList{ "%plain", "b.txt" } << QStringList{ "b.txt" }
                                     << QStringList{ "docs" };
        QTest::newRow("wildcard") << QStringList{ "%plain", "docs/*" } << QStringList{ "docs/a.txt" }
                                  << QStringList{ "b.txt" };
        // The pattern has to match the whole stored name, so "[ab].txt" picks b.txt but not
        // docs/a.txt.
        QTest::newRow("bracket") << QStringList{ "%plain", "[ab].txt" } << QStringList{ "b.txt" }
                                 << QStringList{ "docs" };
        // Within the brackets "!" turns the range round: the "a" of a.txt is outside b to z and
        // therefore matches.
        QTest::newRow("bracket range, negated")
            << QStringList{ "%plain", "docs/[!b-z]*" } << QStringList{ "docs/a.txt" } << QStringList{ "b.txt" };
        // Excluding "docs/" takes out the entry of the folder alone. The file inside is still
        // extracted, and its folder is made because the file needs it.
        QTest::newRow("excluded") << QStringList{ "%plain", "-x", "b.txt", "docs/" } << QStringList{ "docs/a.txt" }
                                  << QStringList{ "b.txt" };
        // The list after -x goes on until the next option. Here -q ends it, as the archive would
        // otherwise be taken for one more pattern.
        QTest::newRow("excluded by wildcard") << QStringList{ "-x", "*.txt", "-q", "%plain" } << QStringList{ "docs" }
                                              << QStringList{ "docs/a.txt", "b.txt" };
        QTest::newRow("any case with -C")
            << QStringList{ "-C", "%plain", "B.TXT" } << QStringList{ "b.txt" } << QStringList{ "docs" };
        QTest::newRow("lower case from ms-dos")
            << QStringList{ "-L", "%upper" } << QStringList{ "readme.txt", "Mixed.Txt", "UNIX.TXT" }
            << QStringList{ "README.TXT" };
        QTest::newRow("lower case, every name")
            << QStringList{ "-LL", "%upper" } << QStringList{ "readme.txt", "mixed.txt", "unix.txt" }
            << QStringList{ "UNIX.TXT" };
        QTest::newRow("names in a code page")
            << QStringList{ "-O", "CP866", "%cp866" } << QStringList{ "\u041f\u0440\u0438\u0432\u0435\u0442.txt" }
            << QStringList{};
    }

    void extracts_with_options()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        const QString out = path(QStringLiteral("opt-") + QTest::currentDataTag());
        // The destination is added after whatever the row has, so these rows also show that -d is
        // accepted behind the archive, the names and a list of exclusions.
        const Run r = run(expand(arguments, out) << QStringLiteral("-d") << out);
        QCOMPARE(r.status, 0);
        QCOMPARE(r.err, QString());
        for (const QString& p : present) {
            QVERIFY2(QFileInfo::exists(out + QLatin1Char('/') + p), qPrintable(p));
        }
        for (const QString& a : absent) {
            QVERIFY2(!QFileInfo::exists(out + QLatin1Char('/') + a), qPrintable(a));
        }
    }

    void existing_files_data()
    {
        // Each row says how one option treats three situations: a file older than the entry, one
        // newer than it, and one that is not there.
        QTest::addColumn<QString>("option");
        QTest::addColumn<QByteArray>("old_b"); // what b.txt ends as, when it was older than the entry
        QTest::addColumn<QByteArray>("new_a"); // docs/a.txt, when it was newer
        QTest::addColumn<bool>("missing_made"); // whether a missing file is extracted
        QTest::addColumn<int>("status"); // 1: an existing file was kept without being asked
        const QByteArray archived_b(3000, 'b');
        QTest::newRow("-o overwrites") << "-o" << archived_b << QByteArray("alpha") << true << 0;
        QTest::newRow("-n keeps") << "-n" << QByteArray("old") << QByteArray("newer") << true << 0;
        // With nobody to ask, both files are kept as with -n, but the user did not choose that, so
        // the run ends with a warning.
        QTest::newRow("no terminal keeps, warns") << "" << QByteArray("old") << QByteArray("newer") << true << 1;
        // The "o" answers the question that would otherwise come before b.txt is replaced. The
        // newer docs/a.txt is kept because of its time, in spite of the "o".
        QTest::newRow("-u updates older, makes missing") << "-uo" << archived_b << QByteArray("newer") << true << 0;
        QTest::newRow("-f freshens older, makes nothing") << "-fo" << archived_b << QByteArray("newer") << false << 0;
    }

    void existing_files()
    {
        QFETCH(QString, option);
        QFETCH(QByteArray, old_b);
        QFETCH(QByteArray, new_a);
        QFETCH(bool, missing_made);
        QFETCH(int, status);
        const QString out = path(QStringLiteral("exist-") + QTest::currentDataTag());
        write_file(out + QStringLiteral("/b.txt"), "old");
        write_file(out + QStringLiteral("/docs/a.txt"), "newer");
        const auto set_time = [&](const QString& name, qint64 seconds) {
            // Access and modification time, both set to the same second.
            const struct timespec times[2] = { { time_t(seconds), 0 }, { time_t(seconds), 0 } };
            QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(out + name).constData(), times, 0), 0);
        };
        // One file is put far before the time stored for the entry and the other a year into the
        // future, so the comparison comes out the same whenever the tests run.
        set_time(QStringLiteral("/b.txt"), 946684800); // 2000
        set_time(QStringLiteral("/docs/a.txt"), QDateTime::currentSecsSinceEpoch() + 3600 * 24 * 365);
        QStringList arguments{ QStringLiteral("-d"), out, m_archives[QStringLiteral("plain")] };
        if (!option.isEmpty()) {
            arguments.prepend(option);
        }
        const Run r = run(arguments);
        QCOMPARE(r.status, status);
        QCOMPARE(read_file(out + QStringLiteral("/b.txt")), old_b);
        QCOMPARE(read_file(out + QStringLiteral("/docs/a.txt")), new_a);
        // the plain archive once more, into a folder that lacks b.txt
        QFile::remove(out + QStringLiteral("/b.txt"));
        // The status is the same as before: docs/a.txt is still there, so the row without an
        // option has again a file it must keep without asking.
        QCOMPARE(run(arguments).status, status);
        QCOMPARE(QFileInfo::exists(out + QStringLiteral("/b.txt")), missing_made);
    }

    // Names with control characters are written with "_" and shown escaped: nothing the program
    // prints can move the cursor, recolour the terminal or fake a line.
    void control_characters_in_names()
    {
        const QString out = path(QStringLiteral("control"));
        const QString archive = m_archives[QStringLiteral("control")];
        Run r = run({ QStringLiteral("-d"), out, archive });
        // Extracting under a changed name counts as a warning, so the run does not end with 0
        // although all four files were written.
        QCOMPARE(r.status, 1);
        QCOMPARE(QDir(out).entryList(QDir::Files, QDir::Name),
                 (QStringList{ "cr_fake.txt", "del_.txt", "esc_[31mred.txt", "new_line.txt" }));
        // On the screen a control character appears as a caret and a letter (line feed as ^J), on
        // disk as an underscore. The message has both forms, so the user can connect the file with
        // the entry.
        QVERIFY2(r.err.contains(QStringLiteral("warning: new^Jline.txt: extracted as new_line.txt")),
                 qPrintable(r.err));
        // The count would be higher if the line feed or carriage return in a name had been printed
        // as it is.
        QCOMPARE(r.out.count(QLatin1Char('\n')), 5); // the archive's name, then one line per entry
        QCOMPARE(r.err.count(QLatin1Char('\n')), 4);
        Run listed = run({ QStringLiteral("-v"), archive });
        for (const QString& shown :
             QStringList{ "new^Jline.txt", "esc^[[31mred.txt", "cr^Mfake.txt", "del\\x7f.txt" }) {
            QVERIFY2(listed.out.contains(shown), qPrintable(shown));
            QVERIFY2(r.out.contains(QStringLiteral("  extracted: ") + shown), qPrintable(shown));
        }
        const QString everything = r.out + r.err + listed.out + listed.err;
        // Covers all output of both runs. The line feed is the one control character allowed, so
        // even a carriage return or a tab would fail.
        for (const QChar c : everything) {
            QVERIFY2(c == QLatin1Char('\n') || (c.unicode() >= 0x20 && c.unicode() != 0x7f), "a raw control character");
        }
    }

    // Paths and patterns go to the system as the bytes they were given as.
    void paths_are_bytes()
    {
        const QByteArray base = QFile::encodeName(m_dir.path());
        // The byte FF occurs nowhere in valid UTF-8, so a program that turned its arguments into
        // text and back would look for another file.
        const QByteArray archive = base + "/arch\xff.zip";
        // A second name for the existing archive, made by the system call directly because the
        // name has to be given as raw bytes.
        QCOMPARE(::link(QFile::encodeName(m_archives[QStringLiteral("plain")]).constData(), archive.constData()), 0);
        const QByteArray out = base + "/out\xfd";
        Run r = run_bytes({ "-d", out, archive });
        QCOMPARE(r.status, 0);
        struct stat st
        {
        };
        QCOMPARE(::stat((out + "/docs/a.txt").constData(), &st), 0);

        // an entry whose stored name is Latin-1, chosen by a Latin-1 pattern
        const QByteArray latin1 = base + "/latin1.zip";
        QVERIFY(RawZip().file("caf\xe9.txt", "coffee").file("tea.txt", "tea").write(QFile::decodeName(latin1)));
        r = run_bytes({ "-d", out + "/latin1", latin1, "caf\xe9.txt" });
        QCOMPARE(r.status, 0);
        // One extracted entry, and tea.txt absent below, show that the pattern's single byte E9
        // matched the stored name and did not act as a wildcard.
        QCOMPARE(r.out.count(QStringLiteral("extracted:")), 1);
        QCOMPARE(::stat((out + "/latin1/tea.txt").constData(), &st), -1);
        // Done here by bytes, since the cleanup of the temporary folder goes through Qt, which
        // cannot name these paths.
        remove_tree(out);
        QCOMPARE(::unlink(archive.constData()), 0);
    }

    // A full disk (here the file size limit) ends the run at once, with one line naming the folder
    // and the cause, and leaves nothing half written.
    void full_disk_ends_the_run()
    {
        const QString archive = path(QStringLiteral("three.zip"));
        QVERIFY(ZipMaker()
                    .file(QStringLiteral("sub/one.bin"), QByteArray(1024 * 1024, '1'))
                    .file(QStringLiteral("sub/two.bin"), QByteArray(1024 * 1024, '2'))
                    .file(QStringLiteral("three.bin"), QByteArray(1024 * 1024, '3'))
                    .write(archive));
        const QString out = path(QStringLiteral("full"));
        const Run r = run({ QStringLiteral("-d"), out, archive }, [] {
            ::signal(SIGXFSZ, SIG_IGN);
            // Each entry is 1 MiB and files may grow to 512 KiB, so the first one fails half way.
            // SIGXFSZ is ignored beforehand, and stays ignored across exec, because it would
            // otherwise kill the program before it could see the failed write.
            const rlimit limit{ 512 * 1024, 512 * 1024 };
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
        QCOMPARE(r.status, 50);
        // The whole of standard error is compared: three entries would fail alike, so a single
        // line proves that the run did not go on to the others.
        QCOMPARE(r.err, QStringLiteral("brindle-unzip: cannot write into %1/sub: Disk full\n").arg(out));
        QVERIFY(!r.out.contains(QStringLiteral("extracted")));
        // Hidden files are included, as a forgotten temporary file would have a name starting with
        // a dot.
        QCOMPARE(QDir(out + QStringLiteral("/sub")).entryList(QDir::Files | QDir::Hidden), QStringList());
        QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // Entries that claim more room than any disk has (four of 256 TiB behind a small file) are
    // not written at all; those that files already there leave out are not counted.
    void room_checked_before_writing_data()
    {
        QTest::addColumn<QStringList>("arguments"); // after the archive; -d and a folder follow
        QTest::addColumn<bool>("there"); // stand-ins for the large entries, newer than them, are there
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("present"); // files in the folder afterwards
        const QStringList stand_ins{ "data/big1.bin", "data/big2.bin", "data/big3.bin", "data/big4.bin" };
        // The check comes before anything is made, so not even the destination folder may exist.
        QTest::newRow("more than is free") << QStringList{} << false << 50 << QStringList{ "<no folder>" };
        QTest::newRow("-o: replaced files count") << QStringList{ "-o" } << true << 50 << stand_ins;
        QTest::newRow("-n: kept files do not count")
            << QStringList{ "-n" } << true << 0 << QStringList(stand_ins) + QStringList{ "small.txt" };
        QTest::newRow("nobody to ask: kept files do not count")
            << QStringList{} << true << 1 << QStringList(stand_ins) + QStringList{ "small.txt" };
        QTest::newRow("-u: files as new do not count")
            << QStringList{ "-u" } << true << 0 << QStringList(stand_ins) + QStringList{ "small.txt" };
        // Nothing is extracted, yet the folder itself is expected: an empty list here means a
        // folder without files, which is different from "<no folder>".
        QTest::newRow("-f: nothing there to freshen") << QStringList{ "-f" } << false << 0 << QStringList{};
        QTest::newRow("the small entry alone")
            << QStringList{ "small.txt" } << false << 0 << QStringList{ "small.txt" };
        QTest::newRow("the large entries excluded")
            << QStringList{ "-x", "data/*" } << false << 0 << QStringList{ "small.txt" };
    }

    void room_checked_before_writing()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, there);
        QFETCH(int, status);
        QFETCH(QStringList, present);
        const QString archive = path(QStringLiteral("claims.zip"));
        RawZip zip;
        zip.file("small.txt", "small file");
        for (int i = 1; i <= 4; ++i) {
            // 1 << 48 bytes are 256 TiB. Four of them make 2 to the power of 50, the 1.0 PiB that
            // the message has to show; the 10 bytes of small.txt do not change the rounded figure.
            zip.claimed("data/big" + QByteArray::number(i) + ".bin", quint64{ 1 } << 48);
        }
        QVERIFY(zip.write(archive));
        const QString out = path(QStringLiteral("room-") + QString::fromLatin1(QTest::currentDataTag()));
        if (there) {
            for (int i = 1; i <= 4; ++i) {
                const QString stand_in = out + QStringLiteral("/data/big%1.bin").arg(i);
                write_file(stand_in, "stand-in");
                // Later than the time stored for the entries, so -u sees nothing to update.
                const struct timespec later[2] = { { 1900000000, 0 }, { 1900000000, 0 } }; // 2030
                QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(stand_in).constData(), later, 0), 0);
            }
        }

        const Run r
            = run(QStringList{ QStringLiteral("-q"), archive } + arguments + QStringList{ QStringLiteral("-d"), out });

        QVERIFY2(r.status == status, qPrintable(QStringLiteral("status %1; %2").arg(r.status).arg(r.err)));
        // The exact number of bytes and the free space are matched only by their form, since the
        // free space depends on the machine. The rounded need is fixed, and the anchors at both
        // ends require that this is the only line.
        if (status == 50) {
            // One line: what the files need, exactly and roughly, and what is free.
            const QRegularExpression line(QStringLiteral("^brindle-unzip: not enough room in %1: the files need "
                                                         "\\d+ bytes \\(1\\.0 PiB\\), \\d+(\\.\\d)? [KMGTPE]?i?B is "
                                                         "free\\n$")
                                              .arg(QRegularExpression::escape(out)));
            QVERIFY2(line.match(r.err).hasMatch(), qPrintable(r.err));
        } else {
            QVERIFY2(!r.err.contains(QStringLiteral("room")), qPrintable(r.err));
        }
        QStringList found;
        QDirIterator files(out, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            found << QDir(out).relativeFilePath(files.next());
        }
        found.sort();
        // The special text keeps apart a folder that is empty and one that was never made, which
        // would both give an empty list.
        QCOMPARE(QFileInfo::exists(out) ? found : QStringList{ "<no folder>" }, present);
        for (const QString& stand_in : found.filter(QStringLiteral("big"))) {
            QCOMPARE(read_file(out + QLatin1Char('/') + stand_in), QByteArray("stand-in"));
        }
    }

    void times_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<bool>("folder_time");
        QTest::addColumn<bool>("file_time");
        QTest::newRow("both restored") << "" << true << true;
        QTest::newRow("-D: not on folders") << "-D" << false << true;
        QTest::newRow("-DD: on nothing") << "-DD" << false << false;
    }

    void times()
    {
        QFETCH(QString, option);
        QFETCH(bool, folder_time);
        QFETCH(bool, file_time);
        const QString archive = path(QStringLiteral("times.zip"));
        RawZip raw; // every entry stored on 2024-05-17
        // The mode carries the directory type (040000) as well as the permissions, 755.
        raw.add({ .name = "folder/", .unix_mode = 040755 });
        QVERIFY(raw.file("folder/file.txt", "f").write(archive));
        const QString out = path(QStringLiteral("times-") + QTest::currentDataTag());
        QStringList arguments{ QStringLiteral("-d"), out, archive };
        if (!option.isEmpty()) {
            arguments.prepend(option);
        }
        QCOMPARE(run(arguments).status, 0);
        // Comparing the year is enough to tell a restored time from a fresh one, and a day in May
        // is far enough from New Year for the time zone not to matter.
        const auto stored_year
            = [&](const QString& name) { return QFileInfo(out + name).lastModified().date().year() == 2024; };
        // The folder's time is the harder one: writing a file into a folder changes the folder's
        // own time, so it can only be restored once its contents are in place.
        QCOMPARE(stored_year(QStringLiteral("/folder")), folder_time);
        QCOMPARE(stored_year(QStringLiteral("/folder/file.txt")), file_time);
    }

    void archive_time_and_owner()
    {
        // -T: the archive takes its newest entry's time
        const QString archive = path(QStringLiteral("timed.zip"));
        ZipMaker::Entry old_entry{ .name = QStringLiteral("old.txt"), .data = "o" };
        // The older time is set on the first entry and the newer on the second, and the archive
        // must end up with the newer, 1200000000.
        old_entry.mtime = QDateTime::fromSecsSinceEpoch(1000000000);
        ZipMaker::Entry new_entry{ .name = QStringLiteral("new.txt"), .data = "n" };
        new_entry.mtime = QDateTime::fromSecsSinceEpoch(1200000000);
        QVERIFY(ZipMaker().add(old_entry).add(new_entry).write(archive));
        Run r = run({ QStringLiteral("-T"), archive });
        QCOMPARE(r.status, 0);
        QCOMPARE(QFileInfo(archive).lastModified().toSecsSinceEpoch(), 1200000000);

        // -K keeps the set-user-ID bit, -X the recorded owner (as root only)
        const QString special = path(QStringLiteral("special.zip"));
        // An extra field "ux" with 0x0b = 11 bytes of content: a version, the size 4 and the user
        // number, the size 4 and the group number. Numbers have their low byte first, so E1 10 is
        // 0x10E1 = 4321. The lengths are given because of the zero bytes inside.
        const QByteArray owner = QByteArray("ux\x0b\x00\x01\x04", 6) + QByteArray("\xe1\x10\x00\x00\x04", 5)
            + QByteArray("\xe2\x10\x00\x00", 4); // uid 4321, gid 4322
        // The mode 0104755 is a regular file (0100000) with the set-user-ID bit (04000) and
        // permissions 755.
        QVERIFY(
            RawZip().add({ .name = "tool", .data = "t", .unix_mode = 0104755, .local_extra = owner }).write(special));
        const QString plain_out = path(QStringLiteral("special-plain"));
        const QString kept_out = path(QStringLiteral("special-kept"));
        QCOMPARE(run({ QStringLiteral("-d"), plain_out, special }).status, 0);
        QCOMPARE(run({ QStringLiteral("-KX"), QStringLiteral("-d"), kept_out, special }).status, 0);
        // The mask 07000 picks the set-user-ID, set-group-ID and sticky bits. Without -K all three
        // must be gone, so that an archive does not install a privileged program unasked.
        QCOMPARE(mode_of(plain_out + QStringLiteral("/tool")) & 07000, mode_t(0));
        QCOMPARE(mode_of(kept_out + QStringLiteral("/tool")) & 07000, mode_t(04000));
        // An ordinary user cannot give files away, so ownership is examined as root only. The run
        // without -X is checked as well: its file belongs to root, who ran it.
        if (::geteuid() == 0) {
            QCOMPARE(QFileInfo(kept_out + QStringLiteral("/tool")).ownerId(), 4321u);
            QCOMPARE(QFileInfo(kept_out + QStringLiteral("/tool")).groupId(), 4322u);
            QCOMPARE(QFileInfo(plain_out + QStringLiteral("/tool")).ownerId(), 0u);
        }
    }

    void questions_at_a_terminal()
    {
        const QString plain = m_archives[QStringLiteral("plain")];
        const QString secret = m_archives[QStringLiteral("secret")];
        const QString out = path(QStringLiteral("tty"));
        // Both files of the archive are there already, so there is something to ask about each of
        // them.
        write_file(out + QStringLiteral("/b.txt"), "old");
        write_file(out + QStringLiteral("/docs/a.txt"), "old");
        // "no" for the first question, then "all": the second file is replaced without asking
        Run r = run_at_terminal({ QStringLiteral("-d"), out, plain },
                                { { QStringLiteral("[c]ancel"), "n\n" }, { QStringLiteral("[c]ancel"), "a\n" } });
        QCOMPARE(r.status, 0);
        // One question for docs/a.txt, answered with no, and one for b.txt, answered with all. The
        // contents checked next show that each answer applied to the right file.
        QCOMPARE(r.out.count(QStringLiteral("[c]ancel")), 2);
        QCOMPARE(read_file(out + QStringLiteral("/docs/a.txt")), QByteArray("old"));
        QCOMPARE(read_file(out + QStringLiteral("/b.txt")), QByteArray(3000, 'b'));

        // cancel stops the run
        r = run_at_terminal({ QStringLiteral("-d"), out, plain }, { { QStringLiteral("[c]ancel"), "c\n" } });
        // The same status as for a run ended by a stop signal: 80 stands for a run that the user
        // broke off.
        QCOMPARE(r.status, 80);

        // a wrong password, asked again, then the right one; never echoed
        const QString secret_out = path(QStringLiteral("tty-secret"));
        // The second answer waits for another "Password" after the first, so it is typed only once
        // the program has asked again.
        r = run_at_terminal({ QStringLiteral("-d"), secret_out, secret },
                            { { QStringLiteral("Password"), "nope\n" }, { QStringLiteral("Password"), "right\n" } });
        QCOMPARE(r.status, 0);
        QVERIFY(!r.out.contains(QStringLiteral("nope")));
        // A terminal shows the end of a typed line as a carriage return and a line feed, so
        // "right" followed by a carriage return is what an echoed answer would look like.
        QVERIFY(!r.out.contains(QStringLiteral("right\r")));
        // Two answers were typed, a wrong and a right one, and both files came out: the right
        // password was kept for the second entry.
        QCOMPARE(read_file(secret_out + QStringLiteral("/s1.txt")), QByteArray("one"));
        QCOMPARE(read_file(secret_out + QStringLiteral("/s2.txt")), QByteArray("two"));
    }

    void echo_restored_at_the_password_prompt_data()
    {
        QTest::addColumn<int>("signal_number"); // 0: end of input instead
        QTest::addColumn<int>("status");
        QTest::newRow("SIGINT") << int(SIGINT) << 80;
        QTest::newRow("SIGTERM") << int(SIGTERM) << 80;
        QTest::newRow("SIGHUP") << int(SIGHUP) << 80;
        // Without a signal the run is not broken off; it merely has no password for any entry,
        // hence 82 instead of 80.
        QTest::newRow("end of input") << 0 << 82;
    }

    void echo_restored_at_the_password_prompt()
    {
        QFETCH(int, signal_number);
        QFETCH(int, status);
        const QString out = path(QStringLiteral("echo-") + QTest::currentDataTag());
        bool echo_off_while_asking = false;
        // The callback runs again and again while the prompt stays on the screen, and this makes
        // sure that the signal or the key is sent once.
        bool acted = false;
        termios after{};
        const Run r = run_at_terminal(
            { QStringLiteral("-d"), out, m_archives[QStringLiteral("secret")] }, {},
            [&](pid_t child, int master, const QByteArray& shown) {
                if (acted || !shown.contains("Password")) {
                    return;
                }
                acted = true;
                termios now{};
                // The master end reports the settings of the terminal the program uses, so the
                // test can see whether echo is off at the very moment it asks.
                echo_off_while_asking = ::tcgetattr(master, &now) == 0 && (now.c_lflag & ECHO) == 0;
                if (signal_number != 0) {
                    ::kill(child, signal_number);
                } else {
                    QVERIFY(::write(master, "\x04", 1) == 1); // Ctrl+D at the first prompt
                    // Leaves time for the first end of input to be taken in and the second
                    // question to be asked, so the two key presses are not swallowed by one
                    // prompt.
                    QThread::msleep(200);
                    QVERIFY(::write(master, "\x04", 1) == 1); // and at the second
                }
            },
            &after);
        // Without this a program that never asked would leave the other flags at their starting
        // values and fail with a less telling message.
        QVERIFY(acted);
        QVERIFY(echo_off_while_asking);
        QCOMPARE(r.status, status);
        // A shell left without echo would hide everything typed after the program, so the setting
        // has to be back however the prompt ended.
        QVERIFY((after.c_lflag & ECHO) != 0);
        QVERIFY(!QFileInfo::exists(out + QStringLiteral("/s1.txt")));
    }

    void stop_signal_mid_entry_data()
    {
        QTest::addColumn<int>("signal_number");
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGHUP") << int(SIGHUP);
        QTest::newRow("SIGKILL, swept by the next run") << int(SIGKILL);
    }

    // The entry being written when a stop signal comes is abandoned: its temporary file goes, the
    // file it would have replaced stays as it was. A run killed outright cannot clean up; the next
    // run into the folder removes what it left.
    void stop_signal_mid_entry()
    {
        QFETCH(int, signal_number);
        const QString archive = big_archive();
        QVERIFY(!archive.isEmpty());
        const QString out = path(QStringLiteral("stop-") + QTest::currentDataTag());
        // The file the big entry would replace. Its old content is the proof that an unfinished
        // entry never takes its place.
        write_file(out + QStringLiteral("/big.bin"), "old");
        const QList<QByteArray> arguments{ "-o", "-d", QFile::encodeName(out), QFile::encodeName(archive) };
        // -2 means "not caught yet". wait_for returns -1 or a real exit status, so no outcome of a
        // run can be confused with it.
        int status = -2;
        // On a fast machine the entry may be written before it is noticed, so the run is repeated
        // up to five times.
        for (int attempt = 0; attempt < 5 && status == -2; ++attempt) {
            const pid_t child = start(arguments);
            bool caught = false;
            // 20000 looks half a millisecond apart, at least 10 seconds for one attempt.
            for (int waited = 0; waited < 20000 && !caught; ++waited) {
                caught = stopped_mid_entry(child, out, big_size);
                if (!caught) {
                    // Also reaps the child, so nothing is left over before the next attempt.
                    if (::waitpid(child, nullptr, WNOHANG) == child) {
                        break; // done before it could be caught: once more
                    }
                    ::usleep(500);
                }
            }
            // A run that got through has put the new big.bin in place, so the old content is
            // restored before trying again.
            if (!caught) {
                write_file(out + QStringLiteral("/big.bin"), "old");
                continue;
            }
            ::kill(child, signal_number);
            ::kill(child, SIGCONT);
            // The signal was sent while the child stood still and is waiting when SIGCONT lets it
            // go on, so it arrives with most of the entry still unwritten.
            status = wait_for(child);
        }
        QVERIFY2(status != -2, "never caught in the middle of the entry");
        QCOMPARE(read_file(out + QStringLiteral("/big.bin")), QByteArray("old"));
        if (signal_number != SIGKILL) {
            QCOMPARE(status, 80);
            // nor any folder made for the entries after it
            QCOMPARE(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                     QStringList{ "big.bin" });
            QDir(out).removeRecursively();
            return;
        }
        // Killed by the signal and therefore without an exit status. It had no chance to clean up,
        // so one temporary file is expected to be there.
        QCOMPARE(status, -1);
        QCOMPARE(temporaries_in(out).size(), 1);
        // The same command again, now undisturbed: it must finish the entry and also sweep away
        // what the killed run left.
        QCOMPARE(run({ QStringLiteral("-oq"), QStringLiteral("-d"), out, archive }).status, 0);
        QCOMPARE(temporaries_in(out), QStringList());
        QCOMPARE(QFileInfo(out + QStringLiteral("/big.bin")).size(), big_size);
        QDir(out).removeRecursively();
    }

    void few_open_files_data()
    {
        QTest::addColumn<int>("limit"); // on open files, in the program only
        QTest::addColumn<int>("status");
        // standard input and output, the archive, the destination, a folder in it and a file
        QTest::newRow("seven: everything, one entry at a time") << 7 << 0;
        QTest::newRow("eight") << 8 << 0;
        // The three standard descriptors leave room for two more, which is not enough to hold the
        // archive and the destination and write a file as well.
        QTest::newRow("five: one line says why it cannot go on") << 5 << 2;
    }

    // A low limit on open files slows the run down to one entry at a time, with no folder kept
    // open beyond the one in use, but every entry comes out; below what even that needs, the run
    // ends with one line that names the cause.
    void few_open_files()
    {
        QFETCH(int, limit);
        QFETCH(int, status);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        QSKIP("the sanitizers' runtime needs descriptors of its own, which a limit of a few files leaves no room for");
#endif
        const QString archive = path(QStringLiteral("spread.zip"));
        // Written by the first row and used again by the others.
        if (!QFileInfo::exists(archive)) {
            ZipMaker maker;
            for (int i = 0; i < 300; ++i) {
                // Five top folders with seven folders each, so entries that follow each other lie
                // in different folders: number 12 is top2/mid5/f12.txt, number 13 is
                // top3/mid6/f13.txt. A program that kept folders open would soon run out of
                // descriptors. Stored and deflated entries alternate.
                maker.file(QStringLiteral("top%1/mid%2/f%3.txt").arg(i % 5).arg(i % 7).arg(i), QByteArray::number(i),
                           i % 2 == 0 ? ZipMaker::Method::Stored : ZipMaker::Method::Deflated);
            }
            QVERIFY(maker.write(archive));
        }
        const QString out = path(QStringLiteral("few-") + QString::number(limit));
        const QList<QByteArray> arguments{ "-q", "-o", "-d", QFile::encodeName(out), QFile::encodeName(archive) };
        // The limit has to be known at compile time, so the row's number is turned into one of
        // three instantiations. Any number other than 5 and 7 ends up as 8, so a row with a new
        // limit needs a branch here too.
        const Run r = run_bytes(arguments,
                                limit == 5       ? with_open_file_limit<5>
                                    : limit == 7 ? with_open_file_limit<7>
                                                 : with_open_file_limit<8>);
        QVERIFY2(r.status == status, qPrintable(QStringLiteral("status %1; %2").arg(r.status).arg(r.err)));
        qsizetype files = 0;
        for (QDirIterator it(out, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext(); it.next()) {
            ++files;
        }
        if (status == 0) {
            QCOMPARE(r.err, QString());
            // All 300 have to be there: a low limit may cost speed but no entry.
            QCOMPARE(files, 300);
        } else {
            QCOMPARE(r.err.count(QLatin1Char('\n')), 1);
            QVERIFY2(r.err.startsWith(QStringLiteral("brindle-unzip: cannot write into ")), qPrintable(r.err));
            QVERIFY2(r.err.endsWith(QStringLiteral(": Too many open files\n")), qPrintable(r.err));
        }
    }

    // A folder that is there but cannot be opened is refused with the system's reason, not as
    // something else in the way. (Run as an ordinary user: root opens a folder of any mode.)
    void unopenable_folder_named_with_its_reason()
    {
        // A folder of its own, because temporary folders are open to their owner alone and the
        // ordinary user has to get into this one.
        QTemporaryDir shared;
        QVERIFY(QFile::setPermissions(shared.path(),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                          | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther));
        const QString archive = shared.filePath(QStringLiteral("locked.zip"));
        QVERIFY(ZipMaker()
                    .file(QStringLiteral("free.txt"), "free")
                    .file(QStringLiteral("locked/a.txt"), "a")
                    .file(QStringLiteral("after.txt"), "after")
                    .write(archive));
        const QString out = shared.filePath(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(out + QStringLiteral("/locked")));
        QCOMPARE(::chmod(QFile::encodeName(out).constData(), 0777), 0);
        // Mode 0 on the inner folder only. The destination around it is open to everybody, so
        // free.txt can be written and the failure is down to "locked".
        QCOMPARE(::chmod(QFile::encodeName(out + QStringLiteral("/locked")).constData(), 0), 0);
        // The ordinary user may not reach the build tree (a home folder of mode 700): a copy of
        // the program beside the archive is started instead.
        const QString copy = shared.filePath(QStringLiteral("brindle-unzip"));
        QVERIFY(QFile::copy(program, copy));
        const Run r = run_bytes({ "-d", QFile::encodeName(out), QFile::encodeName(archive) }, as_ordinary_user, copy);
        // 127 comes from start when the copy could not be executed, which says something about the
        // machine and nothing about the program. The test is then skipped, after making the folder
        // accessible again.
        if (r.status == 127 && ::geteuid() == 0) {
            QCOMPARE(::chmod(QFile::encodeName(out + QStringLiteral("/locked")).constData(), 0700), 0);
            QSKIP("the ordinary user cannot reach the temporary folder (a /tmp closed to other users?)");
        }
        QCOMPARE(r.status, 2);
        QCOMPARE(r.err, QStringLiteral("brindle-unzip: cannot write into %1/locked: Permission denied\n").arg(out));
        // free.txt comes before the locked folder in the archive and has to be out by the time the
        // run stops.
        QVERIFY(r.out.contains(QStringLiteral("extracted: free.txt")));
        // Given back so that the temporary folder can be cleared away: nobody but root could look
        // into a folder of mode 0.
        QCOMPARE(::chmod(QFile::encodeName(out + QStringLiteral("/locked")).constData(), 0700), 0);
    }

    void fifo_at_an_entrys_path_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("-o replaces it") << "-o" << 0 << true;
        QTest::newRow("-n keeps it") << "-n" << 0 << false;
        // Kept as with -n, but without having been told to, which makes it a warning.
        QTest::newRow("no terminal keeps it") << "" << 1 << false;
    }

    // A FIFO where an entry goes is never opened (nobody would read it): it is replaced by the
    // file or kept, at once.
    void fifo_at_an_entrys_path()
    {
        QFETCH(QString, option);
        QFETCH(int, status);
        QFETCH(bool, replaced);
        const QString out = path(QStringLiteral("fifo-") + QTest::currentDataTag());
        QVERIFY(QDir().mkpath(out + QStringLiteral("/docs")));
        // Takes the place of docs/a.txt. Opening it for writing would wait for a reader that never
        // comes, so a program that did so would hang here.
        QCOMPARE(::mkfifo(QFile::encodeName(out + QStringLiteral("/docs/a.txt")).constData(), 0600), 0);
        QStringList arguments{ QStringLiteral("-d"), out, m_archives[QStringLiteral("plain")] };
        if (!option.isEmpty()) {
            arguments.prepend(option);
        }
        const Run r = run(arguments);
        QCOMPARE(r.status, status);
        struct stat st
        {
        };
        // lstat reads the type without opening anything, so the test itself cannot block on the
        // FIFO either.
        QCOMPARE(::lstat(QFile::encodeName(out + QStringLiteral("/docs/a.txt")).constData(), &st), 0);
        QCOMPARE(S_ISREG(st.st_mode), replaced);
        QCOMPARE(S_ISFIFO(st.st_mode), !replaced);
        if (replaced) {
            QCOMPARE(read_file(out + QStringLiteral("/docs/a.txt")), QByteArray("alpha"));
        }
    }

    void stop_signal_ends_a_blocked_run_data()
    {
        QTest::addColumn<int>("stop_signals");
        QTest::newRow("a second stop signal, at once") << 2;
        QTest::newRow("the first, a few seconds later") << 1;
    }

    // A run blocked where a stop signal cannot reach it (writing to a pipe that nobody reads) is
    // still ended: at once by a second stop signal, a few seconds after the first by itself.
    void stop_signal_ends_a_blocked_run()
    {
        QFETCH(int, stop_signals);
        const QString archive = big_archive();
        QVERIFY(!archive.isEmpty());
        int unread[2];
        QCOMPARE(::pipe(unread), 0);
        // With -p the big entry goes to standard output, here a pipe that the test never reads.
        // The test keeps the reading end open, because with it closed the write would fail instead
        // of blocking.
        const pid_t child = start({ "-p", QFile::encodeName(archive) }, unread[1]);
        ::close(unread[1]);
        // blocked once the pipe is full
        for (int waited = 0; waited < 500; ++waited) {
            int queued = 0;
            // FIONREAD tells how many bytes wait in the pipe. A Linux pipe normally holds 64 KiB,
            // so with 60 KiB queued it is as good as full.
            if (::ioctl(unread[0], FIONREAD, &queued) == 0 && queued >= 60 * 1024) {
                break;
            }
            ::usleep(10000);
        }
        // Time for the program to fill the rest and get stuck in its write before the first signal
        // comes.
        QThread::msleep(100);
        for (int sent = 0; sent < stop_signals; ++sent) {
            ::kill(child, SIGINT);
            // The pause keeps the two signals apart: a second SIGINT sent while the first is still
            // pending would merge with it and count as one.
            QThread::msleep(100);
        }
        // Waits with a limit, since a program that stays blocked is exactly the failure looked
        // for; it then gives -2 instead of hanging the test. The reading end is closed only
        // afterwards, or that would free the blocked write.
        const int status = wait_for_end(child);
        ::close(unread[0]);
        // Both ways out report the same status as an orderly stop.
        QCOMPARE(status, 80);
    }

    void progress_line_data()
    {
        QTest::addColumn<bool>("quiet");
        QTest::newRow("shown") << false;
        QTest::newRow("not with -q") << true;
    }

    // On a terminal an entry that takes more than about a second shows its progress on one line,
    // erased afterwards. The run is held still mid-entry to make the entry take that long.
    void progress_line()
    {
        QFETCH(bool, quiet);
        const QString archive = big_archive();
        QVERIFY(!archive.isEmpty());
        const QString out = path(QStringLiteral("progress-") + QTest::currentDataTag());
        QVERIFY(QDir().mkpath(out));
        // Set once the run has been caught and held. It also stops further attempts, and further
        // holds within the same run.
        bool held = false;
        bool header_shown_before = false; // printed at once, not when the run ends
        QStringList arguments{ QStringLiteral("-o"), QStringLiteral("-d"), out, archive };
        if (quiet) {
            arguments.prepend(QStringLiteral("-q"));
        }
        Run r;
        for (int attempt = 0; attempt < 5 && !held; ++attempt) {
            r = run_at_terminal(arguments, {}, [&](pid_t child, int, const QByteArray& shown) {
                // The child is left stopped when this is true, so everything in the block happens
                // while the entry stands still.
                if (!held && stopped_mid_entry(child, out, big_size)) {
                    held = true;
                    // Taken while the run is held, so the header line must already have reached
                    // the terminal by then.
                    header_shown_before = shown.contains("Archive:  ");
                    // Longer than the second or so after which progress is shown, so the program
                    // finds the entry overdue as soon as it goes on.
                    QThread::msleep(1300);
                    ::kill(child, SIGCONT);
                }
            });
        }
        QDir(out).removeRecursively();
        QVERIFY2(held, "never caught in the middle of the entry");
        QCOMPARE(r.status, 0);
        // The progress line starts with a carriage return, which puts it over itself each time
        // instead of on a new line. That also tells it from other lines that name big.bin.
        const qsizetype line = r.out.indexOf(QStringLiteral("\rbig.bin  "));
        QCOMPARE(line >= 0, !quiet);
        QCOMPARE(header_shown_before, !quiet);
        if (!quiet) {
            // A percentage and a speed have to follow the name. Both are searched for from the
            // start of the progress line, so a match in earlier output does not count.
            QVERIFY2(r.out.indexOf(QStringLiteral("% "), line) > line
                         && r.out.indexOf(QStringLiteral("/s"), line) > line,
                     qPrintable(r.out));
            // erased before the next line is printed
            QVERIFY(r.out.indexOf(QStringLiteral("\r\x1b[K  extracted: big.bin"), line) > line);
        }
    }
};

BRINDLE_TEST_MAIN(TestBrindleUnzip)
#include "test_brindle_unzip.moc"
