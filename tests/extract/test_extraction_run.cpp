// The extraction window's run: the request, the progress display, the results and the end steps.
#include "archive/engine_error.h"
#include "common/dialog_answerer.h"
#include "common/launch_recorder.h"
#include "common/raw_zip.h"
#include "common/zip_maker.h"
#include "extract/extraction_dialog.h"
#include "extract/extraction_run.h"
#include "extraction_fixture.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

#include <functional>

using brindle::app::app_state;
using brindle::extract::cancel_running_extraction;
using brindle::extract::run_extraction;
namespace dialogs = brindle::app::dialogs;
namespace engine_error = brindle::archive::engine_error;

using namespace brindle::test;

namespace {

// What the window showed at one moment: both labels and both bars.
struct Shown
{
    QString overall;
    int overall_bar = 0;
    QString entry;
    int entry_bar = 0;
    bool operator==(const Shown&) const = default;
};

Shown shown_by(const QWidget& window)
{
    return { label_text(window, "ProgressBarText1"), bar_value(window, "ProgressBar1"),
             label_text(window, "ProgressBarText2"), bar_value(window, "ProgressBar2") };
}

// Counts the paint events of a window and its controls, and notes what the window showed at
// each one (repeats left out).
class PaintRecorder : public QObject
{
public:
    explicit PaintRecorder(QWidget& window)
        : m_window(window)
    {
        window.installEventFilter(this);
        for (QWidget* child : window.findChildren<QWidget*>()) {
            child->installEventFilter(this);
        }
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
            if (watched->objectName() == QStringLiteral("ProgressBarText2")) {
                ++entry_label_paints;
                const QString text = label_text(m_window, "ProgressBarText2");
                if (entry_label_states.isEmpty() || entry_label_states.last() != text) {
                    entry_label_states.append(text);
                }
            }
            const Shown now = shown_by(m_window);
            if (shown.isEmpty() || !(shown.last() == now)) {
                shown.append(now);
            }
        }
        return false;
    }

    int paints = 0;
    int entry_label_paints = 0;
    QStringList entry_label_states; // the texts painted, repeats left out
    QList<Shown> shown;

private:
    QWidget& m_window;
};

// One run of the extraction window, as seen from outside.
struct Run
{
    QList<Shown> shown; // what the window painted, in order
    int paints = 0; // of the window and all its controls
    int entry_label_paints = 0;
    int entry_label_states = 0;
    qint64 elapsed_ms = 0;
    int progress_reports = 0;
    RunOutcome outcome;
    Shown at_close; // what the window showed once closed
    QList<qint32> entries; // the job's entries as the window ran it
};

// Called at every progress report of the engine, after the window has taken it.
using ProgressHook = std::function<void(ExtractionDialog&, const QString& entry, int percent)>;

// Runs the extraction window on the job modally and records what it painted.
Run run_window(const ExtractionJob& job, const ProgressHook& on_progress = {})
{
    Run run;
    ExtractionDialog window(job);
    PaintRecorder recorder(window);
    QObject::connect(engine_of(window), &UnzipEngine::progress_event, &window,
                     [&](const QString& entry, qint32 percent, qint32&) {
                         ++run.progress_reports;
                         if (on_progress) {
                             on_progress(window, entry, percent);
                         }
                     });
    QElapsedTimer clock;
    clock.start();
    window.exec();
    run.elapsed_ms = clock.elapsed();
    run.shown = recorder.shown;
    run.paints = recorder.paints;
    run.entry_label_paints = recorder.entry_label_paints;
    run.entry_label_states = int(recorder.entry_label_states.size());
    run.outcome = window.outcome();
    run.at_close = shown_by(window);
    run.entries = window.job().entries.entry_numbers;
    return run;
}

// The states painted with an entry on the entry label, in order.
QList<Shown> painted_progress(const Run& run)
{
    QList<Shown> states;
    for (const Shown& state : run.shown) {
        if (!state.entry.isEmpty() && !state.entry.contains(QStringLiteral("Extracting "))) {
            states.append(state);
        }
    }
    return states;
}

// The ways the user (or the program) stops a run.
enum class Stop { cancel_button, escape, close_request, from_outside };

void stop(ExtractionDialog& window, Stop way)
{
    switch (way) {
    case Stop::cancel_button:
        click_button(window, "Command1");
        break;
    case Stop::escape:
        QTest::keyClick(&window, Qt::Key_Escape);
        break;
    case Stop::close_request:
        window.close();
        break;
    case Stop::from_outside:
        QVERIFY(cancel_running_extraction());
        break;
    }
}

// Everything in a folder, hidden files included.
QStringList everything_in(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Every entry of the archive, in the engine's order, as the numbered engine lists them.
QList<qint32> list_all_entries(const ExtractionFixture& fx)
{
    UnzipEngine engine;
    engine.set_zip_file(fx.archive());
    engine.set_action(UnzipEngine::action_count);
    QList<qint32> numbers;
    for (qint64 position = 0; position < engine.item_count(); ++position) {
        engine.set_item_index(position);
        engine.set_action(UnzipEngine::action_load);
        if (engine.error_code() == 0) {
            numbers.append(qint32(engine.item_number()));
        }
    }
    return numbers;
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
        // an earlier, longer fill
        const ExtractionJob job = fx.job(ExtractScope::all, AfterExtraction::nothing, QList<qint32>(10, 999));

        const ExtractionDialog before_run(job);
        QCOMPARE(before_run.job().entries.entry_numbers.size(), 10); // listed once the window shows

        const Run run = run_window(job); // the run fills the job's entries
        const QList<qint32> expected = list_all_entries(fx);
        QCOMPARE(expected.size(), 4);
        QCOMPARE(run.entries, expected);
    }

    void some_uses_request_unchanged()
    {
        ExtractionFixture fx;
        QVERIFY(make_files(fx.archive(), 3));
        const QList<qint32> all = list_all_entries(fx);
        QCOMPARE(all.size(), 3);
        const QList<qint32> chosen{ all.at(2), all.at(0) };

        const Run run = run_window(fx.job(ExtractScope::some, AfterExtraction::nothing, chosen));

        QVERIFY(QFileInfo::exists(fx.destination() + QStringLiteral("file1.txt")));
        QVERIFY(!QFileInfo::exists(fx.destination() + QStringLiteral("file2.txt")));
        QVERIFY(QFileInfo::exists(fx.destination() + QStringLiteral("file3.txt")));
        QCOMPARE(run.entries, (QList<qint32>{ all.at(2), all.at(0) }));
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

        // Each report takes longer than the window waits between updates, so every entry is shown.
        const Run run = run_window(fx.job(), [](ExtractionDialog&, const QString&, int) { QThread::msleep(55); });

        // Every state painted is one moment of the run: the item count and the entry name agree.
        QStringList overall;
        for (const Shown& state : painted_progress(run)) {
            if (overall.isEmpty() || overall.last() != state.overall) {
                overall.append(state.overall);
            }
            const int item = state.overall.section(QLatin1Char(' '), 3, 3).toInt();
            QVERIFY2(item >= 1 && state.entry.endsWith(QStringLiteral("  file%1.txt").arg(item)),
                     qPrintable(state.overall + QStringLiteral(" / ") + state.entry));
            QCOMPARE(state.overall_bar, percentages.at(item - 1));
        }
        QStringList expected;
        for (int i = 0; i < entries; ++i) {
            expected << QStringLiteral("%1%  Item %2 of %3").arg(percentages.at(i)).arg(i + 1).arg(entries);
        }
        QCOMPARE(overall, expected);
        QCOMPARE(run.at_close, Shown{}); // cleared at the end
        QCOMPARE(read_file(fx.destination() + QStringLiteral("file%1.txt").arg(entries)),
                 QByteArray(2000, char('a' + entries % 26)));
    }

    void one_entry_leaves_overall_bar_alone()
    {
        ExtractionFixture fx;
        QVERIFY(make_files(fx.archive(), 1));

        const Run run = run_window(fx.job());

        const QList<Shown> painted = painted_progress(run);
        QVERIFY(!painted.isEmpty());
        QCOMPARE(painted.last(), (Shown{ QString(), 0, QStringLiteral("100%  file1.txt"), 100 }));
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
        DialogAnswerer answers;

        const Run run = run_window(fx.job(scope));

        QCOMPARE(run.progress_reports, 0);
        QVERIFY(!run.outcome.stopped);
        QCOMPARE(run.entries.size(), 0);
        QVERIFY(answers.messages.isEmpty());
        QVERIFY(QDir(fx.destination()).isEmpty());
    }

    void second_run_like_first()
    {
        ExtractionFixture fx;
        QVERIFY(make_files(fx.archive(), 2));
        app_state().overwrite_existing_files = true;

        const Run first = run_window(fx.job());
        QFile::remove(fx.destination() + QStringLiteral("file2.txt"));
        const Run second = run_window(fx.job());

        QCOMPARE(second.progress_reports, first.progress_reports);
        QCOMPARE(painted_progress(second).last(), painted_progress(first).last());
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

        run_window(fx.job());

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

    // The engine asks for the password first; the entry's error only comes with the right
    // password, and it must still end the run.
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

        run_window(fx.job());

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
        const QList<qint32> all = list_all_entries(fx);
        QCOMPARE(all.size(), 2);
        write_file(fx.archive(), "no longer an archive");
        DialogAnswerer answers;

        run_window(fx.job(ExtractScope::some, AfterExtraction::nothing, all));

        QCOMPARE(answers.messages.size(), 1);
        QCOMPARE(answers.messages.first().text,
                 QStringLiteral("UNZIP error: ") + app_state().unzip_error_texts.at(2)
                     + QStringLiteral("\n\nThe archive could not be read:\n") + fx.archive());
        QVERIFY(QDir(fx.destination()).isEmpty());
    }

    void damaged_archive_extracts_what_was_recovered()
    {
        ExtractionFixture fx;
        QVERIFY(ZipMaker()
                    .file(QStringLiteral("one.txt"), "1")
                    .file(QStringLiteral("two.txt"), "2")
                    .file(QStringLiteral("three.txt"), QByteArray(5000, '3'), ZipMaker::Method::Stored)
                    .write(fx.archive()));
        // a download cut short inside the last entry: no directory, two whole entries
        const QByteArray whole = read_file(fx.archive());
        write_file(fx.archive(), whole.left(whole.indexOf(QByteArray(100, '3'))));
        DialogAnswerer answers;

        run_window(fx.job());

        QCOMPARE(answers.messages.size(), 1);
        QVERIFY(answers.messages.first().text.startsWith(
            QStringLiteral("UNZIP error: ") + UnzipEngine::error_text(UnzipEngine::result_archive_damaged)
            + QStringLiteral(". 2 item(s) recovered and extracted; the rest is lost.\n\n")));
        QVERIFY(answers.messages.first().text.contains(QStringLiteral("\"three.txt\"")));
        QCOMPARE(read_file(fx.destination() + QStringLiteral("one.txt")), QByteArray("1"));
        QCOMPARE(read_file(fx.destination() + QStringLiteral("two.txt")), QByteArray("2"));
        QVERIFY(!QFileInfo::exists(fx.destination() + QStringLiteral("three.txt")));
    }

    // The box says why, and names the archive.
    void unreadable_archive_is_an_error_data()
    {
        QTest::addColumn<QByteArray>("content"); // null: no file at all; "/": a folder
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("not a zip") << QByteArray("this is plain text, not an archive\n");
        QTest::newRow("a folder") << QByteArray("/");
    }

    void unreadable_archive_is_an_error()
    {
        QFETCH(QByteArray, content);
        ExtractionFixture fx;
        if (content == "/") {
            QVERIFY(QDir().mkpath(fx.archive()));
        } else if (!content.isNull()) {
            write_file(fx.archive(), content);
        }
        DialogAnswerer answers;

        run_window(fx.job());

        QCOMPARE(answers.messages.size(), 1);
        const QString text = answers.messages.first().text;
        QVERIFY2(text.startsWith(QStringLiteral("UNZIP error: "))
                     && text.endsWith(QStringLiteral("\n\nThe archive could not be read:\n") + fx.archive()),
                 qPrintable(text));
        QVERIFY(QDir(fx.destination()).isEmpty());
    }

    // Every way of stopping a run, pressed while a long entry is being written.
    void stop_during_long_entry_data()
    {
        QTest::addColumn<int>("way");
        QTest::newRow("Cancel button") << int(Stop::cancel_button);
        QTest::newRow("Escape") << int(Stop::escape);
        QTest::newRow("close request") << int(Stop::close_request);
        QTest::newRow("cancel_running_extraction") << int(Stop::from_outside);
    }

    void stop_during_long_entry()
    {
        QFETCH(int, way);
        ExtractionFixture fx;
        constexpr int megabytes = 32;
        QVERIFY(ZipMaker()
                    .file(QStringLiteral("big.bin"), QByteArray(megabytes << 20, 'b'))
                    .file(QStringLiteral("after.txt"), "later")
                    .write(fx.archive()));
        QVERIFY(!cancel_running_extraction());
        DialogAnswerer answers;

        // The stop is pressed from the window's own event processing once the entry is under way;
        // each megabyte is slowed down so the entry outlasts the window's next update.
        bool pressed = false;
        int last_percent = -1;
        const Run run = run_window(fx.job(), [&](ExtractionDialog& window, const QString& entry, int percent) {
            if (entry != QStringLiteral("big.bin")) {
                return;
            }
            last_percent = percent;
            if (percent > 0 && !pressed) {
                pressed = true;
                QTimer::singleShot(0, &window, [&window, way] { stop(window, Stop(way)); });
            }
            QThread::msleep(10);
        });

        QVERIFY(pressed);
        QVERIFY2(last_percent < 100, qPrintable(QString::number(last_percent)));
        QVERIFY(run.outcome.stopped);
        QCOMPARE(everything_in(fx.destination()), QStringList()); // no partial or hidden temporary file
        QVERIFY(answers.messages.isEmpty());
        QVERIFY(answers.modal_windows.isEmpty());
        QCOMPARE(ExtractionDialog::running(), nullptr);
        QVERIFY(!cancel_running_extraction());
    }

    // A stop asked for from outside the window (the program is asked to end) while an overwrite
    // prompt waits: the prompt closes keeping the file, and the run stops before the next entry.
    void cancel_running_extraction_closes_open_prompt()
    {
        ExtractionFixture fx;
        QVERIFY(ZipMaker().file(QStringLiteral("a.txt"), "new").file(QStringLiteral("b.txt"), "b").write(fx.archive()));
        write_file(fx.destination() + QStringLiteral("a.txt"), "old");
        DialogAnswerer answers;
        bool prompt_closed = false;
        answers.modal_answers.push_back([&](QDialog& prompt) {
            QVERIFY(cancel_running_extraction());
            prompt_closed = !prompt.isVisible();
        });

        const Run run = run_window(fx.job());

        QCOMPARE(answers.modal_windows, QStringList{ QStringLiteral("OverwritePrompt") });
        QVERIFY(prompt_closed);
        QVERIFY(run.outcome.stopped);
        QCOMPARE(read_file(fx.destination() + QStringLiteral("a.txt")), QByteArray("old"));
        QCOMPARE(everything_in(fx.destination()), QStringList{ QStringLiteral("a.txt") });
        QVERIFY(answers.messages.isEmpty());
    }

    // Painting after every entry costs far more than extracting a small file: a run of many
    // entries paints a handful of times, and its last state before it closes.
    void many_entries_paint_rarely_and_show_their_end()
    {
        ExtractionFixture fx;
        constexpr int entries = 2000;
        QVERIFY(make_files(fx.archive(), entries));

        const Run run = run_window(fx.job());

        // The entry label changes with every entry, and a new state is painted at most once per
        // 50 ms (plus the first show and the end), whatever the speed of the machine.
        QCOMPARE(run.progress_reports, 2 * entries);
        const qint64 updates = run.elapsed_ms / 50 + 3;
        const QString figures = QStringLiteral("%1 paints, %2 of the entry label showing %3 states, in %4 ms")
                                    .arg(run.paints)
                                    .arg(run.entry_label_paints)
                                    .arg(run.entry_label_states)
                                    .arg(run.elapsed_ms);
        QVERIFY2(run.entry_label_states <= updates, qPrintable(figures));
        QVERIFY2(run.entry_label_paints <= 2 * updates, qPrintable(figures));
        const QList<Shown> painted = painted_progress(run);
        QVERIFY(!painted.isEmpty());
        QCOMPARE(painted.last(),
                 (Shown{ QStringLiteral("100%  Item 2000 of 2000"), 100, QStringLiteral("100%  file2000.txt"), 100 }));
        QVERIFY(!run.outcome.stopped);
        QCOMPARE(everything_in(fx.destination()).size(), entries);
    }

    // Without a window manager no window is ever activated: showing the window starts its run.
    void run_starts_on_show_without_activation()
    {
        ExtractionFixture fx;
        QVERIFY(make_files(fx.archive(), 2));
        ExtractionDialog window(fx.job());
        // Activations never reach the window, as on a display without a window manager.
        struct ActivationBlocker : QObject
        {
            bool eventFilter(QObject*, QEvent* event) override
            {
                return event->type() == QEvent::WindowActivate || event->type() == QEvent::ActivationChange;
            }
        } blocker;
        window.installEventFilter(&blocker);

        window.show();
        QTRY_VERIFY(!window.isVisible()); // the run has ended and closed the window

        QCOMPARE(window.result(), int(QDialog::Accepted));
        QVERIFY(QFileInfo::exists(fx.destination() + QStringLiteral("file2.txt")));
    }

    // The run takes its archive and the character set of its names from its job, whatever
    // archive and File Name Encoding choice AppState holds for the windows meanwhile.
    void job_names_archive_and_charset_data()
    {
        QTest::addColumn<QByteArray>("job_charset");
        QTest::addColumn<QByteArray>("state_charset"); // chosen in AppState for its current archive
        QTest::addColumn<QString>("written");
        QTest::newRow("judged, CP1251 chosen in AppState")
            << QByteArray() << QByteArray("CP1251") << QStringLiteral("Привет.txt");
        QTest::newRow("CP1251, judged in AppState")
            << QByteArray("CP1251") << QByteArray() << QStringLiteral("ЏаЁўҐв.txt");
    }

    void job_names_archive_and_charset()
    {
        QFETCH(QByteArray, job_charset);
        QFETCH(QByteArray, state_charset);
        QFETCH(QString, written);
        ExtractionFixture fx;
        QVERIFY(RawZip().file("\x8f\xe0\xa8\xa2\xa5\xe2.txt", "r", 0).write(fx.archive())); // CP866 from MS-DOS
        const QString other = fx.dir.filePath(QStringLiteral("other.zip"));
        QVERIFY(ZipMaker().file(QStringLiteral("other.txt"), "o").write(other));
        AppState& s = app_state();
        s.current_zipfile = other;
        s.name_charset = state_charset;
        s.name_charset_archive = other;
        ExtractionJob job = fx.job();
        job.name_charset = job_charset;
        DialogAnswerer answers;

        run_window(job);

        QCOMPARE(everything_in(fx.destination()), QStringList{ written });
        QVERIFY(answers.messages.isEmpty());
    }

    void entry_name_shown_as_plain_text()
    {
        ExtractionFixture fx;
        QVERIFY(ZipMaker().file(QStringLiteral("<h1>big</h1>.txt"), "markup").write(fx.archive()));

        const Run run = run_window(fx.job());

        const QList<Shown> painted = painted_progress(run);
        QVERIFY(!painted.isEmpty());
        QCOMPARE(painted.last().entry, QStringLiteral("100%  <h1>big</h1>.txt"));
        const ExtractionDialog window(fx.job());
        for (const char* name : { "ProgressBarText1", "ProgressBarText2" }) {
            QCOMPARE(window.findChild<QLabel*>(QString::fromLatin1(name))->textFormat(), Qt::PlainText);
        }
    }

    // Entries that claim more room than any disk has: before it writes a byte the window says how
    // much they need and how much is free, and asks. No ends the run as a stop does: nothing
    // written, nothing follows. Yes goes on as before.
    void not_enough_room_asks_first_data()
    {
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::newRow("no: nothing written, nothing follows") << QMessageBox::No;
        QTest::newRow("yes: the run goes on") << QMessageBox::Yes;
    }

    void not_enough_room_asks_first()
    {
        QFETCH(QMessageBox::StandardButton, answer);
        ExtractionFixture fx;
        QVERIFY(RawZip().file("small.txt", "small file").claimed("big.bin", quint64{ 1 } << 50).write(fx.archive()));
        DialogAnswerer answers;
        answers.message_answers = { answer };
        LaunchRecorder launches;
        ExtractionJob job = fx.job(ExtractScope::all, AfterExtraction::browse);
        job.destination = fx.destination() + QStringLiteral("new/"); // not made yet: its parent's disk counts

        run_extraction(nullptr, job);

        QVERIFY(!answers.messages.isEmpty());
        const dialogs::Message& box = answers.messages.first();
        QCOMPARE(box.title, QStringLiteral("Not Enough Room"));
        const QRegularExpression text(QStringLiteral("^There may not be enough room in %1: the files need 1\\.0 PiB, "
                                                     "\\d+(\\.\\d)? [KMGTPE]?i?B is free\\.\\n\\nUnzip anyway\\?$")
                                          .arg(QRegularExpression::escape(fx.destination() + QStringLiteral("new"))));
        QVERIFY2(text.match(box.text).hasMatch(), qPrintable(box.text));
        QCOMPARE(box.icon, QMessageBox::Warning);
        QCOMPARE(box.buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(box.default_button, QMessageBox::No);
        if (answer == QMessageBox::No) {
            QCOMPARE(answers.messages.size(), 1);
            QVERIFY(!QFileInfo::exists(job.destination));
            QVERIFY(launches.launched.isEmpty());
        } else {
            // big.bin's data is not what it claims: that ends the run, and the folder is opened.
            QCOMPARE(answers.messages.size(), 2);
            QVERIFY(answers.messages.at(1).text.startsWith(QStringLiteral("UNZIP error: ")));
            QCOMPARE(read_file(job.destination + QStringLiteral("small.txt")), QByteArray("small file"));
            QCOMPARE(launches.launched.size(), 1);
        }
    }

    // A name wider than the window loses its middle, not its end: the folder it starts with and
    // the file name stay readable, and the tooltip holds all of it. A wider label shows more.
    void long_entry_name_shortened_in_the_middle()
    {
        ExtractionFixture fx;
        const QString name
            = QStringLiteral("first-folder/") + QString(200, QLatin1Char('m')) + QStringLiteral("/end.txt");
        QVERIFY(ZipMaker().file(name, "content").write(fx.archive()));
        write_file(fx.destination() + name, "old");
        DialogAnswerer answers;
        bool looked = false;
        answers.modal_answers.push_back([&](QDialog& prompt) {
            // The window behind the overwrite question shows the entry it is about.
            auto* label = prompt.parentWidget()->findChild<QLabel*>(QStringLiteral("ProgressBarText2"));
            QVERIFY(label->toolTip().endsWith(name));
            const QString shown = label->text();
            QVERIFY2(shown.contains(QStringLiteral("first-folder/")) && shown.endsWith(QStringLiteral("/end.txt"))
                         && shown.contains(QChar(0x2026)),
                     qPrintable(shown));
            QVERIFY(label->fontMetrics().horizontalAdvance(shown) <= label->contentsRect().width());
            label->resize(label->width() * 2, label->height());
            QVERIFY(label->text().size() > shown.size());
            QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= label->contentsRect().width());
            looked = true;
            click_button(prompt, "Command1");
        });

        run_window(fx.job());

        QVERIFY(looked);
        QCOMPARE(read_file(fx.destination() + name), QByteArray("content"));
    }
};

BRINDLE_TEST_MAIN(TestExtractionRun)
#include "test_extraction_run.moc"
