// Decoding of stored entry names into the text the engine shows and extracts under.
#pragma once

#include <QByteArray>
#include <QString>

namespace brindle::archive::entry_name {

// The name as text: UTF-8 when the bytes are valid UTF-8 (flagged names, names taken from the
// Unicode Path extra field, and the unflagged UTF-8 some tools write), CP437 otherwise.
// With backslash_separates (archives made on DOS, Windows or OS/2 hosts) "\" becomes "/".
QString decode(const QByteArray& raw, bool backslash_separates);

// The bytes read as code page 437, the ZIP format's default for unflagged names.
QString from_cp437(const QByteArray& raw);

// Whether archives made on this host system (the "version made by" high byte) separate folders
// with "\" rather than "/".
bool host_uses_backslash(int host_system);

} // namespace brindle::archive::entry_name
