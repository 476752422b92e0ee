// Reading and writing whole files in tests.
#pragma once

#include <QByteArray>
#include <QString>

namespace brindle::test {

// The file's bytes; "<missing>" when it cannot be read, so a missing file never equals content.
QByteArray read_file(const QString& path);
// Writes the bytes, creating the folders above the file; a failure fails the test.
void write_file(const QString& path, const QByteArray& bytes);

// Returns once the file system's clock has moved past the status-change time of the entry at
// path (a file written beside it then has a later one), so a change a test makes next is later
// than what the program noted, whatever the clock's granularity.
void wait_for_clock_past(const QString& path);

} // namespace brindle::test
