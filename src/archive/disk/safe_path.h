// SafePath: an entry name turned into folder and file names that stay inside the destination.
#pragma once

#include "archive/engine_error.h"

#include <QString>
#include <QStringList>

struct SafePath
{
    QStringList folders; // folders below the destination, outermost first
    QString leaf; // the file's own name; empty for a folder entry
    // A leading "/" or drive prefix was dropped to keep the entry inside, or a control character
    // (0x00 to 0x1F, 0x7F) became "_".
    bool renamed = false;
    brindle::archive::engine_error::Code error = brindle::archive::engine_error::ok;

    // Builds the path for an entry name ("/" between folders). A ".." that would climb above the
    // destination is refused (unsafe_path); "." parts and empty parts are dropped; a ".." inside
    // the name cancels the folder before it. With junk_folders only the last part is kept.
    // Control characters become "_".
    static SafePath from_entry_name(const QString& name, bool is_directory, bool junk_folders);

    // The path relative to the destination, "/" between parts.
    QString relative() const;
};
