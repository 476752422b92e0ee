// Helpers for tests that drive a mode window: controls by objectName, and the program's state
// as start-up leaves it with an empty settings store.
#pragma once

#include <QRect>
#include <QString>
#include <QWidget>

#include <cstdlib>

class QAbstractButton;

namespace brindle::test {

// The control with that objectName; the test process stops when the form lacks it.
template <typename T> T* control(QWidget& window, const char* name)
{
    auto* found = window.findChild<T*>(QString::fromLatin1(name));
    if (found == nullptr) {
        qFatal("no control %s", name);
    }
    return found;
}

// AppState as start-up fills it (program folder, unzip folder, temporary install folder, the
// settings of the store), with the welcome check already done.
void start_mode_window_state();

// Posts a click (press and release) to the button: it is handled at the next pass of the event
// loop, as the second click of a double click is when the first one's command lets events run.
void post_click(QAbstractButton* button);

// The window's frame lies inside the screen's available area, centred on it to the pixel.
void expect_centred_inside(const QRect& window, const QRect& area);

} // namespace brindle::test
