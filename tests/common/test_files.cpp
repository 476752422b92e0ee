// Reading and writing whole files in tests.
#include "common/test_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace brindle::test {

// Reads and writes whole files, and waits until a new file gets a later status-change time than a
// given entry. The wait uses write_file for its probe.
QByteArray read_file(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void write_file(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(f.write(bytes), bytes.size());
}

void wait_for_clock_past(const QString& path)
{
    const auto change_time = [](const QString& entry) {
        struct stat st
        {
        };
        // lstat takes the time of a symbolic link itself, not of its target.
        if (::lstat(QFile::encodeName(entry).constData(), &st) != 0) {
            qFatal("cannot stat %s", qPrintable(entry));
        }
        return st.st_ctim;
    };
    const timespec noted = change_time(path);
    QString entry = path;
    // With the slash left on, path() would name the folder itself and the probe would land inside
    // it.
    if (entry.endsWith(QLatin1Char('/'))) {
        entry.chop(1);
    }
    const QString probe = QFileInfo(entry).path() + QStringLiteral("/.clock-probe"); // beside it
    for (;;) {
        write_file(probe, "tick");
        const timespec now = change_time(probe);
        // Strictly later: on a coarse clock several probes can share the noted time, and the loop
        // goes on until it ticks.
        if (now.tv_sec > noted.tv_sec || (now.tv_sec == noted.tv_sec && now.tv_nsec > noted.tv_nsec)) {
            break;
        }
        ::usleep(1000);
    }
    QFile::remove(probe);
}

} // namespace brindle::test
