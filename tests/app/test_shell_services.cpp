// The .zip association files and the user's choice of program, the shell launcher with its error
// boxes, and the room message boxes leave for their titles.
#include "app/dialogs.h"
#include "app/launcher.h"
#include "app/mimeapps_lists.h"
#include "app/product_info.h"
#include "app/zip_association.h"
#include "common/dialog_answerer.h"
#include "common/launch_recorder.h"
#include "common/test_main.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QMap>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>

using brindle::app::about_shell;
using brindle::app::desktop_exec_line;
using brindle::app::set_zip_association;
using brindle::app::shell;
using brindle::app::user_default_application;
using brindle::app::UserDefault;
using brindle::app::with_zip_default;
namespace product_info = brindle::app::product_info;

namespace {

// A missing file gives a marker and not an empty text, so comparing with an expected empty file
// cannot pass by accident.
QString read_text(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return QStringLiteral("<unreadable>");
    }
    return QString::fromUtf8(f.readAll());
}

// Makes the folders on the way, since the tests plant files in trees that do not exist yet. An
// existing file is replaced, because WriteOnly alone truncates.
void write_text(const QString& path, const QString& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
}

// The file name doubles as the id that mimeapps.list uses for the program, so the same text serves
// as a path ending and as the value after application/zip=.
QString entry_name()
{
    return product_info::app_id + QStringLiteral(".desktop");
}

// The place for the user's own entries. One found here takes precedence over an entry of the same
// name in the system's data folders, which is why a leftover from a build folder matters.
QString user_entry()
{
    return qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications/") + entry_name();
}

// The complete mimeapps.list expected when Brindle's line is the sole content. It is compared as a
// whole, so extra groups or lines would show.
QString zip_default()
{
    return QStringLiteral("[Default Applications]\napplication/zip=") + entry_name() + QLatin1Char('\n');
}

} // namespace

class TestShellServices : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { brindle::test::reset_user_state(); }

    // Run from the build folder: an entry of its own starts this program, with the icon of the
    // build tree.
    void association_files_written()
    {
        // std::nullopt says that no default was set before, which makes this a first start. The
        // returned name is the one to remember for the next call.
        const QString program_folder = QCoreApplication::applicationDirPath();
        QCOMPARE(set_zip_association(program_folder, std::nullopt), entry_name());
        const QString entry = read_text(user_entry());
        // The searched texts carry the line ends on both sides, so they match whole lines and not
        // parts of longer ones. For the header this also means that a line must stand before it.
        QVERIFY(entry.contains(QStringLiteral("\n[Desktop Entry]\n")));
        QVERIFY(entry.contains(QStringLiteral("\nType=Application\n")));
        QVERIFY(entry.contains(QStringLiteral("\nName=Brindle\n")));
        QVERIFY(entry.contains(QStringLiteral("\nComment=ZIP File\n")));
        QVERIFY(entry.contains(QStringLiteral("\nMimeType=application/zip;\n")));
        // The program is looked for as "brindle" in the folder passed in, whatever the running
        // test binary is called. %f is where the desktop puts the one file to open.
        QVERIFY(entry.contains(QStringLiteral("\nExec=") + program_folder + QStringLiteral("/brindle %f\n")));
        // The first section() drops everything up to and including "Icon=", the second keeps what
        // is left up to the line end. The path must name an existing file, or the desktop would
        // have no icon to show.
        const QString icon = entry.section(QStringLiteral("\nIcon="), 1).section(QLatin1Char('\n'), 0, 0);
        QVERIFY2(QFileInfo(icon).isFile(), qPrintable(icon));
        QCOMPARE(read_text(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/mimeapps.list")), zip_default());
    }

    // Installed where the desktop finds its entry, the program points the association at that
    // entry and takes away one written for a build folder before; an entry the user wrote is kept.
    void association_entry_data()
    {
        // Two facts decide whether the user needs an entry: the program's own one must exist and
        // must lie where the desktop searches. If either is missing, one is written to the user's
        // folder. An entry the user wrote is kept in both cases.
        QTest::addColumn<bool>("installed"); // <prefix>/share/applications holds the entry
        QTest::addColumn<bool>("found"); // <prefix>/share is in XDG_DATA_DIRS
        QTest::addColumn<QString>("before"); // the user's entry: "", "ours" (for another folder), "theirs"
        QTest::addColumn<QString>("after"); // "", "ours" (for this program), "theirs"
        QTest::newRow("build folder") << false << false << ""
                                      << "ours";
        QTest::newRow("build folder, earlier entry replaced") << false << false << "ours"
                                                              << "ours";
        QTest::newRow("build folder, user's own entry kept") << false << false << "theirs"
                                                             << "theirs";
        QTest::newRow("installed") << true << true << ""
                                   << "";
        QTest::newRow("installed, build folder's entry removed") << true << true << "ours"
                                                                 << "";
        QTest::newRow("installed, user's own entry kept") << true << true << "theirs"
                                                          << "theirs";
        // The entry exists under the prefix, but XDG_DATA_DIRS does not lead there. The desktop
        // would not find it, so the user's folder gets one just as for a build folder.
        QTest::newRow("installed where the desktop does not look") << true << false << ""
                                                                   << "ours";
    }

    void association_entry()
    {
        // Builds a small install tree with bin and share in a temporary folder, plants the user's
        // entry the row asks for, runs the association once and looks at which entry is left.
        QFETCH(bool, installed);
        QFETCH(bool, found);
        QFETCH(QString, before);
        QFETCH(QString, after);
        QTemporaryDir prefix;
        const QString share = prefix.path() + QStringLiteral("/share");
        QDir().mkpath(prefix.path() + QStringLiteral("/bin"));
        // The icon lies in share beside bin, in the usual icon theme layout. The entry is later
        // expected to name a file in this folder, so the icon must be found from the program's
        // folder.
        write_text(share + QStringLiteral("/icons/hicolor/scalable/apps/") + product_info::app_id
                       + QStringLiteral(".svg"),
                   QStringLiteral("<svg/>"));
        if (installed) {
            write_text(share + QStringLiteral("/applications/") + entry_name(), QStringLiteral("[Desktop Entry]\n"));
        }
        // XDG_DATA_DIRS is a list separated by colons. With found, the temporary share folder
        // comes after /usr/share; without it the folder is left out and the entry there is
        // invisible to the desktop.
        qputenv("XDG_DATA_DIRS",
                QFile::encodeName(found ? QStringLiteral("/usr/share:") + share : QStringLiteral("/usr/share")));
        const QString theirs = QStringLiteral("[Desktop Entry]\nType=Application\nName=My ZIP tool\nExec=mine %f\n");
        // The planted entry carries the "Written by Brindle" line and the path of another build
        // folder. The user's own entry has no such line and must come through unchanged, including
        // its Exec.
        if (before == QLatin1String("ours")) {
            write_text(user_entry(),
                       QStringLiteral("# Written by Brindle for the program it starts.\n[Desktop "
                                      "Entry]\nExec=/old/build/bin/brindle %f\n"));
        } else if (before == QLatin1String("theirs")) {
            write_text(user_entry(), theirs);
        }

        set_zip_association(prefix.path() + QStringLiteral("/bin"), std::nullopt);
        // Unset before the checks, because a failing check returns at once and would leave the
        // changed search path to the following rows.
        qunsetenv("XDG_DATA_DIRS");

        const QString entry = read_text(user_entry());
        if (after.isEmpty()) {
            QVERIFY(!QFileInfo::exists(user_entry()));
        } else if (after == QLatin1String("theirs")) {
            QCOMPARE(entry, theirs);
        } else {
            QVERIFY(entry.contains(QStringLiteral("\nExec=") + prefix.path() + QStringLiteral("/bin/brindle %f\n")));
            QVERIFY(
                entry.contains(QStringLiteral("\nIcon=") + share + QStringLiteral("/icons/hicolor/scalable/apps/")));
        }
        // The same in each row: the default names the entry by its id, and the id does not depend
        // on which folder the entry lies in.
        QCOMPARE(read_text(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/mimeapps.list")), zip_default());
    }

    // before and after are whole files, so lines that must stay are checked along with the one
    // that changes. The expected text spells out the entry name and has to follow if the app id
    // changes.
    void mimeapps_other_lines_kept_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::newRow("empty") << ""
                               << "[Default Applications]\napplication/zip=example.brindle_unzip.Brindle.desktop\n";
        // A missing group goes to the end with a blank line before it. The group already there is
        // copied as it was.
        QTest::newRow("other groups kept, group added")
            << "[Added Associations]\ntext/plain=gedit.desktop;\n"
            << "[Added Associations]\ntext/plain=gedit.desktop;\n\n[Default "
               "Applications]\napplication/zip=example.brindle_unzip.Brindle.desktop\n";
        // The line is replaced where it stands. The text/html line before it and the comment after
        // it keep their places.
        QTest::newRow("claimed by another program")
            << "[Default Applications]\ntext/html=firefox.desktop\napplication/zip=org.gnome.FileRoller.desktop\n# "
               "note\n"
            << "[Default "
               "Applications]\ntext/html=firefox.desktop\napplication/zip=example.brindle_unzip.Brindle.desktop\n# "
               "note\n";
        // The zip line under [Added Associations] says which programs can open the type, not which
        // is the default, so it stays. The new line goes right after the group's header, and the
        // last line gains the line end it lacked.
        QTest::newRow("zip in another group untouched")
            << "[Added Associations]\napplication/zip=ark.desktop;\n[Default Applications]\nimage/png=eog.desktop"
            << "[Added Associations]\napplication/zip=ark.desktop;\n[Default "
               "Applications]\napplication/zip=example.brindle_unzip.Brindle.desktop\nimage/png=eog.desktop\n";
        // Two lines for the type become one. If the second stayed, it would depend on the reader
        // whether Brindle or b.desktop was the default.
        QTest::newRow("duplicate keys collapse")
            << "[Default Applications]\napplication/zip=a.desktop\napplication/zip=b.desktop\n"
            << "[Default Applications]\napplication/zip=example.brindle_unzip.Brindle.desktop\n";
    }

    // Works on text alone, so the editing rules are tested without files or environment variables.
    void mimeapps_other_lines_kept()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QCOMPARE(with_zip_default(before), after);
    }

    // Brindle takes the .zip default when it never set it before, or when the user's lists give
    // none, Brindle or what Brindle set last; a program the user chose after that stays. The
    // lists are "<folder>/<name>=<the application/zip line>", folder config, data (its
    // applications/) or system (in XDG_CONFIG_DIRS and XDG_DATA_DIRS, no user's choice).
    void association_keeps_the_users_choice_data()
    {
        QTest::addColumn<QString>("desktop"); // XDG_CURRENT_DESKTOP
        QTest::addColumn<QStringList>("lists");
        // The column is a plain QString and cannot hold "no value", so "-" stands for it and is
        // turned into std::nullopt in the test function.
        QTest::addColumn<QString>("previously_set"); // "-": never set one
        QTest::addColumn<QString>("default_after"); // the user's default afterwards
        QTest::addColumn<QString>("list_after"); // the list that gives it
        const QString ours = entry_name();
        QTest::newRow("none, first start") << "" << QStringList{} << "-" << ours << "config/mimeapps.list";
        QTest::newRow("none, Brindle set it before")
            << "" << QStringList{ "config/mimeapps.list=text/plain=gedit.desktop" } << ours << ours
            << "config/mimeapps.list";
        // A line with nothing after the "=" names no program. It is filled in like a missing one,
        // even though Brindle had set the default before.
        QTest::newRow("an empty choice is none")
            << "" << QStringList{ "config/mimeapps.list=application/zip=" } << ours << ours << "config/mimeapps.list";
        QTest::newRow("Brindle's own") << "" << QStringList{ "config/mimeapps.list=application/zip=" + ours } << ours
                                       << ours << "config/mimeapps.list";
        QTest::newRow("another program chosen after Brindle's write")
            << "" << QStringList{ "config/mimeapps.list=application/zip=org.kde.ark.desktop;" } << ours
            << "org.kde.ark.desktop"
            << "config/mimeapps.list";
        // The list is the same as in the row above and just the memory differs. With Brindle's
        // name remembered, ark must have been chosen later and stays; with nothing remembered,
        // this is a first start and Brindle takes over.
        QTest::newRow("another program there before Brindle's first start")
            << "" << QStringList{ "config/mimeapps.list=application/zip=org.kde.ark.desktop;" } << "-" << ours
            << "config/mimeapps.list";
        // The default is compared with the remembered name as well as the current one.
        // brindle.desktop matches what was set last, so it counts as Brindle's own and is brought
        // up to date.
        QTest::newRow("what Brindle set last, under an older name")
            << "" << QStringList{ "config/mimeapps.list=application/zip=brindle.desktop" } << "brindle.desktop" << ours
            << "config/mimeapps.list";
        // XDG_CURRENT_DESKTOP can hold several names separated by colons. GNOME, in lower case,
        // leads to gnome-mimeapps.list, which goes before mimeapps.list. The user's choice there
        // wins although the general list names Brindle.
        QTest::newRow("chosen in the desktop's own list")
            << "ubuntu:GNOME"
            << QStringList{ "config/gnome-mimeapps.list=application/zip=org.gnome.FileRoller.desktop",
                            "config/mimeapps.list=application/zip=" + ours }
            << ours << "org.gnome.FileRoller.desktop"
            << "config/gnome-mimeapps.list";
        // Brindle must be written to the list that gave the old default. A line in mimeapps.list
        // would have no effect while gnome-mimeapps.list still named another program.
        QTest::newRow("the desktop's own list, first start: Brindle is set there")
            << "GNOME" << QStringList{ "config/gnome-mimeapps.list=application/zip=org.gnome.FileRoller.desktop" }
            << "-" << ours << "config/gnome-mimeapps.list";
        QTest::newRow("another desktop's list is not read")
            << "KDE" << QStringList{ "config/gnome-mimeapps.list=application/zip=org.gnome.FileRoller.desktop" } << ours
            << ours << "config/mimeapps.list";
        QTest::newRow("chosen in the older list of the data folder")
            << "" << QStringList{ "data/mimeapps.list=application/zip=org.kde.ark.desktop" } << ours
            << "org.kde.ark.desktop"
            << "data/mimeapps.list";
        // The system's list shows what the distribution prefers, not what the user picked. Brindle
        // may therefore set the user's default, but the system's file stays as it is.
        QTest::newRow("the system's default is no choice of the user's")
            << "" << QStringList{ "system/mimeapps.list=application/zip=org.gnome.FileRoller.desktop" } << ours << ours
            << "config/mimeapps.list";
    }

    // Plants the lists of the row, runs the association and then asks user_default_application for
    // the outcome, so that writing and reading must agree on which list counts.
    void association_keeps_the_users_choice()
    {
        QFETCH(QString, desktop);
        QFETCH(QStringList, lists);
        QFETCH(QString, previously_set);
        QFETCH(QString, default_after);
        QFETCH(QString, list_after);
        // One temporary folder serves as the system's config and data folder, so the lists
        // installed on the machine that runs the test have no influence.
        QTemporaryDir system;
        const QMap<QString, QString> folders{
            { QStringLiteral("config"), qEnvironmentVariable("XDG_CONFIG_HOME") },
            { QStringLiteral("data"), qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications") },
            { QStringLiteral("system"), system.path() },
        };
        // Turns a short name into a real path: "data/mimeapps.list" gives the folder stored for
        // "data", then "/mimeapps.list".
        const auto path_of = [&](const QString& where) {
            return folders.value(where.section(QLatin1Char('/'), 0, 0)) + QLatin1Char('/')
                + where.section(QLatin1Char('/'), 1);
        };
        QMap<QString, QString> untouched; // every list but the one that gives the default afterwards
        for (const QString& list : lists) {
            // Only the first "=" separates name and content.
            // "config/mimeapps.list=application/zip=a.desktop" gives "config/mimeapps.list" here
            // and "application/zip=a.desktop" for the text below.
            const QString where = list.section(QLatin1Char('='), 0, 0);
            const QString text
                = QStringLiteral("[Default Applications]\n") + list.section(QLatin1Char('='), 1) + QStringLiteral("\n");
            write_text(path_of(where), text);
            if (where != list_after) {
                untouched.insert(path_of(where), text);
            }
        }
        qputenv("XDG_CURRENT_DESKTOP", desktop.toUtf8());
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(system.path()));
        qputenv("XDG_DATA_DIRS", QFile::encodeName(system.path()));
        const std::optional<QString> previously
            = previously_set == QLatin1String("-") ? std::nullopt : std::optional<QString>(previously_set);

        const std::optional<QString> set = set_zip_association(QCoreApplication::applicationDirPath(), previously);
        // Asked before the variables are unset, because the lookup depends on them: without
        // XDG_CURRENT_DESKTOP the desktop's own list would not be consulted.
        const UserDefault after = user_default_application(QStringLiteral("application/zip"));
        qunsetenv("XDG_CURRENT_DESKTOP");
        qunsetenv("XDG_CONFIG_DIRS");
        qunsetenv("XDG_DATA_DIRS");

        // The function returns the name when Brindle is the default afterwards and nothing when
        // the user's program was left in place.
        QCOMPARE(set, default_after == entry_name() ? std::optional<QString>(entry_name()) : std::nullopt);
        QCOMPARE(after.desktop_id, default_after);
        // The list is checked as well as the name, since the right program in a list of lower rank
        // would not take effect.
        QCOMPARE(after.list, path_of(list_after));
        for (auto it = untouched.cbegin(); it != untouched.cend(); ++it) {
            QCOMPARE(read_text(it.key()), it.value());
        }
    }

    void default_in_list_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("found");
        // Blanks round the "=" do not count, and of several programs the first is the default.
        QTest::newRow("first of several") << "[Default Applications]\napplication/zip = a.desktop;b.desktop;\n"
                                          << "a.desktop";
        QTest::newRow("only the defaults group")
            << "[Added Associations]\napplication/zip=a.desktop;\n[Default Applications]\ntext/plain=b.desktop\n"
            << "";
        // The group may appear twice, so the search must not end when the first one does. The last
        // line has no line end and is still read.
        QTest::newRow("a later defaults group") << "[Default Applications]\ntext/plain=b.desktop\n[Removed "
                                                   "Associations]\n\n[Default Applications]\napplication/zip=c.desktop"
                                                << "c.desktop";
        QTest::newRow("a comment is no line") << "[Default Applications]\n#application/zip=a.desktop\n"
                                              << "";
        // The key has to match as a whole. A check of its beginning alone would take
        // application/zip-compressed for application/zip.
        QTest::newRow("another type with the same start")
            << "[Default Applications]\napplication/zip-compressed=a.desktop\n"
            << "";
    }

    void default_in_list()
    {
        QFETCH(QString, text);
        QFETCH(QString, found);
        QCOMPARE(brindle::app::default_in_list(text, QStringLiteral("application/zip")), found);
    }

    void exec_line_quoting_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain") << "/opt/brindle/bin/brindle"
                               << "/opt/brindle/bin/brindle %f";
        QTest::newRow("blank") << "/home/u/My Apps/brindle"
                               << "\"/home/u/My Apps/brindle\" %f";
        // Two layers of escaping meet here. Inside the quotes "$" and the quote mark each need a
        // backslash, and desktop files then want that backslash doubled. So a$b becomes a\\$b in
        // the file.
        QTest::newRow("dollar and quote") << "/a$b\"c/brindle"
                                          << "\"/a\\\\$b\\\\\"c/brindle\" %f";
        // A single "%" starts a field code such as %f, so one that belongs to the path is doubled.
        // It needs no quotes, unlike a blank.
        QTest::newRow("percent") << "/x%y/brindle"
                                 << "/x%%y/brindle %f";
    }

    void exec_line_quoting()
    {
        QFETCH(QString, program);
        QFETCH(QString, exec);
        QCOMPARE(desktop_exec_line(program), exec);
    }

    // The designed first line, then the target, then why it failed.
    void shell_failures_show_their_boxes()
    {
        // Both helpers collect over the whole test, launches in launched and boxes in messages.
        // The calls below therefore build on each other: the boxes are numbers 0, 1 and 2, and
        // adding a call in between shifts the later numbers.
        brindle::test::LaunchRecorder recorder;
        brindle::test::DialogAnswerer answers;
        QTemporaryDir dir;

        const QString help = dir.filePath(QStringLiteral("help.html"));
        // The missing file is noticed before anything is launched, so the recorder stays empty and
        // the box alone tells what happened.
        shell(nullptr, help); // missing file
        QCOMPARE(recorder.launched.size(), 0);
        QCOMPARE(answers.messages.size(), 1);
        QCOMPARE(answers.messages.at(0).title, QStringLiteral("Brindle"));
        QCOMPARE(answers.messages.at(0).text,
                 QStringLiteral("Shell Execute Error.\n\n") + help + QStringLiteral("\nThe file does not exist."));
        QCOMPARE(answers.messages.at(0).buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(answers.messages.at(0).icon, QMessageBox::NoIcon);
        // The path ends in a slash and is reported as a folder, not as a file. Just the end is
        // compared, since the temporary folder's name changes from run to run.
        shell(nullptr, dir.filePath(QStringLiteral("gone/")));
        QVERIFY(answers.messages.at(1).text.endsWith(QStringLiteral("/gone/\nThe folder does not exist.")));

        recorder.succeed = false;
        recorder.failure_reason = QStringLiteral("No program on this system opens this kind of address.");
        const QString home_page = QStringLiteral("https://example.invalid/brindle.htm?ref=10001&where=program");
        // about_shell has a title and a first line of its own but the same layout below: the
        // target, then the reason given by the launcher. The failed attempt is still recorded, so
        // launched now holds one item.
        about_shell(nullptr, home_page);
        QCOMPARE(recorder.launched.size(), 1);
        QCOMPARE(answers.messages.at(2).title, QStringLiteral("Shell Error!"));
        QCOMPARE(answers.messages.at(2).text,
                 QStringLiteral("Error Shelling Out To System!\n\n") + home_page + QStringLiteral("\n")
                     + recorder.failure_reason);

        recorder.succeed = true;
        // The folder exists, so it is launched as a file URL. The count of boxes stays at 3, which
        // shows that success is silent.
        shell(nullptr, dir.path());
        QCOMPARE(recorder.launched.last(), QUrl::fromLocalFile(dir.path()));
        QCOMPARE(answers.messages.size(), 3);
    }

    // A program that cannot be started says why, in the system's words.
    void start_failures_give_the_reason_data()
    {
        QTest::addColumn<QString>("program"); // relative to a temporary folder
        QTest::addColumn<QString>("folder"); // the working folder, relative too
        QTest::addColumn<QString>("reason"); // %1: the temporary folder
        QTest::newRow("missing program") << "no-such-installer"
                                         << "" << QString::fromLocal8Bit(std::strerror(ENOENT));
        QTest::newRow("not executable") << "plain.run"
                                        << "" << QString::fromLocal8Bit(std::strerror(EACCES));
        QTest::newRow("a folder") << "folder.AppImage"
                                  << "" << QString::fromLocal8Bit(std::strerror(EACCES));
        // /bin/true can be run, so the working folder is the one thing wrong. The reason must name
        // the folder, because the bare system text would read as if the program were missing.
        QTest::newRow("working folder gone")
            << "/bin/true"
            << "gone"
            << "Its folder %1/gone cannot be entered: " + QString::fromLocal8Bit(std::strerror(ENOENT));
    }

    void start_failures_give_the_reason()
    {
        QFETCH(QString, program);
        QFETCH(QString, folder);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        // Created without the execute permission, so starting it must fail although the file is
        // there and has a proper first line.
        write_text(dir.filePath(QStringLiteral("plain.run")), QStringLiteral("#!/bin/sh\n"));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder.AppImage")));
        // QDir::filePath returns an absolute path such as /bin/true unchanged, while
        // QTemporaryDir::filePath does not accept one; hence the two ways of building a path. An
        // empty folder column gives the temporary folder itself.
        const ProgramStart start{ QDir(dir.path()).filePath(program), {}, dir.filePath(folder), -1 };
        const LaunchResult result = brindle::app::desktop_launcher().start_program(start);
        QVERIFY(!result.started);
        // The temporary folder is not known when the rows are made, so its path is filled in here.
        // Reasons without %1 pass through unchanged.
        QCOMPARE(result.reason, QString(reason).replace(QStringLiteral("%1"), dir.path()));
    }

    // The window manager needs room for the title beside its buttons: a box with a short text is
    // still as wide as its title and a few decorations.
    void message_box_is_wide_enough_for_its_title_data()
    {
        // The text of the box is the same short one in both rows, so a difference in width has to
        // come from the title.
        QTest::addColumn<QString>("title");
        QTest::newRow("short") << "Brindle";
        QTest::newRow("long") << "Error in Extract_Files DynaZip VBX Shell Alert";
    }

    void message_box_is_wide_enough_for_its_title()
    {
        QFETCH(QString, title);
        QMessageBox box(QMessageBox::NoIcon, title, QStringLiteral("Shell Execute Error."), QMessageBox::Ok);
        // Called before the box is shown, so that the extra width is part of its first layout and
        // can be measured straight after show().
        brindle::app::dialogs::make_room_for_title(box);
        box.show();
        // The title is measured in bold because many window managers draw it so, and bold text is
        // usually wider. Measuring the plain font could ask for too little room.
        QFont bold = box.font();
        bold.setBold(true);
        const int title_width = QFontMetrics(bold).horizontalAdvance(title);
        // an icon and three buttons, each at least two lines of text wide
        const int decorations = 4 * 2 * QFontMetrics(box.font()).height();
        // The room for decorations grows with the font: with a line height of 16 pixels it is 4 *
        // 2 * 16 = 128 pixels on top of the title. A failure prints both widths.
        QVERIFY2(box.width() >= title_width + decorations,
                 qPrintable(QStringLiteral("%1 for a title of %2").arg(box.width()).arg(title_width)));
        box.close();
    }
};

BRINDLE_TEST_MAIN(TestShellServices)
#include "test_shell_services.moc"
