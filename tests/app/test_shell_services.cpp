// The .zip association files and the shell launcher with its error boxes.
#include "app/launcher.h"
#include "app/zip_association.h"
#include "common/dialog_answerer.h"
#include "common/launch_recorder.h"
#include "common/test_main.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using brindle::app::about_shell;
using brindle::app::desktop_exec_line;
using brindle::app::set_zip_association;
using brindle::app::shell;
using brindle::app::with_zip_default;

namespace {

QString read_text(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return QStringLiteral("<unreadable>");
    }
    return QString::fromUtf8(f.readAll());
}

} // namespace

class TestShellServices : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { brindle::test::reset_user_state(); }

    void association_files_written()
    {
        set_zip_association();
        const QString entry
            = read_text(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications/brindle.desktop"));
        QVERIFY(entry.startsWith(QStringLiteral("[Desktop Entry]\n")));
        QVERIFY(entry.contains(QStringLiteral("\nType=Application\n")));
        QVERIFY(entry.contains(QStringLiteral("\nName=Brindle\n")));
        QVERIFY(entry.contains(QStringLiteral("\nComment=ZIP File\n")));
        QVERIFY(entry.contains(QStringLiteral("\nMimeType=application/zip;\n")));
        QVERIFY(entry.contains(QStringLiteral("/brindle %f\n")));
        const QString list = read_text(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/mimeapps.list"));
        QCOMPARE(list, QStringLiteral("[Default Applications]\napplication/zip=brindle.desktop\n"));
    }

    void mimeapps_other_lines_kept_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::newRow("empty") << ""
                               << "[Default Applications]\napplication/zip=brindle.desktop\n";
        QTest::newRow("other groups kept, group added")
            << "[Added Associations]\ntext/plain=gedit.desktop;\n"
            << "[Added Associations]\ntext/plain=gedit.desktop;\n\n[Default "
               "Applications]\napplication/zip=brindle.desktop\n";
        QTest::newRow("claimed by another program")
            << "[Default Applications]\ntext/html=firefox.desktop\napplication/zip=org.gnome.FileRoller.desktop\n# "
               "note\n"
            << "[Default Applications]\ntext/html=firefox.desktop\napplication/zip=brindle.desktop\n# note\n";
        QTest::newRow("zip in another group untouched")
            << "[Added Associations]\napplication/zip=ark.desktop;\n[Default Applications]\nimage/png=eog.desktop"
            << "[Added Associations]\napplication/zip=ark.desktop;\n[Default "
               "Applications]\napplication/zip=brindle.desktop\nimage/png=eog.desktop\n";
        QTest::newRow("duplicate keys collapse")
            << "[Default Applications]\napplication/zip=a.desktop\napplication/zip=b.desktop\n"
            << "[Default Applications]\napplication/zip=brindle.desktop\n";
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
