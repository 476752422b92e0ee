// CommandScope: one command of the mode windows at a time.
#include "ui/command_scope.h"

#include <utility>

namespace {

// One program, one user: a single mark for every window of the process.
bool g_command_under_way = false;

} // namespace

CommandScope::CommandScope()
{
    if (!g_command_under_way) {
        g_command_under_way = true;
        m_took_mark = true;
    }
}

CommandScope::~CommandScope()
{
    if (m_took_mark) {
        g_command_under_way = false;
    }
}

bool CommandScope::command_under_way()
{
    return g_command_under_way;
}

std::function<void()> CommandScope::guarded(std::function<void()> body)
{
    return [body = std::move(body)] {
        const CommandScope scope;
        if (scope.took_mark()) {
            body();
        }
    };
}
