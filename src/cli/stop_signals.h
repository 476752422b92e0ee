// StopSignals: SIGINT, SIGTERM and SIGHUP turned into a request to stop that the run checks.
#pragma once

// The handler only records the signal (async-signal-safe); the engine asks between pieces of
// data whether to stop, so the file being written is abandoned and its temporary removed. Ordinary
// system calls restart after the handler; a prompt waits in wait_readable(), which a stop ends.
class StopSignals
{
public:
    static void install();
    static bool requested();
    // Waits until fd has input; false when a stop was requested (before or during the wait) or
    // the wait failed. The stop signals are held back from the check until the wait lets them in,
    // so one that arrives in between ends the wait instead of being missed.
    static bool wait_readable(int fd);
};
