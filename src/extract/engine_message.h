// The extraction window's answer to the engine's messages.
#pragma once

#include "extract/overwrite_prompt.h"
#include "extract/password_prompt.h"

#include <QString>

#include <functional>
#include <optional>

class QWidget;

// What one extraction run remembers between the engine's messages. The extraction window owns it
// and starts it afresh for every run.
struct RunAnswers
{
    // The last answer given to an overwrite prompt in this run; Yes-to-All stops the asking.
    std::optional<OverwritePrompt::Answer> overwrite;
    // Asks the user for the current entry's password (after_wrong: the last one was wrong) and,
    // when one was typed, gives it to the engine; returns how the prompt was left. Unset: every
    // entry that needs a password is skipped.
    std::function<PasswordPrompt::Choice(bool after_wrong)> give_password;
    // Set by "Skip All": every later entry that needs a password is skipped without asking.
    bool skip_passwords = false;
};

namespace brindle::extract {

// Answers one message_event of the extraction engine. The reply starts at -1 (no answer):
// kinds 0 and 1 are titled as requests, 2 to 7, 10 and 11 as errors, 12 as a warning and any
// other kind except 13 as an alert; kind 13 keeps its title. A file-exists message asks the
// overwrite prompt, unless Yes-to-All was pressed earlier in the run, and replies with its answer
// (a prompt closed by Escape or its close box answers no).
// A password-needed message (value1 1 after a wrong password) asks through run.give_password and
// replies yes when a password was given, so the engine tries it, else 1 (noted: skipped); after a
// Skip All in the run it replies 1 without asking.
void answer_engine_message(QWidget* owner, RunAnswers& run, qint32 kind, qint32 value1, const QString& text,
                           QString& title, qint32& reply);

} // namespace brindle::extract
