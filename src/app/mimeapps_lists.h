// Reading the desktop's default applications from the user's mimeapps.list files.
#pragma once

#include <QString>
#include <QStringList>

namespace brindle::app {

// The mimeapps.list files that hold the user's own choices of default applications, highest
// precedence first: for each desktop named in $XDG_CURRENT_DESKTOP (in its order, lower case)
// $XDG_CONFIG_HOME/<desktop>-mimeapps.list, then $XDG_CONFIG_HOME/mimeapps.list, then the same
// two forms in $XDG_DATA_HOME/applications (the older place). The desktop also reads the lists
// in $XDG_CONFIG_DIRS and $XDG_DATA_DIRS/applications after these, but those hold the system's
// defaults, which no user chose.
QStringList user_mimeapps_lists();

// Where the user's default application for a MIME type is set.
struct UserDefault
{
    QString list; // the first of user_mimeapps_lists() that sets one; "" when none does
    QString desktop_id; // the first desktop id it names ("ark.desktop"); "" when none
};

// The user's default application for mime_type, as the desktop finds it in the user's lists.
UserDefault user_default_application(const QString& mime_type);

// The first desktop id that the [Default Applications] group of a mimeapps.list text names for
// mime_type ("a.desktop;b.desktop;" gives "a.desktop"); "" when the group does not name one.
QString default_in_list(const QString& mimeapps_text, const QString& mime_type);

} // namespace brindle::app
