// The overwrite and password prompts and the answers to the engine's messages, during real runs.
#include "common/dialog_answerer.h"
#include "common/zip_maker.h"
#include "extract/engine_message.h"
#include "extract/extraction_dialog.h"
#include "extraction_fixture.h"

#include <QCheckBox>
#include <QLineEdit>

using brindle::app::app_state;
using brindle::extract::answer_engine_message;

using namespace brindle::test;

namespace {

// One engine message as the window answered it: the message's kind and the reply value the engine
// got back.
struct Reply
{
    qint32 kind;
    qint32 reply;
};

// Runs the extraction window on the job; records every message and its reply.
QList<Reply> run_window(const ExtractionJob& job)
{
    // Declared before the window because the recorder below appends to it by reference for as long
    // as the window lives.
    QList<Reply> replies;
    ExtractionDialog window(job);
    // The recorder relies on running after the window has set reply. Qt calls directly connected
    // slots in the order they were connected, so this connection has to follow the window's
    // construction. Connected earlier, it would record the value from before the answer.
    QObject::connect(engine_of(window), &UnzipEngine::message_event, &window,
                     [&](qint32 kind, qint32, qint32, qint32, const QString&, QString&, qint32& reply) {
                         replies.append({ kind, reply });
                     });
    // Blocks until the run has closed the window. Prompts open inside this call, so their answers
    // must already be queued, and replies is complete once it returns.
    window.exec();
    return replies;
}

// Keeps the order of the messages and drops the other kinds. With (A, 6), (B, 1), (A, 7) recorded,
// asking for A gives 6, 7.
QList<qint32> replies_to(const QList<Reply>& replies, qint32 kind)
{
    QList<qint32> result;
    for (const Reply& r : replies) {
        if (r.kind == kind) {
            result.append(r.reply);
        }
    }
    return result;
}

// Answers a password prompt: types the text (unless null) and presses the button.
std::function<void(QDialog&)> password_answer(const QString& typed, const char* button,
                                              QStringList* shown_text = nullptr)
{
    // Copies its captures because it runs later, when the prompt opens. The copies of button and
    // shown_text are still only pointers, so the text and the list they point to must outlive the
    // run.
    return [=](QDialog& prompt) {
        auto* field = prompt.findChild<QLineEdit*>(QStringLiteral("Text1"));
        // A failing QVERIFY returns from this lambda only, so the prompt would then be left
        // without its button being pressed.
        QVERIFY(field != nullptr);
        if (shown_text != nullptr) {
            // Read before anything is typed, so it records what the prompt itself put in the
            // field.
            shown_text->append(field->text());
        }
        // Null and empty differ here: a null text leaves the field as the prompt filled it, while
        // an empty one that is not null clears it.
        if (!typed.isNull()) {
            field->setText(typed);
        }
        click_button(prompt, button);
    };
}

// The two contents must differ, since reading a file back is how the tests tell an overwritten
// file from a kept one.
const QByteArray fresh = "new content from the archive";
const QByteArray old = "old content on disk";

} // namespace

// Apart from message_kinds, which calls answer_engine_message directly, the tests build an archive
// with ZipMaker, queue one answer per expected prompt in a DialogAnswerer and run the real window
// to its end. Only then do they look at the prompts seen, the replies recorded and the files on
// disk. The queue must be filled first, because the run does not return while a prompt is open.
class TestExtractionPrompts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this first and then runs overwrite_answers once per row. The buttons map to
    // replies as Command1 to 6, Command2 to 7, Command3 to 5 and Command4 to 2. A row may list
    // fewer buttons than the three files when an answer settles the rest.
    void overwrite_answers_data()
    {
        QTest::addColumn<QStringList>("buttons"); // pressed in the prompts, in order
        QTest::addColumn<QList<qint32>>("replies"); // what the engine received
        QTest::addColumn<QString>("on_disk"); // a.txt b.txt c.txt afterwards: n new, o old
        QTest::newRow("Yes No Yes") << QStringList{ "Command1", "Command2", "Command1" } << QList<qint32>{ 6, 7, 6 }
                                    << "non";
        QTest::newRow("Yes-to-All at the first") << QStringList{ "Command3" } << QList<qint32>{ 5, 5, 5 } << "nnn";
        // Two prompts but three replies: the 5 given for b.txt is repeated for c.txt without
        // asking. It does not reach back to a.txt, which stays old, hence "onn".
        QTest::newRow("No then Yes-to-All")
            << QStringList{ "Command2", "Command3" } << QList<qint32>{ 7, 5, 5 } << "onn";
        // Only two replies: 6 replaces a.txt, 2 keeps b.txt and ends the run, so c.txt is never
        // asked about and stays old, hence "noo".
        QTest::newRow("Cancel ends the run") << QStringList{ "Command1", "Command4" } << QList<qint32>{ 6, 2 } << "noo";
        // "Escape" presses the key, "close" closes the window as its close box does: both answer
        // No and keep the file, whatever was answered before.
        QTest::newRow("Yes, then Escape keeps the second")
            << QStringList{ "Command1", "Escape", "Command1" } << QList<qint32>{ 6, 7, 6 } << "non";
        QTest::newRow("Escape first, then Yes, then close box")
            << QStringList{ "Escape", "Command1", "close" } << QList<qint32>{ 7, 6, 7 } << "ono";
        QTest::newRow("No then Escape") << QStringList{ "Command2", "Escape", "Command1" } << QList<qint32>{ 7, 7, 6 }
                                        << "oon";
    }

    void overwrite_answers()
    {
        QFETCH(QStringList, buttons);
        QFETCH(QList<qint32>, replies);
        QFETCH(QString, on_disk);
        ExtractionFixture fx;
        const QStringList names{ "a.txt", "b.txt", "c.txt" };
        ZipMaker zip;
        for (const QString& name : names) {
            zip.file(name, fresh);
            // The old file has to be on disk before the run, since it is what makes the engine ask
            // about this entry.
            write_file(fx.destination() + name, old);
        }
        QVERIFY(zip.write(fx.archive()));
        DialogAnswerer answers;
        QStringList bodies;
        for (const QString& button : buttons) {
            // The button is copied because the answer runs long after this loop has ended; bodies
            // is shared by reference so that it collects the texts of all prompts in order.
            answers.modal_answers.push_back([&bodies, button](QDialog& prompt) {
                bodies.append(label_text(prompt, "OverwriteBody"));
                if (button == QLatin1String("Escape")) {
                    QTest::keyClick(&prompt, Qt::Key_Escape);
                } else if (button == QLatin1String("close")) {
                    prompt.close();
                } else {
                    // The temporary made by toLatin1 lives until the end of this statement, so the
                    // pointer is valid for the call but must not be stored.
                    click_button(prompt, button.toLatin1().constData());
                }
                // Whichever way was used, the prompt must already be closed when the answer
                // returns.
                QVERIFY(!prompt.isVisible());
            });
        }

        const QList<Reply> seen = run_window(fx.job());

        QCOMPARE(replies_to(seen, UnzipEngine::message_file_exists), replies);
        // Counts prompts, not replies: "Yes-to-All at the first" expects one prompt here against
        // three replies above.
        QCOMPARE(answers.modal_windows, QStringList(buttons.size(), QStringLiteral("OverwritePrompt")));
        QVERIFY(answers.messages.isEmpty()); // Cancel ends the run without a message
        // The loop below indexes by bodies, so a missing prompt would go unnoticed without this
        // check.
        QCOMPARE(bodies.size(), buttons.size());
        // Prompt i is about file i because the answers that stop the asking, Yes-to-All and
        // Cancel, come only last in a row; no file is passed over in between.
        for (int i = 0; i < bodies.size(); ++i) {
            QVERIFY2(bodies.at(i).contains(names.at(i)), qPrintable(bodies.at(i)));
        }
        for (int i = 0; i < names.size(); ++i) {
            QCOMPARE(read_file(fx.destination() + names.at(i)), on_disk.at(i) == QLatin1Char('n') ? fresh : old);
        }
    }

    // Runs the same archive twice. The first run leaves both files on disk, so both collide again
    // in the second, which must ask for each of them instead of reusing the earlier Yes-to-All.
    void yes_to_all_lasts_one_run()
    {
        ExtractionFixture fx;
        QVERIFY(
            ZipMaker().file(QStringLiteral("a.txt"), fresh).file(QStringLiteral("b.txt"), fresh).write(fx.archive()));
        write_file(fx.destination() + QStringLiteral("a.txt"), old);
        write_file(fx.destination() + QStringLiteral("b.txt"), old);
        DialogAnswerer answers;
        answers.modal_answers.push_back([](QDialog& prompt) { click_button(prompt, "Command3"); });
        run_window(fx.job());
        QCOMPARE(answers.modal_windows.size(), 1);

        answers.modal_answers.push_back([](QDialog& prompt) { click_button(prompt, "Command2"); });
        answers.modal_answers.push_back([](QDialog& prompt) { click_button(prompt, "Command2"); });
        const QList<Reply> second = run_window(fx.job());
        // The list of windows keeps growing over both runs: one prompt from the first and two from
        // the second make 3.
        QCOMPARE(answers.modal_windows.size(), 3);
        QCOMPARE(replies_to(second, UnzipEngine::message_file_exists), (QList<qint32>{ 7, 7 }));
    }

    void overwrite_prompt_window()
    {
        ExtractionFixture fx;
        QVERIFY(ZipMaker().file(QStringLiteral("a.txt"), fresh).write(fx.archive()));
        write_file(fx.destination() + QStringLiteral("a.txt"), old);
        DialogAnswerer answers;
        answers.modal_answers.push_back([&fx](QDialog& prompt) {
            QCOMPARE(prompt.windowTitle(), QStringLiteral("File Already Exists"));
            // The window offers no close button hint, yet a close request still has to be
            // answered, as the "close" rows of overwrite_answers show.
            QVERIFY((prompt.windowFlags() & Qt::WindowCloseButtonHint) == 0);
            const QStringList captions{ "&Yes", "&No", "Yes-to-&All", "&Cancel" };
            for (int i = 0; i < captions.size(); ++i) {
                // The button names count from 1 and the captions from 0, so "&Yes" at index 0
                // belongs to Command1 and "&Cancel" at index 3 to Command4.
                auto* button = prompt.findChild<QPushButton*>(QStringLiteral("Command%1").arg(i + 1));
                QVERIFY(button != nullptr);
                QCOMPARE(button->text(), captions.at(i));
                // A QPushButton in a dialog is autoDefault unless told otherwise, and Enter would
                // then press it. Both properties must be off for Enter to choose no answer about
                // the file.
                QVERIFY(!button->isDefault() && !button->autoDefault());
            }
            QCOMPARE(prompt.parentWidget()->objectName(), QStringLiteral("ExtractionDialog"));
            // The engine's text (full path, sizes, dates) shows whole, above the buttons.
            auto* body = prompt.findChild<QLabel*>(QStringLiteral("OverwriteBody"));
            // The label's text may hold zero-width spaces as extra places to break a line, so they
            // are taken out before comparing; text() returns a copy, and the label keeps its own.
            // cleanPath drops the slash at the end of the destination.
            QVERIFY(body->text().remove(QChar(0x200B)).contains(QDir::cleanPath(fx.destination())));
            // heightForWidth is the height the wrapped text needs at the label's present width; a
            // lower label would cut off lines.
            QVERIFY(body->height() >= body->heightForWidth(body->width()));
            QVERIFY(body->geometry().bottom() < prompt.findChild<QPushButton*>(QStringLiteral("Command1"))->y());
            click_button(prompt, "Command1");
        });
        run_window(fx.job());
        QCOMPARE(read_file(fx.destination() + QStringLiteral("a.txt")), fresh);
    }

    // Every part of the text wraps, a long name without a slash too, and the prompt grows to
    // show all of it; markup in a name shows as the characters it is.
    void overwrite_prompt_shows_whole_name_data()
    {
        QTest::addColumn<QString>("name");
        // One unbroken word of 204 characters, which wraps only if the prompt adds break points.
        // It stays below the 255 characters that common file systems allow for one name, as do the
        // two parts of 120 in the next row.
        QTest::newRow("long name without slashes") << QString(200, QLatin1Char('W')) + QStringLiteral(".txt");
        QTest::newRow("long folder and name")
            << QString(120, QLatin1Char('d')) + QLatin1Char('/') + QString(120, QLatin1Char('f'));
        QTest::newRow("long name with spaces")
            << QStringLiteral("the quarterly report ") + QString(90, QLatin1Char('x')) + QStringLiteral(" final.pdf");
        QTest::newRow("markup") << "<h1>big</h1>.txt";
    }

    void overwrite_prompt_shows_whole_name()
    {
        QFETCH(QString, name);
        ExtractionFixture fx;
        QVERIFY(ZipMaker().file(name, fresh).write(fx.archive()));
        write_file(fx.destination() + name, old);
        DialogAnswerer answers;
        answers.modal_answers.push_back([&](QDialog& prompt) {
            auto* body = prompt.findChild<QLabel*>(QStringLiteral("OverwriteBody"));
            QCOMPARE(body->textFormat(), Qt::PlainText);
            QVERIFY(body->text().remove(QChar(0x200B)).contains(fx.destination() + name));
            // The width left for text is the contents rectangle less the label's margin on both
            // sides.
            const QRect room = body->contentsRect().adjusted(body->margin(), 0, -body->margin(), 0);
            // Lays the text out again with the label's own font. Word wrap breaks only where the
            // text allows it, so a word without break points comes out wider than the room and
            // fails the next check.
            const QRect laid_out = body->fontMetrics().boundingRect(room, Qt::TextWordWrap, body->text());
            QVERIFY2(laid_out.width() <= room.width(), qPrintable(QString::number(laid_out.width())));
            QVERIFY(body->height() >= body->heightForWidth(body->width()));
            auto* yes = prompt.findChild<QPushButton*>(QStringLiteral("Command1"));
            QVERIFY(body->geometry().bottom() < yes->y());
            // The label fitting above the buttons is not enough: the buttons must lie inside the
            // window too, which shows that the prompt itself grew.
            QVERIFY(yes->geometry().bottom() < prompt.height());
            click_button(prompt, "Command1");
        });
        run_window(fx.job());
        QCOMPARE(answers.modal_windows.size(), 1);
        QCOMPARE(read_file(fx.destination() + name), fresh);
    }

    void shared_password_data()
    {
        QTest::addColumn<QString>("remembered");
        QTest::addColumn<int>("prompts");
        QTest::newRow("asked once for all entries") << "" << 1;
        QTest::newRow("remembered password is right") << "s3cret" << 0;
    }

    void shared_password()
    {
        QFETCH(QString, remembered);
        QFETCH(int, prompts);
        ExtractionFixture fx;
        ZipMaker zip;
        for (const char* name : { "one.txt", "two.txt", "three.txt" }) {
            zip.encrypted(QString::fromLatin1(name), fresh, "s3cret");
        }
        QVERIFY(zip.write(fx.archive()));
        // Set before the run, since the run starts from this password. With the right one
        // remembered, no prompt is expected.
        app_state().remembered_password = remembered;
        DialogAnswerer answers;
        QString shown_name;
        // Queued for both rows; with a remembered password it stays unused, and the prompt count
        // below confirms that.
        answers.modal_answers.push_back([&](QDialog& prompt) {
            shown_name = label_text(prompt, "Label4");
            password_answer(QStringLiteral("s3cret"), "Command1")(prompt);
        });

        run_window(fx.job());

        QCOMPARE(answers.modal_windows.size(), prompts);
        // Without a prompt shown_name was never filled. With one, it must name the first locked
        // entry, the place where the password was needed first.
        if (prompts > 0) {
            QCOMPARE(shown_name, QStringLiteral("one.txt"));
        }
        // For the row that prompts, this shows that an accepted password is stored in the
        // application's state; for the other, that the run left it in place.
        QCOMPARE(app_state().remembered_password, QStringLiteral("s3cret"));
        for (const char* name : { "one.txt", "two.txt", "three.txt" }) {
            QCOMPARE(read_file(fx.destination() + QLatin1String(name)), fresh);
        }
        QVERIFY(answers.messages.isEmpty());
    }

    void wrong_password_reopens_prompt()
    {
        ExtractionFixture fx;
        QVERIFY(ZipMaker()
                    .encrypted(QStringLiteral("locked.txt"), fresh, "right", ZipMaker::Encryption::Aes256)
                    .write(fx.archive()));
        app_state().hide_password = 1;
        DialogAnswerer answers;
        QStringList shown;
        bool masked = false;
        QList<bool> says_wrong;
        // Called first in each answer, while the prompt is still open: isVisible is true only when
        // the label and the window around it are showing.
        auto retry_line = [&](QDialog& prompt) {
            auto* line = prompt.findChild<QLabel*>(QStringLiteral("Label5"));
            QVERIFY(line != nullptr);
            says_wrong.append(line->isVisible());
            if (line->isVisible()) {
                QCOMPARE(line->text(), QStringLiteral("The password was wrong. Try again."));
                // its own row, between the explanation and the field
                QVERIFY(line->geometry().bottom() < prompt.findChild<QLabel*>(QStringLiteral("Label2"))->y());
                // The extra line takes room, so the prompt must have grown enough to keep its
                // buttons inside.
                QVERIFY(prompt.findChild<QPushButton*>(QStringLiteral("Command1"))->geometry().bottom()
                        < prompt.height());
            }
        };
        answers.modal_answers.push_back([&](QDialog& prompt) {
            retry_line(prompt);
            password_answer(QStringLiteral("wrong"), "Command1", &shown)(prompt);
        });
        answers.modal_answers.push_back([&](QDialog& prompt) {
            retry_line(prompt);
            masked = prompt.findChild<QLineEdit*>(QStringLiteral("Text1"))->echoMode() == QLineEdit::Password;
            password_answer(QStringLiteral("right"), "Command1", &shown)(prompt);
        });

        const QList<Reply> seen = run_window(fx.job());

        // The first prompt starts empty and the second starts with the refused password, ready to
        // be corrected. Null and empty QStrings compare equal, so QString() matches the empty
        // field.
        QCOMPARE(shown, (QStringList{ QString(), QStringLiteral("wrong") }));
        QCOMPARE(says_wrong, (QList<bool>{ false, true }));
        QVERIFY(masked);
        // each password given is tried at once, by the engine's own retry
        QCOMPARE(replies_to(seen, UnzipEngine::message_password_needed),
                 (QList<qint32>{ UnzipEngine::reply_yes, UnzipEngine::reply_yes }));
        QCOMPARE(read_file(fx.destination() + QStringLiteral("locked.txt")), fresh);
        QVERIFY(answers.messages.isEmpty());
    }

    void skip_file_keeps_password()
    {
        ExtractionFixture fx;
        QVERIFY(ZipMaker()
                    .encrypted(QStringLiteral("locked.txt"), fresh, "right")
                    .file(QStringLiteral("open.txt"), fresh)
                    .encrypted(QStringLiteral("later.txt"), fresh, "right")
                    .write(fx.archive()));
        // Does not open the locked entries, so the prompt still appears, with this text already in
        // its field.
        app_state().remembered_password = QStringLiteral("earlier");
        DialogAnswerer answers;
        QStringList shown;
        answers.modal_answers.push_back(password_answer(QStringLiteral("typed but skipped"), "Command2", &shown));
        // The skip holds for its entry only: the next locked entry is asked about again.
        answers.modal_answers.push_back(password_answer(QString(), "Command2", &shown));

        run_window(fx.job());

        QCOMPARE(answers.modal_windows, QStringList(2, QStringLiteral("PasswordPrompt")));
        // The second prompt shows "earlier" again, not "typed but skipped": text typed before a
        // skip is dropped, both for the next prompt and for the remembered password.
        QCOMPARE(shown, (QStringList{ QStringLiteral("earlier"), QStringLiteral("earlier") }));
        QCOMPARE(app_state().remembered_password, QStringLiteral("earlier"));
        QVERIFY(!QFileInfo::exists(fx.destination() + QStringLiteral("locked.txt")));
        QVERIFY(!QFileInfo::exists(fx.destination() + QStringLiteral("later.txt")));
        // The unlocked entry lies between the two skipped ones, so its content shows that a skip
        // does not end the run.
        QCOMPARE(read_file(fx.destination() + QStringLiteral("open.txt")), fresh);
        QVERIFY(answers.messages.isEmpty());
    }

    // Leaving the prompt without a password: Escape and the close box skip the one entry, as Skip
    // File does; Skip All skips every later locked entry of the run without asking again.
    void leaving_password_prompt_data()
    {
        // A row lists fewer than three answers only when it ends in skip_all, because three locked
        // entries are waiting.
        QTest::addColumn<QStringList>("answers"); // how each prompt is left, in order
        QTest::newRow("Escape at each") << QStringList{ "Escape", "Escape", "Escape" };
        QTest::newRow("close box at each") << QStringList{ "close", "close", "close" };
        QTest::newRow("Skip File, Escape, close box") << QStringList{ "Command2", "Escape", "close" };
        QTest::newRow("Skip All at the first") << QStringList{ "skip_all" };
        QTest::newRow("Escape, then Skip All") << QStringList{ "Escape", "skip_all" };
    }

    void leaving_password_prompt()
    {
        QFETCH(QStringList, answers);
        ExtractionFixture fx;
        const QStringList locked{ "one.txt", "two.txt", "three.txt" };
        ZipMaker zip;
        zip.encrypted(locked.at(0), fresh, "right").file(QStringLiteral("open.txt"), fresh);
        zip.encrypted(locked.at(1), fresh, "right", ZipMaker::Encryption::Aes256);
        zip.encrypted(locked.at(2), fresh, "right");
        QVERIFY(zip.write(fx.archive()));
        app_state().remembered_password = QStringLiteral("earlier");
        DialogAnswerer dialogs;
        QStringList asked_for;
        for (const QString& answer : answers) {
            dialogs.modal_answers.push_back([&asked_for, answer](QDialog& prompt) {
                asked_for.append(label_text(prompt, "Label4"));
                // Text is typed before every way of leaving, so that a prompt which wrongly took
                // it would show up in the replies or in the remembered password.
                prompt.findChild<QLineEdit*>(QStringLiteral("Text1"))->setText(QStringLiteral("typed"));
                if (answer == QLatin1String("Escape")) {
                    QTest::keyClick(&prompt, Qt::Key_Escape);
                } else if (answer == QLatin1String("close")) {
                    prompt.close();
                } else {
                    click_button(prompt, answer.toLatin1().constData());
                }
                QVERIFY(!prompt.isVisible());
            });
        }
        const QList<Reply> seen = run_window(fx.job());

        QCOMPARE(dialogs.modal_windows.size(), answers.size()); // one question per entry at most
        // Prompts follow the order of the locked entries. For "Escape, then Skip All" that is
        // one.txt and two.txt; three.txt gets its reply without a question.
        QCOMPARE(asked_for, locked.mid(0, answers.size()));
        // Every locked entry got the skip reply once: none was retried.
        QCOMPARE(replies_to(seen, UnzipEngine::message_password_needed),
                 QList<qint32>(locked.size(), UnzipEngine::reply_noted));
        for (const QString& name : locked) {
            QVERIFY2(!QFileInfo::exists(fx.destination() + name), qPrintable(name));
        }
        QCOMPARE(read_file(fx.destination() + QStringLiteral("open.txt")), fresh);
        QCOMPARE(app_state().remembered_password, QStringLiteral("earlier"));
        QVERIFY(dialogs.messages.isEmpty());

        // Skip All holds for its run only: the next run asks again.
        QVERIFY(QFile::remove(fx.destination() + QStringLiteral("open.txt"))); // no overwrite question
        // Replaces the queue with a single answer; a second prompt in the next run would have none
        // waiting.
        dialogs.modal_answers = { password_answer(QStringLiteral("right"), "Command1") };
        run_window(fx.job());
        // asked once: the password, once right, serves all
        QCOMPARE(dialogs.modal_windows.mid(answers.size()), QStringList{ QStringLiteral("PasswordPrompt") });
        for (const QString& name : locked) {
            QCOMPARE(read_file(fx.destination() + name), fresh);
        }
    }

    void hide_password_follows_check_box()
    {
        ExtractionFixture fx;
        // Two different passwords force a second prompt in the same run: the one accepted for
        // first.txt does not open second.txt.
        QVERIFY(ZipMaker()
                    .encrypted(QStringLiteral("first.txt"), fresh, "one")
                    .encrypted(QStringLiteral("second.txt"), fresh, "two")
                    .write(fx.archive()));
        app_state().hide_password = 1;
        DialogAnswerer answers;
        QList<QLineEdit::EchoMode> modes;
        QList<bool> ticked;
        // Notes the field's echo mode and the check box together, so that the two lists can be
        // compared moment by moment.
        auto look = [&](QDialog& prompt) {
            modes.append(prompt.findChild<QLineEdit*>(QStringLiteral("Text1"))->echoMode());
            ticked.append(prompt.findChild<QCheckBox*>(QStringLiteral("Check1"))->isChecked());
        };
        answers.modal_answers.push_back([&](QDialog& prompt) {
            look(prompt);
            click_button(prompt, "Check1");
            look(prompt);
            // The choice reaches the application's state as soon as the box is clicked, before the
            // prompt is answered.
            QCOMPARE(app_state().hide_password, 0);
            password_answer(QStringLiteral("one"), "Command1")(prompt);
        });
        answers.modal_answers.push_back([&](QDialog& prompt) {
            look(prompt);
            password_answer(QStringLiteral("two"), "Command1")(prompt);
        });

        run_window(fx.job());

        // Three looks: masked at first, readable after the click, and still readable in the second
        // prompt, which takes the stored choice.
        QCOMPARE(modes, (QList<QLineEdit::EchoMode>{ QLineEdit::Password, QLineEdit::Normal, QLineEdit::Normal }));
        QCOMPARE(ticked, (QList<bool>{ true, false, false }));
        QCOMPARE(read_file(fx.destination() + QStringLiteral("second.txt")), fresh);
    }

    void password_prompt_window()
    {
        ExtractionFixture fx;
        QVERIFY(ZipMaker().encrypted(QStringLiteral("dir/locked.txt"), fresh, "pw").write(fx.archive()));
        DialogAnswerer answers;
        answers.modal_answers.push_back([](QDialog& prompt) {
            QCOMPARE(prompt.windowTitle(), QStringLiteral("Password Protected File"));
            QVERIFY((prompt.windowFlags() & Qt::WindowCloseButtonHint) == 0);
            QCOMPARE(label_text(prompt, "Label3"), QStringLiteral("File Name:"));
            QCOMPARE(label_text(prompt, "Label4"), QStringLiteral("dir/locked.txt"));
            QCOMPARE(label_text(prompt, "Label2"), QStringLiteral("Enter Password For This File:"));
            auto* ok = prompt.findChild<QPushButton*>(QStringLiteral("Command1"));
            auto* skip = prompt.findChild<QPushButton*>(QStringLiteral("Command2"));
            // Ok is the default button, so Enter in the field accepts the password. The skip
            // buttons must not be autoDefault, or one of them could take Enter over when focused.
            QVERIFY(ok != nullptr && ok->isDefault());
            QVERIFY(skip != nullptr && !skip->isDefault() && !skip->autoDefault());
            auto* skip_all = prompt.findChild<QPushButton*>(QStringLiteral("skip_all"));
            QVERIFY(skip_all != nullptr && !skip_all->isDefault() && !skip_all->autoDefault());
            QCOMPARE(skip_all->text(), QStringLiteral("Skip &All"));
            QVERIFY(skip_all->geometry().right() < prompt.width());
            click_button(prompt, "Command2");
        });
        run_window(fx.job());
        QCOMPARE(answers.modal_windows.size(), 1);
    }

    // Typing the password and pressing Enter is Ok. An entry named like markup shows literally,
    // in the password prompt and in the overwrite prompt that follows it.
    void enter_takes_password_and_names_show_plain()
    {
        ExtractionFixture fx;
        const QString name = QStringLiteral("<h1>big</h1>.txt");
        QVERIFY(ZipMaker().encrypted(name, fresh, "pw").write(fx.archive()));
        write_file(fx.destination() + name, old);
        DialogAnswerer answers;
        answers.modal_answers.push_back([&](QDialog& prompt) {
            auto* shown = prompt.findChild<QLabel*>(QStringLiteral("Label4"));
            QCOMPARE(shown->text(), name);
            QCOMPARE(shown->textFormat(), Qt::PlainText);
            auto* field = prompt.findChild<QLineEdit*>(QStringLiteral("Text1"));
            field->setFocus();
            QTest::keyClicks(field, QStringLiteral("pw"));
            // QLineEdit leaves Return to the dialog, which presses its default button, so this
            // takes the path a user's Enter takes.
            QTest::keyClick(field, Qt::Key_Return);
            QVERIFY(!prompt.isVisible());
        });
        answers.modal_answers.push_back([&](QDialog& prompt) {
            auto* body = prompt.findChild<QLabel*>(QStringLiteral("OverwriteBody"));
            QCOMPARE(body->textFormat(), Qt::PlainText);
            QVERIFY(body->text().remove(QChar(0x200B)).contains(name));
            click_button(prompt, "Command1");
        });

        run_window(fx.job());

        // The order matters: the password is settled before the question about the existing file
        // is asked.
        QCOMPARE(answers.modal_windows, (QStringList{ "PasswordPrompt", "OverwritePrompt" }));
        QCOMPARE(app_state().remembered_password, QStringLiteral("pw"));
        QCOMPARE(read_file(fx.destination() + name), fresh);
    }

    // Each row gives a message kind, the title expected afterwards and the reply. Kinds with
    // "engine's title" must leave the title as it came in; the others replace it.
    void message_kinds_data()
    {
        QTest::addColumn<qint32>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<qint32>("reply");
        const QString kept = QStringLiteral("engine's title");
        const QString request = QStringLiteral("DynaZIP VBX Shell Request!");
        const QString error = QStringLiteral("zzzz1 DynaZIP VBX Shell Error!");
        const QString alert = QStringLiteral("zzzz4 DynaZIP VBX Shell Alert!");
        QTest::newRow("0 request") << 0 << request << -1;
        QTest::newRow("1 request") << 1 << request << -1;
        QTest::newRow("2 error") << 2 << error << -1;
        QTest::newRow("7 error") << 7 << error << -1;
        QTest::newRow("10 error") << 10 << error << -1;
        QTest::newRow("11 error") << 11 << error << -1;
        QTest::newRow("12 warning") << 12 << QStringLiteral("zzzz2 DynaZIP VBX Shell Warning!") << -1;
        QTest::newRow("13 ignored") << 13 << kept << -1;
        QTest::newRow("14 alert") << 14 << alert << -1;
        QTest::newRow("20 alert") << 20 << alert << -1;
        QTest::newRow("-3 alert") << -3 << alert << -1;
        QTest::newRow("9 password") << 9 << kept << 1;
        // The reply is 5, the same as for a pressed Yes-to-All, because the test stores that
        // answer in the run beforehand.
        QTest::newRow("8 after Yes-to-All") << 8 << kept << 5;
    }

    void message_kinds()
    {
        QFETCH(qint32, kind);
        QFETCH(QString, title);
        QFETCH(qint32, reply);
        ExtractionFixture fx;
        DialogAnswerer answers;
        QWidget owner;
        RunAnswers run;
        // With the answer already stored, the file-exists kind can reply without opening a prompt,
        // which would otherwise wait for an answer that is not queued.
        run.overwrite = OverwritePrompt::Answer::yes_to_all;
        QString engine_title = QStringLiteral("engine's title");
        // The title and the reply are changed in place. No row expects 77, so a kind that left the
        // reply unset would fail.
        qint32 engine_reply = 77;

        answer_engine_message(&owner, run, kind, 0, QStringLiteral("text"), engine_title, engine_reply);

        QCOMPARE(engine_title, title);
        QCOMPARE(engine_reply, reply);
        // No kind of message may alter the stored answer, or later files of the same run would be
        // handled differently.
        QVERIFY(run.overwrite == OverwritePrompt::Answer::yes_to_all);
        QVERIFY(answers.modal_windows.isEmpty());
        QVERIFY(answers.messages.isEmpty());
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so its generated moc code has to be included
// after it, as the next line does.
BRINDLE_TEST_MAIN(TestExtractionPrompts)
#include "test_extraction_prompts.moc"
