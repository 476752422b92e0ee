// The simple mode window driven through its real controls: first-start state, option controls and
// menu marks, the history heading, and whole extractions with and without the folder chooser.
#include "app/app_state.h"
#include "app/command_line.h"
#include "common/dialog_answerer.h"
#include "common/extraction_job_recorder.h"
#include "common/launch_recorder.h"
#include "common/mode_window_fixture.h"
#include "common/raw_zip.h"
#include "common/test_main.h"
#include "common/zip_maker.h"
#include "ui/folder_chooser.h"
#include "ui/simple_window.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

using brindle::app::app_state;
using brindle::app::set_command_line_text;

using brindle::test::click_button;
using brindle::test::control;
using brindle::test::DialogAnswerer;
using brindle::test::ExtractionJobRecorder;
using brindle::test::LaunchRecorder;
using brindle::test::RawZip;
using brindle::test::ZipMaker;

namespace {

// Menu entries are found by object name just like the controls, so a test can trigger an entry
// without opening its menu.
QAction* item(QWidget& window, const char* name)
{
    return control<QAction>(window, name);
}

// The archive has one file at the top and one in a folder, so a run shows whether folders are
// kept. The space in its name also puts such a path through the command line text. It lives only
// as long as the caller's temporary folder.
QString sample_archive(const QTemporaryDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("Sample Download.zip"));
    ZipMaker()
        .file(QStringLiteral("readme.txt"), "Read me first\n")
        .dir(QStringLiteral("docs/"))
        .file(QStringLiteral("docs/guide.txt"), QByteArray(5000, 'g'))
        .write(path);
    return path;
}

} // namespace

// Each test follows one path: init() restores the shared state, the test adjusts app_state() or
// the command line text, and only then builds the window, which takes its starting state from
// them. It then works the controls and compares three views of the result: the widgets,
// app_state(), and what the recorders or the disk show. Recorders and dialog answers must exist
// before the click that needs them, since the tests check the results as soon as the click
// returns.
class TestSimpleWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        brindle::test::reset_user_state();
        set_command_line_text(QString());
        brindle::test::start_mode_window_state();
    }

    // Nothing is set beyond init(), so these are the defaults other tests build on, such as the
    // folder chooser being on and installing being the choice after a run.
    void first_start_state()
    {
        SimpleWindow w;
        QCOMPARE(w.windowTitle(), QStringLiteral("Brindle V3.0.0    Simple Mode"));
        QVERIFY(control<QCheckBox>(w, "Check1")->isChecked());
        QVERIFY(!control<QCheckBox>(w, "Check2")->isChecked());
        QVERIFY(control<QCheckBox>(w, "Check3")->isChecked());
        QVERIFY(control<QRadioButton>(w, "Option1_0")->isChecked());
        QCOMPARE(control<QComboBox>(w, "Combo1")->currentText(), QStringLiteral("Previously Selected ZIP's"));
        QCOMPARE(control<QLabel>(w, "Label3")->text(), QString());
        // The button and the menu entry for the same command must be disabled together while there
        // is no archive.
        QVERIFY(!control<QPushButton>(w, "Command2")->isEnabled());
        QVERIFY(!item(w, "unzip_all")->isEnabled());
        QVERIFY(item(w, "use_paths")->isChecked());
        QVERIFY(item(w, "install_app")->isChecked());
        QVERIFY(!item(w, "browse_files")->isChecked());
    }

    // The option buttons, the two menu marks and after_unzipped show one choice. Triggering a
    // marked entry clears it to "nothing", triggering an unmarked one selects it, so install_app
    // goes from install to nothing and back to install.
    void after_choice_menu_items()
    {
        SimpleWindow w;
        item(w, "install_app")->trigger(); // checked: becomes "nothing"
        QCOMPARE(app_state().after_unzipped, AfterExtraction::nothing);
        QVERIFY(control<QRadioButton>(w, "Option1_2")->isChecked());
        QVERIFY(!item(w, "install_app")->isChecked() && !item(w, "browse_files")->isChecked());
        item(w, "install_app")->trigger();
        QCOMPARE(app_state().after_unzipped, AfterExtraction::install);
        QVERIFY(control<QRadioButton>(w, "Option1_0")->isChecked());
        // Goes straight from install to browse: the new mark has to take the old one away.
        item(w, "browse_files")->trigger();
        QCOMPARE(app_state().after_unzipped, AfterExtraction::browse);
        QVERIFY(control<QRadioButton>(w, "Option1_1")->isChecked());
        QVERIFY(item(w, "browse_files")->isChecked() && !item(w, "install_app")->isChecked());
        // Clicks near the left edge, on the button's circle. The default is the middle of the
        // widget, which can lie beyond the caption, where an option button does not react.
        QTest::mouseClick(control<QRadioButton>(w, "Option1_2"), Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(app_state().after_unzipped, AfterExtraction::nothing);
        QVERIFY(!item(w, "browse_files")->isChecked());
    }

    void check_boxes_and_menu_marks_mirror_each_other_data()
    {
        // Both columns hold object names that are looked up at run time, so they must match the
        // window's spelling exactly; a mismatch shows as a failing row, not as a build error.
        QTest::addColumn<QByteArray>("box");
        QTest::addColumn<QByteArray>("menu_item");
        QTest::newRow("use directory paths") << QByteArray("Check1") << QByteArray("use_paths");
        QTest::newRow("overwrite") << QByteArray("Check2") << QByteArray("overwirte_files");
        QTest::newRow("select folder") << QByteArray("Check3") << QByteArray("select_folder");
    }

    void check_boxes_and_menu_marks_mirror_each_other()
    {
        QFETCH(QByteArray, box);
        QFETCH(QByteArray, menu_item);
        SimpleWindow w;
        auto* check = control<QCheckBox>(w, box.constData());
        QAction* action = item(w, menu_item.constData());
        // The starting value differs by row: Check1 and Check3 begin checked, Check2 does not. The
        // test therefore compares with what it found, first from the box to the mark, then from
        // the mark back to the box.
        const bool before = check->isChecked();
        QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(check->isChecked(), !before);
        QCOMPARE(action->isChecked(), !before);
        action->trigger();
        QCOMPARE(check->isChecked(), before);
        QCOMPARE(action->isChecked(), before);
    }

    void picking_the_heading_disables_unzip()
    {
        QTemporaryDir dir;
        const QString archive = sample_archive(dir);
        // Set before the window is built, so that the list holds the heading at index 0 and this
        // archive at index 1.
        app_state().previous_zipfiles = { archive };
        SimpleWindow w;
        auto* combo = control<QComboBox>(w, "Combo1");
        combo->setCurrentIndex(1);
        // setCurrentIndex() does not emit activated(), which the combo box sends only for a user's
        // choice, so the test has to send it itself.
        Q_EMIT combo->activated(1);
        QVERIFY(control<QPushButton>(w, "Command2")->isEnabled());
        QCOMPARE(control<QLabel>(w, "Label3")->text(), archive);
        combo->setCurrentIndex(0);
        Q_EMIT combo->activated(0);
        QVERIFY(!control<QPushButton>(w, "Command2")->isEnabled());
        QVERIFY(!item(w, "unzip_all")->isEnabled());
        // Going back to the heading also drops the current archive from the shared state, not just
        // from the label.
        QCOMPARE(app_state().current_zipfile, QString());
    }

    void command_line_archive_is_current()
    {
        QTemporaryDir dir;
        const QString archive = sample_archive(dir);
        set_command_line_text(archive);
        SimpleWindow w;
        QCOMPARE(control<QLabel>(w, "Label3")->text(), archive);
        // The archive is current and in the history, yet the list stays on its heading; the label
        // is what shows the selection.
        QCOMPARE(control<QComboBox>(w, "Combo1")->currentIndex(), 0);
        QVERIFY(app_state().previous_zipfiles.contains(archive));
        QVERIFY(control<QPushButton>(w, "Command2")->isEnabled());
    }

    void extraction_into_the_temporary_folder_then_browse()
    {
        QTemporaryDir dir;
        set_command_line_text(sample_archive(dir));
        app_state().select_folder_to_extract_to = false;
        app_state().after_unzipped = AfterExtraction::browse;
        LaunchRecorder launches;
        DialogAnswerer answers;
        ExtractionJobRecorder runs;
        SimpleWindow w;
        click_button(w, "Command2");
        const QString temp = app_state().temp_unzip_folder;
        QCOMPARE(runs.jobs.size(), 1);
        // With the chooser switched off, the run goes to the program's own temporary folder.
        QCOMPARE(runs.jobs.last().destination, temp);
        // The folder's path ends in a slash, so names are appended directly.
        QVERIFY(QFileInfo::exists(temp + QStringLiteral("readme.txt")));
        QVERIFY(QFileInfo::exists(temp + QStringLiteral("docs/guide.txt")));
        QCOMPARE(launches.launched, QList<QUrl>({ QUrl::fromLocalFile(temp) }));
        QVERIFY(answers.messages.isEmpty());
    }

    // Alt+U starts the run at once, not after the button has been shown pressed for a while.
    void access_key_starts_the_run_at_once()
    {
        QTemporaryDir dir;
        set_command_line_text(sample_archive(dir));
        app_state().select_folder_to_extract_to = false;
        // Nothing is launched afterwards, which leaves the run itself as the only effect to check.
        app_state().after_unzipped = AfterExtraction::nothing;
        DialogAnswerer answers;
        ExtractionJobRecorder runs;
        SimpleWindow w;
        w.show();
        QApplication::setActiveWindow(&w);
        // Access keys reach only the active window, so the key press has to wait until the window
        // system has made this one active.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // The key goes to the window and not to the button, so it has to find the button through
        // its access key.
        QTest::keyClick(&w, Qt::Key_U, Qt::AltModifier);
        // A button animated with animateClick() sends its click only when a timer runs out, which
        // needs the event loop. One job at this point means that the click was sent directly.
        QCOMPARE(runs.jobs.size(), 1); // no event loop has run since the key
        QVERIFY(QFileInfo::exists(app_state().temp_unzip_folder + QStringLiteral("readme.txt")));
    }

    // The names on disk follow Options > File Name Encoding: judged by default, else as chosen.
    void file_name_encoding_choice()
    {
        QTemporaryDir dir;
        const QString russian = dir.filePath(QStringLiteral("russian.zip"));
        // The same six bytes give "Привет" when read as CP866 and "ЏаЁўҐв" when read as CP1251, so
        // the name on disk tells which encoding the run used.
        QVERIFY(RawZip().file("\x8f\xe0\xa8\xa2\xa5\xe2.txt", "r", 0).write(russian)); // CP866
        set_command_line_text(russian);
        app_state().select_folder_to_extract_to = false;
        app_state().after_unzipped = AfterExtraction::nothing;
        LaunchRecorder launches;
        DialogAnswerer answers;
        SimpleWindow w;
        QVERIFY(control<QMenu>(w, "menu_options")
                    ->actions()
                    .contains(control<QMenu>(w, "menu_file_name_encoding")->menuAction()));
        QVERIFY(item(w, "name_encoding_automatic")->isChecked());
        click_button(w, "Command2");
        QCOMPARE(QDir(app_state().temp_unzip_folder).entryList(QDir::Files), QStringList{ "Привет.txt" });

        // The choice is made in the open window and must count for its next run, without building
        // the window again.
        item(w, "name_encoding_cp1251")->trigger();
        QVERIFY(item(w, "name_encoding_cp1251")->isChecked());
        click_button(w, "Command2");
        // The list must match exactly, so the file with the earlier name has to be gone: the
        // second run does not add to the first one's output.
        QCOMPARE(QDir(app_state().temp_unzip_folder).entryList(QDir::Files), QStringList{ "ЏаЁўҐв.txt" });
        QVERIFY(answers.messages.isEmpty());
    }

    void extraction_into_a_chosen_folder_and_cancelled_chooser()
    {
        QTemporaryDir dir;
        set_command_line_text(sample_archive(dir));
        const QString target = dir.filePath(QStringLiteral("picked"));
        QDir().mkpath(target);
        app_state().after_unzipped = AfterExtraction::nothing;
        LaunchRecorder launches;
        DialogAnswerer answers;
        // The answers are used in order, one for each chooser that opens: the first click on
        // "Command2" meets Cancel, the second one meets the chosen folder. Switching the chooser
        // on is not needed, as it is the default.
        answers.modal_answers.push_back([](QDialog& chooser) { click_button(chooser, "Command2"); }); // Cancel
        answers.modal_answers.push_back([&target](QDialog& chooser) {
            // The cast is unchecked and holds only because the dialog that opens here is a
            // FolderChooser, as the window name compared below confirms for the first one.
            auto& folders = static_cast<FolderChooser&>(chooser);
            QVERIFY(folders.change_folder(target));
            click_button(chooser, "Command1"); // Ok
        });
        ExtractionJobRecorder runs;
        SimpleWindow w;

        click_button(w, "Command2");
        QCOMPARE(answers.modal_windows, QStringList({ QStringLiteral("FolderChooser") }));
        QVERIFY(!QFileInfo::exists(target + QStringLiteral("/readme.txt")));
        QVERIFY(QFileInfo(app_state().temp_unzip_folder).isDir()); // emptied and made again, nothing in it
        QCOMPARE(QDir(app_state().temp_unzip_folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());

        click_button(w, "Command2");
        QCOMPARE(runs.jobs.size(), 1); // the cancelled chooser started no run
        // The chosen folder was given without a slash at its end; the job's destination has one
        // added.
        QCOMPARE(runs.jobs.last().destination, target + QLatin1Char('/'));
        QVERIFY(QFileInfo::exists(target + QStringLiteral("/readme.txt")));
        QVERIFY(QFileInfo::exists(target + QStringLiteral("/docs/guide.txt")));
        QVERIFY(launches.launched.isEmpty()); // "Nothing"
    }

    void install_choice_starts_the_installer_after_confirmation()
    {
        QTemporaryDir dir;
        const QString archive = dir.filePath(QStringLiteral("app.zip"));
        ZipMaker().file(QStringLiteral("setup.exe"), "MZ installer").write(archive);
        set_command_line_text(archive);
        app_state().select_folder_to_extract_to = false;
        LaunchRecorder launches;
        DialogAnswerer answers;
        // One Yes for the one confirmation, which has to come before the installer starts.
        // Installing is the default choice, so after_unzipped is not set here.
        answers.message_answers = { QMessageBox::Yes };
        SimpleWindow w;
        // Starting the installer keeps this folder for it and gives the program a fresh one.
        const QString temp = app_state().temp_unzip_folder;
        click_button(w, "Command2");
        QCOMPARE(answers.messages.size(), 1);
        QCOMPARE(answers.messages.first().title, QStringLiteral("Start Installer?"));
        QCOMPARE(launches.launched, QList<QUrl>({ QUrl::fromLocalFile(temp + QStringLiteral("setup.exe")) }));
        // The two checks belong together: the program has moved on to a new folder, while the old
        // one still holds the file that the installer runs from.
        QVERIFY(app_state().temp_unzip_folder != temp);
        QVERIFY(QFileInfo::exists(temp + QStringLiteral("setup.exe")));
    }
};

BRINDLE_TEST_MAIN(TestSimpleWindow)
#include "test_simple_window.moc"
