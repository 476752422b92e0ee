// Loading and saving the options of AppState in application "Tarvo Brindle!", section "data".
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class SettingsStore;

namespace brindle::app {

// Why the settings cannot be kept: the settings file, and the system's reason ("" when none
// could be found).
struct SettingsWriteFailure
{
    QString file;
    QString reason;
};

// Fills AppState from the store, then writes the .zip association (see set_zip_association; the
// desktop id it set is kept in key zip_default_written) and set_extension_flag = "1". Returns
// why those keys could not be written to the settings file, when they could not: the settings
// then live in AppState for this run.
std::optional<SettingsWriteFailure> load_settings();
// Writes the options of AppState back, in their stored text forms.
void save_settings();

// Reading rules of the stored text forms, shared with the windows that read their own keys.
// A flag: "True"/"False" in any letter case, or a number (0 false, any other true).
std::optional<bool> read_flag(const QString& text);
// A whole decimal number (blanks around it allowed).
std::optional<qint64> read_number(const QString& text);
QString flag_text(bool value); // "True" or "False"

// A list kept in one section as a count key and the item keys prefix + 1 to prefix + count.
// A count that is no number or negative reads as an empty list; an absent item reads as "".
// Reading stops at the first absent item past the 100,000th, so a damaged count cannot make
// it read forever.
QStringList read_numbered_list(const SettingsStore& store, const QString& section, const QString& count_key,
                               const QString& item_prefix);
// Writes the count, then every item. Items beyond the count from a longer list are left as they are.
void write_numbered_list(SettingsStore& store, const QString& section, const QString& count_key,
                         const QString& item_prefix, const QStringList& items);

} // namespace brindle::app
