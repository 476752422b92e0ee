// Helpers for tests that drive a mode window.
#include "common/mode_window_fixture.h"

#include "app/app_settings.h"
#include "app/app_state.h"

#include <QDir>

using brindle::app::app_state;
using brindle::app::load_settings;

namespace brindle::test {

void start_mode_window_state()
{
    AppState& s = app_state();
    s.app_path = QDir::homePath() + QLatin1Char('/');
    s.last_folder = QDir::homePath() + QStringLiteral("/Brindle_unzipfolder/");
    QDir().mkpath(s.last_folder);
    s.temp_unzip_folder = qEnvironmentVariable("XDG_CACHE_HOME") + QStringLiteral("/Brindle_tempunzip/");
    load_settings();
    s.welcome_check_done = true;
}

} // namespace brindle::test
