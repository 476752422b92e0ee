// brindle-bench-advanced: how long the advanced window takes to open large archives and to sort
// them. Prints figures; run by hand (./build/bin/brindle-bench-advanced), never by CI.
#include "app/app_state.h"
#include "app/command_line.h"
#include "common/zip_maker.h"
#include "ui/advanced_window.h"
#include "ui/window_font.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QTableView>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

using brindle::app::app_state;
using brindle::app::set_command_line_text;
using brindle::ui::apply_window_font;

namespace {

QString make_archive(const QTemporaryDir& dir, int entries)
{
    const QString path = dir.filePath(QStringLiteral("entries-%1.zip").arg(entries));
    brindle::test::ZipMaker maker;
    for (int i = 0; i < entries; ++i) {
        // names whose file-name order differs from their stored order
        maker.file(QStringLiteral("folder%1/file-%2.txt").arg(i % 97).arg((i * 7919) % entries), QByteArray::number(i),
                   brindle::test::ZipMaker::Method::Stored);
    }
    maker.write(path);
    return path;
}

void measure(const QTemporaryDir& dir, int entries)
{
    const QString archive = make_archive(dir, entries);
    set_command_line_text(archive);
    app_state() = AppState{};
    app_state().welcome_check_done = true;
    app_state().last_folder = dir.path() + QLatin1Char('/');

    QElapsedTimer timer;
    timer.start();
    auto window = std::make_unique<AdvancedWindow>(); // loads: reads the archive into the table
    window->show();
    QApplication::processEvents(); // painted, ready for input
    const qint64 open_ms = timer.elapsed();

    auto* table = window->findChild<QTableView*>(QStringLiteral("ListView1"));
    timer.restart();
    Q_EMIT table->horizontalHeader()->sectionClicked(0); // "Filename"
    QApplication::processEvents();
    const qint64 sort_ms = timer.elapsed();

    std::printf("%7d entries: open %6lld ms, sort by Filename %6lld ms, rows %d\n", entries,
                static_cast<long long>(open_ms), static_cast<long long>(sort_ms), table->model()->rowCount());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir dir;
    for (const char* name : { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME" }) {
        qputenv(name, QFile::encodeName(dir.path()));
    }
    // As the program does (see its main): with TZ unset the C library would check /etc/localtime
    // again at every entry's time conversion, which the program never pays.
    ::setenv("TZ", ":/etc/localtime", 0);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    apply_window_font();
    for (int entries : { 32767, 200000 }) {
        measure(dir, entries);
    }
    return 0;
}
