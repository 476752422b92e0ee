// The .zip file association: a desktop entry and the default-application line of mimeapps.list.
#pragma once

#include <QString>

namespace brindle::app {

// Makes Brindle the program that opens .zip files: sets application/zip=<app id>.desktop under
// [Default Applications] in $XDG_CONFIG_HOME/mimeapps.list, keeping every other line of that file.
// The entry itself is the installed one when the program in program_folder is installed where the
// desktop finds its entry (<prefix>/share in XDG_DATA_DIRS); otherwise (a build folder)
// $XDG_DATA_HOME/applications/<app id>.desktop, written to start that program. Failures are silent.
void set_zip_association(const QString& program_folder);

// The Exec= value for a program at the given path: the path, quoted and escaped as the Desktop
// Entry rules require when it holds reserved characters, then " %f".
QString desktop_exec_line(const QString& program_path);

// The mimeapps.list text with application/zip pointed at <app id>.desktop.
QString with_zip_default(const QString& mimeapps_text);

} // namespace brindle::app
