// The temporary install folders: one per running instance, kept folders, leftovers of gone ones.
#include "app/app_state.h"
#include "app/file_descriptor.h"
#include "app/folder_disposal.h"
#include "app/launcher.h"
#include "app/temp_folders.h"
#include "common/dialog_answerer.h"
#include "common/test_files.h"
#include "common/test_main.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

using brindle::app::app_state;
using brindle::app::claim_temp_folder;
using brindle::app::default_unzip_folder;
using brindle::app::desktop_launcher;
using brindle::app::finish_disposals;
using brindle::app::keep_temp_folder;
using brindle::app::make_temp_folder;
using brindle::app::note_temp_folder_written;
using brindle::app::remove_leftover_temp_folders;
using brindle::app::remove_temp_folder;
using brindle::app::temp_folder_lock_descriptor;

using brindle::test::write_file;

namespace {

QString cache()
{
    return qEnvironmentVariable("XDG_CACHE_HOME") + QLatin1Char('/');
}

QString usual_folder()
{
    return cache() + QStringLiteral("Brindle_tempunzip/");
}

QString folder_with_pid(pid_t pid)
{
    return cache() + QStringLiteral("Brindle_tempunzip-%1/").arg(pid);
}

// Another running instance holding a folder: a lock on its lock file through an open file of
// its own, as that instance would hold it.
FileDescriptor hold_as_other_instance(const QString& lock_file)
{
    FileDescriptor fd(::open(QFile::encodeName(lock_file).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!fd || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        qFatal("cannot lock %s", qPrintable(lock_file));
    }
    return fd;
}

// A run's files in the temporary folder, then the program's note of its last write, and a wait
// until what the test does next is later than that note.
void write_as_the_run()
{
    const QString temp = app_state().temp_unzip_folder;
    write_file(temp + QStringLiteral("readme.txt"), "run");
    write_file(temp + QStringLiteral("docs/guide.txt"), "run");
    note_temp_folder_written();
    brindle::test::wait_for_clock_past(temp); // the note touched the folder itself
}

QString kept_folder_name()
{
    return QStringLiteral("Files kept from the temporary folder");
}

} // namespace

class TestTempFolders : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { brindle::test::reset_user_state(); }

    void second_instance_gets_its_own_folder()
    {
        write_file(usual_folder() + QStringLiteral("theirs/setup.exe"), "theirs");
        {
            const FileDescriptor other = hold_as_other_instance(cache() + QStringLiteral("Brindle_tempunzip.lock"));
            claim_temp_folder();
            QCOMPARE(app_state().temp_unzip_folder, folder_with_pid(::getpid()));
            make_temp_folder();
            write_file(app_state().temp_unzip_folder + QStringLiteral("mine.txt"), "mine");
            note_temp_folder_written();

            remove_leftover_temp_folders(); // the other instance lives: its folder stays
            remove_temp_folder();
            finish_disposals();
            QVERIFY(!QFileInfo::exists(app_state().temp_unzip_folder));
            QCOMPARE(brindle::test::read_file(usual_folder() + QStringLiteral("theirs/setup.exe")),
                     QByteArray("theirs"));
            claim_temp_folder(); // called again: the folder held stays this instance's
            QCOMPARE(app_state().temp_unzip_folder, folder_with_pid(::getpid()));
        }
        // the other instance has ended: what it left goes at the next start
        remove_leftover_temp_folders();
        finish_disposals();
        QVERIFY(!QFileInfo::exists(usual_folder()));
        QVERIFY(!QFileInfo::exists(cache() + QStringLiteral("Brindle_tempunzip.lock")));
    }

    void start_removes_only_leftovers_of_ours()
    {
        QTemporaryDir outside;
        write_file(outside.filePath(QStringLiteral("keep.txt")), "keep");
        write_file(usual_folder() + QStringLiteral("old.txt"), "old"); // left by a gone instance
        write_file(cache() + QStringLiteral("Brindle_tempunzip-99999/a/b.txt"), "old");
        write_file(cache() + QStringLiteral("Brindle_tempunzip-99999.lock"), "");
        write_file(cache() + QStringLiteral("Brindle_tempunzip-1-2/c.txt"), "old");
        write_file(cache() + QStringLiteral("Brindle_tempunzip-x/not-ours.txt"), "x");
        write_file(cache() + QStringLiteral("Brindle_tempunzipped/not-ours.txt"), "x");
        QVERIFY(QFile::link(outside.path(), cache() + QStringLiteral("Brindle_tempunzip-7")));

        write_file(cache() + QStringLiteral("Brindle_tempunzip-99999.old-3/d/e.txt"), "old"); // set aside, then killed

        claim_temp_folder();
        QCOMPARE(app_state().temp_unzip_folder, usual_folder());
        QVERIFY(!QFileInfo::exists(usual_folder() + QStringLiteral("old.txt")));
        remove_leftover_temp_folders();
        finish_disposals();

        const QStringList left = QDir(cache()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        QCOMPARE(left,
                 QStringList({ "Brindle_tempunzip-7", "Brindle_tempunzip-x", "Brindle_tempunzip.lock",
                               "Brindle_tempunzipped" }));
        QVERIFY(QFileInfo(cache() + QStringLiteral("Brindle_tempunzip-7")).isSymLink());
        QVERIFY(QFileInfo::exists(outside.filePath(QStringLiteral("keep.txt"))));
    }

    // The instance that starts an installer runs in a child process, so its end really releases
    // what it held; the test process is the next start.
    void kept_folder_outlives_its_instance_until_next_start()
    {
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            claim_temp_folder();
            const QString kept = app_state().temp_unzip_folder;
            make_temp_folder();
            write_file(kept + QStringLiteral("setup.exe"), "installer");
            keep_temp_folder();
            bool ok = app_state().temp_unzip_folder != kept;
            // the next run's preparation, a mode switch and the exit all remove the current folder
            remove_temp_folder();
            make_temp_folder();
            write_file(app_state().temp_unzip_folder + QStringLiteral("next.txt"), "next");
            note_temp_folder_written();
            remove_temp_folder();
            finish_disposals();
            ok = ok && QFileInfo::exists(kept + QStringLiteral("setup.exe"))
                && !QFileInfo::exists(app_state().temp_unzip_folder);
            ::_exit(ok ? 0 : 1);
        }
        int status = -1;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
        QCOMPARE(brindle::test::read_file(usual_folder() + QStringLiteral("setup.exe")), QByteArray("installer"));

        claim_temp_folder();
        remove_leftover_temp_folders();
        finish_disposals();
        QVERIFY(!QFileInfo::exists(usual_folder() + QStringLiteral("setup.exe")));
        QVERIFY(!QFileInfo::exists(folder_with_pid(child)));
    }

    // A real installer, started by a real instance through the desktop launcher, holds the
    // folder it runs from after that instance has ended: the next start's sweep leaves the
    // folder alone until the installer ends. A start that failed holds nothing.
    void installer_holds_its_folder_after_the_instance_data()
    {
        QTest::addColumn<bool>("starts");
        QTest::newRow("installer running") << true;
        QTest::newRow("start failed") << false;
    }

    void installer_holds_its_folder_after_the_instance()
    {
        QFETCH(bool, starts);
        const QString stop_file = cache() + QStringLiteral("stop-installer");
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            claim_temp_folder();
            const QString folder = app_state().temp_unzip_folder;
            make_temp_folder();
            write_file(folder + QStringLiteral("install.sh"), "installer");
            // Waits, in the folder, for the test to let it end.
            ProgramStart start{ starts ? QStringLiteral("sh") : QStringLiteral("/nonexistent/installer"),
                                { QStringLiteral("-c"), QStringLiteral("while [ ! -e \"$1\" ]; do sleep 0.05; done"),
                                  QStringLiteral("sh"), stop_file },
                                folder,
                                temp_folder_lock_descriptor() };
            const bool ok
                = start.inherited_descriptor >= 0 && desktop_launcher().start_program(start).started == starts;
            if (ok && starts) {
                keep_temp_folder();
            }
            ::_exit(ok ? 0 : 1);
        }
        int status = -1;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
        const QString installer = usual_folder() + QStringLiteral("install.sh");
        QVERIFY(QFileInfo::exists(installer));

        claim_temp_folder(); // the next start
        remove_leftover_temp_folders();
        finish_disposals();
        QCOMPARE(QFileInfo::exists(installer), starts);
        QCOMPARE(app_state().temp_unzip_folder, starts ? folder_with_pid(::getpid()) : usual_folder());
        if (!starts) {
            return;
        }

        write_file(stop_file, "done");
        // Once the installer has ended its lock is free, and the sweep of a later start takes it.
        const QByteArray lock_file = QFile::encodeName(usual_folder().chopped(1) + QStringLiteral(".lock"));
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const FileDescriptor probe(::open(lock_file.constData(), O_RDWR | O_CLOEXEC));
                return probe && ::flock(probe.get(), LOCK_EX | LOCK_NB) == 0;
            }(),
            10000);
        remove_leftover_temp_folders();
        finish_disposals();
        QVERIFY(!QFileInfo::exists(installer));
    }

    void kept_folder_is_never_removed_by_this_instance()
    {
        claim_temp_folder();
        const QString kept = app_state().temp_unzip_folder;
        make_temp_folder();
        write_file(kept + QStringLiteral("setup.exe"), "installer");
        keep_temp_folder();
        QCOMPARE(app_state().temp_unzip_folder, folder_with_pid(::getpid()));
        remove_leftover_temp_folders();
        app_state().temp_unzip_folder = kept; // even when asked for by name
        remove_temp_folder();
        finish_disposals();
        QVERIFY(QFileInfo::exists(kept + QStringLiteral("setup.exe")));
    }

    // What the user put into the temporary folder after a run, or changed there, outlives the
    // emptying: the folder moves whole into the unzip folder and the user is told where, once.
    // An empty folder made there holds nothing to keep.
    void emptying_keeps_what_the_user_added_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("survivor"); // a path in the kept folder; "" when nothing is kept
        QTest::newRow("untouched") << "none"
                                   << "";
        QTest::newRow("empty folder made") << "mkdir"
                                           << "";
        QTest::newRow("file added") << "add"
                                    << "mine.txt";
        QTest::newRow("file added in a folder of the run") << "add deep"
                                                           << "docs/notes.txt";
        QTest::newRow("run's file changed") << "change"
                                            << "readme.txt";
        QTest::newRow("folder moved in") << "move in"
                                         << "photos/old.jpg";
    }

    void emptying_keeps_what_the_user_added()
    {
        QFETCH(QString, action);
        QFETCH(QString, survivor);
        brindle::test::DialogAnswerer answers;
        claim_temp_folder();
        make_temp_folder();
        const QString temp = app_state().temp_unzip_folder;
        const QString outside = cache() + QStringLiteral("photos");
        write_file(outside + QStringLiteral("/old.jpg"), "photo"); // on the same file system, before the run
        write_as_the_run();

        if (action == QLatin1String("mkdir")) {
            QVERIFY(QDir().mkpath(temp + QStringLiteral("new/empty")));
        } else if (action == QLatin1String("add")) {
            write_file(temp + QStringLiteral("mine.txt"), "mine");
        } else if (action == QLatin1String("add deep")) {
            write_file(temp + QStringLiteral("docs/notes.txt"), "mine");
        } else if (action == QLatin1String("change")) {
            write_file(temp + QStringLiteral("readme.txt"), "edited");
        } else if (action == QLatin1String("move in")) {
            QVERIFY(QFile::rename(outside, temp + QStringLiteral("photos")));
        }
        remove_temp_folder();
        QVERIFY(!QFileInfo::exists(temp)); // out of the way at once, whatever follows
        finish_disposals();

        const QString kept = default_unzip_folder() + kept_folder_name() + QLatin1Char('/');
        QCOMPARE(QFileInfo::exists(kept), !survivor.isEmpty());
        const QStringList left_in_cache
            = QDir(cache()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).filter(QStringLiteral("tempunzip"));
        QCOMPARE(left_in_cache, QStringList{ "Brindle_tempunzip.lock" });
        if (survivor.isEmpty()) {
            QCoreApplication::processEvents();
            QVERIFY(answers.messages.isEmpty());
            return;
        }
        QVERIFY(QFileInfo::exists(kept + survivor));
        QCOMPARE(brindle::test::read_file(kept + QStringLiteral("docs/guide.txt")), QByteArray("run"));
        QTRY_COMPARE(answers.messages.size(), 1);
        QVERIFY(answers.messages.first().text.endsWith(kept.chopped(1)));
        QCoreApplication::processEvents();
        QCOMPARE(answers.messages.size(), 1); // told once

        // A second folder kept later does not take the first one's place.
        make_temp_folder();
        write_as_the_run();
        write_file(temp + QStringLiteral("second.txt"), "mine");
        remove_temp_folder();
        finish_disposals();
        QVERIFY(QFileInfo::exists(kept + survivor));
        QVERIFY(QFileInfo::exists(kept.chopped(1) + QStringLiteral(" (2)/second.txt")));
        QTRY_COMPARE(answers.messages.size(), 2);
    }

    // Without a note of the program's write (nothing ran), whatever is in the folder is the user's.
    void folder_without_a_run_is_kept_whole()
    {
        brindle::test::DialogAnswerer answers;
        claim_temp_folder();
        QVERIFY(QDir().mkpath(app_state().temp_unzip_folder));
        write_file(app_state().temp_unzip_folder + QStringLiteral("mine.txt"), "mine");
        remove_temp_folder();
        finish_disposals();
        QVERIFY(QFileInfo::exists(default_unzip_folder() + kept_folder_name() + QStringLiteral("/mine.txt")));
    }
};

BRINDLE_TEST_MAIN(TestTempFolders)
#include "test_temp_folders.moc"
