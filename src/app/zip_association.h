// The .zip file association: a desktop entry and the default-application line of mimeapps.list.
#pragma once

#include <QString>

namespace brindle::app {

// Writes $XDG_DATA_HOME/applications/brindle.desktop and sets application/zip=brindle.desktop under
// [Default Applications] in $XDG_CONFIG_HOME/mimeapps.list, keeping every other line of that file.
// Failures are silent.
void set_zip_association();

// The Exec= value for a program at the given path: the path, quoted and escaped as the Desktop
// Entry rules require when it holds reserved characters, then " %f".
QString desktop_exec_line(const QString& program_path);

// The mimeapps.list text with application/zip pointed at brindle.desktop.
QString with_zip_default(const QString& mimeapps_text);

} // namespace brindle::app
