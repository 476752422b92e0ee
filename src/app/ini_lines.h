// The lines of an INI settings file that QSettings cannot read, found before it parses the file.
#pragma once

#include <QByteArray>

#include <optional>

namespace brindle::app {

// The file's bytes without the lines QSettings could not read, or nothing when every line is
// readable. Lines are cut as QSettings cuts them: at a line break outside double quotes, a
// backslash taking the next byte with it, a ";" outside quotes starting a comment that runs to
// the end of the line. Unreadable: a line that is not valid UTF-8 or holds a NUL byte, a "["
// line without "]", and a line (neither blank nor a comment) without "=" outside quotes. What
// is kept stays byte for byte, so a bad section line leaves the keys below it in the section
// before.
std::optional<QByteArray> without_unreadable_lines(const QByteArray& content);

} // namespace brindle::app
