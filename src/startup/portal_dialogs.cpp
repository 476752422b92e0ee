// Asking Qt for the desktop's own file dialogs, shown through the XDG desktop portal.
#include "startup/portal_dialogs.h"

#include <QByteArray>
#include <QFileInfo>
#include <QString>

namespace {

const char* const theme_variable = "QT_QPA_PLATFORMTHEME";

// The session bus the portal would answer on: the one named, or the user's standard one.
bool session_bus_reachable()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        return true;
    }
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

} // namespace

namespace brindle::startup {

bool request_portal_dialogs()
{
    if (!qEnvironmentVariableIsEmpty(theme_variable) || !session_bus_reachable()) {
        return false;
    }
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.startsWith("offscreen") || platform.startsWith("minimal")) {
        return false;
    }
    return qputenv(theme_variable, "xdgdesktopportal");
}

void forget_portal_request(bool requested)
{
    if (requested) {
        qunsetenv(theme_variable);
    }
}

} // namespace brindle::startup
