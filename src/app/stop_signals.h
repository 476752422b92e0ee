// Stop requests from outside (SIGTERM, SIGINT, SIGHUP) turned into bytes on a pipe; Qt-free.
#pragma once

#include <vector>

namespace brindle::app {

// Installs handlers for SIGTERM, SIGINT and SIGHUP in place of their default action (ending the
// process at once). A handler only writes the signal's number as one byte to a pipe, which is
// async-signal-safe; the program reads the pipe in its event loop and stops in its own time.
// Returns the pipe's read end (non-blocking, close-on-exec), the same on every later call; -1
// when no pipe could be made, and then the signals keep their default action.
int install_stop_signal_pipe();

// The signals written to the pipe since the last call, oldest first; empty when none.
std::vector<int> take_stop_signals(int read_end);

} // namespace brindle::app
