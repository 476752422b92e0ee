// The .zip file association: a desktop entry and the default-application line of mimeapps.list.
#pragma once

#include <QString>

#include <optional>

namespace brindle::app {

// Makes Brindle the program that opens .zip files, unless the user has chosen another one since
// Brindle last did so. previously_set is the desktop id this program set as the default at an
// earlier start (the settings keep it), or nothing when it never set one.
//
// The user's default is the first one the user's mimeapps.list files name for application/zip
// (user_default_application). Brindle takes the default when it never set one before, or when
// the user's default is none, Brindle's own <app id>.desktop, or previously_set; then it sets
// application/zip=<app id>.desktop under [Default Applications] in the list that holds the user's
// default when that is one of $XDG_CONFIG_HOME's (a desktop's own list there comes first), else
// in $XDG_CONFIG_HOME/mimeapps.list, keeping every other line of the file. Any other default is
// the user's later choice, and stays.
//
// The entry itself is the installed one when the program in program_folder is installed where the
// desktop finds its entry (<prefix>/share in XDG_DATA_DIRS); otherwise (a build folder)
// $XDG_DATA_HOME/applications/<app id>.desktop, written to start that program; it is written
// either way, so Brindle stays among the programs offered for .zip files.
//
// Returns the desktop id that the user's lists now give as the default when it is Brindle's,
// else nothing (the user's choice was kept, or the list could not be written). Failures are silent.
std::optional<QString> set_zip_association(const QString& program_folder, const std::optional<QString>& previously_set);

// The Exec= value for a program at the given path: the path, quoted and escaped as the Desktop
// Entry rules require when it holds reserved characters, then " %f".
QString desktop_exec_line(const QString& program_path);

// The mimeapps.list text with application/zip pointed at <app id>.desktop.
QString with_zip_default(const QString& mimeapps_text);

} // namespace brindle::app
