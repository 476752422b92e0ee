// The welcome check: once per run, over the first mode window, while show_help reads as 1.
#include "app/app_state.h"
#include "app/product_info.h"
#include "app/settings_store.h"
#include "common/dialog_answerer.h"
#include "common/test_main.h"
#include "startup/startup.h"
#include "ui/simple_window.h"

#include <QCheckBox>
#include <QPointer>

using brindle::app::app_state;
using brindle::app::get_setting;
using brindle::app::save_setting;
using brindle::startup::start_up;
using brindle::startup::switch_mode;
namespace product_info = brindle::app::product_info;

using brindle::test::click_button;
using brindle::test::DialogAnswerer;

namespace {

// Brings a window to the front and lets the events of its showing and activation run; the
// welcome screen, when it comes, takes the activation over.
void activate(QWidget* window)
{
    // A dialog answer a test needs must be queued before this call, because the welcome screen
    // opens and is answered while these events run.
    window->activateWindow();
    QCoreApplication::processEvents();
}

// Searches by type and visibility, so it also finds a window to which a test kept no pointer. Null
// means no mode window is visible, which ends the loop in close_all.
ModeWindow* visible_mode_window()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* m = qobject_cast<ModeWindow*>(w); m != nullptr && m->isVisible()) {
            return m;
        }
    }
    return nullptr;
}

void close_all()
{
    while (ModeWindow* window = visible_mode_window()) {
        window->close();
        // No event loop runs between the tests, so a window that deletes itself on closing is
        // destroyed by delivering its deferred delete by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace

// Every test starts the program through start_up and counts the dialogs that DialogAnswerer
// records. Two things decide the outcome: welcome_check_done in app_state, which lasts for one
// run, and the saved show_help, which outlives it.
class TestWelcome : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before every data row too, so a show_help saved by one row does not
    // decide the next.
    void init() { brindle::test::reset_user_state(); }
    // Runs even after a failed check has left the test early, so its windows do not stay open for
    // the next one.
    void cleanup() { close_all(); }

    void shown_once_over_the_first_window_and_never_after_a_switch()
    {
        DialogAnswerer answerer;
        QPointer<QWidget> owner;
        answerer.modal_answers.push_back([&](QDialog& welcome) {
            owner = welcome.parentWidget();
            click_button(welcome, "Command1"); // closed unchanged, still ticked
        });
        ModeWindow* first = start_up();
        QVERIFY(first != nullptr);
        QVERIFY(answerer.modal_windows.isEmpty()); // it waits until the show has been handled
        activate(first);
        QCOMPARE(answerer.modal_windows, QStringList{ QStringLiteral("WelcomeDialog") });
        QCOMPARE(owner.data(), first);
        QVERIFY(app_state().welcome_check_done);
        // The marker coming back as the default proves that nothing was stored; a stored 1 would
        // fail here.
        QCOMPARE(get_setting(product_info::settings_application, QStringLiteral("data"), QStringLiteral("show_help"),
                             QStringLiteral("<absent>")),
                 QStringLiteral("<absent>"));

        // activated again (after the about box, say): nothing more
        first->about_click();
        activate(first);
        QCOMPARE(answerer.modal_windows,
                 (QStringList{ QStringLiteral("WelcomeDialog"), QStringLiteral("AboutDialog") }));

        ModeWindow* second = switch_mode(first);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        activate(second);
        // Counts by name because the about box is in the list as well.
        QCOMPARE(answerer.modal_windows.count(QStringLiteral("WelcomeDialog")), 1);
    }

    void shown_without_window_activation()
    {
        // A desktop without a window manager never activates the window.
        struct NoActivation : QObject
        {
            // Returning true swallows the event. Just WindowActivate is held back, so the welcome
            // screen has to come from the other events of showing the window.
            bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::WindowActivate; }
        } no_activation;
        QCoreApplication::instance()->installEventFilter(&no_activation);
        DialogAnswerer answerer;
        ModeWindow* window = start_up();
        QCoreApplication::processEvents();
        QCOMPARE(answerer.modal_windows, QStringList{ QStringLiteral("WelcomeDialog") });
        window->hide(); // shown again later: nothing more
        window->show();
        QCoreApplication::processEvents();
        QCOMPARE(answerer.modal_windows.size(), 1);
    }

    void show_help_setting_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("shown");
        // QString() is null and stands for no stored value at all.
        QTest::newRow("absent") << QString() << true;
        QTest::newRow("1") << "1" << true;
        QTest::newRow("1 with blanks") << " 1 " << true;
        QTest::newRow("0") << "0" << false;
        QTest::newRow("2") << "2" << false;
        QTest::newRow("-1") << "-1" << false;
        QTest::newRow("no number") << "yes" << false;
    }

    void show_help_setting()
    {
        QFETCH(QString, stored);
        QFETCH(bool, shown);
        if (!stored.isNull()) {
            save_setting(product_info::settings_application, QStringLiteral("data"), QStringLiteral("show_help"),
                         stored);
        }
        DialogAnswerer answerer;
        ModeWindow* window = start_up();
        activate(window);
        QCOMPARE(answerer.modal_windows.contains(QStringLiteral("WelcomeDialog")), shown);
        // The check counts as done even in the rows where show_help kept the screen away.
        QVERIFY(app_state().welcome_check_done);
    }

    void cleared_box_turns_the_welcome_screen_off_for_the_next_run()
    {
        DialogAnswerer answerer;
        answerer.modal_answers.push_back([](QDialog& welcome) {
            QTest::mouseClick(welcome.findChild<QCheckBox*>(QStringLiteral("Check1")), Qt::LeftButton);
            welcome.close(); // the close box
        });
        activate(start_up());
        close_all();
        QCOMPARE(get_setting(product_info::settings_application, QStringLiteral("data"), QStringLiteral("show_help"),
                             QString()),
                 QStringLiteral("0"));

        // Resetting the state clears welcome_check_done but leaves the settings alone, so the
        // stored 0 is what keeps the screen away now. The count of 1 below is the first run's.
        app_state() = AppState{}; // the next run
        activate(start_up());
        QCOMPARE(answerer.modal_windows.count(QStringLiteral("WelcomeDialog")), 1);
    }
};

BRINDLE_TEST_MAIN(TestWelcome)
#include "test_welcome.moc"
