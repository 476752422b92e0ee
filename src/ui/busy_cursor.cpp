// BusyCursor: the busy pointer for the whole application while an object of it lives.
#include "ui/busy_cursor.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>

namespace {

void let_events_run()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
    }
}

} // namespace

BusyCursor::BusyCursor()
{
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    let_events_run();
}

BusyCursor::~BusyCursor()
{
    QGuiApplication::restoreOverrideCursor();
    let_events_run();
}
