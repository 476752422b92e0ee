// The extraction window's answer to the engine's messages.
#include "extract/engine_message.h"

#include "app/app_state.h"
#include "app/dialogs.h"
#include "extract/overwrite_prompt.h"

using brindle::app::app_state;
using brindle::extract::answer_engine_message;
namespace dialogs = brindle::app::dialogs;

namespace {

constexpr qint32 kind_file_exists = 8;
constexpr qint32 kind_password_needed = 9;
constexpr qint32 kind_ignored = 13;

void ask_overwrite(QWidget* owner, const QString& text)
{
    if (app_state().overwrite_answer == OverwritePrompt::answer_yes_to_all) {
        return;
    }
    OverwritePrompt prompt(text, owner);
    dialogs::exec_modal(prompt);
}

} // namespace

namespace brindle::extract {

void answer_engine_message(QWidget* owner, qint32 kind, const QString& text, QString& title, qint32& reply)
{
    reply = -1;
    switch (kind) {
    case 0:
    case 1:
        title = QStringLiteral("DynaZIP VBX Shell Request!");
        break;
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 10:
    case 11:
        title = QStringLiteral("zzzz1 DynaZIP VBX Shell Error!");
        break;
    case kind_file_exists:
        ask_overwrite(owner, text);
        reply = app_state().overwrite_answer;
        break;
    case kind_password_needed:
        reply = 1;
        app_state().password_requested = true;
        break;
    case 12:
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
