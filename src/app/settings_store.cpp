// The per-user settings store over QSettings INI files.
#include "app/settings_store.h"

#include "app/user_folders.h"

#include <QFileInfo>
#include <QSettings>

using brindle::app::xdg_config_home;

namespace {

// A settings file this large is not ours to parse or rewrite: it reads as empty and is left alone.
constexpr qint64 max_settings_file_size = qint64{ 4 } * 1024 * 1024;

QString group_key(const QString& section, const QString& key)
{
    return section + QLatin1Char('/') + key;
}

} // namespace

SettingsStore::SettingsStore(const QString& application)
{
    const QString path = file_path(application);
    if (path.isEmpty()) {
        return;
    }
    const QFileInfo info(path);
    if (info.exists() && (!info.isFile() || info.size() > max_settings_file_size)) {
        return;
    }
    m_settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
    m_settings->setFallbacksEnabled(false);
}

SettingsStore::~SettingsStore()
{
    flush();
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
        return; // never overwrite a file we could not parse
    }
    m_settings->setValue(group_key(section, key), text);
}

void SettingsStore::flush()
{
    if (m_settings) {
        m_settings->sync();
    }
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
