// Reading and writing whole files in tests.
#pragma once

#include <QByteArray>
#include <QString>

namespace brindle::test {

// The file's bytes; "<missing>" when it cannot be read, so a missing file never equals content.
QByteArray read_file(const QString& path);
// Writes the bytes, creating the folders above the file; a failure fails the test.
void write_file(const QString& path, const QByteArray& bytes);

} // namespace brindle::test
