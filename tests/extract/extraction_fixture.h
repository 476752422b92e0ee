// Shared set-up of the extraction tests: a fresh AppState, a temporary folder and file helpers.
#pragma once

#include "app/app_state.h"
#include "app/file_services.h"
#include "app/product_info.h"
#include "archive/facade/unzip_engine.h"
#include "common/test_main.h"
#include "extract/extraction_dialog.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>

namespace brindle::test {

// A temporary folder holding "test.zip" and the destination folder "out/"; AppState reset, with
// the engine's error texts and current_zipfile set as start-up and the main windows leave them.
struct ExtractionFixture
{
    ExtractionFixture()
    {
        reset_user_state();
        AppState& s = app::app_state();
        s.unzip_error_texts = UnzipEngine::error_texts();
        s.current_zipfile = archive();
        s.unzip_to_folder = destination();
        s.use_directory_paths = true;
        s.temp_unzip_folder = app::cache_folder() + app::product_info::product_name + QStringLiteral("_tempunzip/");
        QDir().mkpath(destination());
    }

    QString archive() const { return dir.path() + QStringLiteral("/test.zip"); }
    QString destination() const { return dir.path() + QStringLiteral("/out/"); }

    QTemporaryDir dir;
};

inline QByteArray read_file(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

inline void write_file(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

inline UnzipEngine* engine_of(QWidget& window)
{
    return window.findChild<UnzipEngine*>(QStringLiteral("engine"));
}

inline QString label_text(const QWidget& window, const char* name)
{
    const auto* label = window.findChild<QLabel*>(QString::fromLatin1(name));
    return label != nullptr ? label->text() : QStringLiteral("<no label>");
}

inline int bar_value(const QWidget& window, const char* name)
{
    const auto* bar = window.findChild<QProgressBar*>(QString::fromLatin1(name));
    return bar != nullptr ? bar->value() : -1000;
}

} // namespace brindle::test
