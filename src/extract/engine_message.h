// The extraction window's answer to the engine's messages.
#pragma once

#include <QString>

class QWidget;

namespace brindle::extract {

// Answers one message_event of the extraction engine. The reply starts at -1 (no answer):
// kinds 0 and 1 are titled as requests, 2 to 7, 10 and 11 as errors, 12 as a warning and any
// other kind except 13 as an alert; kind 13 keeps its title. Kind 8 (file exists) asks the
// overwrite prompt, unless Yes-to-All was pressed earlier in the run, and replies with
// AppState.overwrite_answer. Kind 9 (password needed) replies 1 and sets
// AppState.password_requested; the run shows the password prompt once the action has returned.
void answer_engine_message(QWidget* owner, qint32 kind, const QString& text, QString& title, qint32& reply);

} // namespace brindle::extract
