// Asking Qt for the desktop's own file dialogs, shown through the XDG desktop portal.
#pragma once

namespace brindle::startup {

// Before the QApplication is made. Unless the user or the desktop named a Qt platform theme
// (QT_QPA_PLATFORMTHEME), or there is no session bus to reach a portal on, or the platform shows
// nothing on a screen (offscreen, minimal), asks for Qt's desktop-portal theme: its file dialogs
// are the desktop's own, shown by the portal, wherever a portal answers; where none does (or the
// theme is not installed) Qt goes on with the theme it would have taken and its own dialog.
// Returns whether it asked.
bool request_portal_dialogs();

// After the QApplication is made, with what request_portal_dialogs returned: takes the request
// out of the environment again, so that the programs Brindle starts (a file manager, an
// installer) get the user's own.
void forget_portal_request(bool requested);

} // namespace brindle::startup
