// The .zip file association in the user's XDG folders.
#include "app/zip_association.h"

#include "app/product_info.h"
#include "app/user_folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>

using brindle::app::xdg_config_home;
using brindle::app::xdg_data_home;
namespace product_info = brindle::app::product_info;

namespace {

const QString zip_key = QStringLiteral("application/zip");
const QString default_group = QStringLiteral("[Default Applications]");
const QString desktop_file_name = QStringLiteral("brindle.desktop");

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

void set_zip_association()
{
    const QString data = xdg_data_home();
    const QString config = xdg_config_home();
    if (data.isEmpty() || config.isEmpty()) {
        return;
    }

    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/brindle");
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=")
        + product_info::product_name
        + QStringLiteral("\n"
                         "Comment=ZIP File\n"
                         "MimeType=application/zip;\n"
                         "Exec=")
        + desktop_exec_line(program) + QStringLiteral("\nTerminal=false\n");
    write_atomically(data + QStringLiteral("/applications/") + desktop_file_name, entry.toUtf8());

    const QString list_path = config + QStringLiteral("/mimeapps.list");
    QString text;
    QFile existing(list_path);
    if (existing.exists()) {
        // A list we cannot read whole is left as it is rather than rewritten without its lines.
        if (existing.size() > max_mimeapps_size || !existing.open(QIODevice::ReadOnly)) {
            return;
        }
        text = QString::fromUtf8(existing.readAll());
        existing.close();
    }
    const QString updated = with_zip_default(text);
    if (updated != text) {
        write_atomically(list_path, updated.toUtf8());
    }
}

} // namespace brindle::app
