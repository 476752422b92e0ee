// StopSignals: SIGINT, SIGTERM and SIGHUP turned into a request to stop that the run checks.
#pragma once

// A thread of its own takes the signals, so nothing runs in a signal handler. The first stop
// signal is a request: the engine asks between pieces of data whether to stop, so the file being
// written is abandoned and its temporary removed, and a prompt's wait ends. A second stop signal,
// or a run that has not ended a few seconds after the first, ends the process at once with
// forced_status, whatever system call it waits in.
class StopSignals
{
public:
    // Called first thing, before any other thread is started.
    static void install(int forced_status);
    static bool requested();
    // Waits until fd has input; false when a stop was requested (before or during the wait) or
    // the wait failed.
    static bool wait_readable(int fd);
};
