// Start-up, the mode switch and exit, driven through the real windows.
#include "app/app_state.h"
#include "app/command_line.h"
#include "app/product_info.h"
#include "app/settings_store.h"
#include "app/temp_folders.h"
#include "archive/facade/unzip_engine.h"
#include "common/dialog_answerer.h"
#include "common/launch_recorder.h"
#include "common/test_files.h"
#include "common/test_main.h"
#include "common/zip_maker.h"
#include "extract/extraction_dialog.h"
#include "startup/portal_dialogs.h"
#include "startup/startup.h"
#include "ui/about_dialog.h"
#include "ui/advanced_window.h"
#include "ui/simple_window.h"

#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstring>

using brindle::app::app_state;
using brindle::app::get_setting;
using brindle::app::save_setting;
using brindle::app::set_command_line_text;
using brindle::startup::shut_down;
using brindle::startup::start_up;
using brindle::startup::switch_mode;
using brindle::test::LaunchRecorder;
using brindle::test::ZipMaker;
namespace product_info = brindle::app::product_info;

namespace {

// The default "<absent>" tells a key that was never written from one stored with an empty or
// default value.
QString stored(const QString& key)
{
    return get_setting(product_info::settings_application, QStringLiteral("data"), key, QStringLiteral("<absent>"));
}

void close_window(ModeWindow* window)
{
    // The QPointer turns null when the window is destroyed, so the last check proves a real delete
    // and not just a hidden window. The delete is deferred, hence the flush after close().
    QPointer<ModeWindow> guard(window);
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(guard.isNull());
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

    // Stands in for the user should a window get activated and show the welcome screen.
    brindle::test::DialogAnswerer m_answers;

private Q_SLOTS:
    // Qt Test calls this before each test function and again before each data row, so rows do not
    // see one another's saved settings.
    void init() { brindle::test::reset_user_state(); }

    // A file the user put into the temporary folder after a run outlives whatever empties the
    // folder next, and the user is told once where it went.
    void file_added_after_a_run_is_kept_data()
    {
        QTest::addColumn<QString>("next");
        // Each row names what empties the temporary folder next: a second extraction, a mode
        // switch or the closing of the window.
        QTest::newRow("next run") << "run";
        QTest::newRow("switch") << "switch";
        QTest::newRow("exit") << "exit";
    }

    void file_added_after_a_run_is_kept()
    {
        QFETCH(QString, next);
        QTemporaryDir dir;
        const QString archive = dir.filePath(QStringLiteral("app.zip"));
        QVERIFY(ZipMaker().file(QStringLiteral("readme.txt"), "read me").write(archive));
        set_command_line_text(archive);
        // With this option off the run extracts into app_state().temp_unzip_folder, which is where
        // the test looks for readme.txt. It is saved before start_up so that the window opens with
        // it.
        save_setting(product_info::settings_application, QStringLiteral("data"),
                     QStringLiteral("select_folder_to_extract_to"), QStringLiteral("False"));
        LaunchRecorder launches;
        ModeWindow* window = start_up();
        QVERIFY(window != nullptr);
        // Set after start_up, so that loading the stored options cannot undo it.
        app_state().after_unzipped = AfterExtraction::browse;
        QPointer<ModeWindow> guard(window);
        auto* unzip = window->findChild<QPushButton*>(QStringLiteral("Command2"));
        QTest::mouseClick(unzip, Qt::LeftButton);
        // The path is copied because the checks below need it after further runs. It ends in a
        // slash, so file names are appended directly.
        const QString temp = app_state().temp_unzip_folder;
        QVERIFY(QFileInfo::exists(temp + QStringLiteral("readme.txt")));
        // mine.txt must be written at a later time than the run's own files; without the wait both
        // could carry the same timestamp.
        brindle::test::wait_for_clock_past(temp);
        brindle::test::write_file(temp + QStringLiteral("mine.txt"), "mine");
        const qsizetype messages_before = m_answers.messages.size();

        // Every branch leaves no window open, because shut_down follows.
        if (next == QLatin1String("run")) {
            QTest::mouseClick(unzip, Qt::LeftButton);
            // The second run must already have moved the file out; the other rows look for it only
            // after shut_down.
            QVERIFY(!QFileInfo::exists(temp + QStringLiteral("mine.txt")));
            close_window(window);
        } else if (next == QLatin1String("switch")) {
            // switch_mode has replaced the window, so it is the returned one that gets closed.
            close_window(switch_mode(window));
        } else {
            close_window(window);
        }
        shut_down();

        const QString kept
            = brindle::app::default_unzip_folder() + QStringLiteral("Files kept from the temporary folder");
        QCOMPARE(brindle::test::read_file(kept + QStringLiteral("/mine.txt")), QByteArray("mine"));
        // The run's own readme.txt is kept next to the user's file: the folder's content is moved
        // as a whole, not just what was added.
        QCOMPARE(brindle::test::read_file(kept + QStringLiteral("/readme.txt")), QByteArray("read me"));
        // The message may arrive through the event loop, so this retries for a while. Exactly one
        // more than before means the user was told, and told once.
        QTRY_COMPARE(m_answers.messages.size(), messages_before + 1);
        QVERIFY(m_answers.messages.last().text.endsWith(kept));
        // Cleared so that this row's archive is not handed to the next start_up.
        set_command_line_text(QString());
    }

    // No form_style is stored at this point, so the first half checks the defaults and the second
    // half what closing the window writes.
    void first_start_opens_simple_window()
    {
        ModeWindow* window = start_up();
        QVERIFY(window != nullptr);
        QVERIFY(qobject_cast<SimpleWindow*>(window) != nullptr);
        QVERIFY(window->isVisible());
        QCOMPARE(window->windowTitle(), QStringLiteral("Brindle V3.0.0    Simple Mode"));

        const AppState& s = app_state();
        const QString home = QDir::homePath();
        QCOMPARE(s.last_folder, home + QStringLiteral("/Brindle_unzipfolder/"));
        QVERIFY(QFileInfo(s.last_folder).isDir());
        QVERIFY(s.app_path.endsWith(QLatin1Char('/')));
        // The expected paths are built from the same XDG variables the program's folders follow,
        // so the checks hold wherever the test environment points them.
        QCOMPARE(s.temp_unzip_folder, qEnvironmentVariable("XDG_CACHE_HOME") + QStringLiteral("/Brindle_tempunzip/"));
        QCOMPARE(s.unzip_error_texts, UnzipEngine::error_texts());
        // The comparison above would also pass if both lists were short; the fixed size rules that
        // out.
        QCOMPARE(s.unzip_error_texts.size(), 52);
        QCOMPARE(s.copyright_notice,
                 QStringLiteral("Copyright (C) %1 Tarvo Software").arg(QDate::currentDate().year()));
        QVERIFY(QFileInfo::exists(qEnvironmentVariable("XDG_DATA_HOME")
                                  + QStringLiteral("/applications/example.brindle_unzip.Brindle.desktop")));
        QVERIFY(QFileInfo::exists(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/mimeapps.list")));
        // This key is already there while the window is open; the options checked below are looked
        // for only after it has closed.
        QCOMPARE(stored(QStringLiteral("set_extension_flag")), QStringLiteral("1"));

        close_window(window);
        for (const char* key :
             { "previous_zips", "form_style", "use_directory_paths", "overwrite_existing_files",
               "select_folder_to_extract_to", "after_unzipped", "after_unzipped2", "hide_password", "memorybank" }) {
            // Passing the key as the message makes a failure name the setting that was not
            // written.
            QVERIFY2(stored(QString::fromLatin1(key)) != QLatin1String("<absent>"), key);
        }
        QCOMPARE(stored(QStringLiteral("form_style")), QStringLiteral("0"));
        // Switches are stored as the words "True" and "False", the mode as a digit.
        QCOMPARE(stored(QStringLiteral("use_directory_paths")), QStringLiteral("True"));
        QCOMPARE(stored(QStringLiteral("show_help")), QStringLiteral("<absent>"));
    }

    // Drives one full round in a single process: switch by button, exit, second start from the
    // saved mode, then switch back by menu item. After each step both the live state or window and
    // the stored setting are checked.
    void switch_and_exit_reopens_advanced()
    {
        ModeWindow* simple = start_up();
        QVERIFY(simple != nullptr);
        // a temporary install folder left behind is removed by the switch
        QDir().mkpath(app_state().temp_unzip_folder + QStringLiteral("left/over"));

        QPointer<ModeWindow> old(simple);
        auto* button = simple->findChild<QPushButton*>(QStringLiteral("Command3"));
        QVERIFY(button != nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(old.isNull());
        QCOMPARE(app_state().form_style, 1);
        QVERIFY(!QFileInfo::exists(app_state().temp_unzip_folder));
        // The new mode is stored by the switch itself, before any window is closed by the test.
        QCOMPARE(stored(QStringLiteral("form_style")), QStringLiteral("1"));

        // The switch was started by the button, so there is no returned pointer and the new window
        // has to be found among the top-level widgets. The visibility test leaves out windows that
        // exist but are not shown.
        const auto windows = QApplication::topLevelWidgets();
        AdvancedWindow* advanced = nullptr;
        for (QWidget* w : windows) {
            if (auto* a = qobject_cast<AdvancedWindow*>(w); a != nullptr && a->isVisible()) {
                advanced = a;
            }
        }
        QVERIFY(advanced != nullptr);
        QCOMPARE(advanced->windowTitle(), QStringLiteral("Brindle V3.0.0    Advanced Mode"));
        close_window(advanced);

        // Wipes the state in memory, so the next start_up can learn of the advanced mode only from
        // the stored "1".
        app_state() = AppState{};
        ModeWindow* next = start_up();
        QVERIFY(qobject_cast<AdvancedWindow*>(next) != nullptr);

        // and back again through the menu item
        QPointer<ModeWindow> adv(next);
        // This action belongs to the advanced window and goes through the same replacement: the
        // old window is deleted and "0" is stored.
        auto* item = next->findChild<QAction*>(QStringLiteral("switch_simple"));
        QVERIFY(item != nullptr);
        item->trigger();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(adv.isNull());
        QCOMPARE(stored(QStringLiteral("form_style")), QStringLiteral("0"));
        ModeWindow* reopened = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* m = qobject_cast<ModeWindow*>(w); m != nullptr && m->isVisible()) {
                reopened = m;
            }
        }
        QVERIFY(qobject_cast<SimpleWindow*>(reopened) != nullptr);
        close_window(reopened);
    }

    void other_form_style_opens_nothing_data()
    {
        QTest::addColumn<QString>("form_style");
        // The rows cover a number past the two modes, a negative one and text that is no number.
        QTest::newRow("2") << "2";
        QTest::newRow("-1") << "-1";
        QTest::newRow("text") << "advanced";
    }

    void other_form_style_opens_nothing()
    {
        QFETCH(QString, form_style);
        save_setting(product_info::settings_application, QStringLiteral("data"), QStringLiteral("form_style"),
                     form_style);
        // A null result is a regular outcome that callers of start_up must handle: a mode other
        // than "0" or "1" opens no window.
        QCOMPARE(start_up(), nullptr);
        QCOMPARE(stored(QStringLiteral("form_style")), form_style); // nothing saved over it
    }

    // The archive is chosen once, in the advanced window, and must then travel through two
    // switches without being chosen again.
    void switch_to_simple_and_back_keeps_the_archive()
    {
        QTemporaryDir dir;
        const QString archive = dir.filePath(QStringLiteral("kept.zip"));
        QVERIFY(brindle::test::ZipMaker()
                    .file(QStringLiteral("a.txt"), "a")
                    .file(QStringLiteral("b.txt"), "b")
                    .write(archive));
        save_setting(product_info::settings_application, QStringLiteral("data"), QStringLiteral("form_style"),
                     QStringLiteral("1"));
        // The history is stored as a count plus numbered keys that start at 1, so a count of "1"
        // goes with previous_zipfiles1 alone.
        save_setting(product_info::settings_application, QStringLiteral("data"), QStringLiteral("previous_zips"),
                     QStringLiteral("1"));
        save_setting(product_info::settings_application, QStringLiteral("data"), QStringLiteral("previous_zipfiles1"),
                     archive);

        ModeWindow* advanced = start_up();
        QVERIFY(qobject_cast<AdvancedWindow*>(advanced) != nullptr);
        auto* combo = advanced->findChild<QComboBox*>(QStringLiteral("Combo1"));
        combo->setCurrentIndex(1);
        // setCurrentIndex() does not emit activated(), which Qt sends only for a choice by the
        // user, so the signal is emitted by hand.
        Q_EMIT combo->activated(1);
        // Two rows, for a.txt and b.txt, show that the archive was really read and not just named.
        QCOMPARE(advanced->findChild<QTableView*>(QStringLiteral("ListView1"))->model()->rowCount(), 2);

        ModeWindow* simple = switch_mode(advanced);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The simple window shows the archive in Label3, the advanced one in Label5.
        QCOMPARE(simple->findChild<QLabel*>(QStringLiteral("Label3"))->text(), archive);
        ModeWindow* back = switch_mode(simple);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(back->findChild<QLabel*>(QStringLiteral("Label5"))->text(), archive);
        // The new list is filled again from the archive, not left empty beside its name.
        QCOMPARE(back->findChild<QTableView*>(QStringLiteral("ListView1"))->model()->rowCount(), 2);
        // Two switches with the same archive must not add it to the history a second time.
        QCOMPARE(app_state().previous_zipfiles, QStringList{ archive });
        close_window(back);
    }

    void stop_signal_ends_the_run_as_exit_does_data()
    {
        QTest::addColumn<int>("signal_number");
        QTest::addColumn<bool>("about_box_open");
        // The signal numbers come from the platform's own constants and are cast because the
        // column holds an int.
        QTest::newRow("SIGTERM") << int(SIGTERM) << false;
        QTest::newRow("SIGINT") << int(SIGINT) << false;
        QTest::newRow("SIGHUP") << int(SIGHUP) << false;
        // Both rows with the about box raise their signal twice, which also checks that a stop
        // already under way is not disturbed.
        QTest::newRow("SIGTERM over the about box") << int(SIGTERM) << true;
        QTest::newRow("SIGHUP twice over the about box") << int(SIGHUP) << true;
    }

    // The options and history of this run reach the settings file, the temporary install folder
    // goes, the windows close and the event loop ends, with or without a modal dialog open.
    void stop_signal_ends_the_run_as_exit_does()
    {
        QFETCH(int, signal_number);
        QFETCH(bool, about_box_open);
        ModeWindow* window = start_up();
        QVERIFY(window != nullptr);
        // Keeps the welcome screen away: the answerer is taken off below, so nobody would close
        // it.
        app_state().welcome_check_done = true;
        QPointer<ModeWindow> guard(window);
        AppState& s = app_state();
        s.overwrite_existing_files = true;
        // These values exist only in memory so far; finding them in the settings afterwards proves
        // that the stop saved them.
        s.previous_zipfiles = QStringList{ QStringLiteral("/z/this run.zip") };
        const QString temp = s.temp_unzip_folder;
        // Nested folders make sure the whole tree is removed, not just an empty folder.
        QDir().mkpath(temp + QStringLiteral("half/extracted"));

        QGuiApplication::setQuitOnLastWindowClosed(false); // only the stop itself may end the loop
        brindle::app::dialogs::set_answerer(nullptr); // the about box is shown for real
        bool about_was_shown = false;
        const auto raise_signal = [signal_number] { ::raise(signal_number); };
        if (about_box_open) {
            // Two timers are needed because about_click() does not return while the box is open.
            // The outer one runs inside exec(), queues the inner one and opens the box; the box's
            // own event loop then fires the inner one, which raises the signal over it.
            QTimer::singleShot(0, window, [&, window] {
                QTimer::singleShot(0, [&] {
                    // Only recorded here and compared after the loop, where a failed check can end
                    // the test function itself.
                    about_was_shown = qobject_cast<AboutDialog*>(QApplication::activeModalWidget()) != nullptr;
                    raise_signal();
                    raise_signal(); // a second one while stopping changes nothing
                });
                window->about_click();
            });
        } else {
            QTimer::singleShot(0, raise_signal);
        }
        // Ends the loop with code 1 after 20 seconds, so a stop that does not work fails the rc
        // check instead of hanging the test.
        QTimer too_long;
        too_long.setSingleShot(true);
        connect(&too_long, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        too_long.start(20000);
        const int rc = QCoreApplication::exec();
        too_long.stop();
        // Restored before the first check, because a failing QCOMPARE returns at once and would
        // leave later tests without an answerer.
        brindle::app::dialogs::set_answerer(&m_answers);
        QGuiApplication::setQuitOnLastWindowClosed(true);

        QCOMPARE(rc, 0);
        QCOMPARE(about_was_shown, about_box_open);
        // The modal box must be gone too, not only the main window.
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(guard.isNull());
        QCOMPARE(stored(QStringLiteral("overwrite_existing_files")), QStringLiteral("True"));
        QCOMPARE(stored(QStringLiteral("previous_zips")), QStringLiteral("1"));
        QCOMPARE(stored(QStringLiteral("previous_zipfiles1")), QStringLiteral("/z/this run.zip"));
        QVERIFY(!QFileInfo::exists(temp));
    }

    // A stop signal while "UnZIP!" is writing a long entry: the run stops inside the entry, no
    // partial or hidden file is left, no installer is offered, the settings are saved and the
    // program ends as on Exit.
    void stop_signal_during_a_run()
    {
        QTemporaryDir dir;
        const QString archive = dir.filePath(QStringLiteral("app.zip"));
        // 32 << 20 is 33,554,432 bytes, enough for progress events well before the entry ends.
        // setup.exe comes second, so the stop falls before it, and it gives the run an installer
        // it could offer.
        QVERIFY(ZipMaker()
                    .file(QStringLiteral("big.bin"), QByteArray(32 << 20, 'b'))
                    .file(QStringLiteral("setup.exe"), "MZ installer")
                    .write(archive));
        // The trailing slash follows the form of temp_unzip_folder, which this path replaces.
        const QString destination = dir.filePath(QStringLiteral("out/"));
        QVERIFY(QDir().mkpath(destination));
        set_command_line_text(archive);
        save_setting(product_info::settings_application, QStringLiteral("data"),
                     QStringLiteral("select_folder_to_extract_to"), QStringLiteral("False"));
        ModeWindow* window = start_up();
        QVERIFY(window != nullptr);
        app_state().temp_unzip_folder = destination; // the run's folder, kept by the test
        app_state().after_unzipped = AfterExtraction::install;
        QPointer<ModeWindow> guard(window);
        // The answerer lives as long as the test class, so only what is added after these counts
        // belongs to this test.
        const qsizetype messages_before = m_answers.messages.size();
        const qsizetype windows_before = m_answers.modal_windows.size();

        // Once the long entry is under way (each megabyte slowed down so it outlasts the window's
        // next update), the program gets SIGTERM.
        bool raised = false;
        int last_percent = -1;
        // The dialog and its engine exist only once the click has started the run, so a timer
        // looks for them every millisecond.
        QTimer watch;
        connect(&watch, &QTimer::timeout, [&] {
            ExtractionDialog* running = ExtractionDialog::running();
            auto* engine = running != nullptr ? running->findChild<UnzipEngine*>(QStringLiteral("engine")) : nullptr;
            if (engine == nullptr) {
                return;
            }
            // Stopped at the first hit, so the handler below is connected once and not on every
            // tick.
            watch.stop();
            // The direct connection runs the handler inside the engine's emission. The sleep thus
            // holds up the extraction itself, and the signal is raised in the middle of the entry;
            // a queued call would do neither.
            connect(
                engine, &UnzipEngine::progress_event, engine,
                [&](const QString& entry, qint32 percent, qint32&) {
                    if (entry != QStringLiteral("big.bin")) {
                        return;
                    }
                    // Updated after the signal as well, so a run that went on to the end of the
                    // entry would leave 100 here.
                    last_percent = percent;
                    // Waiting for more than 0 percent makes sure that part of the entry is done,
                    // and the flag limits the test to one signal.
                    if (percent > 0 && !raised) {
                        raised = true;
                        ::raise(SIGTERM);
                    }
                    QThread::msleep(10);
                },
                Qt::DirectConnection);
        });
        watch.start(1);
        // The click waits until exec() is running, since it is that loop the stop has to end.
        QTimer::singleShot(0, window,
                           [window] { window->findChild<QPushButton*>(QStringLiteral("Command2"))->click(); });

        QGuiApplication::setQuitOnLastWindowClosed(false); // only the stop itself may end the loop
        QTimer too_long;
        too_long.setSingleShot(true);
        connect(&too_long, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        too_long.start(20000);
        const int rc = QCoreApplication::exec();
        too_long.stop();
        QGuiApplication::setQuitOnLastWindowClosed(true);

        QCOMPARE(rc, 0);
        // Checked before the percentage, because last_percent starts at -1 and would pass the next
        // check even if no progress had been reported.
        QVERIFY(raised);
        QVERIFY2(last_percent < 100, qPrintable(QString::number(last_percent)));
        QCOMPARE(ExtractionDialog::running(), nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(guard.isNull());
        QCOMPARE(m_answers.messages.size(), messages_before); // neither "Start Installer?" nor an error
        // mid(windows_before) skips the dialogs seen earlier, so only those opened during this run
        // are searched.
        QVERIFY(!m_answers.modal_windows.mid(windows_before).contains(QStringLiteral("NoInstallerNotice")));
        QStringList left;
        // Hidden and System are needed to see dot files and special entries, and the walk goes
        // into subfolders, so a leftover under any name is found.
        QDirIterator it(destination, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            left << it.next();
        }
        QCOMPARE(left, QStringList()); // no partial or hidden temporary file
        // The archive enters the history even though its run was cut short.
        QCOMPARE(stored(QStringLiteral("previous_zips")), QStringLiteral("1"));
        QCOMPARE(stored(QStringLiteral("previous_zipfiles1")), archive);
    }

    // A settings folder that cannot be written is told once, at start, naming the file and the
    // reason; the window opens, and the switch and exit that follow say nothing more.
    void unwritable_settings_are_told_once_at_start()
    {
        const QString file = SettingsStore::file_path(product_info::settings_application);
        // With a plain file in the place of the folder, opening anything below it fails with
        // ENOTDIR. Unlike removed write permission, this also works when the tests run as root.
        brindle::test::write_file(QFileInfo(file).path(), "a file where the settings folder belongs");
        // Without an archive on the command line no message about one can upset the count.
        set_command_line_text(QString());
        const qsizetype before = m_answers.messages.size();

        ModeWindow* window = start_up();
        QVERIFY(window != nullptr);
        QCOMPARE(m_answers.messages.size(), before + 1);
        const brindle::app::dialogs::Message& box = m_answers.messages.last();
        QCOMPARE(box.title, QStringLiteral("Brindle"));
        QCOMPARE(box.icon, QMessageBox::Warning);
        // The line break in the expected text means the full path must end its line, with nothing
        // glued to it.
        QVERIFY2(box.text.contains(file + QLatin1Char('\n')), qPrintable(box.text));
        // The reason is taken from strerror() and not written out, since its wording depends on
        // the platform and the locale.
        QVERIFY2(box.text.contains(QString::fromLocal8Bit(std::strerror(ENOTDIR))), qPrintable(box.text));

        app_state().overwrite_existing_files = true; // kept in memory across the switch
        ModeWindow* advanced = switch_mode(window);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(app_state().overwrite_existing_files);
        close_window(advanced);
        // The count is the same as after the start, so neither the switch nor the exit told the
        // user again.
        QCOMPARE(m_answers.messages.size(), before + 1);
    }

    // The desktop portal's dialogs are asked for only where the user named no theme and a portal
    // could answer and show them; the request leaves the environment again, so programs started
    // later get the user's own.
    void portal_dialogs_asked_for_where_they_can_show_data()
    {
        QTest::addColumn<QString>("theme"); // QT_QPA_PLATFORMTHEME before
        QTest::addColumn<QString>("bus"); // DBUS_SESSION_BUS_ADDRESS; "runtime": only $XDG_RUNTIME_DIR/bus
        QTest::addColumn<QString>("platform");
        QTest::addColumn<bool>("asked");
        // The base case, in which everything needed is present. The rows below it differ in the
        // bus, the theme or the platform, and each that expects false takes away a single
        // condition.
        QTest::newRow("a desktop session") << ""
                                           << "unix:path=/run/user/1000/bus"
                                           << "xcb" << true;
        QTest::newRow("the user's standard bus") << ""
                                                 << "runtime"
                                                 << "wayland" << true;
        QTest::newRow("the user's own theme") << "qt6ct"
                                              << "unix:path=/run/user/1000/bus"
                                              << "xcb" << false;
        QTest::newRow("no session bus") << ""
                                        << ""
                                        << "xcb" << false;
        QTest::newRow("off screen") << ""
                                    << "unix:path=/run/user/1000/bus"
                                    << "offscreen" << false;
    }

    // All results are collected in locals first and the environment is put back before anything is
    // compared, since a failed check returns at once and would leave the changed variables to
    // later tests.
    void portal_dialogs_asked_for_where_they_can_show()
    {
        QFETCH(QString, theme);
        QFETCH(QString, bus);
        QFETCH(QString, platform);
        QFETCH(bool, asked);
        const QByteArray saved_bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        const QByteArray saved_platform = qgetenv("QT_QPA_PLATFORM");
        const QString runtime_bus = qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/bus");
        qputenv("QT_QPA_PLATFORMTHEME", theme.toUtf8());
        // For "runtime" the address is left empty, so only the file in XDG_RUNTIME_DIR can show
        // that there is a bus.
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus == QLatin1String("runtime") ? QByteArray() : bus.toUtf8());
        if (bus == QLatin1String("runtime")) {
            brindle::test::write_file(runtime_bus, ""); // stands for the bus's socket
        }
        // The running application has already loaded its platform plugin, so this changes only
        // what request_portal_dialogs reads.
        qputenv("QT_QPA_PLATFORM", platform.toUtf8());

        const bool requested = brindle::startup::request_portal_dialogs();
        const QString theme_asked = qEnvironmentVariable("QT_QPA_PLATFORMTHEME");
        // The result of the request is handed back, so that only a theme set by the request is
        // taken out: in the qt6ct row it is false and the user's theme must stay.
        brindle::startup::forget_portal_request(requested);
        const QString theme_after = qEnvironmentVariable("QT_QPA_PLATFORMTHEME");

        // Does nothing in the rows that did not create the file.
        QFile::remove(runtime_bus);
        qputenv("DBUS_SESSION_BUS_ADDRESS", saved_bus);
        qputenv("QT_QPA_PLATFORM", saved_platform);
        qunsetenv("QT_QPA_PLATFORMTHEME");
        QCOMPARE(requested, asked);
        // In the first row the variable goes from empty to "xdgdesktopportal" and back to empty;
        // in the qt6ct row it reads "qt6ct" at both points.
        QCOMPARE(theme_asked, asked ? QStringLiteral("xdgdesktopportal") : theme);
        QCOMPARE(theme_after, theme);
    }

    void exit_button_and_menu_close_the_window()
    {
        ModeWindow* window = start_up();
        QPointer<ModeWindow> guard(window);
        // Triggers the window's own exit action; the null guard after the flush shows that the
        // window was deleted and not merely hidden.
        window->findChild<QAction*>(QStringLiteral("exit"))->trigger();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(guard.isNull());
    }
};

// The class with Q_OBJECT is defined in this source file, so the .moc file has to be included
// after it.
BRINDLE_TEST_MAIN(TestStartup)
#include "test_startup.moc"
