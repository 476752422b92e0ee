// brindle-bench-window: one extraction run of the real extraction window, offscreen, as "UnZIP!"
// starts it, for timing against brindle-unzip on the same archive. Run by hand or by
// bench/window_run.py, never by CI:
//   brindle-bench-window ARCHIVE FOLDER
// Existing files are overwritten and folder names kept, as `brindle-unzip -o -d FOLDER` does.
#include "app/app_state.h"
#include "archive/facade/unzip_engine.h"
#include "extract/extraction_run.h"
#include "ui/window_font.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

using brindle::app::app_state;
using brindle::extract::run_extraction;
using brindle::ui::apply_window_font;

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: brindle-bench-window ARCHIVE FOLDER\n");
        return 2;
    }
    // The run must not read or change the user's settings, and needs no display.
    QTemporaryDir home;
    if (!home.isValid()) {
        std::fprintf(stderr, "brindle-bench-window: no temporary folder\n");
        return 1;
    }
    for (const char* name : { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR" }) {
        qputenv(name, QFile::encodeName(home.path()));
    }
    ::setenv("TZ", ":/etc/localtime", 0); // as the brindle program does
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    apply_window_font();

    const QString archive = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QString folder = QDir(QString::fromLocal8Bit(argv[2])).absolutePath();
    if (!folder.endsWith(QLatin1Char('/'))) {
        folder += QLatin1Char('/');
    }
    if (!QFileInfo::exists(archive) || !QDir().mkpath(folder)) {
        std::fprintf(stderr, "brindle-bench-window: no archive %s or no folder %s\n", argv[1], argv[2]);
        return 1;
    }

    AppState& s = app_state();
    s.unzip_error_texts = UnzipEngine::error_texts();
    s.current_zipfile = archive;
    s.use_directory_paths = true;
    s.overwrite_existing_files = true;
    ExtractionJob job;
    job.archive = archive;
    job.destination = folder;
    job.scope = ExtractScope::all;
    job.after = AfterExtraction::nothing;
    run_extraction(nullptr, job);
    return 0;
}
