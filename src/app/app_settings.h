// Loading and saving the options of AppState in application "Tarvo Brindle!", section "data".
#pragma once

#include <QString>

#include <optional>

// Fills AppState from the store, then writes the .zip association and set_extension_flag = "1".
void load_settings();
// Writes the options of AppState back, in their stored text forms.
void save_settings();

// Reading rules of the stored text forms, shared with the windows that read their own keys.
// A flag: "True"/"False" in any letter case, or a number (0 false, any other true).
std::optional<bool> read_flag(const QString& text);
// A whole decimal number (blanks around it allowed).
std::optional<qint64> read_number(const QString& text);
QString flag_text(bool value); // "True" or "False"
