// The after-extraction action and the start of a run, on real archives extracted by real runs.
#include "common/dialog_answerer.h"
#include "common/extraction_job_recorder.h"
#include "common/launch_recorder.h"
#include "common/zip_maker.h"
#include "extract/after_extraction.h"
#include "extract/extraction_run.h"
#include "extraction_fixture.h"

#include <QAbstractButton>

using brindle::app::app_state;
using brindle::extract::prepare_temp_folder;
using brindle::extract::run_after_extraction;
using brindle::extract::run_extraction;
using brindle::extract::start_extraction;
namespace dialogs = brindle::app::dialogs;

using namespace brindle::test;

namespace {

QUrl local(const QString& path)
{
    return QUrl::fromLocalFile(path);
}

// "name" or "name=size": an entry of that many bytes (100 when no size is given).
bool make_archive(const QString& path, const QStringList& entries)
{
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
    file.close();
    const qsizetype at = bytes.indexOf(damaged_data);
    if (at < 0) {
        return false;
    }
    bytes[at] = 'T';
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QStringList titles_of(const QList<dialogs::Message>& messages)
{
    QStringList titles;
    for (const dialogs::Message& m : messages) {
        titles << m.title;
    }
    return titles;
}

} // namespace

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
        QTest::newRow("1-byte setup.exe ignored") << QStringList{ "setup.exe=1", "install.exe" } << "install.exe";
        QTest::newRow("empty setup.exe, no install.exe") << QStringList{ "setup.exe=0" } << "";
        QTest::newRow("setup.exe only in a subfolder") << QStringList{ "app/setup.exe" } << "";
        QTest::newRow("no installer") << QStringList{ "readme.txt", "data/file.bin" } << "";
        QTest::newRow("name in capitals") << QStringList{ "SETUP.EXE" } << "SETUP.EXE";
    }

    void install_finds_installer()
    {
        QFETCH(QStringList, entries);
        QFETCH(QString, started);
        ExtractionFixture fx;
        QVERIFY(make_archive(fx.archive(), entries));
        const QString temp = app_state().temp_unzip_folder;
        DialogAnswerer answers;
        answers.message_answers = { QMessageBox::Yes };
        LaunchRecorder recorder;
        bool folder_opened_early = true;
        answers.modal_answers.push_back([&](QDialog& notice) {
            folder_opened_early = !recorder.launched.isEmpty();
            click_button(notice, "Command1");
        });

        ExtractionJob job = fx.job(ExtractScope::all, AfterExtraction::install);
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

        RunOutcome written;
        written.written_files = QStringList{ installer };
        run_after_extraction(nullptr, fx.job(ExtractScope::all, AfterExtraction::install), written);

        QVERIFY(recorder.launched.isEmpty());
        QVERIFY(answers.modal_windows.isEmpty());
        QCOMPARE(answers.messages.size(), 1);
        const dialogs::Message& box = answers.messages.first();
        QCOMPARE(box.title, QStringLiteral("Start Installer?"));
        QCOMPARE(box.text,
                 QStringLiteral("Start the installer\n") + installer + QStringLiteral("\nfound in the archive\n")
                     + fx.archive() + QStringLiteral("?\n\nOnly start programs from sources you trust."));
        QCOMPARE(box.buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(box.default_button, QMessageBox::No);
        QCOMPARE(box.icon, QMessageBox::Question);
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

        QCOMPARE(recorder.launched, browses ? QList<QUrl>{ local(fx.destination()) } : QList<QUrl>{});
        QVERIFY(answers.messages.isEmpty());
        QVERIFY(answers.modal_windows.isEmpty());
    }

    // Each failed launch says so: the installer, the folder after the notice, the folder alone.
    void failed_launch_shows_a_box()
    {
        ExtractionFixture fx;
        const QString installer = fx.destination() + QStringLiteral("setup.exe");
        write_file(installer, "MZ-not-really");
        DialogAnswerer answers;
        answers.message_answers = { QMessageBox::Yes };
        LaunchRecorder recorder;
        recorder.succeed = false;
        answers.modal_answers.push_back([](QDialog& notice) { click_button(notice, "Command1"); });
        RunOutcome written;
        written.written_files = QStringList{ installer };

        run_after_extraction(nullptr, fx.job(ExtractScope::all, AfterExtraction::install), written);
        run_after_extraction(nullptr, fx.job(ExtractScope::all, AfterExtraction::install), {});
        run_after_extraction(nullptr, fx.job(ExtractScope::all, AfterExtraction::browse), {});

        QCOMPARE(recorder.launched,
                 (QList<QUrl>{ local(installer), local(fx.destination()), local(fx.destination()) }));
        QCOMPARE(answers.modal_windows, QStringList{ QStringLiteral("NoInstallerNotice") });
        QCOMPARE(titles_of(answers.messages), (QStringList{ "Start Installer?", "Brindle", "Brindle", "Brindle" }));
        for (const dialogs::Message& box : answers.messages.mid(1)) {
            QCOMPARE(box.text, QStringLiteral("Shell Execute Error."));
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
        QTest::newRow("there before the run") << QStringList{ "setup.exe" } << QStringList{ "readme.txt" } << ""
                                              << "";
        QTest::newRow("declined overwrite") << QStringList{ "setup.exe" } << QStringList{ "setup.exe" } << "Command2"
                                            << "";
        QTest::newRow("failed run before it")
            << QStringList{ "setup.exe" } << QStringList{ "bad.txt", "setup.exe" } << ""
            << "";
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
        const qsizetype bad = entries.indexOf(QStringLiteral("bad.txt"));
        QVERIFY(bad < 0 ? make_archive(fx.archive(), entries)
                        : make_damaged_archive(fx.archive(), entries.mid(0, bad), entries.mid(bad + 1)));
        for (const QString& name : before) {
            write_file(fx.destination() + name, "there before the run");
        }
        DialogAnswerer answers;
        answers.message_answers = { QMessageBox::Yes };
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
            QVERIFY(answers.modal_windows.contains(QStringLiteral("NoInstallerNotice")));
            QVERIFY(!titles.contains(QStringLiteral("Start Installer?")));
            QCOMPARE(recorder.launched, QList<QUrl>{ local(fx.destination()) });
        } else {
            QVERIFY(!answers.modal_windows.contains(QStringLiteral("NoInstallerNotice")));
            QCOMPARE(titles.last(), QStringLiteral("Start Installer?"));
            QCOMPARE(recorder.launched, QList<QUrl>{ local(fx.destination() + started) });
        }
    }

    // A stopped run is followed by nothing: no installer, no notice, no file manager.
    void stopped_run_does_nothing_data()
    {
        QTest::addColumn<int>("choice");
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
        QString caption;
        bool ok_is_default = false;
        answers.modal_answers.push_back([&](QDialog& notice) {
            caption = notice.windowTitle();
            auto* ok = notice.findChild<QPushButton*>(QStringLiteral("Command1"));
            ok_is_default = ok != nullptr && ok->isDefault() && ok->text() == QLatin1String("&Ok");
            QCOMPARE(label_text(notice, "Label1"), QStringLiteral("This is not an error!"));
            QVERIFY((notice.windowFlags() & Qt::WindowCloseButtonHint) != 0);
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
        write_file(temp + QStringLiteral("left/over.txt"), "old run");
        DialogAnswerer answers;
        LaunchRecorder recorder;
        ExtractionJobRecorder runs;

        start_extraction(nullptr, fx.job(ExtractScope::all, AfterExtraction::browse));

        QVERIFY(QFileInfo(temp).isDir());
        QVERIFY(QDir(temp).isEmpty());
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

        run_extraction(nullptr, fx.job(ExtractScope::some, AfterExtraction::browse));

        QVERIFY(QDir(fx.destination()).isEmpty());
        QVERIFY(answers.messages.isEmpty());
        QCOMPARE(recorder.launched, QList<QUrl>{ local(fx.destination()) });
    }
};

BRINDLE_TEST_MAIN(TestAfterExtraction)
#include "test_after_extraction.moc"
