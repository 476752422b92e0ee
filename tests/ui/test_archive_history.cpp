// The shared archive history on real widgets: the drop-down, picks, the command line and the
// archive carried between the modes.
#include "app/app_state.h"
#include "app/command_line.h"
#include "common/dialog_answerer.h"
#include "common/test_main.h"
#include "ui/archive_history.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

#include <algorithm>
#include <fnmatch.h>

using brindle::app::app_state;
using brindle::app::set_command_line_text;

using brindle::test::DialogAnswerer;

namespace {

// The history gets plain pointers to the combo box and the label, so the member order matters.
// Both widgets exist before history is constructed, and history is destroyed before the parent
// widget deletes them. The callbacks capture this, so a Window must stay at one address; tests
// that need to end one early hold it in a unique_ptr.
struct Window
{
    QWidget widget;
    QComboBox* combo = new QComboBox(&widget);
    QLabel* label = new QLabel(&widget);
    int validations = 0;
    int listings = 0;
    ArchiveHistory history;

    // With advanced false the third callback is an empty std::function, not one that does nothing,
    // so ArchiveHistory has to cope with an absent listing step and listings stays at 0.
    explicit Window(bool advanced = false)
        : history(&widget, combo, label,
                  { [this] { ++validations; }, nullptr,
                    advanced ? std::function<void()>([this] { ++listings; }) : std::function<void()>() })
    {
    }

    QStringList items() const
    {
        QStringList out;
        for (int i = 0; i < combo->count(); ++i) {
            out << combo->itemText(i);
        }
        return out;
    }

    // Setting the index from code does not emit activated, which Qt keeps for user actions, so the
    // signal is sent by hand after the index is in place.
    void pick(int index)
    {
        combo->setCurrentIndex(index);
        Q_EMIT combo->activated(index);
    }
};

// Writes the smallest valid ZIP, the 22-byte end record of an empty archive: the 4-byte signature
// and 18 zero bytes. Folders inside relative are made first, because opening a file for writing
// does not create them. The file is closed when f goes out of scope.
QString make_archive(const QTemporaryDir& dir, const QString& relative)
{
    const QString path = dir.filePath(relative);
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("PK\x05\x06" + QByteArray(18, '\0'));
    return path;
}

// This text is row 0 of the drop-down in each expected list, so the archives start at index 1.
const QString heading = QStringLiteral("Previously Selected ZIP's");

} // namespace

// Qt Test runs the private slots in order of declaration and feeds each test from the slot of the
// same name ending in _data, once per row. A slot must keep both the section and the name pairing
// to be run as intended.
class TestArchiveHistory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test and also before each data row. The application state and the command
    // line text are global, so without this reset a row would start with the archives of the one
    // before.
    void init()
    {
        brindle::test::reset_user_state();
        set_command_line_text(QString());
    }

    // The shown column leaves out the heading, which the test puts in front itself. An empty list
    // therefore still means one row in the drop-down.
    void list_shown_in_file_name_order_data()
    {
        QTest::addColumn<QStringList>("added");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("empty list: heading only") << QStringList() << QStringList();
        QTest::newRow("case variants both kept")
            << QStringList({ "/a/X.ZIP", "/a/x.zip" }) << QStringList({ "X.ZIP", "x.zip" });
        // Sorting by whole path would put /a/beta.zip first; sorting by file name puts alpha.zip
        // first although its folder is /z.
        QTest::newRow("file names decide, not folders")
            << QStringList({ "/a/beta.zip", "/z/alpha.zip" }) << QStringList({ "alpha.zip", "beta.zip" });
        QTest::newRow("same path twice listed once")
            << QStringList({ "/a/b.zip", "/a/b.zip" }) << QStringList({ "b.zip" });
    }

    // None of these paths is created on disk, so the list must show entries without checking that
    // they exist. Filling it must not count as a pick either: the heading stays selected and no
    // archive becomes current.
    void list_shown_in_file_name_order()
    {
        QFETCH(QStringList, added);
        QFETCH(QStringList, shown);
        Window w;
        for (const QString& p : added) {
            w.history.add_to_previous(p);
        }
        w.history.fill_history_list();
        QCOMPARE(w.items(), QStringList(heading) + shown);
        QCOMPARE(w.combo->currentIndex(), 0);
        QCOMPARE(app_state().current_zipfile, QString());
    }

    // A pick sets three things together, the current archive, the carried archive and the label
    // with its full path. Picking the heading has to empty all three, or a later window would
    // restore an archive the user had let go.
    void picking_entries_and_the_heading()
    {
        QTemporaryDir dir;
        const QString a = make_archive(dir, QStringLiteral("a.zip"));
        app_state().previous_zipfiles = { a };
        Window w;
        w.history.run_load_sequence();
        w.pick(1);
        QCOMPARE(app_state().current_zipfile, a);
        QCOMPARE(app_state().carried_zipfile, a);
        QCOMPARE(w.label->text(), a);
        w.pick(0);
        QCOMPARE(app_state().current_zipfile, QString());
        QCOMPARE(app_state().carried_zipfile, QString());
        QCOMPARE(w.label->text(), QString());
    }

    // Sorted by file name, gone.zip is row 1 and present.zip is row 2. The present one is picked
    // first so that there is a current archive to fall back to when the removal is declined.
    void missing_entry_answered_no_then_yes()
    {
        QTemporaryDir dir;
        const QString present = make_archive(dir, QStringLiteral("present.zip"));
        const QString gone = dir.filePath(QStringLiteral("gone.zip"));
        app_state().previous_zipfiles = { gone, present };
        Window w;
        w.history.fill_history_list();
        w.pick(2);
        QCOMPARE(w.label->text(), present);

        DialogAnswerer answers;
        // The answers are used in order, one per message box: the first pick of the missing entry
        // gets No, the second gets Yes.
        answers.message_answers = { QMessageBox::No, QMessageBox::Yes };
        w.pick(1);
        QCOMPARE(answers.messages.size(), 1);
        // This is a reference into the recorded messages, so it is read before the second pick can
        // make that list grow.
        const auto& box = answers.messages.first();
        QCOMPARE(box.title, QStringLiteral("Remove file from list?"));
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.default_button, QMessageBox::No);
        QVERIFY(box.text.startsWith(QStringLiteral("The zipfile you selected was not found on your system!\n\n")));
        QCOMPARE(w.label->text(), present); // No: the previous archive stays current
        QCOMPARE(app_state().previous_zips(), 2);

        w.pick(1);
        QCOMPARE(app_state().previous_zipfiles, QStringList({ present }));
        QCOMPARE(w.items(), QStringList({ heading, QStringLiteral("present.zip") }));
        // After Yes the selection falls back to the heading, so present.zip is no longer current
        // although it is still in the list.
        QCOMPARE(w.label->text(), QString());
    }

    // Removing the last entry must leave the heading row in place and no current archive.
    void removing_the_only_entry()
    {
        app_state().previous_zipfiles = { QStringLiteral("/nowhere/only.zip") };
        Window w;
        w.history.fill_history_list();
        DialogAnswerer answers;
        answers.message_answers = { QMessageBox::Yes };
        w.pick(1);
        QCOMPARE(w.items(), QStringList({ heading }));
        QCOMPARE(app_state().current_zipfile, QString());
    }

    // The limit is four characters: "a.z" has three and is ignored, "/a.z" has four and is taken.
    // The last row shows that the file need not exist and that blanks in the path are kept.
    void command_line_length_rule_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("taken");
        QTest::newRow("3 characters ignored") << "a.z" << false;
        QTest::newRow("4 characters taken") << "/a.z" << true;
        QTest::newRow("missing file with folders taken unchanged") << "/no/such dir/Big Archive.zip" << true;
    }

    // The window is an advanced one so that the listing callback can be counted: once for an
    // archive that is taken, not at all for text that is ignored.
    void command_line_length_rule()
    {
        QFETCH(QString, text);
        QFETCH(bool, taken);
        set_command_line_text(text);
        Window w(true);
        w.history.run_load_sequence();
        QCOMPARE(app_state().current_zipfile, taken ? text : QString());
        QCOMPARE(w.label->text(), taken ? text : QString());
        QCOMPARE(app_state().previous_zipfiles.contains(text), taken);
        // An archive from the command line becomes current and joins the history, but the
        // drop-down stays on the heading and nothing is carried. Only a pick fills
        // carried_zipfile, which the test of the switch between windows relies on.
        QCOMPARE(w.combo->currentIndex(), 0);
        QCOMPARE(w.listings, taken ? 1 : 0);
        QCOMPARE(app_state().carried_zipfile, QString());
    }

    // Three windows follow one another over the same application state, as when the user changes
    // modes. Each is destroyed before the next is made, so only the state can hand an archive on.
    void carried_archive_and_command_line_across_a_switch()
    {
        QTemporaryDir dir;
        const QString from_command = make_archive(dir, QStringLiteral("cmd.zip"));
        const QString picked = make_archive(dir, QStringLiteral("picked.zip"));
        set_command_line_text(from_command);
        app_state().previous_zipfiles = { picked };

        auto first = std::make_unique<Window>();
        first->history.run_load_sequence();
        QCOMPARE(app_state().current_zipfile, from_command);
        first->pick(2); // picked.zip sorts after cmd.zip
        QCOMPARE(app_state().carried_zipfile, picked);
        first.reset();

        // the other window restores the carried archive; the command line is not taken again
        auto second = std::make_unique<Window>(true);
        second->history.run_load_sequence();
        QCOMPARE(app_state().current_zipfile, picked);
        QCOMPARE(second->label->text(), picked);
        QCOMPARE(second->listings, 1);
        second->pick(0); // the heading empties the carried archive
        second.reset();

        // The carried archive is empty again, so the load sequence falls back to the command line
        // text, which was kept all along. The carried archive wins only while there is one.
        Window third;
        third.history.run_load_sequence();
        QCOMPARE(app_state().current_zipfile, from_command);
    }

    // The three answers serve the three calls of choose_archive in order: cancel, pick, cancel.
    // The last call is there only to see which folder the dialog opens in.
    void file_dialog_pick_and_cancel()
    {
        QTemporaryDir dir;
        const QString chosen = make_archive(dir, QStringLiteral("Chosen.ZIP"));
        Window w;
        w.history.fill_history_list();
        DialogAnswerer answers;
        answers.file_answers = { std::nullopt, chosen, std::nullopt };
        w.history.choose_archive(); // cancelled: nothing changes, nothing shown
        QCOMPARE(app_state().current_zipfile, QString());
        QCOMPARE(answers.messages.size(), 0);
        w.history.choose_archive();
        QCOMPARE(answers.file_dialog_titles.last(), QStringLiteral("Please Select A .ZIP File!"));
        QCOMPARE(app_state().current_zipfile, chosen);
        QCOMPARE(app_state().carried_zipfile, chosen);
        QCOMPARE(app_state().app_path, chosen);
        // The drop-down already holds the new entry without another call of fill_history_list, and
        // the name keeps its upper-case extension.
        QCOMPARE(w.items(), QStringList({ heading, QStringLiteral("Chosen.ZIP") }));
        w.history.choose_archive(); // the next one starts beside it
        QCOMPARE(answers.file_dialog_folders.last(), dir.path());
    }

    // The picker starts in the folder of the archive shown, else of the one picked last, else
    // in the Downloads folder the user's folder settings name, else in the home folder. Folders
    // are relative to the home folder; "-" is none.
    void picker_start_folder_data()
    {
        QTest::addColumn<QString>("current"); // the archive shown
        QTest::addColumn<QString>("picked"); // app_path: the archive picked last, or the program's folder
        QTest::addColumn<QString>("downloads"); // XDG_DOWNLOAD_DIR in user-dirs.dirs
        QTest::addColumn<QStringList>("folders"); // the folders that are there
        QTest::addColumn<QString>("start");
        // All three candidate folders exist here, so the result depends on their order of
        // preference alone.
        QTest::newRow("the archive shown") << "zips/a.zip"
                                           << "old/b.zip"
                                           << "-" << QStringList{ "zips", "old", "Downloads" } << "zips";
        QTest::newRow("the archive picked last") << "-"
                                                 << "old/b.zip"
                                                 << "-" << QStringList{ "old", "Downloads" } << "old";
        // The folder gone is missing from the folders column, so it is not made and the picker has
        // to move on to the next candidate.
        QTest::newRow("its folder gone: Downloads") << "gone/a.zip"
                                                    << "-"
                                                    << "-" << QStringList{ "Downloads" } << "Downloads";
        // The trailing "/" makes app_path a folder, not an archive. Its folder exists, yet it must
        // be passed over.
        QTest::newRow("not the program's folder") << "-"
                                                  << "bin/"
                                                  << "-" << QStringList{ "bin", "Downloads" } << "Downloads";
        // Both Fetched and Downloads exist, so the row fails if the user's setting is not read
        // before the default name is tried.
        QTest::newRow("Downloads as the user named it")
            << "-"
            << "-"
            << "Fetched" << QStringList{ "Fetched", "Downloads" } << "Fetched";
        QTest::newRow("no Downloads folder: home") << "-"
                                                   << "-"
                                                   << "-" << QStringList{} << "";
    }

    void picker_start_folder()
    {
        QFETCH(QString, current);
        QFETCH(QString, picked);
        QFETCH(QString, downloads);
        QFETCH(QStringList, folders);
        QFETCH(QString, start);
        const QString home = QDir::homePath();
        for (const QString& folder : folders) {
            QVERIFY(QDir(home).mkpath(folder));
        }
        // The settings file is closed at the end of this block, so its content is on disk before
        // the picker reads it.
        if (downloads != QLatin1String("-")) {
            QFile dirs(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/user-dirs.dirs"));
            QVERIFY(dirs.open(QIODevice::WriteOnly));
            dirs.write("XDG_DOWNLOAD_DIR=\"$HOME/" + downloads.toUtf8() + "\"\n");
        }
        // Turns "-" into a null string and anything else into a path under home, so "zips/a.zip"
        // becomes home + "/zips/a.zip". An empty start would give home with a trailing "/", so the
        // final comparison handles that case separately.
        const auto at_home = [&](const QString& relative) {
            return relative == QLatin1String("-") ? QString() : home + QLatin1Char('/') + relative;
        };
        app_state().current_zipfile = at_home(current);
        app_state().app_path = at_home(picked);
        Window w;
        DialogAnswerer answers;
        w.history.choose_archive();
        QCOMPARE(answers.file_dialog_folders, QStringList{ start.isEmpty() ? home : at_home(start) });
    }

    // The desktop's own dialogs may match names exactly, as fnmatch does: the filter's patterns
    // take ".zip" in any letter case by themselves, and nothing else.
    void picker_filter_matches_zip_in_any_case()
    {
        Window w;
        DialogAnswerer answers;
        w.history.choose_archive();
        // If no dialog was opened, value(0) gives an empty string and the next check fails with a
        // message instead of reading past the end.
        const QString filter = answers.file_dialog_filters.value(0);
        QVERIFY2(filter.startsWith(QStringLiteral(".ZIP Files (")) && filter.endsWith(QLatin1Char(')')),
                 qPrintable(filter));
        // Takes what follows the first "(", drops the closing ")" and splits at blanks: "Name (*.a
        // *.b)" would give "*.a" and "*.b".
        const QStringList patterns
            = filter.section(QLatin1Char('('), 1).chopped(1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // With flags 0 fnmatch compares letter case exactly and returns 0 on a match, so only the
        // patterns themselves can make mixed case work.
        const auto matches = [&](const char* name) {
            return std::any_of(patterns.cbegin(), patterns.cend(), [&](const QString& pattern) {
                return ::fnmatch(pattern.toUtf8().constData(), name, 0) == 0;
            });
        };
        for (const char* name : { "a.zip", "B.ZIP", "c.Zip", "d.zIP", "Some Archive.zIp" }) {
            QVERIFY2(matches(name), name);
        }
        // Near misses: a longer extension, .ZIP in the middle of a name, the bare word without a
        // dot, and another type.
        for (const char* name : { "a.zipx", "b.ZIP.txt", "zip", "c.gz" }) {
            QVERIFY2(!matches(name), name);
        }
    }
};

BRINDLE_TEST_MAIN(TestArchiveHistory)
#include "test_archive_history.moc"
