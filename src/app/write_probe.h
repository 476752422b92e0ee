// Why a file cannot be written: the system's own reason, found by trying.
#pragma once

#include <QString>

namespace brindle::app {

// Tries what writing the file through a temporary file and a rename needs (its folders made, a
// new file in its folder, as many bytes as the file holds, at least 4 KB, written and synced) and
// returns the system's text for the first step that fails ("Read-only file system", "Not a
// directory", "No space left on device"), or "" when every step succeeds. Leaves nothing behind
// but the folders it made.
QString why_unwritable(const QString& file_path);

} // namespace brindle::app
