// StopSignals: SIGINT, SIGTERM and SIGHUP turned into a request to stop that the run checks.
#include "cli/stop_signals.h"

#include <csignal>
#include <initializer_list>

namespace {

volatile std::sig_atomic_t g_stop_signal = 0;

extern "C" void record_stop(int signal_number)
{
    g_stop_signal = signal_number;
}

} // namespace

void StopSignals::install()
{
    struct sigaction action
    {
    };
    action.sa_handler = record_stop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal_number : { SIGINT, SIGTERM, SIGHUP }) {
        ::sigaction(signal_number, &action, nullptr);
    }
}

bool StopSignals::requested()
{
    return g_stop_signal != 0;
}
