// SignalStop: ends the window program cleanly when it is asked to stop by a signal.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

// Reads the stop-signal pipe in the event loop. On the first signal it asks the running
// extraction to stop (as its Cancel button does) and rejects every modal dialog over it, again
// and again until no modal dialog is left and the run has returned; then it closes the mode
// windows as the user's Exit does (which saves the settings and removes the temporary install
// folder) and quits the application. Signals that arrive while it stops change nothing.
class SignalStop : public QObject
{
    Q_OBJECT

public:
    SignalStop(int read_end, QObject* parent);

private:
    void on_signal();
    void stop_step();

    QSocketNotifier m_notifier;
    QTimer m_retry;
    int m_read_end;
    bool m_stopping = false;
};

namespace brindle::startup {

// Installs the stop-signal handlers and a SignalStop on the application, once per process.
void stop_on_signals();

} // namespace brindle::startup
