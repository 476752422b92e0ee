// The extraction window's answer to the engine's messages.
#include "extract/engine_message.h"

#include "archive/facade/unzip_engine.h"

namespace {

// A kind this window leaves untitled; the engine itself never raises it.
constexpr qint32 kind_ignored = 13;

// The reply to a file-exists message: the user's answer, asked unless Yes-to-All was given
// earlier in the run. A prompt closed without a button answers no, whatever came before it.
qint32 answer_file_exists(QWidget* owner, RunAnswers& run, const QString& text)
{
    if (run.overwrite != OverwritePrompt::Answer::yes_to_all) {
        run.overwrite = OverwritePrompt::ask(owner, text);
    }
    return OverwritePrompt::engine_reply(*run.overwrite);
}

// The reply to a password-needed message: yes when the user gave a password to try, noted (the
// entry is skipped) otherwise. Skip All is kept for the rest of the run.
qint32 answer_password_needed(RunAnswers& run, bool after_wrong)
{
    if (run.skip_passwords || !run.give_password) {
        return UnzipEngine::reply_noted;
    }
    const PasswordPrompt::Choice choice = run.give_password(after_wrong);
    if (choice == PasswordPrompt::Choice::skip_all) {
        run.skip_passwords = true;
    }
    return choice == PasswordPrompt::Choice::password ? UnzipEngine::reply_yes : UnzipEngine::reply_noted;
}

} // namespace

namespace brindle::extract {

void answer_engine_message(QWidget* owner, RunAnswers& run, qint32 kind, qint32 value1, const QString& text,
                           QString& title, qint32& reply)
{
    reply = -1;
    switch (kind) {
    case 0:
    case 1:
        title = QStringLiteral("DynaZIP VBX Shell Request!");
        break;
    case UnzipEngine::message_error:
    // The other error kinds of the message protocol, which this engine does not raise, alike.
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 10:
    case 11:
        title = QStringLiteral("zzzz1 DynaZIP VBX Shell Error!");
        break;
    case UnzipEngine::message_file_exists:
        reply = answer_file_exists(owner, run, text);
        break;
    case UnzipEngine::message_password_needed:
        reply = answer_password_needed(run, value1 != 0);
        break;
    case UnzipEngine::message_warning:
        title = QStringLiteral("zzzz2 DynaZIP VBX Shell Warning!");
        break;
    case kind_ignored:
        break;
    default:
        title = QStringLiteral("zzzz4 DynaZIP VBX Shell Alert!");
        break;
    }
}

} // namespace brindle::extract
