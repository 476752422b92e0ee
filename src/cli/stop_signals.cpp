// StopSignals: SIGINT, SIGTERM and SIGHUP turned into a request to stop that the run checks.
#include "cli/stop_signals.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <system_error>
#include <thread>

#include <poll.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

std::atomic<int> g_stop_signal{ 0 };
constexpr int stop_signals[] = { SIGINT, SIGTERM, SIGHUP };
// How long a run may take to stop cleanly after the first stop signal before it is ended: far
// more than the clean stop takes (an entry stops within a piece of data, then what it left is
// removed), far less than anyone waits for a program that was told to stop.
constexpr time_t stop_grace_seconds = 5;
// How often a prompt's wait looks for a stop.
constexpr int prompt_tick_ms = 100;

sigset_t stop_set()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int signal_number : stop_signals) {
        sigaddset(&set, signal_number);
    }
    return set;
}

// The thread that takes the stop signals: the first asks the run to stop; a second one, or the
// grace running out, ends the process at once. _exit() ends every thread wherever it waits, even
// in a system call that no caught signal interrupts (a write to a pipe nobody reads, a folder on
// a mount that hangs); the next run sweeps up a temporary file left behind.
void watch(sigset_t set, int forced_status)
{
    int first = 0;
    while (::sigwait(&set, &first) != 0) { }
    g_stop_signal.store(first);
    const timespec grace{ stop_grace_seconds, 0 };
    while (::sigtimedwait(&set, nullptr, &grace) < 0 && errno == EINTR) { }
    constexpr char line[] = "brindle-unzip: stopped at once\n";
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line, sizeof line - 1);
    // The system call itself, as _exit() makes it: a sanitizer's _exit() first waits for locks
    // that the stuck thread may hold.
    ::syscall(SYS_exit_group, forced_status);
}

} // namespace

void StopSignals::install(int forced_status)
{
    // Held back in this thread and every thread started from it, so that only the watcher takes them.
    const sigset_t set = stop_set();
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
    try {
        std::thread(watch, set, forced_status).detach();
    } catch (const std::system_error&) {
        // No thread to be had: the signals end the program as they would without any of this.
        ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    }
}

bool StopSignals::wait_readable(int fd)
{
    for (;;) {
        if (requested()) {
            return false;
        }
        pollfd p{ fd, POLLIN, 0 };
        const int ready = ::poll(&p, 1, prompt_tick_ms);
        if (ready > 0) {
            return !requested();
        }
        if (ready < 0 && errno != EINTR) {
            return false;
        }
    }
}

bool StopSignals::requested()
{
    return g_stop_signal.load() != 0;
}
