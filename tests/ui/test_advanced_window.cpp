// The advanced mode window on real archives: the entry table and its cells, sorting, the
// selection and the three extraction commands, driven through its controls.
#include "app/app_state.h"
#include "app/command_line.h"
#include "archive/engine_error.h"
#include "archive/facade/unzip_engine.h"
#include "common/dialog_answerer.h"
#include "common/extraction_job_recorder.h"
#include "common/launch_recorder.h"
#include "common/mode_window_fixture.h"
#include "common/raw_zip.h"
#include "common/test_main.h"
#include "common/zip_maker.h"
#include "ui/advanced_window.h"
#include "ui/catalogue_model.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTemporaryDir>

using brindle::app::app_state;
using brindle::app::set_command_line_text;
namespace engine_error = brindle::archive::engine_error;

using brindle::test::click_button;
using brindle::test::control;
using brindle::test::DialogAnswerer;
using brindle::test::ExtractionJobRecorder;
using brindle::test::LaunchRecorder;
using brindle::test::RawZip;
using brindle::test::ZipMaker;

namespace {

// Ten entries whose file names sort differently from their stored order.
QString ten_entry_archive(const QTemporaryDir& dir)
{
    // The archive lies in the caller's temporary directory and disappears with it, so dir must
    // outlive every window that reads the file.
    const QString path = dir.filePath(QStringLiteral("ten.zip"));
    ZipMaker maker;
    const char* names[] = { "juliet.txt",  "alpha.txt", "india.txt", "bravo.txt",   "hotel.txt",
                            "charlie.txt", "golf.txt",  "delta.txt", "foxtrot.txt", "echo.txt" };
    for (const char* name : names) {
        maker.file(QString::fromLatin1(name), QByteArray(name) + " contents");
    }
    maker.write(path);
    return path;
}

// Reads through the view's own model, so the texts come in displayed order: after a sort they
// follow the sort, not the archive.
QStringList column_texts(QTableView* table, int column)
{
    QStringList out;
    for (int r = 0; r < table->model()->rowCount(); ++r) {
        out << table->model()->index(r, column).data().toString();
    }
    return out;
}

void select_rows(QTableView* table, const QList<int>& rows)
{
    for (int r : rows) {
        // Select without Clear adds to what is already selected. Rows widens the cell in column 0
        // to its whole row, which selectedRows needs, as it counts a row only when all its columns
        // are selected.
        table->selectionModel()->select(table->model()->index(r, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

} // namespace

// A window opens the archive named by the command line text while it is being constructed, so the
// tests set that text first and find the table filled at once. Tests that change archives later
// queue paths in file_answers, and Command6 takes them in order. Buttons and menu actions are
// checked side by side where both exist for a command, since they have to be enabled together.
class TestAdvancedWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        brindle::test::reset_user_state();
        // A path left by an earlier test would be opened by the next window constructed.
        set_command_line_text(QString());
        brindle::test::start_mode_window_state();
    }

    void size_and_date_cells_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero is empty") << qint64(0) << "";
        QTest::newRow("seven digits") << qint64(1234567) << "1,234,567";
        // The size is above 2147483647, so it would come out wrong if it passed through a signed
        // 32-bit integer on its way. The cast on the first factor makes the whole product 64-bit.
        QTest::newRow("3 GiB, true size") << qint64(3) * 1024 * 1024 * 1024 << "3,221,225,472";
    }

    void size_and_date_cells()
    {
        QFETCH(qint64, size);
        QFETCH(QString, text);
        // The locales are passed in, so the expected texts do not depend on the machine's own
        // settings.
        const QLocale english(QLocale::English, QLocale::UnitedStates);
        QCOMPARE(CatalogueModel::size_text(size, english), text);
        // The year comes first in both locales and single digits are padded: 9 March, 7:05 gives
        // 03/09 and 07:05. The locale changes just the date separator, a slash here and a dot in
        // the German case below.
        QCOMPARE(CatalogueModel::date_text(QDateTime(QDate(2024, 3, 9), QTime(7, 5)), english),
                 QStringLiteral("2024/03/09 - 07:05"));
        // An invalid date gives an empty cell rather than a made-up date.
        QCOMPARE(CatalogueModel::date_text(QDateTime(), english), QString());
        const QLocale german(QLocale::German, QLocale::Germany);
        QCOMPARE(CatalogueModel::size_text(1234567, german), QStringLiteral("1.234.567"));
        QCOMPARE(CatalogueModel::date_text(QDateTime(QDate(2024, 3, 9), QTime(7, 5)), german),
                 QStringLiteral("2024.03.09 - 07:05"));
    }

    void first_open_state()
    {
        // The command line text is empty here, so the window opens without an archive and the
        // commands below have nothing to work on.
        AdvancedWindow w;
        QCOMPARE(w.windowTitle(), QStringLiteral("Brindle V3.0.0    Advanced Mode"));
        QVERIFY(control<QCheckBox>(w, "Check1")->isChecked());
        QVERIFY(!control<QCheckBox>(w, "Check2")->isChecked());
        QVERIFY(control<QRadioButton>(w, "Option1_2")->isChecked());
        QVERIFY(!control<QAction>(w, "browse_files")->isChecked());
        QCOMPARE(control<QLineEdit>(w, "Text2")->text(), app_state().last_folder);
        QVERIFY(control<QLineEdit>(w, "Text2")->isReadOnly());
        QCOMPARE(control<QComboBox>(w, "Combo1")->currentText(), QStringLiteral("Previously Selected ZIP's"));
        QCOMPARE(control<QLabel>(w, "Label5")->text(), QString());
        QCOMPARE(control<QTableView>(w, "ListView1")->model()->rowCount(), 0);
        for (const char* name : { "Command1", "Command5", "Command3" }) {
            QVERIFY2(!control<QPushButton>(w, name)->isEnabled(), name);
        }
        // The menu actions mirror the three buttons above and must not stay usable when those are
        // disabled.
        for (const char* name : { "unzip_all", "unzip_selected", "install_app" }) {
            QVERIFY2(!control<QAction>(w, name)->isEnabled(), name);
        }
        QCOMPARE(column_texts(control<QTableView>(w, "ListView1"), 0), QStringList());
        QStringList headers;
        auto* model = control<QTableView>(w, "ListView1")->model();
        for (int c = 0; c < model->columnCount(); ++c) {
            headers << model->headerData(c, Qt::Horizontal).toString();
        }
        QCOMPARE(
            headers,
            QStringList({ "Filename", "Extracted Size", "Date/Time", "Compression", "Encrypted?", "Path", "Index" }));
    }

    void browse_files_toggles_twice()
    {
        AdvancedWindow w;
        QAction* browse = control<QAction>(w, "browse_files");
        // The choice is held in three places: after_unzipped2, the option buttons and the action's
        // check mark. Triggering the action has to move all three together, to browse first and
        // back to nothing the second time.
        browse->trigger();
        QCOMPARE(app_state().after_unzipped2, AfterExtraction::browse);
        QVERIFY(control<QRadioButton>(w, "Option1_1")->isChecked());
        QVERIFY(browse->isChecked());
        browse->trigger();
        QCOMPARE(app_state().after_unzipped2, AfterExtraction::nothing);
        QVERIFY(control<QRadioButton>(w, "Option1_2")->isChecked());
        QVERIFY(!browse->isChecked());
    }

    void sorting_and_selecting_three_of_ten()
    {
        QTemporaryDir dir;
        set_command_line_text(ten_entry_archive(dir));
        const QString target = dir.filePath(QStringLiteral("out/"));
        // The target folder is created beforehand, so the run finds it in place.
        QDir().mkpath(target);
        LaunchRecorder launches;
        DialogAnswerer answers;
        AdvancedWindow w;
        control<QLineEdit>(w, "Text2")->setText(target);
        QTableView* table = control<QTableView>(w, "ListView1");
        // Ten rows straight after construction show that the archive was read without any click.
        QCOMPARE(table->model()->rowCount(), 10);
        QVERIFY(control<QPushButton>(w, "Command1")->isEnabled());
        QVERIFY(!control<QPushButton>(w, "Command5")->isEnabled());

        const QStringList stored_order = column_texts(table, 0);
        // sectionClicked is a signal, so calling it emits it and reaches the window's handler
        // without a real mouse click on the header.
        table->horizontalHeader()->sectionClicked(1); // "Extracted Size": order unchanged
        QCOMPARE(column_texts(table, 0), stored_order);
        table->horizontalHeader()->sectionClicked(0);
        // A header that toggles its direction would be descending after this second click, and the
        // comparison below would fail.
        table->horizontalHeader()->sectionClicked(0); // ascending again, never reversed
        QStringList sorted = stored_order;
        // The names are all lower-case ASCII, so this plain sort gives alpha, bravo, charlie,
        // delta, echo, foxtrot, golf, hotel, india, juliet.
        sorted.sort();
        QCOMPARE(column_texts(table, 0), sorted);

        // a click in the table enables Unzip Selected at once
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                          table->visualRect(table->model()->index(5, 0)).center());
        QCoreApplication::processEvents();
        QVERIFY(control<QPushButton>(w, "Command5")->isEnabled());
        QVERIFY(control<QAction>(w, "unzip_selected")->isEnabled());
        // Emptying the selection has to disable the button again, not just leave it as the click
        // set it.
        table->clearSelection();
        QVERIFY(!control<QPushButton>(w, "Command5")->isEnabled());

        select_rows(table, { 7, 1, 4 }); // clicked out of order; extracted in displayed order
        // Created after the selection and just before the click, so the one job expected below can
        // come from this click alone.
        ExtractionJobRecorder runs;
        click_button(w, "Command5");
        QCOMPARE(runs.jobs.size(), 1);
        QCOMPARE(runs.jobs.first().scope, ExtractScope::some);
        const ExtractRequest& request = runs.jobs.first().entries;
        QCOMPARE(request.entry_count(), 3);
        // Column 6 is "Index", which ties a displayed row to its entry in the archive whatever the
        // sort order.
        const QStringList index_texts = column_texts(table, 6);
        // Rows 1, 4 and 7 of the sorted table are bravo.txt, echo.txt and hotel.txt. Their numbers
        // must come in that order although row 7 was selected first, so the request cannot simply
        // follow the order of the clicks.
        QCOMPARE(request.entry_numbers,
                 QList<qint32>({ index_texts.at(1).toInt(), index_texts.at(4).toInt(), index_texts.at(7).toInt() }));
        QStringList extracted = QDir(target).entryList(QDir::Files);
        // Both lists are sorted before they are compared, so the order in which the folder is
        // listed does not matter.
        extracted.sort();
        QStringList expected{ sorted.at(1), sorted.at(4), sorted.at(7) };
        expected.sort();
        QCOMPARE(extracted, expected);
        QVERIFY(answers.messages.isEmpty());
        // the run does not re-read the table
        QCOMPARE(column_texts(table, 0), sorted);
        // The selection survives the run, so the same rows could be extracted again without a new
        // click.
        QCOMPARE(table->selectionModel()->selectedRows().size(), 3);
    }

    void install_application_uses_the_temporary_folder()
    {
        QTemporaryDir dir;
        const QString archive = dir.filePath(QStringLiteral("tool.zip"));
        ZipMaker()
            .file(QStringLiteral("install.exe"), "MZ install")
            .file(QStringLiteral("notes.txt"), "n")
            .write(archive);
        set_command_line_text(archive);
        LaunchRecorder launches;
        DialogAnswerer answers;
        // The run asks one question, and Yes lets it go on to start the installer.
        answers.message_answers = { QMessageBox::Yes };
        AdvancedWindow w;
        // This folder is never created by the test. If it exists after the run, the command has
        // used the target in Text2 instead of the temporary folder.
        control<QLineEdit>(w, "Text2")->setText(dir.filePath(QStringLiteral("elsewhere/")));
        // Starting the installer keeps this folder for it and gives the program a fresh one.
        const QString temp = app_state().temp_unzip_folder;
        click_button(w, "Command3");
        // notes.txt is not the installer, so finding it shows that the command extracts the other
        // entry too.
        QVERIFY(QFileInfo::exists(temp + QStringLiteral("notes.txt")));
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("elsewhere"))));
        QCOMPARE(launches.launched, QList<QUrl>({ QUrl::fromLocalFile(temp + QStringLiteral("install.exe")) }));
        // The command must not leave its detour behind: the choice for after the extraction and
        // the target folder are as they were before it.
        QCOMPARE(app_state().after_unzipped2, AfterExtraction::nothing);
        QVERIFY(control<QRadioButton>(w, "Option1_2")->isChecked());
        QCOMPARE(control<QLineEdit>(w, "Text2")->text(), dir.filePath(QStringLiteral("elsewhere/")));
    }

    void heading_empties_label_and_table()
    {
        QTemporaryDir dir;
        set_command_line_text(ten_entry_archive(dir));
        AdvancedWindow w;
        auto* combo = control<QComboBox>(w, "Combo1");
        QCOMPARE(control<QTableView>(w, "ListView1")->model()->rowCount(), 10);
        combo->setCurrentIndex(1);
        // setCurrentIndex does not emit activated, which Qt sends just for a choice made by the
        // user, so the test emits it by hand.
        Q_EMIT combo->activated(1);
        // Index 0 is the heading "Previously Selected ZIP's", not an archive, so choosing it has
        // to close what was open: no path, no rows and no usable commands.
        combo->setCurrentIndex(0);
        Q_EMIT combo->activated(0);
        QCOMPARE(control<QLabel>(w, "Label5")->text(), QString());
        QCOMPARE(control<QTableView>(w, "ListView1")->model()->rowCount(), 0);
        QVERIFY(!control<QPushButton>(w, "Command1")->isEnabled());
        QVERIFY(!control<QPushButton>(w, "Command3")->isEnabled());
    }

    // Options > File Name Encoding: Automatic reads the DOS archive's Russian name; a page chosen
    // re-reads the table and names the extracted file; another archive starts from Automatic.
    void file_name_encoding_choice()
    {
        QTemporaryDir dir;
        const QString russian = dir.filePath(QStringLiteral("russian.zip"));
        // The same name bytes read as one name in CP866 and as another in CP1251, so the text in
        // the table tells which page was used.
        QVERIFY(RawZip().file("\x8f\xe0\xa8\xa2\xa5\xe2.txt", "r", 0).write(russian)); // CP866
        const QString other = ten_entry_archive(dir);
        const QString target = dir.filePath(QStringLiteral("out/"));
        QDir().mkpath(target);
        set_command_line_text(russian);
        LaunchRecorder launches;
        DialogAnswerer answers;
        // Taken in order by the two clicks on Command6 further down: first the other archive, then
        // back to this one.
        answers.file_answers = { other, russian };
        AdvancedWindow w;
        control<QLineEdit>(w, "Text2")->setText(target);
        QTableView* table = control<QTableView>(w, "ListView1");
        auto* submenu = control<QMenu>(w, "menu_file_name_encoding");
        QCOMPARE(submenu->title(), QStringLiteral("File Name Encoding"));
        QVERIFY(control<QMenu>(w, "menu_options")->actions().contains(submenu->menuAction()));
        QCOMPARE(column_texts(table, 0), QStringList{ "Привет.txt" });
        QVERIFY(control<QAction>(w, "name_encoding_automatic")->isChecked());

        // Triggering the action is enough to re-read the table; the archive is not picked again.
        control<QAction>(w, "name_encoding_cp1251")->trigger();
        QCOMPARE(column_texts(table, 0), QStringList{ "ЏаЁўҐв.txt" });
        QVERIFY(control<QAction>(w, "name_encoding_cp1251")->isChecked());
        QVERIFY(!control<QAction>(w, "name_encoding_automatic")->isChecked());
        click_button(w, "Command1");
        // The file on disk carries the name the table shows, so listing and extraction use the
        // same page. A second file here would mean that the automatic name was written as well.
        QCOMPARE(QDir(target).entryList(QDir::Files), QStringList{ "ЏаЁўҐв.txt" });

        click_button(w, "Command6"); // the other archive
        QVERIFY(control<QAction>(w, "name_encoding_automatic")->isChecked());
        // The same archive shows its automatic name again, so the chosen page is not remembered
        // per archive.
        click_button(w, "Command6"); // and back: the choice went with the archive change
        QCOMPARE(column_texts(table, 0), QStringList{ "Привет.txt" });
        QVERIFY(control<QAction>(w, "name_encoding_automatic")->isChecked());
        QVERIFY(answers.messages.isEmpty());
    }

    // An archive read around its damage is listed with one message, not one per reading, and
    // its run ends with one more saying that what was written is sound.
    void damaged_archive_is_told_once()
    {
        QTemporaryDir dir;
        const QString damaged = dir.filePath(QStringLiteral("damaged.zip"));
        QByteArray bytes = RawZip().file("a.txt", "a").file("b.txt", "b").file("c.txt", "c").bytes();
        // The signature marks the ZIP end record, which comes last, hence the search from the
        // back.
        const qsizetype end_at = bytes.lastIndexOf("PK\x05\x06");
        // Offsets 8 and 10 hold the low bytes of the entry counts for this disk and for the whole
        // archive. Both now say 5 while the directory still lists 3, the mismatch the warning
        // below quotes.
        bytes[end_at + 8] = 5;
        bytes[end_at + 10] = 5;
        QFile file(damaged);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        // Closing flushes the bytes to disk; the window opens the file by its path and would
        // otherwise find it incomplete.
        file.close();
        const QString target = dir.filePath(QStringLiteral("out/"));
        QDir().mkpath(target);
        set_command_line_text(damaged);
        LaunchRecorder launches;
        DialogAnswerer answers;
        AdvancedWindow w;
        control<QLineEdit>(w, "Text2")->setText(target);
        QCOMPARE(control<QTableView>(w, "ListView1")->model()->rowCount(), 3);
        // This one message comes from the reading done while the window was constructed.
        QCOMPARE(answers.messages.size(), 1);
        QCOMPARE(answers.messages.first().icon, QMessageBox::Warning);
        QVERIFY(answers.messages.first().text.contains(
            QStringLiteral("the end record counts 5 entries, the directory holds 3: all 3 read")));

        control<QAction>(w, "name_encoding_cp1251")->trigger(); // read again
        // Still 1: the archive was read a second time with the same damage, but the warning is not
        // repeated.
        QCOMPARE(answers.messages.size(), 1);

        click_button(w, "Command1");
        QCOMPARE(QDir(target).entryList(QDir::Files), (QStringList{ "a.txt", "b.txt", "c.txt" }));
        // The run adds the second message. Its count of 3 is the number of files written, not the
        // 5 claimed by the end record.
        QCOMPARE(answers.messages.size(), 2);
        QVERIFY(answers.messages.last().text.startsWith(
            QStringLiteral("UNZIP warning: the archive is damaged. The 3 file(s) written passed their checks.")));
    }

    void unreadable_archive_is_reported_and_not_extracted_data()
    {
        QTest::addColumn<QByteArray>("contents"); // what the picked file holds; null: no file at all; "/": a folder
        QTest::addColumn<int>("error"); // the engine's code shown, 0 for no box
        QByteArray whole;
        {
            // The directory goes at the end of this block; the rows below need just the bytes held
            // in whole.
            QTemporaryDir dir;
            const QString path = dir.filePath(QStringLiteral("whole.zip"));
            // A local header takes 30 bytes and the name a.txt 5 more, so the 40 bytes kept by the
            // "truncated" row hold at most 5 bytes of data and do not reach the end record.
            QVERIFY(ZipMaker().file(QStringLiteral("a.txt"), QByteArray(3000, 'a')).write(path));
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            whole = file.readAll();
        }
        QTest::newRow("missing") << QByteArray() << int(engine_error::archive_not_found);
        QTest::newRow("not a ZIP") << QByteArray("definitely not a zip file") << int(engine_error::not_a_zip);
        QTest::newRow("a folder") << QByteArray("/") << int(engine_error::not_a_regular_file);
        // cut inside the only entry's data: nothing can be recovered
        QTest::newRow("truncated") << whole.left(40) << int(engine_error::not_a_zip);
        // an archive without entries is read, and empty: no box, the commands stay usable
        QTest::newRow("empty archive") << QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0') << 0;
    }

    void unreadable_archive_is_reported_and_not_extracted()
    {
        QFETCH(QByteArray, contents);
        QFETCH(int, error);
        QTemporaryDir dir;
        const QString picked = dir.filePath(QStringLiteral("picked.zip"));
        // The "/" row makes a folder named picked.zip. A null array skips both branches, so the
        // path stays without a file.
        if (contents == "/") {
            QVERIFY(QDir().mkpath(picked));
        } else if (!contents.isNull()) {
            QFile file(picked);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(contents);
        }
        const QString good = ten_entry_archive(dir);
        DialogAnswerer answers;
        // The first click on Command6 gets the bad path, the second the readable archive.
        answers.file_answers = { picked, good };
        AdvancedWindow w;
        click_button(w, "Command6");
        // The label names the picked path even when it could not be read, so the user sees which
        // file the message is about.
        QCOMPARE(control<QLabel>(w, "Label5")->text(), picked);
        QCOMPARE(control<QTableView>(w, "ListView1")->model()->rowCount(), 0);
        if (error != 0) {
            QCOMPARE(answers.messages.size(), 1);
            QCOMPARE(answers.messages.first().icon, QMessageBox::Warning);
            QCOMPARE(answers.messages.first().text,
                     QStringLiteral("The archive could not be read:\n") + picked + QStringLiteral("\n\n")
                         + UnzipEngine::error_text(error));
        } else {
            QVERIFY(answers.messages.isEmpty());
        }
        // Usability follows from the error, not from the number of rows: the empty archive also
        // lists 0 rows, yet its commands stay enabled.
        const bool usable = error == 0;
        for (const char* name : { "Command1", "Command3" }) {
            QVERIFY2(control<QPushButton>(w, name)->isEnabled() == usable, name);
        }
        for (const char* name : { "unzip_all", "install_app" }) {
            QVERIFY2(control<QAction>(w, name)->isEnabled() == usable, name);
        }
        // Disabled in every row, readable or not, because an empty table offers nothing to select.
        QVERIFY(!control<QPushButton>(w, "Command5")->isEnabled());
        QVERIFY(!control<QAction>(w, "unzip_selected")->isEnabled());

        // a readable archive picked next makes them usable again
        click_button(w, "Command6");
        QCOMPARE(control<QTableView>(w, "ListView1")->model()->rowCount(), 10);
        QVERIFY(control<QPushButton>(w, "Command1")->isEnabled());
        QVERIFY(control<QAction>(w, "install_app")->isEnabled());
        // Picking the good archive adds no message, so the count is the one from the first pick.
        QCOMPARE(answers.messages.size(), error != 0 ? 1 : 0);
    }
};

BRINDLE_TEST_MAIN(TestAdvancedWindow)
#include "test_advanced_window.moc"
