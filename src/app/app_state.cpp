// The single AppState instance.
#include "app/app_state.h"

namespace brindle::app {

AppState& app_state()
{
    static AppState state;
    return state;
}

} // namespace brindle::app

std::optional<FormStyle> AppState::form_style_window() const
{
    // A stored 2 or -1 falls to the default and so names no window.
    switch (form_style) {
    case static_cast<int>(FormStyle::simple):
        return FormStyle::simple;
    case static_cast<int>(FormStyle::advanced):
        return FormStyle::advanced;
    default:
        return std::nullopt;
    }
}

QByteArray AppState::current_name_charset()
{
    // The check runs only here: going to another archive and back between two calls keeps the
    // choice.
    if (name_charset_archive != current_zipfile) {
        name_charset.clear();
        name_charset_archive.clear();
    }
    return name_charset;
}
