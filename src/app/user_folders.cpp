// The per-user XDG base folders.
#include "app/user_folders.h"

#include <QDir>

namespace {

QString from_env(const char* name, const QString& fallback_below_home)
{
    const QString value = qEnvironmentVariable(name);
    // An unset variable and an empty one both read as an empty string, so either takes the
    // fallback.
    if (!value.isEmpty() && QDir::isAbsolutePath(value)) {
        // Cleaning turns "/data/cfg/" into "/data/cfg"; set_zip_association adds its own "/" and
        // matches list paths by that prefix.
        return QDir::cleanPath(value);
    }
    const QString home = QDir::homePath();
    if (home.isEmpty()) {
        return {};
    }
    // A home of "/" joins to "//.cache", which cleaning reduces to "/.cache".
    return QDir::cleanPath(home + QLatin1Char('/') + fallback_below_home);
}

} // namespace

namespace brindle::app {

QString xdg_config_home()
{
    return from_env("XDG_CONFIG_HOME", QStringLiteral(".config"));
}

QString xdg_data_home()
{
    return from_env("XDG_DATA_HOME", QStringLiteral(".local/share"));
}

QString xdg_cache_home()
{
    return from_env("XDG_CACHE_HOME", QStringLiteral(".cache"));
}

} // namespace brindle::app
