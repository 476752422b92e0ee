// The after-extraction action and the start of a run, on real archives extracted by real runs.
#include "common/dialog_answerer.h"
#include "common/extraction_job_recorder.h"
#include "common/launch_recorder.h"
#include "common/zip_maker.h"
#include "extract/after_extraction.h"
#include "extract/extraction_run.h"
#include "extraction_fixture.h"

#include "app/temp_folders.h"

#include <QAbstractButton>
#include <QProcess>
#include <QRegularExpression>

#include <sys/stat.h>

using brindle::app::app_state;
using brindle::app::claim_temp_folder;
using brindle::app::make_temp_folder;
using brindle::extract::prepare_temp_folder;
using brindle::extract::run_after_extraction;
using brindle::extract::run_extraction;
using brindle::extract::start_extraction;
namespace dialogs = brindle::app::dialogs;

using namespace brindle::test;

namespace {

// LaunchRecorder keeps what was opened as QUrl values, so expected paths go through this helper to
// be compared in the same form.
QUrl local(const QString& path)
{
    return QUrl::fromLocalFile(path);
}

// "name" or "name=size": an entry of that many bytes (100 when no size is given).
bool make_archive(const QString& path, const QStringList& entries)
{
    // The name is what stands before "=", and the size what follows it: "setup.exe=1" gives a
    // 1-byte setup.exe, "setup.exe=0" an empty one and plain "setup.exe" 100 bytes. The size
    // matters because very small files are not accepted as installers.
    ZipMaker zip;
    for (const QString& entry : entries) {
        const QStringList parts = entry.split(QLatin1Char('='));
        const int size = parts.size() > 1 ? parts.at(1).toInt() : 100;
        zip.file(parts.at(0), QByteArray(size, 'x'));
    }
    return zip.write(path);
}

// The stored data that damaged_archive() changes: its entry fails its CRC-32 check.
const QByteArray damaged_data = "these stored bytes will not match their CRC-32";

// entries before "bad.txt", a stored entry whose data is damaged, then entries after it.
bool make_damaged_archive(const QString& path, const QStringList& before, const QStringList& after)
{
    ZipMaker zip;
    for (const QString& entry : before) {
        zip.file(entry, QByteArray(100, 'x'));
    }
    // The entry must be stored, not compressed: only then do its bytes stand in the archive
    // exactly as in damaged_data, where the search below can find them.
    zip.file(QStringLiteral("bad.txt"), damaged_data, ZipMaker::Method::Stored);
    for (const QString& entry : after) {
        zip.file(entry, QByteArray(100, 'x'));
    }
    if (!zip.write(path)) {
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    QByteArray bytes = file.readAll();
    // QFile refuses to open a file that is already open, so it is closed before being opened again
    // for writing.
    file.close();
    // The other entries hold nothing but "x" bytes, so the first match is the data of bad.txt.
    const qsizetype at = bytes.indexOf(damaged_data);
    if (at < 0) {
        return false;
    }
    // Only the case of the first letter changes ("these" becomes "These"). The length stays the
    // same, so every offset and size recorded in the archive still fits and the checksum is the
    // one thing that no longer does.
    bytes[at] = 'T';
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Keeps the order in which the boxes appeared, so a test can compare the whole sequence and catch
// an extra or missing box as well as a wrong one.
QStringList titles_of(const QList<dialogs::Message>& messages)
{
    QStringList titles;
    for (const dialogs::Message& m : messages) {
        titles << m.title;
    }
    return titles;
}

// A folder of stand-in programs put first on PATH, with $TERMINAL unset, for as long as it lives.
struct FakePrograms
{
    // The old values are read in the initializer list, before the body changes the environment.
    // /usr/bin and /bin stay on PATH behind the fake programs, so sh and the usual tools are still
    // found while a fake wins over a real program of the same name.
    FakePrograms()
        : old_path(qgetenv("PATH"))
        , old_terminal(qgetenv("TERMINAL"))
    {
        qputenv("PATH", QFile::encodeName(dir.path()) + ":/usr/bin:/bin");
        // A TERMINAL set on the machine running the tests would otherwise influence which terminal
        // is chosen.
        qunsetenv("TERMINAL");
    }
    ~FakePrograms()
    {
        qputenv("PATH", old_path);
        // qgetenv() gives a null array for an unset variable and an empty, non-null one for a
        // variable set to nothing. Testing isNull() therefore puts back exactly the state found,
        // instead of turning "unset" into "empty".
        old_terminal.isNull() ? qunsetenv("TERMINAL") : qputenv("TERMINAL", old_terminal);
    }
    // A copy would restore the environment on its own destruction, while the first object still
    // needs the changed one.
    FakePrograms(const FakePrograms&) = delete;
    FakePrograms& operator=(const FakePrograms&) = delete;

    // A terminal that drops its first argument ("-e", "-x") and runs the rest where it was started,
    // with the user pressing Enter at once.
    QString add(const QString& name)
    {
        const QString path = dir.path() + QLatin1Char('/') + name;
        // "$@" in quotes passes each remaining argument on unchanged, even one with spaces. A
        // pipeline ends with the status of its last command, so the script's exit status is that
        // of the command the terminal was given.
        write_file(path, "#!/bin/sh\nshift\nprintf '\\n' | \"$@\"\n");
        // Without the execute bit the file could not be started as a program.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    // Members are destroyed after the destructor's body has run, so the folder is deleted only
    // once PATH no longer names it.
    QTemporaryDir dir;
    QByteArray old_path;
    QByteArray old_terminal;
};

// The mask 07777 keeps the permission bits with set-user-ID, set-group-ID and sticky, and drops
// the file type. A file that cannot be examined gives 0, which fails any comparison with an
// expected non-zero mode.
mode_t mode_of(const QString& path)
{
    struct stat st
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Compares device and inode, since an open descriptor carries no name to compare. It is also false
// when the descriptor is closed or the path is missing, so a true result shows that the descriptor
// is still open.
bool same_file(int fd, const QString& path)
{
    struct stat held
    {
    };
    struct stat named
    {
    };
    return ::fstat(fd, &held) == 0 && ::stat(QFile::encodeName(path).constData(), &named) == 0
        && held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

} // namespace

// Tests of the action alone pass run_after_extraction() a RunOutcome filled by hand; the others
// extract an archive through start_extraction() or run_extraction(). Answers are queued before the
// call, because the boxes and windows open and close inside it; afterwards the recorders show what
// was opened or started. A slot whose name ends in _data supplies the rows for the slot without
// that ending.
class TestAfterExtraction : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void install_finds_installer_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("started"); // installer started, "" for the notice and then the folder
        QTest::newRow("setup.exe before install.exe")
            << QStringList{ "install.exe", "setup.exe", "readme.txt" } << "setup.exe";
        QTest::newRow("only install.exe") << QStringList{ "install.exe" } << "install.exe";
        // The full-size install.exe is taken although setup.exe normally comes first: a file too
        // small to be a program does not block the next candidate.
        QTest::newRow("1-byte setup.exe ignored") << QStringList{ "setup.exe=1", "install.exe" } << "install.exe";
        QTest::newRow("empty setup.exe, no install.exe") << QStringList{ "setup.exe=0" } << "";
        // Only files directly in the destination count, so app/setup.exe leads to the notice.
        QTest::newRow("setup.exe only in a subfolder") << QStringList{ "app/setup.exe" } << "";
        QTest::newRow("no installer") << QStringList{ "readme.txt", "data/file.bin" } << "";
        // Names are matched without regard to case, but the path that is opened keeps the spelling
        // on disk.
        QTest::newRow("name in capitals") << QStringList{ "SETUP.EXE" } << "SETUP.EXE";
    }

    void install_finds_installer()
    {
        QFETCH(QStringList, entries);
        QFETCH(QString, started);
        ExtractionFixture fx;
        QVERIFY(make_archive(fx.archive(), entries));
        // The folder path ends with a slash, which is why file names are appended to it directly
        // below.
        const QString temp = app_state().temp_unzip_folder;
        DialogAnswerer answers;
        // Queued for every row, though rows without an installer ask no question; the check that
        // messages is empty covers those.
        answers.message_answers = { QMessageBox::Yes };
        LaunchRecorder recorder;
        // Starts as true so that the check below also fails if the notice never opens and the
        // lambda never runs.
        bool folder_opened_early = true;
        answers.modal_answers.push_back([&](QDialog& notice) {
            // Looked at while the notice is still open: the folder may be opened only after the
            // user has closed it.
            folder_opened_early = !recorder.launched.isEmpty();
            click_button(notice, "Command1");
        });

        ExtractionJob job = fx.job(ExtractScope::all, AfterExtraction::install);
        // Extracts into the temporary install folder itself, which start_extraction() empties
        // before the run, so only files from this archive can be found there.
        job.destination = temp;
        start_extraction(nullptr, job);

        if (started.isEmpty()) {
            QCOMPARE(answers.modal_windows, QStringList{ QStringLiteral("NoInstallerNotice") });
            QVERIFY(!folder_opened_early);
            QCOMPARE(recorder.launched, QList<QUrl>{ local(temp) });
            QVERIFY(answers.messages.isEmpty());
        } else {
            QVERIFY(answers.modal_windows.isEmpty());
            QCOMPARE(answers.messages.size(), 1);
            // For the row with "setup.exe=1" and "install.exe", this expects one launch, of
            // install.exe in the temporary folder.
            QCOMPARE(recorder.launched, QList<QUrl>{ local(temp + started) });
        }
    }

    void installer_confirmation()
    {
        ExtractionFixture fx;
        const QString installer = fx.destination() + QStringLiteral("setup.exe");
        write_file(installer, "MZ-not-really");
        DialogAnswerer answers;
        answers.message_answers = { QMessageBox::No };
        LaunchRecorder recorder;

        // No archive is extracted here. The installer is looked for among written_files, and the
        // archive's path is needed only for the text of the question.
        RunOutcome written;
        written.written_files = QStringList{ installer };
        run_after_extraction(nullptr, fx.job(ExtractScope::all, AfterExtraction::install), written);

        // Answering No ends the action: the installer is not started, and neither the notice nor
        // the folder follows in its place.
        QVERIFY(recorder.launched.isEmpty());
        QVERIFY(answers.modal_windows.isEmpty());
        QCOMPARE(answers.messages.size(), 1);
        const dialogs::Message& box = answers.messages.first();
        QCOMPARE(box.title, QStringLiteral("Start Installer?"));
        QCOMPARE(box.text,
                 QStringLiteral("Start the installer\n") + installer + QStringLiteral("\nfound in the archive\n")
                     + fx.archive()
                     + QStringLiteral("?\n\nIt opens with the program your desktop uses for Windows programs.\n\n"
                                      "Only start programs from sources you trust."));
        QCOMPARE(box.buttons, QMessageBox::Yes | QMessageBox::No);
        // With No as the default, pressing Enter without reading does not start a program.
        QCOMPARE(box.default_button, QMessageBox::No);
        QCOMPARE(box.icon, QMessageBox::Question);
    }

    // Which file of the ones this run wrote is the installer, and what starts it: "open" hands it
    // to the desktop's handler, "program" starts it itself, "terminal" runs it in the terminal;
    // "" is the notice, then the folder.
    void linux_installers_data()
    {
        // In these names "=1" at the end makes a 1-byte file and "@" makes a symbolic link; both
        // marks are removed before the file is created. Each of the first rows lists the
        // lower-ranked file first where it can, so that taking the first file written would fail.
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("how");
        QTest::newRow("setup.exe before an AppImage") << QStringList{ "tool.AppImage", "setup.exe" } << "setup.exe"
                                                      << "open";
        QTest::newRow("AppImage before a package")
            << QStringList{ "tool.deb", "Tool-x86_64.appimage" } << "Tool-x86_64.appimage"
            << "program";
        // Between two files of the same kind the name decides, not the order of writing:
        // b.AppImage is written first, but a.AppImage is chosen.
        QTest::newRow("AppImages by name") << QStringList{ "b.AppImage", "a.AppImage" } << "a.AppImage"
                                           << "program";
        QTest::newRow(".deb before .rpm") << QStringList{ "tool.rpm", "tool.deb" } << "tool.deb"
                                          << "open";
        QTest::newRow(".rpm before .flatpakref") << QStringList{ "tool.flatpakref", "TOOL.RPM" } << "TOOL.RPM"
                                                 << "open";
        QTest::newRow("package before a script") << QStringList{ "install.sh", "tool.flatpakref" } << "tool.flatpakref"
                                                 << "open";
        // Install.SH also shows that script names are matched without regard to case, while the
        // path keeps its spelling.
        QTest::newRow("install.sh before setup.sh and .run")
            << QStringList{ "x.run", "setup.sh", "Install.SH" } << "Install.SH"
            << "terminal";
        QTest::newRow("setup.sh before .run") << QStringList{ "a.run", "setup.sh" } << "setup.sh"
                                              << "terminal";
        QTest::newRow(".run alone") << QStringList{ "driver-1.0.run" } << "driver-1.0.run"
                                    << "terminal";
        // A name that is nothing but the ending has no base name and does not count as an
        // installer.
        QTest::newRow("only the ending") << QStringList{ ".deb", ".AppImage" } << ""
                                         << "";
        QTest::newRow("1-byte package") << QStringList{ "tool.deb=1" } << ""
                                        << "";
        QTest::newRow("script in a subfolder") << QStringList{ "bin/install.sh" } << ""
                                               << "";
        // The link is listed as written by the run and its target is an ordinary script, so being
        // a link is the only reason to pass it over.
        QTest::newRow("link named setup.sh") << QStringList{ "setup.sh@", "readme.txt" } << ""
                                             << "";
    }

    void linux_installers()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, chosen);
        QFETCH(QString, how);
        ExtractionFixture fx;
        FakePrograms programs;
        // The full path is kept, because the start is expected to name the terminal by its path
        // and not just as "xterm".
        const QString xterm = programs.add(QStringLiteral("xterm"));
        RunOutcome written;
        for (const QString& file : files) {
            // Cuts the name at the first "=" or "@": "tool.deb=1" becomes "tool.deb" and
            // "setup.sh@" becomes "setup.sh". remove() changes the string in place, so it works on
            // a copy of the constant element.
            const QString path = fx.destination() + QString(file).remove(QRegularExpression(QStringLiteral("[=@].*")));
            if (file.endsWith(QLatin1Char('@'))) {
                // The target lies outside the destination and is longer than one byte, so neither
                // its absence nor its size can explain why it is not chosen.
                write_file(fx.dir.path() + QStringLiteral("/outside.sh"), "echo outside");
                QVERIFY(QFile::link(fx.dir.path() + QStringLiteral("/outside.sh"), path));
            } else {
                write_file(path, QByteArray(file.endsWith(QLatin1String("=1")) ? 1 : 100, 'x'));
            }
            written.written_files << path;
        }
        DialogAnswerer answers;
        answers.message_answers = { QMessageBox::Yes };
        answers.modal_answers.push_back([](QDialog& notice) { click_button(notice, "Command1"); });
        LaunchRecorder recorder;

        run_after_extraction(nullptr, fx.job(ExtractScope::all, AfterExtraction::install), written);

        const QString path = fx.destination() + chosen;
        // cleanPath() drops the trailing slash, so the working folder compares equal whether or
        // not it was given with one.
        const QString folder = QDir::cleanPath(fx.destination());
        // Rows without a chosen file end here. For them path is just the folder, so the checks
        // further down would mean nothing.
        if (how.isEmpty()) {
            QCOMPARE(answers.modal_windows, QStringList{ QStringLiteral("NoInstallerNotice") });
            QCOMPARE(recorder.launched, QList<QUrl>{ local(fx.destination()) });
            QVERIFY(recorder.programs.isEmpty());
            return;
        }
        QCOMPARE(answers.messages.size(), 1);
        QVERIFY(answers.messages.first().text.startsWith(QStringLiteral("Start the installer\n") + path + '\n'));
        if (how == QLatin1String("open")) {
            QCOMPARE(recorder.launched, QList<QUrl>{ local(path) });
            // Files for the desktop's handler are recorded in launched and directly started
            // programs in programs. Checking that the other list is empty shows that the installer
            // was not started both ways.
            QVERIFY(recorder.programs.isEmpty());
        } else if (how == QLatin1String("program")) {
            QVERIFY(recorder.launched.isEmpty());
            QCOMPARE(recorder.programs.size(), 1);
            QCOMPARE(recorder.programs.first().program, path);
            QCOMPARE(recorder.programs.first().arguments, QStringList{});
            QCOMPARE(QDir::cleanPath(recorder.programs.first().working_folder), folder);
            // Only the owner's three bits are compared, as the rest depend on how the file was
            // created. The next test fixes the starting mode and compares all of them.
            QCOMPARE(mode_of(path) & 0700, mode_t(0700));
        } else {
            QVERIFY(recorder.launched.isEmpty());
            QCOMPARE(recorder.programs.size(), 1);
            // The terminal is the program that is started, and the script is only its last
            // argument. What lies between is checked by script_runs_in_a_terminal(), which really
            // runs the command.
            QCOMPARE(recorder.programs.first().program, xterm);
            QCOMPARE(recorder.programs.first().arguments.first(), QStringLiteral("-e"));
            QCOMPARE(recorder.programs.first().arguments.last(), path);
            QVERIFY(answers.messages.first().text.contains(QStringLiteral("terminal window (xterm)")));
        }
    }

    // An AppImage gains the owner's execute bit and keeps every other bit it had.
    void app_image_keeps_its_other_mode_bits()
    {
        ExtractionFixture fx;
        const QString image = fx.destination() + QStringLiteral("tool.AppImage");
        write_file(image, "ELF-not-really");
        // The mode is set explicitly so that the result does not depend on the umask of the
        // machine.
        QVERIFY(::chmod(QFile::encodeName(image).constData(), 0640) == 0);
        DialogAnswerer answers;
        answers.message_answers = { QMessageBox::Yes };
        LaunchRecorder recorder;
        RunOutcome written;
        written.written_files = QStringList{ image };

        run_after_extraction(nullptr, fx.job(ExtractScope::all, AfterExtraction::install), written);

        // 0640 with the owner's execute bit 0100 added is 0740: the group keeps read access, and
        // neither group nor others gain execute.
        QCOMPARE(mode_of(image), mode_t(0740));
        QCOMPARE(recorder.programs.size(), 1);
    }

    // The terminal comes from x-terminal-emulator, else $TERMINAL, else the known ones in order;
    // the command it gets really runs the script, without its execute bit, in the script's folder.
    void script_runs_in_a_terminal_data()
    {
        QTest::addColumn<QStringList>("on_path");
        QTest::addColumn<QString>("terminal_variable");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("first_argument");
        // The row creates x-terminal-emulator last and it is still chosen, so the preference goes
        // by name and not by order of creation.
        QTest::newRow("x-terminal-emulator first")
            << QStringList{ "xterm", "gnome-terminal", "x-terminal-emulator" } << ""
            << "x-terminal-emulator"
            << "-e";
        QTest::newRow("then $TERMINAL") << QStringList{ "konsole", "myterm" } << "myterm"
                                        << "myterm"
                                        << "-e";
        // $TERMINAL names a program that is not on PATH. It is passed over and the search goes on
        // with the known terminals, instead of failing.
        QTest::newRow("$TERMINAL missing") << QStringList{ "konsole" } << "gone-term"
                                           << "konsole"
                                           << "-e";
        QTest::newRow("gnome-terminal waits") << QStringList{ "xterm", "gnome-terminal" } << ""
                                              << "gnome-terminal"
                                              << "--wait";
        QTest::newRow("xfce4-terminal takes -x") << QStringList{ "xfce4-terminal", "xterm" } << ""
                                                 << "xfce4-terminal"
                                                 << "-x";
        QTest::newRow("xterm last") << QStringList{ "xterm" } << ""
                                    << "xterm"
                                    << "-e";
    }

    void script_runs_in_a_terminal()
    {
        QFETCH(QStringList, on_path);
        QFETCH(QString, terminal_variable);
        QFETCH(QString, chosen);
        QFETCH(QString, first_argument);
        ExtractionFixture fx;
        FakePrograms programs;
        for (const QString& name : on_path) {
            programs.add(name);
        }
        // This has to come after FakePrograms is constructed, because its constructor unsets the
        // variable. Its destructor puts the old value back at the end of the test.
        if (!terminal_variable.isEmpty()) {
            qputenv("TERMINAL", terminal_variable.toUtf8());
        }
        const QString script = fx.destination() + QStringLiteral("install.sh");
        // The file name is relative, so both the place where ran-in.txt appears and the path
        // written in it show the folder the script ran in.
        write_file(script, "pwd > ran-in.txt\n");
        // Without an execute bit the script can run only if it is handed to a shell, not started
        // by itself.
        QVERIFY(::chmod(QFile::encodeName(script).constData(), 0644) == 0);
        DialogAnswerer answers;
        answers.message_answers = { QMessageBox::Yes };
        LaunchRecorder recorder;
        RunOutcome written;
        written.written_files = QStringList{ script };

        run_after_extraction(nullptr, fx.job(ExtractScope::all, AfterExtraction::install), written);

        QCOMPARE(recorder.programs.size(), 1);
        const ProgramStart start = recorder.programs.first();
        QCOMPARE(start.program, programs.dir.path() + QLatin1Char('/') + chosen);
        QCOMPARE(start.arguments.first(), first_argument);
        // The fake terminal drops exactly one argument, so the command is run only where a single
        // leading "-e" or "-x" is expected. For gnome-terminal the test stops at the choice and
        // its first argument, "--wait".
        if (first_argument == QLatin1String("-x") || first_argument == QLatin1String("-e")) {
            QProcess terminal;
            // The recorder only noted the start, so the test carries it out itself, with the
            // recorded folder, program and arguments.
            terminal.setWorkingDirectory(start.working_folder);
            terminal.start(start.program, start.arguments);
            // The command waits for Enter at its end, which the fake terminal supplies. The limit
            // of ten seconds makes the test fail instead of hanging if it waits for more.
            QVERIFY(terminal.waitForFinished(10000));
            QCOMPARE(terminal.exitCode(), 0);
            // pwd may print the real path of a folder reached through a link, so the expected path
            // is resolved too. trimmed() removes the newline that pwd adds.
            QCOMPARE(read_file(fx.destination() + QStringLiteral("ran-in.txt")).trimmed(),
                     QFile::encodeName(QDir(fx.destination()).canonicalPath()));
            // The script sends its only output to a file, so this line comes from the command
            // built around it, which reports the script's exit status before the window would
            // close.
            QVERIFY(terminal.readAllStandardOutput().contains("The installer has ended (exit status 0)"));
        }
    }

    // Each kind of installer that cannot be started says why, naming the file; a program that
    // could not be started gives the system's reason.
    void failed_start_names_the_file_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("with_terminal");
        QTest::addColumn<QString>("says");
        // The rows for setup.exe and the package expect a text about a missing handler, since the
        // desktop opens those files; the AppImage is started directly, so its row expects the
        // system's reason.
        QTest::newRow("setup.exe") << "setup.exe" << true
                                   << "There is no program on this system that starts Windows programs, so\n";
        QTest::newRow("package") << "tool.deb" << true
                                 << "There is no software installer on this system that opens the package\n";
        QTest::newRow("AppImage") << "tool.AppImage" << true << "\ncould not be started: Exec format error";
        QTest::newRow("script, terminal fails")
            << "install.sh" << true << " could not be started to run the install script\n";
        QTest::newRow("script, no terminal")
            << "install.sh" << false << "No terminal program was found to run the install script\n";
    }

    void failed_start_names_the_file()
    {
        QFETCH(QString, name);
        QFETCH(bool, with_terminal);
        QFETCH(QString, says);
        ExtractionFixture fx;
        FakePrograms programs;
        if (with_terminal) {
            programs.add(QStringLiteral("xterm"));
        } else {
            // PATH is reduced to the empty folder, without /usr/bin and /bin, so that a real
            // terminal installed on the machine cannot be found.
            qputenv("PATH", QFile::encodeName(programs.dir.path()));
        }
        const QString installer = fx.destination() + name;
        write_file(installer, "not-really");
        DialogAnswerer answers;
        answers.message_answers = { QMessageBox::Yes };
        LaunchRecorder recorder;
        recorder.succeed = false;
        recorder.failure_reason = QStringLiteral("Exec format error");
        RunOutcome written;
        written.written_files = QStringList{ installer };

        run_after_extraction(nullptr, fx.job(ExtractScope::all, AfterExtraction::install), written);

        // The user is asked first and told of the failure second; no other box may appear.
        QCOMPARE(titles_of(answers.messages), (QStringList{ "Start Installer?", "Brindle" }));
        const QString text = answers.messages.last().text;
        QVERIFY2(text.contains(says) && text.contains(installer), qPrintable(text));
        // The reason must be shown exactly when a program start was tried. setup.exe and tool.deb
        // go to the desktop's handler, and with no terminal nothing is started, so programs is
        // empty and the reason must be absent. The AppImage and the script with xterm fill
        // programs, so it must be present.
        QCOMPARE(text.contains(recorder.failure_reason), !recorder.programs.isEmpty());
        // A failed start is not treated as "no installer found", so the notice stays away.
        QVERIFY(answers.modal_windows.isEmpty());
    }

    // Started from the temporary install folder, the installer gets the folder's lock to keep,
    // and the folder is kept; a start that failed keeps nothing.
    void installer_inherits_the_temp_folder_lock_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("starts");
        QTest::newRow("setup.exe started") << "setup.exe" << true;
        QTest::newRow("AppImage started") << "tool.AppImage" << true;
        QTest::newRow("setup.exe failed") << "setup.exe" << false;
        QTest::newRow("AppImage failed") << "tool.AppImage" << false;
    }

    void installer_inherits_the_temp_folder_lock()
    {
        QFETCH(QString, name);
        QFETCH(bool, starts);
        ExtractionFixture fx;
        // The lock that should be passed on belongs to the claimed folder, so claiming comes
        // before the path is read and the installer is written there.
        claim_temp_folder();
        make_temp_folder();
        const QString temp = app_state().temp_unzip_folder;
        // The lock file lies beside the folder, not in it. Without cleanPath() the trailing slash
        // would stay and the name would become ".lock" inside the folder.
        const QString lock_file = QDir::cleanPath(temp) + QStringLiteral(".lock");
        const QString installer = temp + name;
        write_file(installer, "not-really");
        DialogAnswerer answers;
        answers.message_answers = { QMessageBox::Yes };
        LaunchRecorder recorder;
        recorder.succeed = starts;
        RunOutcome written;
        written.written_files = QStringList{ installer };
        ExtractionJob job = fx.job(ExtractScope::all, AfterExtraction::install);
        job.destination = temp;

        run_after_extraction(nullptr, job, written);

        // An AppImage is started as a program and carries the descriptor in its start record;
        // setup.exe goes to the desktop's handler, whose descriptors are listed separately.
        // value(0, -1) gives -1 when that list is empty, so the next check fails cleanly instead
        // of reading past the end.
        const int passed = recorder.programs.isEmpty() ? recorder.passed_descriptors.value(0, -1)
                                                       : recorder.programs.first().inherited_descriptor;
        // Holds for the failing rows too: the lock is offered with the attempt, before it is known
        // whether the start succeeds.
        QVERIFY(passed >= 0);
        QVERIFY(same_file(passed, lock_file));
        QCOMPARE(app_state().temp_unzip_folder != temp, starts); // kept: the next runs use another
        // This removes the current temporary folder. After a successful start that is already
        // another one, so the installer's files survive; after a failed start it is still the same
        // folder, and the installer goes with it.
        brindle::app::remove_temp_folder();
        QCOMPARE(QFileInfo::exists(installer), starts);
    }

    // Installed elsewhere than the temporary folder, nothing is passed and nothing kept.
    void installer_elsewhere_passes_no_lock()
    {
        ExtractionFixture fx;
        // The temporary folder is claimed although the installer lies elsewhere. Otherwise there
        // might be no lock to pass, and finding none passed would prove nothing.
        claim_temp_folder();
        const QString temp = app_state().temp_unzip_folder;
        const QString installer = fx.destination() + QStringLiteral("tool.deb");
        write_file(installer, "not-really");
        DialogAnswerer answers;
        answers.message_answers = { QMessageBox::Yes };
        LaunchRecorder recorder;
        RunOutcome written;
        written.written_files = QStringList{ installer };

        run_after_extraction(nullptr, fx.job(ExtractScope::all, AfterExtraction::install), written);

        // One launch took place, and -1 stands for no descriptor.
        QCOMPARE(recorder.passed_descriptors, QList<int>{ -1 });
        QCOMPARE(app_state().temp_unzip_folder, temp);
    }

    void other_choices_data()
    {
        QTest::addColumn<int>("choice");
        QTest::addColumn<bool>("browses");
        QTest::newRow("1 browse") << 1 << true;
        QTest::newRow("2 nothing") << 2 << false;
        QTest::newRow("7 nothing") << 7 << false;
        QTest::newRow("-1 nothing") << -1 << false;
    }

    // No answers are queued, because none of these choices may open a box or a window.
    void other_choices()
    {
        QFETCH(int, choice);
        QFETCH(bool, browses);
        ExtractionFixture fx;
        write_file(fx.destination() + QStringLiteral("setup.exe"), "installer");
        DialogAnswerer answers;
        LaunchRecorder recorder;

        // Numbers outside the named choices (a damaged value cast in) do nothing as well.
        run_after_extraction(nullptr, fx.job(ExtractScope::all, static_cast<AfterExtraction>(choice)), {});

        // Browsing opens the destination folder itself, not the setup.exe in it.
        QCOMPARE(recorder.launched, browses ? QList<QUrl>{ local(fx.destination()) } : QList<QUrl>{});
        QVERIFY(answers.messages.isEmpty());
        QVERIFY(answers.modal_windows.isEmpty());
    }

    // Each failed launch says so: the installer (see failed_start_names_the_file), the folder after
    // the notice, the folder alone.
    void failed_launch_shows_a_box()
    {
        // Three runs of the action share one recorder, so the lists checked at the end hold the
        // results of all three in order.
        ExtractionFixture fx;
        const QString installer = fx.destination() + QStringLiteral("setup.exe");
        write_file(installer, "MZ-not-really");
        DialogAnswerer answers;
        answers.message_answers = { QMessageBox::Yes };
        LaunchRecorder recorder;
        recorder.succeed = false;
        // One answer is enough: only the second call, whose outcome lists no written files, opens
        // the notice.
        answers.modal_answers.push_back([](QDialog& notice) { click_button(notice, "Command1"); });
        RunOutcome written;
        written.written_files = QStringList{ installer };

        run_after_extraction(nullptr, fx.job(ExtractScope::all, AfterExtraction::install), written);
        // setup.exe is still in the folder, but this outcome does not list it, so the action takes
        // the path without an installer.
        run_after_extraction(nullptr, fx.job(ExtractScope::all, AfterExtraction::install), {});
        run_after_extraction(nullptr, fx.job(ExtractScope::all, AfterExtraction::browse), {});

        QCOMPARE(recorder.launched,
                 (QList<QUrl>{ local(installer), local(fx.destination()), local(fx.destination()) }));
        QCOMPARE(answers.modal_windows, QStringList{ QStringLiteral("NoInstallerNotice") });
        // The first call gives the question and its failure box; the second and third give one
        // failure box each.
        QCOMPARE(titles_of(answers.messages), (QStringList{ "Start Installer?", "Brindle", "Brindle", "Brindle" }));
        // mid(2) skips the question and the installer's failure box, which has a text of its own.
        // The two that remain are about the folder and must read the same.
        for (const dialogs::Message& box : answers.messages.mid(2)) {
            QCOMPARE(box.text,
                     QStringLiteral("Shell Execute Error.\n\n") + fx.destination() + QLatin1Char('\n')
                         + recorder.failure_reason);
            QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        }
    }

    // The installer offered is one this run put there; "" means the notice, then the folder.
    void installer_only_when_this_run_wrote_it_data()
    {
        QTest::addColumn<QStringList>("before"); // files in the folder before the run
        QTest::addColumn<QStringList>("entries"); // the archive; "bad.txt" fails the run
        QTest::addColumn<QString>("overwrite_button"); // pressed in the overwrite prompt, if any
        QTest::addColumn<QString>("started");
        QTest::newRow("written by this run") << QStringList{} << QStringList{ "setup.exe" } << ""
                                             << "setup.exe";
        QTest::newRow("overwritten by this run")
            << QStringList{ "setup.exe" } << QStringList{ "setup.exe" } << "Command1"
            << "setup.exe";
        // A setup.exe left from earlier is not offered, even though it has the right name and lies
        // in the right folder.
        QTest::newRow("there before the run") << QStringList{ "setup.exe" } << QStringList{ "readme.txt" } << ""
                                              << "";
        QTest::newRow("declined overwrite") << QStringList{ "setup.exe" } << QStringList{ "setup.exe" } << "Command2"
                                            << "";
        // bad.txt comes first and fails the run, so the setup.exe after it is never written and
        // the old one in the folder must not be offered. The action still follows a failed run:
        // the notice appears and the folder opens.
        QTest::newRow("failed run before it")
            << QStringList{ "setup.exe" } << QStringList{ "bad.txt", "setup.exe" } << ""
            << "";
        // setup.exe would rank before install.exe, but it is not from this run, so ranking applies
        // only among the files that were written.
        QTest::newRow("old setup.exe, new install.exe")
            << QStringList{ "setup.exe" } << QStringList{ "install.exe" } << ""
            << "install.exe";
    }

    void installer_only_when_this_run_wrote_it()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, entries);
        QFETCH(QString, overwrite_button);
        QFETCH(QString, started);
        ExtractionFixture fx;
        // indexOf() gives -1 when the row has no bad entry, which selects the undamaged archive.
        // For "bad.txt", "setup.exe" it gives 0, so nothing goes before the damaged entry and
        // setup.exe goes after it.
        const qsizetype bad = entries.indexOf(QStringLiteral("bad.txt"));
        QVERIFY(bad < 0 ? make_archive(fx.archive(), entries)
                        : make_damaged_archive(fx.archive(), entries.mid(0, bad), entries.mid(bad + 1)));
        for (const QString& name : before) {
            // The old files get other contents and must exist before the run, so that a setup.exe
            // in the archive meets one already there.
            write_file(fx.destination() + name, "there before the run");
        }
        DialogAnswerer answers;
        answers.message_answers = { QMessageBox::Yes };
        // Modal answers are used in the order they were queued, so the one for the overwrite
        // prompt goes before the one for the notice. It is left out for rows without a prompt,
        // where it would be given to the notice instead.
        if (!overwrite_button.isEmpty()) {
            answers.modal_answers.push_back(
                [=](QDialog& prompt) { click_button(prompt, overwrite_button.toLatin1().constData()); });
        }
        answers.modal_answers.push_back([](QDialog& notice) { click_button(notice, "Command1"); });
        LaunchRecorder recorder;

        start_extraction(nullptr, fx.job(ExtractScope::all, AfterExtraction::install));

        const QStringList titles = titles_of(answers.messages);
        QCOMPARE(titles.contains(QStringLiteral("Error in Extract_Files DynaZip VBX Shell Alert")), bad >= 0);
        if (started.isEmpty()) {
            // contains() is used because the declined row opens two windows, the overwrite prompt
            // and then the notice.
            QVERIFY(answers.modal_windows.contains(QStringLiteral("NoInstallerNotice")));
            QVERIFY(!titles.contains(QStringLiteral("Start Installer?")));
            QCOMPARE(recorder.launched, QList<QUrl>{ local(fx.destination()) });
        } else {
            QVERIFY(!answers.modal_windows.contains(QStringLiteral("NoInstallerNotice")));
            // The question comes after the run, so it must be the last box.
            QCOMPARE(titles.last(), QStringLiteral("Start Installer?"));
            QCOMPARE(recorder.launched, QList<QUrl>{ local(fx.destination() + started) });
        }
    }

    // A stopped run is followed by nothing: no installer, no notice, no file manager.
    void stopped_run_does_nothing_data()
    {
        QTest::addColumn<int>("choice");
        // The choice is passed as an int, a type QTest can store in a column without further
        // registration, and is cast back in the test.
        QTest::newRow("install") << int(AfterExtraction::install);
        QTest::newRow("browse") << int(AfterExtraction::browse);
    }

    void stopped_run_does_nothing()
    {
        QFETCH(int, choice);
        ExtractionFixture fx;
        const QString installer = fx.destination() + QStringLiteral("setup.exe");
        write_file(installer, "MZ-not-really");
        DialogAnswerer answers;
        answers.message_answers = { QMessageBox::Yes };
        LaunchRecorder recorder;
        RunOutcome stopped;
        stopped.stopped = true;
        // The installer exists and is listed as written, so the stopped flag alone must hold the
        // action back.
        stopped.written_files = QStringList{ installer };

        run_after_extraction(nullptr, fx.job(ExtractScope::all, static_cast<AfterExtraction>(choice)), stopped);

        QVERIFY(recorder.launched.isEmpty());
        QVERIFY(answers.messages.isEmpty());
        QVERIFY(answers.modal_windows.isEmpty());
    }

    void notice_window()
    {
        ExtractionFixture fx;
        DialogAnswerer answers;
        LaunchRecorder recorder;
        // The caption and the default state are carried out of the lambda, since the window is
        // gone once the action returns. Their starting values fail the checks at the end if the
        // notice never opens.
        QString caption;
        bool ok_is_default = false;
        answers.modal_answers.push_back([&](QDialog& notice) {
            caption = notice.windowTitle();
            auto* ok = notice.findChild<QPushButton*>(QStringLiteral("Command1"));
            // The null test comes first, so a missing button gives false instead of a crash. The
            // "&" is part of the button's text and marks the O as its keyboard shortcut.
            ok_is_default = ok != nullptr && ok->isDefault() && ok->text() == QLatin1String("&Ok");
            QCOMPARE(label_text(notice, "Label1"), QStringLiteral("This is not an error!"));
            QVERIFY(label_text(notice, "Label2")
                        .endsWith(QLatin1String("no installer was found inside it (a setup program, an AppImage, a "
                                                ".deb, .rpm or .flatpakref package, or an install script).")));
            QVERIFY((notice.windowFlags() & Qt::WindowCloseButtonHint) != 0);
            // The notice is modal, so the action goes on to open the folder only after this click.
            click_button(notice, "Command1");
        });

        run_after_extraction(nullptr, fx.job(ExtractScope::all, AfterExtraction::install), {});

        QCOMPARE(caption, QStringLiteral("No Setup File Found!"));
        QVERIFY(ok_is_default);
        QCOMPARE(recorder.launched, QList<QUrl>{ local(fx.destination()) });
    }

    // Every run starts with an empty temporary install folder, whatever its destination; the
    // after-extraction action follows the run, even when it extracted nothing.
    void run_start_empties_temp_folder()
    {
        ExtractionFixture fx;
        QVERIFY(make_archive(fx.archive(), { "a.txt", "b.txt" }));
        const QString temp = app_state().temp_unzip_folder;
        // The leftover lies in a subfolder, so emptying has to reach below the top level.
        write_file(temp + QStringLiteral("left/over.txt"), "old run");
        DialogAnswerer answers;
        LaunchRecorder recorder;
        ExtractionJobRecorder runs;

        start_extraction(nullptr, fx.job(ExtractScope::all, AfterExtraction::browse));

        // isEmpty() is also true for a folder that does not exist, so its existence is checked
        // separately: it has to be emptied, not just removed.
        QVERIFY(QFileInfo(temp).isDir());
        QVERIFY(QDir(temp).isEmpty());
        // make_archive() gives an entry without a size 100 bytes of "x", so this shows that the
        // archive was really extracted into the destination.
        QCOMPARE(read_file(fx.destination() + QStringLiteral("b.txt")), QByteArray(100, 'x'));
        QCOMPARE(runs.jobs.size(), 1);
        QCOMPARE(runs.jobs.first().destination, fx.destination());
        QCOMPARE(runs.jobs.first().scope, ExtractScope::all);
        QCOMPARE(recorder.launched, QList<QUrl>{ local(fx.destination()) });
    }

    // The simple window's order: the temporary folder is prepared first, the destination chosen
    // afterwards, and then the run.
    void prepared_then_run_into_temp_folder()
    {
        ExtractionFixture fx;
        QVERIFY(make_archive(fx.archive(), { "setup.exe" }));
        const QString temp = app_state().temp_unzip_folder;
        DialogAnswerer answers;
        answers.message_answers = { QMessageBox::Yes };
        LaunchRecorder recorder;

        // The two steps that the other tests leave to start_extraction() are called one by one
        // here, with the destination set between them.
        prepare_temp_folder();
        QVERIFY(QFileInfo(temp).isDir());
        ExtractionJob job = fx.job(ExtractScope::all, AfterExtraction::install);
        job.destination = temp;
        run_extraction(nullptr, job);

        QCOMPARE(recorder.launched, QList<QUrl>{ local(temp + QStringLiteral("setup.exe")) });
    }

    void empty_request_still_runs_after_action()
    {
        ExtractionFixture fx;
        QVERIFY(make_archive(fx.archive(), { "a.txt" }));
        DialogAnswerer answers;
        LaunchRecorder recorder;

        // The scope is "some" but the test names no entries, so there is nothing to extract
        // although the archive holds a.txt.
        run_extraction(nullptr, fx.job(ExtractScope::some, AfterExtraction::browse));

        QVERIFY(QDir(fx.destination()).isEmpty());
        QVERIFY(answers.messages.isEmpty());
        // The folder opens without any error box: a run with nothing to do counts as a normal one.
        QCOMPARE(recorder.launched, QList<QUrl>{ local(fx.destination()) });
    }
};

// The class uses Q_OBJECT inside a .cpp file, so moc's output is included here at the end, where
// the full class definition it needs is already known.
BRINDLE_TEST_MAIN(TestAfterExtraction)
#include "test_after_extraction.moc"
