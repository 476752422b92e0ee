// The .zip file association in the user's XDG folders.
#include "app/zip_association.h"

#include "app/mimeapps_lists.h"
#include "app/product_info.h"
#include "app/user_folders.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

using brindle::app::desktop_exec_line;
using brindle::app::user_default_application;
using brindle::app::xdg_config_home;
using brindle::app::xdg_data_home;
namespace product_info = brindle::app::product_info;

namespace {

const QString zip_key = QStringLiteral("application/zip");
const QString default_group = QStringLiteral("[Default Applications]");
const QString desktop_file_name = product_info::app_id + QStringLiteral(".desktop");

// The first line of the entry written into the user's folder: it marks the entry as one this
// program may replace, or remove once an installed entry takes its place.
const QString written_marker = QStringLiteral("# Written by Brindle for the program it starts.\n");

constexpr qint64 max_mimeapps_size = qint64{ 4 } * 1024 * 1024;

bool write_atomically(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).path());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    file.write(content);
    return file.commit();
}

// Escapes a value as a Desktop Entry string: backslash and control characters.
QString escape_desktop_string(const QString& value)
{
    QString out;
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '\\':
            out += QStringLiteral("\\\\");
            break;
        case '\n':
            out += QStringLiteral("\\n");
            break;
        case '\t':
            out += QStringLiteral("\\t");
            break;
        case '\r':
            out += QStringLiteral("\\r");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// The folders the desktop searches for applications/ besides the user's own.
QStringList xdg_data_dirs()
{
    QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dirs.isEmpty()) {
        dirs = QStringLiteral("/usr/local/share:/usr/share");
    }
    QStringList clean;
    for (const QString& dir : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        clean << QDir::cleanPath(dir);
    }
    return clean;
}

// An installed program (<prefix>/bin/brindle) has its entry in <prefix>/share/applications; it
// serves when the desktop looks in that share folder.
bool installed_entry_is_found(const QString& program_folder)
{
    const QString share = QDir::cleanPath(program_folder + QStringLiteral("/../share"));
    return QFileInfo::exists(share + QStringLiteral("/applications/") + desktop_file_name)
        && xdg_data_dirs().contains(share);
}

bool written_by_us(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.readLine(256) == written_marker.toUtf8();
}

// The entry for a program that is not installed where the desktop finds it (a build folder): it
// starts that program, with the icon from beside it when there is one.
QString entry_for(const QString& program_folder)
{
    QString entry = written_marker
        + QStringLiteral("[Desktop Entry]\n"
                         "Type=Application\n"
                         "Name=")
        + product_info::product_name
        + QStringLiteral("\n"
                         "Comment=ZIP File\n"
                         "MimeType=application/zip;\n"
                         "Categories=Utility;Archiving;Compression;\n"
                         "Exec=")
        + desktop_exec_line(program_folder + QStringLiteral("/brindle")) + QStringLiteral("\n");
    const QString icon = QDir::cleanPath(program_folder + QStringLiteral("/../share/icons/hicolor/scalable/apps/")
                                         + product_info::app_id + QStringLiteral(".svg"));
    if (QFileInfo::exists(icon)) {
        entry += QStringLiteral("Icon=") + escape_desktop_string(icon) + QLatin1Char('\n');
    }
    return entry + QStringLiteral("Terminal=false\n");
}

// Whether Brindle takes the .zip default from the user's current one ("" for none): when it never
// set one, or the user's is none, Brindle's own or what Brindle set last; any other is a choice
// the user made since.
bool takes_zip_default(const QString& user_default, const std::optional<QString>& previously_set)
{
    return !previously_set || user_default.isEmpty() || user_default == desktop_file_name
        || user_default == *previously_set;
}

} // namespace

namespace brindle::app {

QString desktop_exec_line(const QString& program_path)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    bool needs_quotes = false;
    for (const QChar c : program_path) {
        if (reserved.contains(c)) {
            needs_quotes = true;
            break;
        }
    }
    QString arg;
    if (needs_quotes) {
        arg = QStringLiteral("\"");
        for (const QChar c : program_path) {
            if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\')) {
                arg += QLatin1Char('\\');
            }
            arg += c;
        }
        arg += QLatin1Char('"');
    } else {
        arg = program_path;
    }
    arg.replace(QLatin1Char('%'), QStringLiteral("%%")); // field codes start with %
    return escape_desktop_string(arg) + QStringLiteral(" %f");
}

QString with_zip_default(const QString& mimeapps_text)
{
    QStringList lines;
    if (!mimeapps_text.isEmpty()) {
        lines = mimeapps_text.split(QLatin1Char('\n'));
    }
    const bool had_final_newline = mimeapps_text.endsWith(QLatin1Char('\n'));
    if (had_final_newline) {
        lines.removeLast();
    }
    const QString wanted = zip_key + QLatin1Char('=') + desktop_file_name;

    qsizetype group_start = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines.at(i).trimmed() == default_group) {
            group_start = i;
            break;
        }
    }
    if (group_start < 0) {
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty()) {
            lines.append(QString());
        }
        lines.append(default_group);
        lines.append(wanted);
    } else {
        qsizetype end = group_start + 1;
        while (end < lines.size() && !lines.at(end).trimmed().startsWith(QLatin1Char('['))) {
            ++end;
        }
        bool replaced = false;
        for (qsizetype i = group_start + 1; i < end; ++i) {
            const QString key = lines.at(i).section(QLatin1Char('='), 0, 0).trimmed();
            if (key == zip_key) {
                if (!replaced) {
                    lines[i] = wanted;
                    replaced = true;
                } else {
                    lines.removeAt(i);
                    --i;
                    --end;
                }
            }
        }
        if (!replaced) {
            lines.insert(group_start + 1, wanted);
        }
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

std::optional<QString> set_zip_association(const QString& program_folder, const std::optional<QString>& previously_set)
{
    const QString data = xdg_data_home();
    const QString config = xdg_config_home();
    if (data.isEmpty() || config.isEmpty()) {
        return std::nullopt;
    }

    const QString user_entry = data + QStringLiteral("/applications/") + desktop_file_name;
    if (installed_entry_is_found(program_folder)) {
        // The installed entry serves; one written for a build folder earlier would hide it.
        if (written_by_us(user_entry)) {
            QFile::remove(user_entry);
        }
    } else if (!QFileInfo::exists(user_entry) || written_by_us(user_entry)) {
        // An entry of the same name that the user wrote is theirs to keep.
        write_atomically(user_entry, entry_for(program_folder).toUtf8());
    }

    const UserDefault current = user_default_application(zip_key);
    if (!takes_zip_default(current.desktop_id, previously_set)) {
        return std::nullopt; // the user chose another program since Brindle set itself
    }
    // The list that sets the user's default is the one to change, so that no list before it
    // hides the change; the older lists in the data folder come after the config folder's.
    const QString list_path
        = current.list.startsWith(config + QLatin1Char('/')) ? current.list : config + QStringLiteral("/mimeapps.list");
    QString text;
    QFile existing(list_path);
    if (existing.exists()) {
        // A list we cannot read whole is left as it is rather than rewritten without its lines.
        if (existing.size() > max_mimeapps_size || !existing.open(QIODevice::ReadOnly)) {
            return std::nullopt;
        }
        text = QString::fromUtf8(existing.readAll());
        existing.close();
    }
    const QString updated = with_zip_default(text);
    if (updated != text && !write_atomically(list_path, updated.toUtf8())) {
        return std::nullopt;
    }
    return desktop_file_name;
}

} // namespace brindle::app
