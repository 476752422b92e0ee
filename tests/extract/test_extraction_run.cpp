// The extraction window's run: the request, the progress display, the results and the end steps.
#include "app/extract_request.h"
#include "archive/engine_error.h"
#include "common/dialog_answerer.h"
#include "common/zip_maker.h"
#include "extract/extraction_dialog.h"
#include "extraction_fixture.h"

#include <QLineEdit>

using brindle::app::app_state;
using brindle::app::extract_request;
namespace dialogs = brindle::app::dialogs;
namespace engine_error = brindle::archive::engine_error;

using namespace brindle::test;

namespace {

// What the window showed while an entry was being extracted.
struct Shown
{
    QString overall;
    int overall_bar;
    QString entry;
};

// Runs the extraction window and notes what it shows at every progress report of the engine.
void run_window(QList<Shown>& shown, ExtractScope scope = ExtractScope::all)
{
    app_state().extract_scope = scope;
    shown.clear();
    ExtractionDialog window;
    QObject::connect(engine_of(window), &UnzipEngine::progress_event, &window, [&](const QString&, qint32, qint32&) {
        const Shown now{ label_text(window, "ProgressBarText1"), bar_value(window, "ProgressBar1"),
                         label_text(window, "ProgressBarText2") };
        if (shown.isEmpty() || shown.last().overall != now.overall) {
            shown.append(now);
        }
    });
    window.exec();
    // The end steps leave both bars at 0 and both labels empty.
    QCOMPARE(label_text(window, "ProgressBarText1"), QString());
    QCOMPARE(label_text(window, "ProgressBarText2"), QString());
    QCOMPARE(bar_value(window, "ProgressBar1"), 0);
    QCOMPARE(bar_value(window, "ProgressBar2"), 0);
    QCOMPARE(ExtractionDialog::activation_count, 0);
}

// Loads an extraction window with scope all, which lists every entry of the archive into the request.
QList<qint32> list_all_entries()
{
    app_state().extract_scope = ExtractScope::all;
    const ExtractionDialog listing;
    return extract_request().entry_numbers;
}

bool make_files(const QString& archive, int count)
{
    ZipMaker zip;
    for (int i = 1; i <= count; ++i) {
        zip.file(QStringLiteral("file%1.txt").arg(i), QByteArray(2000, char('a' + i % 26)));
    }
    return zip.write(archive);
}

} // namespace

class TestExtractionRun : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void all_fills_request_in_engine_order()
    {
        ExtractionFixture fx;
        QVERIFY(ZipMaker()
                    .dir(QStringLiteral("docs/"))
                    .file(QStringLiteral("docs/a.txt"), "a")
                    .file(QStringLiteral("z.txt"), "z")
                    .file(QStringLiteral("m.txt"), "m")
                    .write(fx.archive()));
        extract_request().entry_numbers = QList<qint32>(10, 999); // an earlier, longer fill
        app_state().extract_scope = ExtractScope::all;

        ExtractionDialog window; // loading it fills the request

        UnzipEngine engine;
        engine.set_zip_file(fx.archive());
        engine.set_action(UnzipEngine::action_count);
        QCOMPARE(engine.item_count(), 4);
        QList<qint32> expected;
        for (qint64 position = 0; position < engine.item_count(); ++position) {
            engine.set_item_index(position);
            engine.set_action(UnzipEngine::action_load);
            QCOMPARE(engine.error_code(), 0);
            expected.append(qint32(engine.item_number()));
        }
        QCOMPARE(extract_request().entry_numbers, expected);
    }

    void some_uses_request_unchanged()
    {
        ExtractionFixture fx;
        QVERIFY(make_files(fx.archive(), 3));
        const QList<qint32> all = list_all_entries();
        QCOMPARE(all.size(), 3);
        extract_request().entry_numbers = { all.at(2), all.at(0) };

        QList<Shown> shown;
        run_window(shown, ExtractScope::some);

        QVERIFY(QFileInfo::exists(fx.destination() + QStringLiteral("file1.txt")));
        QVERIFY(!QFileInfo::exists(fx.destination() + QStringLiteral("file2.txt")));
        QVERIFY(QFileInfo::exists(fx.destination() + QStringLiteral("file3.txt")));
        QCOMPARE(extract_request().entry_numbers, (QList<qint32>{ all.at(2), all.at(0) }));
    }

    void overall_progress_data()
    {
        QTest::addColumn<int>("entries");
        QTest::addColumn<QList<int>>("percentages");
        QTest::newRow("eight entries") << 8 << QList<int>{ 12, 25, 38, 50, 62, 75, 88, 100 };
        QTest::newRow("three entries") << 3 << QList<int>{ 33, 67, 100 };
        QTest::newRow("two entries") << 2 << QList<int>{ 50, 100 };
    }

    void overall_progress()
    {
        QFETCH(int, entries);
        QFETCH(QList<int>, percentages);
        ExtractionFixture fx;
        QVERIFY(make_files(fx.archive(), entries));

        QList<Shown> shown;
        run_window(shown);

        QCOMPARE(shown.size(), entries);
        for (int i = 0; i < entries; ++i) {
            QCOMPARE(shown.at(i).overall,
                     QStringLiteral("%1%  Item %2 of %3").arg(percentages.at(i)).arg(i + 1).arg(entries));
            QCOMPARE(shown.at(i).overall_bar, percentages.at(i));
            QVERIFY2(shown.at(i).entry.endsWith(QStringLiteral("file%1.txt").arg(i + 1)),
                     qPrintable(shown.at(i).entry));
        }
        QCOMPARE(read_file(fx.destination() + QStringLiteral("file%1.txt").arg(entries)),
                 QByteArray(2000, char('a' + entries % 26)));
    }

    void one_entry_leaves_overall_bar_alone()
    {
        ExtractionFixture fx;
        QVERIFY(make_files(fx.archive(), 1));

        QList<Shown> shown;
        run_window(shown);

        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().overall, QString());
        QCOMPARE(shown.first().overall_bar, 0);
        QVERIFY(QFileInfo::exists(fx.destination() + QStringLiteral("file1.txt")));
    }

    void empty_request_ends_at_once_data()
    {
        QTest::addColumn<ExtractScope>("scope");
        QTest::newRow("empty archive") << ExtractScope::all;
        QTest::newRow("nothing selected") << ExtractScope::some;
    }

    void empty_request_ends_at_once()
    {
        QFETCH(ExtractScope, scope);
        ExtractionFixture fx;
        // An archive with no entries is its end-of-directory record alone.
        write_file(fx.archive(), QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'));
        extract_request().clear();
        DialogAnswerer answers;

        QList<Shown> shown;
        run_window(shown, scope);

        QVERIFY(shown.isEmpty());
        QCOMPARE(extract_request().entry_count(), 0);
        QVERIFY(answers.messages.isEmpty());
        QVERIFY(QDir(fx.destination()).isEmpty());
    }

    void second_run_like_first()
    {
        ExtractionFixture fx;
        QVERIFY(make_files(fx.archive(), 2));
        app_state().overwrite_existing_files = true;

        QList<Shown> first;
        run_window(first);
        QFile::remove(fx.destination() + QStringLiteral("file2.txt"));
        QList<Shown> second;
        run_window(second);

        QCOMPARE(second.size(), first.size());
        QCOMPARE(second.last().overall, first.last().overall);
        QVERIFY(QFileInfo::exists(fx.destination() + QStringLiteral("file2.txt")));
    }

    void error_ends_run_with_message()
    {
        ExtractionFixture fx;
        // The second entry's name climbs out of the destination: the engine refuses it.
        QVERIFY(ZipMaker()
                    .file(QStringLiteral("first.txt"), "1")
                    .file(QStringLiteral("../escape.txt"), "2")
                    .file(QStringLiteral("third.txt"), "3")
                    .write(fx.archive()));
        DialogAnswerer answers;

        QList<Shown> shown;
        run_window(shown);

        QCOMPARE(answers.messages.size(), 1);
        const dialogs::Message& box = answers.messages.first();
        QCOMPARE(box.title, QStringLiteral("Error in Extract_Files DynaZip VBX Shell Alert"));
        QVERIFY(box.text.startsWith(QStringLiteral("UNZIP error: ")));
        QVERIFY(app_state().unzip_error_texts.contains(box.text.mid(13)));
        QCOMPARE(box.icon, QMessageBox::Warning);
        QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QVERIFY(QFileInfo::exists(fx.destination() + QStringLiteral("first.txt")));
        QVERIFY(!QFileInfo::exists(fx.destination() + QStringLiteral("third.txt")));
        QVERIFY(!QFileInfo::exists(fx.dir.path() + QStringLiteral("/escape.txt")));
    }

    // The engine asks for the password first and reports the entry as not extracted (49); the
    // entry's error only comes with the right password, and it must still end the run.
    void encrypted_entry_error_after_right_password_data()
    {
        QTest::addColumn<bool>("as_link"); // else a folder of the entry's name is in the way
        QTest::addColumn<int>("code");
        QTest::newRow("link target leaves the destination") << true << int(engine_error::unsafe_link);
        QTest::newRow("folder in the way") << false << int(engine_error::folder_in_the_way);
    }

    void encrypted_entry_error_after_right_password()
    {
        QFETCH(bool, as_link);
        QFETCH(int, code);
        ExtractionFixture fx;
        ZipMaker::Entry locked;
        locked.name = QStringLiteral("locked");
        locked.data = as_link ? QByteArray("../../outside") : QByteArray("secret data");
        locked.symlink = as_link;
        locked.method = ZipMaker::Method::Stored;
        locked.encryption = ZipMaker::Encryption::Aes256;
        locked.password = "right";
        QVERIFY(ZipMaker().add(locked).file(QStringLiteral("after.txt"), "later").write(fx.archive()));
        if (!as_link) {
            QDir().mkpath(fx.destination() + QStringLiteral("locked"));
        }
        DialogAnswerer answers;
        answers.modal_answers.push_back([](QDialog& prompt) {
            prompt.findChild<QLineEdit*>(QStringLiteral("Text1"))->setText(QStringLiteral("right"));
            click_button(prompt, "Command1");
        });

        QList<Shown> shown;
        run_window(shown);

        QCOMPARE(answers.modal_windows, QStringList{ QStringLiteral("PasswordPrompt") });
        QCOMPARE(answers.messages.size(), 1);
        QCOMPARE(answers.messages.first().text,
                 QStringLiteral("UNZIP error: ") + app_state().unzip_error_texts.at(code));
        QVERIFY(!QFileInfo::exists(fx.destination() + QStringLiteral("after.txt")));
    }

    void archive_replaced_after_selection()
    {
        ExtractionFixture fx;
        QVERIFY(make_files(fx.archive(), 2));
        QCOMPARE(list_all_entries().size(), 2);
        write_file(fx.archive(), "no longer an archive");
        DialogAnswerer answers;

        QList<Shown> shown;
        run_window(shown, ExtractScope::some);

        QCOMPARE(answers.messages.size(), 1);
        QCOMPARE(answers.messages.first().text, QStringLiteral("UNZIP error: ") + app_state().unzip_error_texts.at(2));
        QVERIFY(QDir(fx.destination()).isEmpty());
    }

    void unreadable_archive_is_an_error_data()
    {
        QTest::addColumn<QByteArray>("content"); // null: no file at all
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("not a zip") << QByteArray("this is plain text, not an archive\n");
    }

    void unreadable_archive_is_an_error()
    {
        QFETCH(QByteArray, content);
        ExtractionFixture fx;
        if (!content.isNull()) {
            write_file(fx.archive(), content);
        }
        DialogAnswerer answers;

        QList<Shown> shown;
        run_window(shown);

        QCOMPARE(answers.messages.size(), 1);
        QVERIFY(answers.messages.first().text.startsWith(QStringLiteral("UNZIP error: ")));
        QVERIFY(QDir(fx.destination()).isEmpty());
    }
};

BRINDLE_TEST_MAIN(TestExtractionRun)
#include "test_extraction_run.moc"
