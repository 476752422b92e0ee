// The per-user settings store over QSettings INI files.
#include "app/settings_store.h"

#include "app/ini_lines.h"
#include "app/user_folders.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QTemporaryFile>

#include <optional>

using brindle::app::without_unreadable_lines;
using brindle::app::xdg_config_home;

namespace {

// A settings file this large is not ours to parse or rewrite: it reads as empty and is left alone.
constexpr qint64 max_settings_file_size = qint64{ 4 } * 1024 * 1024;

QString group_key(const QString& section, const QString& key)
{
    return section + QLatin1Char('/') + key;
}

// The file's bytes; empty for a missing file, nothing when it cannot be read.
std::optional<QByteArray> read_whole(const QString& path)
{
    QFile file(path);
    if (!file.exists()) {
        return QByteArray();
    }
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return file.read(max_settings_file_size + 1);
}

// Replaces the file in one step (temporary file and rename), so it is never seen half written.
bool write_whole(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

std::unique_ptr<QSettings> open_ini(const QString& path)
{
    auto settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
    settings->setFallbacksEnabled(false);
    return settings;
}

} // namespace

SettingsStore::SettingsStore(const QString& application)
    : m_path(file_path(application))
{
    if (m_path.isEmpty()) {
        return;
    }
    const QFileInfo info(m_path);
    if (info.exists() && (!info.isFile() || info.size() > max_settings_file_size)) {
        return;
    }
    // The damage check runs on the bytes before QSettings parses anything: QSettings reads a
    // file with one bad line as a format error and every key after it as absent.
    const std::optional<QByteArray> content = read_whole(m_path);
    const std::optional<QByteArray> readable = content ? without_unreadable_lines(*content) : std::nullopt;
    if (!readable) {
        m_settings = open_ini(m_path);
        return;
    }
    m_readable_copy = std::make_unique<QTemporaryFile>();
    if (!m_readable_copy->open() || m_readable_copy->write(*readable) != readable->size()
        || !m_readable_copy->flush()) {
        m_readable_copy.reset();
        return; // unreadable after all: defaults, and the file is left alone
    }
    m_settings = open_ini(m_readable_copy->fileName());
}

SettingsStore::~SettingsStore()
{
    flush();
    m_settings.reset(); // before its readable copy goes
}

QString SettingsStore::file_path(const QString& application)
{
    const QString config = xdg_config_home();
    if (config.isEmpty()) {
        return {};
    }
    return config + QStringLiteral("/brindle/") + application + QStringLiteral(".ini");
}

QString SettingsStore::get(const QString& section, const QString& key, const QString& default_value) const
{
    if (!m_settings || m_settings->status() == QSettings::FormatError) {
        return default_value;
    }
    const QVariant value = m_settings->value(group_key(section, key));
    if (!value.isValid()) {
        return default_value;
    }
    // A hand-edited value such as "a, b" parses as a list; join it back into the text it was.
    if (value.typeId() == QMetaType::QStringList) {
        return value.toStringList().join(QStringLiteral(", "));
    }
    if (!value.canConvert<QString>()) {
        return default_value;
    }
    return value.toString();
}

void SettingsStore::save(const QString& section, const QString& key, const QString& text)
{
    if (!m_settings || m_settings->status() == QSettings::FormatError) {
        m_lost_saves = true;
        return; // never overwrite a file we could not parse
    }
    m_settings->setValue(group_key(section, key), text);
    if (m_readable_copy) {
        m_unwritten.append({ group_key(section, key), text });
    }
}

bool SettingsStore::flush()
{
    if (!m_settings) {
        return !m_lost_saves;
    }
    m_settings->sync();
    if (m_settings->status() == QSettings::AccessError) {
        m_lost_saves = true;
    }
    if (m_readable_copy && !m_unwritten.isEmpty()) {
        repair();
        if (!m_unwritten.isEmpty()) {
            m_lost_saves = true;
        }
    }
    return !m_lost_saves;
}

void SettingsStore::repair()
{
    // Read again: another store may have put the file right in the meantime.
    const std::optional<QByteArray> current = read_whole(m_path);
    if (!current || current->size() > max_settings_file_size) {
        return;
    }
    if (const std::optional<QByteArray> readable = without_unreadable_lines(*current)) {
        if (!write_whole(m_path + QStringLiteral(".bak"), *current) || !write_whole(m_path, *readable)) {
            return; // never write over the original without a copy of it
        }
    }
    std::unique_ptr<QSettings> file = open_ini(m_path);
    for (const auto& [key, text] : std::as_const(m_unwritten)) {
        file->setValue(key, text);
    }
    file->sync();
    if (file->status() != QSettings::NoError) {
        return;
    }
    m_unwritten.clear();
    m_settings = std::move(file);
    m_readable_copy.reset();
}

namespace brindle::app {

QString get_setting(const QString& application, const QString& section, const QString& key,
                    const QString& default_value)
{
    return SettingsStore(application).get(section, key, default_value);
}

void save_setting(const QString& application, const QString& section, const QString& key, const QString& text)
{
    SettingsStore(application).save(section, key, text);
}

} // namespace brindle::app
