// Stop signals through a self-pipe.
#include "app/stop_signals.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The handler reads this, so it has a type that a signal cannot catch half written.
volatile sig_atomic_t g_write_end = -1;
// Also marks the pipe as installed once it is 0 or more.
int g_read_end = -1;

extern "C" void on_stop_signal(int signal_number)
{
    // The write may change errno, which the interrupted code may be about to check.
    const int saved_errno = errno;
    const auto byte = static_cast<unsigned char>(signal_number);
    // A full pipe already holds a stop request; this one may be dropped.
    [[maybe_unused]] const ssize_t written = ::write(g_write_end, &byte, 1);
    errno = saved_errno;
}

} // namespace

namespace brindle::app {

int install_stop_signal_pipe()
{
    if (g_read_end >= 0) {
        return g_read_end;
    }
    std::array<int, 2> ends{ -1, -1 };
    // Non-blocking matters at both ends: the handler cannot hang on a full pipe, and
    // take_stop_signals gets EAGAIN once it is empty.
    if (::pipe2(ends.data(), O_NONBLOCK | O_CLOEXEC) != 0) {
        return -1;
    }
    g_read_end = ends[0];
    // Set before the handlers are installed, so on_stop_signal never writes to -1.
    g_write_end = ends[1];

    struct sigaction action
    {
    };
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls that can be restarted resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (const int signal_number : { SIGTERM, SIGINT, SIGHUP }) {
        ::sigaction(signal_number, &action, nullptr);
    }
    return g_read_end;
}

std::vector<int> take_stop_signals(int read_end)
{
    std::vector<int> signals;
    std::array<unsigned char, 64> buffer{};
    // Reads until the pipe is empty: 100 waiting bytes come as 64, then 36, then EAGAIN ends the
    // loop.
    while (true) {
        const ssize_t got = ::read(read_end, buffer.data(), buffer.size());
        if (got > 0) {
            signals.insert(signals.end(), buffer.begin(), buffer.begin() + got);
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            break; // empty (EAGAIN), closed or failed
        }
    }
    return signals;
}

} // namespace brindle::app
