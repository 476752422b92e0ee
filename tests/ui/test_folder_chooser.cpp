// The folder chooser driven headless through its real controls.
#include "app/app_settings.h"
#include "app/app_state.h"
#include "app/dialogs.h"
#include "app/settings_store.h"
#include "common/dialog_answerer.h"
#include "common/test_main.h"
#include "ui/drive_list.h"
#include "ui/folder_chooser.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QTreeWidget>

#include <optional>
#include <unistd.h>

using brindle::app::app_state;
using brindle::app::get_setting;
namespace dialogs = brindle::app::dialogs;

using brindle::test::click_button;
using brindle::test::DialogAnswerer;
using brindle::ui::set_volume_source;

namespace {

// The settings section with the remembered folders: Total holds their number, and Folder1, Folder2
// and so on hold the paths.
const QString section = QStringLiteral("Previous Folders");

// A folder under the private home, made on the spot; returned with a trailing "/".
QString folder(const QString& relative)
{
    // The trailing "/" matters in comparisons: last_folder and selected_folder carry it, while the
    // label drops it once the user has browsed. A folder that is already there is left as it is.
    const QString path = QDir::homePath() + QLatin1Char('/') + relative + QLatin1Char('/');
    QDir().mkpath(path);
    return path;
}

// The default "<absent>" tells a key that was never written from one stored with an empty value.
QString stored(const QString& key)
{
    return get_setting(FolderChooser::previous_folders_application(), section, key, QStringLiteral("<absent>"));
}

// Writes the history as if an earlier run had left it. A null total stands for the real count,
// while an empty but non-null one is stored as it is, which lets a test damage the count. Keys
// count from 1, so folders.at(0) goes to Folder1.
void store_previous(const QStringList& folders, const QString& total = QString())
{
    SettingsStore store(FolderChooser::previous_folders_application());
    store.save(section, QStringLiteral("Total"), total.isNull() ? QString::number(folders.size()) : total);
    for (int i = 0; i < folders.size(); ++i) {
        store.save(section, QStringLiteral("Folder%1").arg(i + 1), folders.at(i));
    }
}

// The helpers find controls by object name, so renaming one in the chooser breaks them.
QString label1(QDialog& dialog)
{
    return dialog.findChild<QLabel*>(QStringLiteral("Label1"))->text();
}

// The user picks a line of the previous-folders drop-down.
void pick_previous(QDialog& dialog, int index)
{
    // The signal is sent even if the index was already set. That is how a user picking the same
    // line again is imitated, since setCurrentIndex alone would then do nothing.
    auto* combo = dialog.findChild<QComboBox*>(QStringLiteral("Combo1"));
    combo->setCurrentIndex(index);
    Q_EMIT combo->activated(index);
}

// The heading is included as item 0, so a list without previous folders still has one item.
QStringList combo_items(QDialog& dialog)
{
    auto* combo = dialog.findChild<QComboBox*>(QStringLiteral("Combo1"));
    QStringList items;
    for (int i = 0; i < combo->count(); ++i) {
        items << combo->itemText(i);
    }
    return items;
}

// The folder list's row for a path (without a trailing "/"), scrolled into view.
QTreeWidgetItem* dir_item(QDialog& dialog, const QString& path)
{
    // Walks the rows now in the tree and compares the path kept in each row's user data, not the
    // text shown. The match is exact, so a path with a trailing "/" finds nothing. The result is
    // null when the tree has no row for the path.
    auto* tree = dialog.findChild<QTreeWidget*>(QStringLiteral("Dir1"));
    QTreeWidgetItemIterator it(tree);
    for (; *it != nullptr; ++it) {
        if ((*it)->data(0, Qt::UserRole).toString() == path) {
            tree->scrollToItem(*it);
            return *it;
        }
    }
    return nullptr;
}

// One click selects a folder, two open it. A failed check here leaves only this helper, so the
// calling test goes on to its own comparisons.
void click_folder(QDialog& dialog, const QString& path, bool twice)
{
    QTreeWidgetItem* item = dir_item(dialog, path);
    QVERIFY2(item != nullptr, qPrintable(path));
    auto* tree = dialog.findChild<QTreeWidget*>(QStringLiteral("Dir1"));
    // The rectangle is in viewport coordinates, so the clicks go to the viewport and not to the
    // tree itself. It is taken after dir_item has scrolled the row into view, since a position
    // outside the visible part could not be clicked.
    const QPoint at = tree->visualItemRect(item).center();
    // A real double click is a click followed by the double-click event.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
    if (twice) {
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
    }
}

// Opens the chooser modally, lets `user` act in it, and returns what it selected.
QString run_chooser(DialogAnswerer& answerer, std::function<void(QDialog&)> user)
{
    // The actions are queued first, because exec_modal does not return until the dialog is
    // finished. The chooser is built only here, so a test has to set last_folder and the stored
    // history before calling. What comes back is an empty string after a cancel.
    answerer.modal_answers.push_back(std::move(user));
    FolderChooser chooser;
    dialogs::exec_modal(chooser);
    return app_state().selected_folder;
}

// Cuts the last character without looking at it, so the path has to end in "/": "/h/a/" becomes
// "/h/a", and the root "/" would become empty.
QString without_slash(const QString& path)
{
    return path.chopped(1);
}

// A stick mounted beside the private home: a real folder, so the chooser can open it.
QString stick_root()
{
    // Goes up from the home folder to its parent, so a home of /t/home gives /t/media/STICK. The
    // stick is thus outside the home folder and does not show up when a test lists that.
    return QFileInfo(QDir::homePath()).path() + QStringLiteral("/media/STICK");
}

// The mount table the chooser sees in these tests, the same on every machine: the system disk,
// a memory file system and a volume not ready (both left out) and a stick.
QList<Volume> test_volumes()
{
    // The stick comes before the system disk here, while the drive list is expected to show "/"
    // first, so the chooser has to sort by root and cannot rely on the order given.
    return {
        { QStringLiteral("/run"), QStringLiteral("tmpfs"), "tmpfs", true },
        { stick_root(), QStringLiteral("STICK"), "vfat", true },
        { QStringLiteral("/"), QStringLiteral("/dev/sda1"), "ext4", true },
        { QStringLiteral("/mnt/cdrom"), QStringLiteral("/dev/sr0"), "iso9660", false },
    };
}

} // namespace

class TestFolderChooser : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before all tests. The volume source has to be replaced before the first chooser is
    // built, or the drive list would show the mounts of the machine the tests run on.
    void initTestCase()
    {
        set_volume_source(test_volumes);
        QDir().mkpath(stick_root());
    }

    // The reset comes first because it would otherwise undo the values set here. Tests that need
    // another starting folder overwrite last_folder before they build a chooser.
    void init()
    {
        brindle::test::reset_user_state();
        app_state().last_folder = folder(QStringLiteral("Brindle_unzipfolder"));
        app_state().folder_caption = QStringLiteral("Select folder to extract .ZIP file to...");
    }

    // The chooser is only constructed, not run, so everything checked here has to be ready when
    // the constructor returns. The subfolder is made beforehand so that the tree can include it.
    void opens_at_last_folder_with_its_caption_and_controls()
    {
        const QString start = app_state().last_folder;
        const QString sub = folder(QStringLiteral("Brindle_unzipfolder/Games"));
        FolderChooser chooser;
        QCOMPARE(chooser.windowTitle(), QStringLiteral("Select folder to extract .ZIP file to..."));
        QCOMPARE(label1(chooser), start); // exactly as given, trailing "/" included
        QVERIFY(chooser.windowFlags() & Qt::WindowCloseButtonHint);
        QVERIFY(dir_item(chooser, without_slash(sub)) != nullptr);
        QVERIFY(dir_item(chooser, QStringLiteral("/")) != nullptr);
        auto* drives = chooser.findChild<QComboBox*>(QStringLiteral("Drive1"));
        QVERIFY(drives->itemText(0).startsWith(QDir::homePath()));
        QCOMPARE(drives->currentIndex(), 0); // the home entry holds the default unzip folder
        QCOMPARE(combo_items(chooser), QStringList{ QStringLiteral("Select A Previously Used Folder:") });
        // The other tests press Command1 to accept, Command2 to cancel and Command3 to make a
        // folder, so these names have to stay.
        for (const char* name : { "Label2", "Command1", "Command2", "Command3" }) {
            QVERIFY2(chooser.findChild<QWidget*>(QString::fromLatin1(name)) != nullptr, name);
        }
    }

    // The fallback is written back to last_folder as well as shown. applicationDirPath gives no
    // trailing "/", so one is added to match the form in which last_folder is kept.
    void missing_last_folder_opens_at_program_folder()
    {
        app_state().last_folder = QDir::homePath() + QStringLiteral("/gone/");
        FolderChooser chooser;
        const QString program = QCoreApplication::applicationDirPath() + QLatin1Char('/');
        QCOMPARE(label1(chooser), program);
        QCOMPARE(app_state().last_folder, program);
    }

    void cancel_returns_nothing_and_next_opening_starts_where_the_user_was_data()
    {
        QTest::addColumn<bool>("by_escape");
        QTest::newRow("Cancel button") << false;
        QTest::newRow("Escape key") << true;
    }

    // Cancelling drops the selection but not the place: the folder browsed to becomes last_folder,
    // and the next chooser opens there.
    void cancel_returns_nothing_and_next_opening_starts_where_the_user_was()
    {
        QFETCH(bool, by_escape);
        DialogAnswerer answerer;
        const QString games = folder(QStringLiteral("Brindle_unzipfolder/Games"));
        // A result left over from an earlier run has to be cleared by a cancel, not handed back as
        // the user's choice.
        app_state().selected_folder = QStringLiteral("stale");
        const QString selected = run_chooser(answerer, [&](QDialog& dialog) {
            click_folder(dialog, without_slash(games), true);
            QCOMPARE(label1(dialog), without_slash(games)); // no trailing "/" after browsing
            if (by_escape) {
                QTest::keyClick(&dialog, Qt::Key_Escape);
            } else {
                click_button(dialog, "Command2");
            }
            // Checked inside the callback, so the key or button itself must have closed the
            // dialog, not the code that runs afterwards.
            QVERIFY(!dialog.isVisible());
        });
        QCOMPARE(selected, QString());
        QCOMPARE(app_state().last_folder, games);
        // The total is "0", not "<absent>": a cancel also saves the history, but does not add the
        // folder to it.
        QCOMPARE(stored(QStringLiteral("Total")), QStringLiteral("0"));

        FolderChooser again;
        QCOMPARE(label1(again), games);
    }

    // A single click is enough to choose a folder without going into it. OK returns it with the
    // trailing "/" that the label lacks, and adds the same form to the history.
    void ok_returns_the_single_clicked_folder()
    {
        DialogAnswerer answerer;
        const QString zips = folder(QStringLiteral("Brindle_unzipfolder/My Zips"));
        const QString selected = run_chooser(answerer, [&](QDialog& dialog) {
            click_folder(dialog, without_slash(zips), false);
            QCOMPARE(label1(dialog), without_slash(zips));
            QVERIFY(dir_item(dialog, without_slash(zips)) != nullptr); // selected, not opened
            click_button(dialog, "Command1");
        });
        QCOMPARE(selected, zips);
        QCOMPARE(app_state().last_folder, zips);
        QCOMPARE(stored(QStringLiteral("Total")), QStringLiteral("1"));
        QCOMPARE(stored(QStringLiteral("Folder1")), zips);
    }

    // The root already ends in "/", so adding one without a check would return "//".
    void ok_at_the_root_returns_a_single_slash()
    {
        DialogAnswerer answerer;
        const QString selected = run_chooser(answerer, [&](QDialog& dialog) {
            click_folder(dialog, QStringLiteral("/"), true);
            QCOMPARE(label1(dialog), QStringLiteral("/"));
            click_button(dialog, "Command1");
        });
        QCOMPARE(selected, QStringLiteral("/"));
    }

    void previous_folders_are_unique_and_in_upper_cased_order()
    {
        // Linux names are case-sensitive, so "Data" and "DATA" are two folders.
        const QString data = folder(QStringLiteral("x/Data"));
        const QString upper = folder(QStringLiteral("x/DATA"));
        const QString alpha = folder(QStringLiteral("x/alpha"));
        const QString zeta = folder(QStringLiteral("x/Zeta"));
        DialogAnswerer answerer;
        // Five runs with data chosen twice leave four entries. Since last_folder is set before
        // each run, pressing OK at once accepts exactly that folder.
        for (const QString& pick : { zeta, data, alpha, upper, data }) {
            app_state().last_folder = pick;
            QCOMPARE(run_chooser(answerer, [](QDialog& dialog) { click_button(dialog, "Command1"); }), pick);
        }
        FolderChooser chooser;
        // In upper case the last parts read ALPHA, DATA, DATA and ZETA. The two DATA folders tie,
        // so positions 1 and 2 are compared as a set and only alpha and Zeta have a fixed place.
        QCOMPARE(chooser.previous_folders().size(), 4);
        QCOMPARE(chooser.previous_folders().at(0), alpha);
        QCOMPARE(QSet<QString>(chooser.previous_folders().begin() + 1, chooser.previous_folders().begin() + 3),
                 (QSet<QString>{ data, upper }));
        QCOMPARE(chooser.previous_folders().at(3), zeta);
        QCOMPARE(combo_items(chooser).mid(1), chooser.previous_folders());
        QCOMPARE(stored(QStringLiteral("Total")), QStringLiteral("4"));
    }

    void previous_folder_that_was_deleted_is_reported_and_removed()
    {
        const QString kept = folder(QStringLiteral("kept"));
        // Made and then removed, which gives a path of the usual form that is surely not there.
        const QString deleted = folder(QStringLiteral("removed"));
        QVERIFY(QDir(deleted).removeRecursively());
        // Below the heading, kept is row 1 and the deleted folder is row 2, both in the stored
        // order and in the sorted one.
        store_previous({ kept, deleted });
        const QString start = app_state().last_folder;
        DialogAnswerer answerer;
        run_chooser(answerer, [&](QDialog& dialog) {
            auto* combo = dialog.findChild<QComboBox*>(QStringLiteral("Combo1"));
            pick_previous(dialog, 0); // the heading: nothing happens
            QVERIFY(answerer.messages.isEmpty());
            pick_previous(dialog, 2);
            QCOMPARE(answerer.messages.size(), 1);
            const dialogs::Message& shown = answerer.messages.first();
            QCOMPARE(shown.title, QStringLiteral("Folder Not Available..."));
            QCOMPARE(shown.text,
                     QStringLiteral("The folder you have selected was not found on your system!\n\n"
                                    "This usually means you have deleted the folder or the\n"
                                    "folder has been moved to another location.\n\n"
                                    "Please select another folder.\n"));
            QCOMPARE(shown.icon, QMessageBox::NoIcon);
            QCOMPARE(shown.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
            // The dead entry leaves the drop-down at once, with the dialog still open, and the
            // selection returns to the heading.
            QCOMPARE(combo_items(dialog), (QStringList{ QStringLiteral("Select A Previously Used Folder:"), kept }));
            QCOMPARE(combo->currentIndex(), 0);
            QCOMPARE(app_state().last_folder, start); // the lists went back to where they were
            QCOMPARE(label1(dialog), without_slash(start));

            pick_previous(dialog, 1); // a folder that is there opens
            QCOMPARE(app_state().last_folder, kept);
            QCOMPARE(label1(dialog), without_slash(kept));
            click_button(dialog, "Command2");
        });
        QCOMPARE(answerer.messages.size(), 1);
        // The dialog was cancelled, yet the removal is saved: Total falls from 2 to 1 and Folder1
        // is the folder that remains.
        QCOMPARE(stored(QStringLiteral("Total")), QStringLiteral("1"));
        QCOMPARE(stored(QStringLiteral("Folder1")), kept);
    }

    void picking_the_shown_previous_folder_again_returns_to_it()
    {
        // a folder name with markup is shown as it is
        const QString marked = folder(QStringLiteral("<b>bold</b> zips"));
        const QString inner = folder(QStringLiteral("<b>bold</b> zips/inner"));
        store_previous({ marked });
        DialogAnswerer answerer;
        const QString selected = run_chooser(answerer, [&](QDialog& dialog) {
            auto* label = dialog.findChild<QLabel*>(QStringLiteral("Label1"));
            // By default QLabel guesses whether text is rich, so a folder called "<b>bold</b>
            // zips" would lose its tags on screen. Plain text keeps the label equal to the path.
            QCOMPARE(label->textFormat(), Qt::PlainText);
            pick_previous(dialog, 1);
            QCOMPARE(label1(dialog), without_slash(marked));
            click_folder(dialog, without_slash(inner), true); // browsed away; the drop-down still shows it
            QCOMPARE(label1(dialog), without_slash(inner));
            // The drop-down is on index 1 already, so no index change takes place. The chooser has
            // to react to activated itself, or the user could not get back to this folder.
            pick_previous(dialog, 1);
            QCOMPARE(label1(dialog), without_slash(marked));
            click_button(dialog, "Command1");
        });
        QCOMPARE(selected, marked);
    }

    // Three totals that are no usable count: below zero, a word and an empty text.
    void damaged_total_reads_as_empty_data()
    {
        QTest::addColumn<QString>("total");
        QTest::newRow("negative") << "-2";
        QTest::newRow("no number") << "two";
        QTest::newRow("empty") << "";
    }

    void damaged_total_reads_as_empty()
    {
        QFETCH(QString, total);
        // Two folders that exist are stored with each bad total, so an empty result can only come
        // from the total and not from missing entries.
        store_previous({ folder(QStringLiteral("one")), folder(QStringLiteral("two")) }, total);
        FolderChooser chooser;
        QVERIFY(chooser.previous_folders().isEmpty());
        QCOMPARE(combo_items(chooser).size(), 1);
    }

    void new_folder_data()
    {
        // No value means the prompt was cancelled, an empty string means it was accepted with
        // nothing typed. Both end without a folder and without an error.
        QTest::addColumn<std::optional<QString>>("answer");
        QTest::addColumn<QString>("created"); // relative to the folder shown; "" for nothing made
        QTest::addColumn<bool>("error_shown");
        // Blanks around the name are removed, the one inside is kept.
        QTest::newRow("plain name") << std::optional<QString>(QStringLiteral("  Fresh Zips ")) << "Fresh Zips" << false;
        QTest::newRow("cancelled") << std::optional<QString>() << "" << false;
        QTest::newRow("empty") << std::optional<QString>(QString()) << "" << false;
        QTest::newRow("blanks only") << std::optional<QString>(QStringLiteral("   ")) << "" << false;
        QTest::newRow("exists already") << std::optional<QString>(QStringLiteral("Games")) << "" << true;
        // From here on the names are not a single new folder in the one shown: they point to it or
        // its parent, contain a separator or start at the root. Each has to be refused with the
        // error box, not resolved as a path.
        QTest::newRow("parent") << std::optional<QString>(QStringLiteral("..")) << "" << true;
        QTest::newRow("dot") << std::optional<QString>(QStringLiteral(".")) << "" << true;
        QTest::newRow("climbs out") << std::optional<QString>(QStringLiteral("../escaped")) << "" << true;
        QTest::newRow("two levels") << std::optional<QString>(QStringLiteral("a/b")) << "" << true;
        QTest::newRow("absolute") << std::optional<QString>(QStringLiteral("/tmp/brindle-abs")) << "" << true;
    }

    void new_folder()
    {
        QFETCH(std::optional<QString>, answer);
        QFETCH(QString, created);
        QFETCH(bool, error_shown);
        const QString shown = app_state().last_folder;
        // Games has to exist before the listings below are taken, both for the row that asks for a
        // name already in use and to keep it out of the differences.
        folder(QStringLiteral("Brindle_unzipfolder/Games"));
        // The home folder is listed too because it is the parent of the folder shown: "../escaped"
        // would appear there and not in shown.
        const QStringList home_before = QDir(QDir::homePath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        const QStringList shown_before = QDir(shown).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

        DialogAnswerer answerer;
        answerer.input_answers.push_back(answer);
        run_chooser(answerer, [&](QDialog& dialog) {
            click_button(dialog, "Command3");
            QCOMPARE(answerer.input_prompts, QStringList{ QStringLiteral("Please enter a name for the new folder:") });
            if (!created.isEmpty()) {
                // The value of shown ends in "/", so the name can be appended directly. The label
                // has no trailing "/", while last_folder gets one.
                QCOMPARE(label1(dialog), shown + created); // the new folder is open and current
                QCOMPARE(app_state().last_folder, shown + created + QLatin1Char('/'));
            } else {
                QCOMPARE(app_state().last_folder, shown);
            }
            click_button(dialog, "Command2");
        });

        QCOMPARE(answerer.messages.size(), error_shown ? 1 : 0);
        if (error_shown) {
            QCOMPARE(answerer.messages.first().title, QStringLiteral("Folder Error!"));
            QCOMPARE(answerer.messages.first().text, QStringLiteral("Error trying to create folder!"));
        }
        // For "Fresh Zips" the expected listing is Fresh Zips, Games. The new name is added at the
        // end and sorted in, because entryList returns names in order. In the other rows the
        // listing must not change.
        QStringList expected = shown_before;
        if (!created.isEmpty()) {
            expected << created;
            expected.sort();
        }
        QCOMPARE(QDir(shown).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), expected);
        QCOMPARE(QDir(QDir::homePath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), home_before);
        QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/brindle-abs")));
    }

    void new_folder_in_read_only_folder_is_reported()
    {
        // Permission bits do not stop the superuser, so the folder would be created and the test
        // would fail for the wrong reason.
        if (::geteuid() == 0) {
            QSKIP("the superuser can write into read-only folders");
        }
        const QString locked = folder(QStringLiteral("locked"));
        // Without the write bit the owner can still enter and list the folder, so the chooser
        // opens in it and only the creation fails.
        QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
        app_state().last_folder = locked;
        DialogAnswerer answerer;
        answerer.input_answers.push_back(QStringLiteral("New Folder"));
        run_chooser(answerer, [&](QDialog& dialog) { click_button(dialog, "Command3"); });
        // Write permission comes back before the checks, because a failing check leaves the
        // function at once and would leave a locked folder behind.
        QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(answerer.messages.size(), 1);
        QCOMPARE(answerer.messages.first().text, QStringLiteral("Error trying to create folder!"));
        QVERIFY(!QFileInfo::exists(locked + QStringLiteral("New Folder")));
    }

    void picking_a_drive_opens_its_folder()
    {
        const QString deep = folder(QStringLiteral("Brindle_unzipfolder/Games/old"));
        // Both "/" and the home folder contain this path. The drive list has to select the home
        // entry, the closer of the two.
        app_state().last_folder = deep;
        DialogAnswerer answerer;
        run_chooser(answerer, [&](QDialog& dialog) {
            auto* drives = dialog.findChild<QComboBox*>(QStringLiteral("Drive1"));
            QStringList items;
            for (int i = 0; i < drives->count(); ++i) {
                items << drives->itemText(i);
            }
            // The home folder first, then the real file systems in order of their roots.
            QCOMPARE(items,
                     (QStringList{ QDir::homePath() + QStringLiteral("  (Home)"), QStringLiteral("/  [/dev/sda1]"),
                                   stick_root() + QStringLiteral("  [STICK]") }));
            QCOMPARE(drives->currentIndex(), 0);
            // No activated signal is sent here, unlike in pick_previous: the drive list responds
            // to the index change alone, so each step must move to a different index.
            drives->setCurrentIndex(2);
            QCOMPARE(label1(dialog), stick_root());
            drives->setCurrentIndex(1);
            QCOMPARE(label1(dialog), QStringLiteral("/"));
            drives->setCurrentIndex(0); // the home entry opens the home folder
            QCOMPARE(label1(dialog), QDir::homePath());
            click_button(dialog, "Command1");
        });
        // The label showed the home folder without a trailing "/", and OK adds it to the result.
        QCOMPARE(app_state().selected_folder, QDir::homePath() + QLatin1Char('/'));
    }
};

BRINDLE_TEST_MAIN(TestFolderChooser)
#include "test_folder_chooser.moc"
