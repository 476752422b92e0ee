// Reading the desktop's default applications from the user's mimeapps.list files.
#include "app/mimeapps_lists.h"

#include "app/user_folders.h"

#include <QFile>

using brindle::app::default_in_list;
using brindle::app::xdg_config_home;
using brindle::app::xdg_data_home;

namespace {

// A list this large is no list the desktop wrote: it is not read.
constexpr qint64 max_list_size = qint64{ 4 } * 1024 * 1024;

QString read_list(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > max_list_size) {
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

// The desktops of this session, as the lists' names spell them: "ubuntu:GNOME" gives ubuntu, gnome.
QStringList current_desktops()
{
    QStringList desktops;
    const QStringList names = qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString& name : names) {
        desktops << name.trimmed().toLower();
    }
    return desktops;
}

} // namespace

namespace brindle::app {

QStringList user_mimeapps_lists()
{
    const QStringList desktops = current_desktops();
    QStringList lists;
    for (const QString& folder : { xdg_config_home(), xdg_data_home() + QStringLiteral("/applications") }) {
        if (folder.startsWith(QLatin1Char('/'))) {
            for (const QString& desktop : desktops) {
                lists << folder + QLatin1Char('/') + desktop + QStringLiteral("-mimeapps.list");
            }
            lists << folder + QStringLiteral("/mimeapps.list");
        }
    }
    return lists;
}

UserDefault user_default_application(const QString& mime_type)
{
    for (const QString& list : user_mimeapps_lists()) {
        const QString id = default_in_list(read_list(list), mime_type);
        if (!id.isEmpty()) {
            return UserDefault{ list, id };
        }
    }
    return {};
}

QString default_in_list(const QString& mimeapps_text, const QString& mime_type)
{
    bool in_defaults = false;
    for (const QString& raw : mimeapps_text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            in_defaults = line == QLatin1String("[Default Applications]");
            continue;
        }
        if (!in_defaults || line.startsWith(QLatin1Char('#'))) {
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0 || line.left(equals).trimmed() != mime_type) {
            continue;
        }
        // The first key of a group counts, as with with_zip_default's edit.
        const QStringList ids = line.mid(equals + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (const QString& id : ids) {
            if (!id.trimmed().isEmpty()) {
                return id.trimmed();
            }
        }
        return {};
    }
    return {};
}

} // namespace brindle::app
