// Helpers for tests that drive a mode window.
#include "common/mode_window_fixture.h"

#include "app/app_settings.h"
#include "app/app_state.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QMouseEvent>
#include <QTest>

using brindle::app::app_state;
using brindle::app::load_settings;

namespace brindle::test {

// Fills the shared AppState for a window test, and offers helpers to click a button and check a
// window's place. XDG_CACHE_HOME must already be set, as the temporary unzip folder is built from
// it.
void start_mode_window_state()
{
    AppState& s = app_state();
    s.app_path = QDir::homePath() + QLatin1Char('/');
    s.last_folder = QDir::homePath() + QStringLiteral("/Brindle_unzipfolder/");
    QDir().mkpath(s.last_folder);
    s.temp_unzip_folder = qEnvironmentVariable("XDG_CACHE_HOME") + QStringLiteral("/Brindle_tempunzip/");
    load_settings();
    s.welcome_check_done = true;
}

void post_click(QAbstractButton* button)
{
    const QPointF at = button->rect().center();
    const QPointF global = button->mapToGlobal(at);
    // The event queue takes ownership of both events, so they must be allocated with new.
    QCoreApplication::postEvent(
        button, new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(
        button, new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
}

void expect_centred_inside(const QRect& window, const QRect& area)
{
    QVERIFY2(area.contains(window), "window not inside the screen's available area");
    // Integer centres round, hence the one pixel: a window 101 wide in an area 0 to 799 may start
    // at 349 or 350, with centre 399 or 400 against 399.
    QVERIFY(qAbs(window.center().x() - area.center().x()) <= 1);
    QVERIFY(qAbs(window.center().y() - area.center().y()) <= 1);
}

} // namespace brindle::test
