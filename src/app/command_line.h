// The command-line text: everything after the program's name, as one string.
#pragma once

#include <QString>

namespace brindle::app {

// The program's arguments (as Qt leaves them after taking its own options) joined with single
// blanks, so both `brindle "My Archive.zip"` and an unquoted `brindle My Archive.zip` name one
// archive. Empty when there are none.
QString command_line_text();

// Replaces the text for the rest of the process (tests).
void set_command_line_text(const QString& text);

} // namespace brindle::app
