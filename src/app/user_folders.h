// The per-user XDG base folders, read from the environment at each call (tests redirect them).
#pragma once

#include <QString>

namespace brindle::app {

// $XDG_CONFIG_HOME, else $HOME/.config; no trailing "/". Relative XDG values are ignored,
// as the XDG base directory rules require.
QString xdg_config_home();
// $XDG_DATA_HOME, else $HOME/.local/share.
QString xdg_data_home();
// $XDG_CACHE_HOME, else $HOME/.cache; empty when neither can be had.
QString xdg_cache_home();

} // namespace brindle::app
