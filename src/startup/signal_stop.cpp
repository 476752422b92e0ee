// SignalStop: the Qt side of the stop signals.
#include "startup/signal_stop.h"

#include "app/stop_signals.h"
#include "extract/extraction_dialog.h"
#include "extract/extraction_run.h"
#include "ui/mode_window.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>

using brindle::app::install_stop_signal_pipe;
using brindle::app::take_stop_signals;
using brindle::extract::cancel_running_extraction;

namespace {

// How often the stop looks again for dialogs and the run while they are going away.
constexpr int retry_interval_ms = 20;

} // namespace

SignalStop::SignalStop(int read_end, QObject* parent)
    : QObject(parent)
    , m_notifier(read_end, QSocketNotifier::Read)
    , m_read_end(read_end)
{
    m_retry.setSingleShot(true);
    m_retry.setInterval(retry_interval_ms);
    connect(&m_notifier, &QSocketNotifier::activated, this, &SignalStop::on_signal);
    connect(&m_retry, &QTimer::timeout, this, &SignalStop::stop_step);
}

void SignalStop::on_signal()
{
    if (take_stop_signals(m_read_end).empty() || m_stopping) {
        return;
    }
    m_stopping = true;
    stop_step();
}

void SignalStop::stop_step()
{
    const bool run_going = cancel_running_extraction();
    QWidget* modal = QApplication::activeModalWidget();
    // The extraction window closes itself once its run has stopped; every other modal dialog
    // (prompts, message boxes, the file dialog, the welcome and about boxes) is rejected, which
    // ends its modal loop.
    if (modal != nullptr && qobject_cast<ExtractionDialog*>(modal) == nullptr) {
        if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->reject();
        } else {
            modal->close();
        }
    }
    if (modal != nullptr || run_going) {
        m_retry.start(); // look again once the modal loops have unwound
        return;
    }
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* widget : windows) {
        if (auto* window = qobject_cast<ModeWindow*>(widget); window != nullptr && window->isVisible()) {
            window->close();
        }
    }
    m_stopping = false;
    QCoreApplication::quit();
}

namespace brindle::startup {

void stop_on_signals()
{
    static QPointer<SignalStop> installed;
    if (installed || QCoreApplication::instance() == nullptr) {
        return;
    }
    const int read_end = install_stop_signal_pipe();
    if (read_end < 0) {
        return;
    }
    installed = new SignalStop(read_end, QCoreApplication::instance());
}

} // namespace brindle::startup
