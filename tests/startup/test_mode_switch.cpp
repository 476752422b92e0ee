// The switch between the two modes under real use: a second request while the first switch runs,
// and where the windows land on the screen.
#include "app/app_state.h"
#include "app/product_info.h"
#include "app/settings_store.h"
#include "common/dialog_answerer.h"
#include "common/mode_window_fixture.h"
#include "common/test_main.h"
#include "startup/startup.h"
#include "ui/advanced_window.h"
#include "ui/simple_window.h"

#include <QAction>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>

using brindle::app::app_state;
using brindle::app::save_setting;
using brindle::startup::start_up;
using brindle::startup::switch_mode;
using brindle::test::expect_centred_inside;
using brindle::test::post_click;
namespace product_info = brindle::app::product_info;

namespace {

// Picks the windows by type alone, shown or hidden, so one that is closed but still waits for its
// deferred delete counts as well. The tests therefore flush DeferredDelete before they count.
QList<ModeWindow*> mode_windows()
{
    QList<ModeWindow*> found;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<ModeWindow*>(widget)) {
            found.append(window);
        }
    }
    return found;
}

void close_all()
{
    for (ModeWindow* window : mode_windows()) {
        window->close();
    }
    // processEvents() leaves deferred deletes alone here, so they are flushed by name; otherwise a
    // closed window could linger into the next row's count.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

class TestModeSwitch : public QObject
{
    Q_OBJECT

    brindle::test::DialogAnswerer m_answers; // stands in for the user at the welcome screen

private Q_SLOTS:
    void init() { brindle::test::reset_user_state(); }
    void cleanup() { close_all(); }

    void second_request_during_a_switch_does_nothing_data()
    {
        QTest::addColumn<QString>("form_style");
        QTest::addColumn<QString>("switch_button");
        // Command3 is pressed in the simple window, Command2 in the advanced one.
        QTest::newRow("simple to advanced") << "0"
                                            << "Command3";
        QTest::newRow("advanced to simple") << "1"
                                            << "Command2";
    }

    void second_request_during_a_switch_does_nothing()
    {
        QFETCH(QString, form_style);
        QFETCH(QString, switch_button);
        save_setting(product_info::settings_application, QStringLiteral("data"), QStringLiteral("form_style"),
                     form_style);
        ModeWindow* first = start_up();
        QVERIFY(first != nullptr);
        QCoreApplication::processEvents();
        auto* button = first->findChild<QPushButton*>(switch_button);
        QVERIFY(button != nullptr);

        // the second click of a double click waits in the queue; the new window's build lets it run
        post_click(button);
        QTest::mouseClick(button, Qt::LeftButton);
        // Any click still queued gets its turn before the count, so a second switch that starts
        // late would show up too.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        const QList<ModeWindow*> windows = mode_windows();
        // Two windows here would mean that the second click built another one or that the old one
        // was never deleted.
        QCOMPARE(windows.size(), 1);
        const bool was_simple = form_style == QLatin1String("0");
        // For form_style "0" was_simple is true, so the cast must succeed and the state must read
        // 1; for "1" the cast must give null and the state 0.
        QCOMPARE(qobject_cast<AdvancedWindow*>(windows.first()) != nullptr, was_simple);
        QCOMPARE(app_state().form_style, was_simple ? 1 : 0);
        QVERIFY(windows.first()->isVisible());

        // and the new window switches back as usual
        auto* back = windows.first()->findChild<QAction*>(was_simple ? QStringLiteral("switch_simple")
                                                                     : QStringLiteral("switch_advanced"));
        back->trigger();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(mode_windows().size(), 1);
        QCOMPARE(app_state().form_style, was_simple ? 0 : 1);
    }

    void windows_open_centred_on_the_screen()
    {
        ModeWindow* simple = start_up();
        QVERIFY(simple != nullptr);
        // frameGeometry() counts the title bar and borders, and availableGeometry() leaves out
        // panels and docks, so it is the whole framed window that must sit in the middle of the
        // usable area.
        expect_centred_inside(simple->frameGeometry(), simple->screen()->availableGeometry());
        // left near a corner, the next window still opens in the middle
        simple->move(simple->screen()->availableGeometry().topLeft() + QPoint(3, 3));
        // The old window goes with the flush below, so from here on only the returned pointer may
        // be used.
        ModeWindow* advanced = switch_mode(simple);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        expect_centred_inside(advanced->frameGeometry(), advanced->screen()->availableGeometry());
        // Covers the simple window when a switch opens it; the first check saw it opened by
        // start_up.
        ModeWindow* again = switch_mode(advanced);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        expect_centred_inside(again->frameGeometry(), again->screen()->availableGeometry());
    }
};

BRINDLE_TEST_MAIN(TestModeSwitch)
#include "test_mode_switch.moc"
