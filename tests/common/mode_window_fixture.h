// Helpers for tests that drive a mode window: controls by objectName, and the program's state
// as start-up leaves it with an empty settings store.
#pragma once

#include <QString>
#include <QWidget>

#include <cstdlib>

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

} // namespace brindle::test
