// CommandScope: marks one command of the mode windows as under way; a second one does nothing.
#pragma once

#include <functional>

// The mode windows let pending events run inside their commands (the file dialog, the folder
// chooser, the extraction, the build of the other mode's window during a switch). A second click,
// or a request queued before the first command started, is delivered there and would start a
// second command inside the first: two runs, two switches, a window closed twice. So one mark
// serves every command of both windows: the first scope to be made takes it and keeps it until
// it goes out of scope; a scope made while the mark is taken gets nothing.
class CommandScope
{
public:
    CommandScope();
    ~CommandScope();
    CommandScope(const CommandScope&) = delete;
    CommandScope& operator=(const CommandScope&) = delete;

    // True when this scope took the mark: its command may run.
    bool took_mark() const { return m_took_mark; }

    // True while some command holds the mark.
    static bool command_under_way();

    // A handler that runs `body` inside a scope, and does nothing while another command is under way.
    static std::function<void()> guarded(std::function<void()> body);

private:
    bool m_took_mark = false;
};
