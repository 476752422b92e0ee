// StopSignals: SIGINT, SIGTERM and SIGHUP turned into a request to stop that the run checks.
#include "cli/stop_signals.h"

#include <cerrno>
#include <csignal>
#include <initializer_list>

#include <poll.h>

namespace {

volatile std::sig_atomic_t g_stop_signal = 0;
constexpr int stop_signals[] = { SIGINT, SIGTERM, SIGHUP };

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
    for (const int signal_number : stop_signals) {
        ::sigaction(signal_number, &action, nullptr);
    }
}

bool StopSignals::wait_readable(int fd)
{
    sigset_t held;
    sigemptyset(&held);
    for (const int signal_number : stop_signals) {
        sigaddset(&held, signal_number);
    }
    sigset_t before;
    ::pthread_sigmask(SIG_BLOCK, &held, &before);
    bool readable = false;
    for (;;) {
        if (requested()) {
            break;
        }
        pollfd p{ fd, POLLIN, 0 };
        // ppoll lets the held signals in only while it waits.
        if (::ppoll(&p, 1, nullptr, &before) >= 0) {
            readable = true;
            break;
        }
        if (errno != EINTR) {
            break;
        }
    }
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return readable && !requested();
}

bool StopSignals::requested()
{
    return g_stop_signal != 0;
}
