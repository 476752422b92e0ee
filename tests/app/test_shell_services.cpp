// The .zip association files and the shell launcher with its error boxes.
#include "app/launcher.h"
#include "app/product_info.h"
#include "app/zip_association.h"
#include "common/dialog_answerer.h"
#include "common/launch_recorder.h"
#include "common/test_main.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using brindle::app::about_shell;
using brindle::app::desktop_exec_line;
using brindle::app::set_zip_association;
using brindle::app::shell;
using brindle::app::with_zip_default;
namespace product_info = brindle::app::product_info;

namespace {

QString read_text(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return QStringLiteral("<unreadable>");
    }
    return QString::fromUtf8(f.readAll());
}

void write_text(const QString& path, const QString& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
}

QString entry_name()
{
    return product_info::app_id + QStringLiteral(".desktop");
}

QString user_entry()
{
    return qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications/") + entry_name();
}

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
        const QString program_folder = QCoreApplication::applicationDirPath();
        set_zip_association(program_folder);
        const QString entry = read_text(user_entry());
        QVERIFY(entry.contains(QStringLiteral("\n[Desktop Entry]\n")));
        QVERIFY(entry.contains(QStringLiteral("\nType=Application\n")));
        QVERIFY(entry.contains(QStringLiteral("\nName=Brindle\n")));
        QVERIFY(entry.contains(QStringLiteral("\nComment=ZIP File\n")));
        QVERIFY(entry.contains(QStringLiteral("\nMimeType=application/zip;\n")));
        QVERIFY(entry.contains(QStringLiteral("\nExec=") + program_folder + QStringLiteral("/brindle %f\n")));
        const QString icon = entry.section(QStringLiteral("\nIcon="), 1).section(QLatin1Char('\n'), 0, 0);
        QVERIFY2(QFileInfo(icon).isFile(), qPrintable(icon));
        QCOMPARE(read_text(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/mimeapps.list")), zip_default());
    }

    // Installed where the desktop finds its entry, the program points the association at that
    // entry and takes away one written for a build folder before; an entry the user wrote is kept.
    void association_entry_data()
    {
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
        QTest::newRow("installed where the desktop does not look") << true << false << ""
                                                                   << "ours";
    }

    void association_entry()
    {
        QFETCH(bool, installed);
        QFETCH(bool, found);
        QFETCH(QString, before);
        QFETCH(QString, after);
        QTemporaryDir prefix;
        const QString share = prefix.path() + QStringLiteral("/share");
        QDir().mkpath(prefix.path() + QStringLiteral("/bin"));
        write_text(share + QStringLiteral("/icons/hicolor/scalable/apps/") + product_info::app_id
                       + QStringLiteral(".svg"),
                   QStringLiteral("<svg/>"));
        if (installed) {
            write_text(share + QStringLiteral("/applications/") + entry_name(), QStringLiteral("[Desktop Entry]\n"));
        }
        qputenv("XDG_DATA_DIRS",
                QFile::encodeName(found ? QStringLiteral("/usr/share:") + share : QStringLiteral("/usr/share")));
        const QString theirs = QStringLiteral("[Desktop Entry]\nType=Application\nName=My ZIP tool\nExec=mine %f\n");
        if (before == QLatin1String("ours")) {
            write_text(user_entry(),
                       QStringLiteral("# Written by Brindle for the program it starts.\n[Desktop "
                                      "Entry]\nExec=/old/build/bin/brindle %f\n"));
        } else if (before == QLatin1String("theirs")) {
            write_text(user_entry(), theirs);
        }

        set_zip_association(prefix.path() + QStringLiteral("/bin"));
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
        QCOMPARE(read_text(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/mimeapps.list")), zip_default());
    }

    void mimeapps_other_lines_kept_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::newRow("empty") << ""
                               << "[Default Applications]\napplication/zip=example.brindle_unzip.Brindle.desktop\n";
        QTest::newRow("other groups kept, group added")
            << "[Added Associations]\ntext/plain=gedit.desktop;\n"
            << "[Added Associations]\ntext/plain=gedit.desktop;\n\n[Default "
               "Applications]\napplication/zip=example.brindle_unzip.Brindle.desktop\n";
        QTest::newRow("claimed by another program")
            << "[Default Applications]\ntext/html=firefox.desktop\napplication/zip=org.gnome.FileRoller.desktop\n# "
               "note\n"
            << "[Default "
               "Applications]\ntext/html=firefox.desktop\napplication/zip=example.brindle_unzip.Brindle.desktop\n# "
               "note\n";
        QTest::newRow("zip in another group untouched")
            << "[Added Associations]\napplication/zip=ark.desktop;\n[Default Applications]\nimage/png=eog.desktop"
            << "[Added Associations]\napplication/zip=ark.desktop;\n[Default "
               "Applications]\napplication/zip=example.brindle_unzip.Brindle.desktop\nimage/png=eog.desktop\n";
        QTest::newRow("duplicate keys collapse")
            << "[Default Applications]\napplication/zip=a.desktop\napplication/zip=b.desktop\n"
            << "[Default Applications]\napplication/zip=example.brindle_unzip.Brindle.desktop\n";
    }

    void mimeapps_other_lines_kept()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QCOMPARE(with_zip_default(before), after);
    }

    void exec_line_quoting_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain") << "/opt/brindle/bin/brindle"
                               << "/opt/brindle/bin/brindle %f";
        QTest::newRow("blank") << "/home/u/My Apps/brindle"
                               << "\"/home/u/My Apps/brindle\" %f";
        QTest::newRow("dollar and quote") << "/a$b\"c/brindle"
                                          << "\"/a\\\\$b\\\\\"c/brindle\" %f";
        QTest::newRow("percent") << "/x%y/brindle"
                                 << "/x%%y/brindle %f";
    }

    void exec_line_quoting()
    {
        QFETCH(QString, program);
        QFETCH(QString, exec);
        QCOMPARE(desktop_exec_line(program), exec);
    }

    void shell_failures_show_their_boxes()
    {
        brindle::test::LaunchRecorder recorder;
        brindle::test::DialogAnswerer answers;
        QTemporaryDir dir;

        shell(nullptr, dir.filePath(QStringLiteral("help.html"))); // missing file
        QCOMPARE(recorder.launched.size(), 0);
        QCOMPARE(answers.messages.size(), 1);
        QCOMPARE(answers.messages.at(0).title, QStringLiteral("Brindle"));
        QCOMPARE(answers.messages.at(0).text, QStringLiteral("Shell Execute Error."));
        QCOMPARE(answers.messages.at(0).buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(answers.messages.at(0).icon, QMessageBox::NoIcon);

        recorder.succeed = false;
        about_shell(nullptr, QStringLiteral("https://example.invalid/brindle.htm?ref=10001&where=program"));
        QCOMPARE(recorder.launched.size(), 1);
        QCOMPARE(answers.messages.at(1).title, QStringLiteral("Shell Error!"));
        QCOMPARE(answers.messages.at(1).text, QStringLiteral("Error Shelling Out To System!"));

        recorder.succeed = true;
        shell(nullptr, dir.path());
        QCOMPARE(recorder.launched.last(), QUrl::fromLocalFile(dir.path()));
        QCOMPARE(answers.messages.size(), 2);
    }
};

BRINDLE_TEST_MAIN(TestShellServices)
#include "test_shell_services.moc"
