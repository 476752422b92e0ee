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
// the engine's error texts set as start-up leaves them. No archive is current in AppState: a run
// knows its archive from its job alone.
struct ExtractionFixture
{
    ExtractionFixture()
    {
        reset_user_state();
        AppState& s = app::app_state();
        s.unzip_error_texts = UnzipEngine::error_texts();
        s.use_directory_paths = true;
        s.temp_unzip_folder = app::cache_folder() + app::product_info::product_name + QStringLiteral("_tempunzip/");
        QDir().mkpath(destination());
    }

    QString archive() const { return dir.path() + QStringLiteral("/test.zip"); }
    QString destination() const { return dir.path() + QStringLiteral("/out/"); }

    // A run of "test.zip" into "out/", its names judged from themselves.
    ExtractionJob job(ExtractScope scope = ExtractScope::all, AfterExtraction after = AfterExtraction::nothing,
                      const QList<qint32>& entries = {}) const
    {
        ExtractionJob job;
        job.archive = archive();
        job.destination = destination();
        job.scope = scope;
        job.entries.entry_numbers = entries;
        job.after = after;
        return job;
    }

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
