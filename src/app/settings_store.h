// The per-user settings store: application, section, key, text value, one INI file per application.
#pragma once

#include <QString>

#include <memory>

class QSettings;

// An open view of one application's INI file ($XDG_CONFIG_HOME/brindle/<application>.ini).
// Reading never fails: a missing, damaged, unreadable or oversized file reads as empty, so every
// key yields its default. Writing is silent on failure and never damages the existing file
// (QSettings writes through a temporary file and a rename). Values are plain text and read back
// exactly as written.
class SettingsStore
{
public:
    explicit SettingsStore(const QString& application);
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    QString get(const QString& section, const QString& key, const QString& default_value) const;
    void save(const QString& section, const QString& key, const QString& text);

    // Writes pending values to disk now (also done when the store goes away).
    void flush();

    // Where the file of an application lives.
    static QString file_path(const QString& application);

private:
    std::unique_ptr<QSettings> m_settings; // null when the file must not be read or written
};

namespace brindle::app {

QString get_setting(const QString& application, const QString& section, const QString& key,
                    const QString& default_value);
void save_setting(const QString& application, const QString& section, const QString& key, const QString& text);

} // namespace brindle::app
