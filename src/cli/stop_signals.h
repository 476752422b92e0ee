// StopSignals: SIGINT, SIGTERM and SIGHUP turned into a request to stop that the run checks.
#pragma once

// The handler only records the signal (async-signal-safe); the engine asks between pieces of
// data whether to stop, so the file being written is abandoned and its temporary removed. Ordinary
// system calls restart after the handler; a prompt waiting at poll() wakes up and sees the request.
class StopSignals
{
public:
    static void install();
    static bool requested();
};
