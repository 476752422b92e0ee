// The per-user settings store: application, section, key, text value, one INI file per application.
#pragma once

#include <QList>
#include <QString>

#include <memory>
#include <utility>

class QSettings;
class QTemporaryFile;

// An open view of one application's INI file ($XDG_CONFIG_HOME/brindle/<application>.ini).
// Reading never fails: a missing, unreadable or oversized file reads as empty, so every key yields
// its default. A file with lines QSettings cannot read (see without_unreadable_lines) is read
// without them: every other key keeps its stored value. The first save over such a file first
// keeps the file as it was in "<application>.ini.bak" beside it, then writes every readable key
// with the saved values; without that copy nothing is written. Writing is silent on failure and
// never damages the existing file (QSettings writes through a temporary file and a rename).
// Values are plain text and read back exactly as written.
class SettingsStore
{
public:
    explicit SettingsStore(const QString& application);
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    QString get(const QString& section, const QString& key, const QString& default_value) const;
    void save(const QString& section, const QString& key, const QString& text);

    // Writes pending values to disk now (also done when the store goes away). False when a value
    // saved through this store has not reached the file (the file or its folder cannot be
    // written, or is no file); the values stay readable from the store.
    bool flush();

    // Where the file of an application lives.
    static QString file_path(const QString& application);

private:
    // Puts the file right: keeps the damaged file as .bak, writes it back without its unreadable
    // lines, then the values saved since it was read; from then on the store works on the file.
    void repair();

    QString m_path;
    std::unique_ptr<QTemporaryFile> m_readable_copy; // the damaged file's readable lines
    std::unique_ptr<QSettings> m_settings; // null when the file must not be read or written
    // Values saved while m_settings works on the readable copy, in order, for repair().
    QList<std::pair<QString, QString>> m_unwritten;
    bool m_lost_saves = false; // a save that did not reach the file
};

namespace brindle::app {

QString get_setting(const QString& application, const QString& section, const QString& key,
                    const QString& default_value);
void save_setting(const QString& application, const QString& section, const QString& key, const QString& text);

} // namespace brindle::app
