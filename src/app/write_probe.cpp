// Why a file cannot be written, found by trying.
#include "app/write_probe.h"

#include "app/file_descriptor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using brindle::app::write_all;

namespace {

QString system_text(int error_number)
{
    return QString::fromLocal8Bit(std::strerror(error_number));
}

// Makes the folder and those above it; the errno of the step that failed, 0 when it is there.
int make_folders(const QString& folder)
{
    const QByteArray path = QFile::encodeName(QDir::cleanPath(folder));
    struct stat st
    {
    };
    if (::stat(path.constData(), &st) == 0) {
        return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    }
    if (errno != ENOENT) {
        return errno;
    }
    const QString parent = QFileInfo(folder).path();
    if (parent != folder) {
        if (const int error = make_folders(parent); error != 0) {
            return error;
        }
    }
    return ::mkdir(path.constData(), 0777) == 0 || errno == EEXIST ? 0 : errno;
}

} // namespace

namespace brindle::app {

QString why_unwritable(const QString& file_path)
{
    const QFileInfo file(file_path);
    if (file.isDir()) {
        return system_text(EISDIR);
    }
    if (const int error = make_folders(file.absolutePath()); error != 0) {
        return system_text(error);
    }
    const QByteArray path = QFile::encodeName(file.absoluteFilePath());
    if (file.exists() && ::access(path.constData(), W_OK) != 0) {
        return system_text(errno); // the file's own mode: it is not replaced either
    }
    QByteArray temporary = path + ".XXXXXX";
    const FileDescriptor fd(::mkstemp(temporary.data()));
    if (!fd) {
        return system_text(errno);
    }
    // As much as the real write would need, up to the largest settings file that is written.
    const qint64 size = std::clamp<qint64>(file.size(), 4096, qint64{ 4 } * 1024 * 1024);
    const std::vector<char> bytes(static_cast<size_t>(size), '\n');
    int error = 0;
    if (!write_all(fd.get(), bytes.data(), bytes.size()) || ::fsync(fd.get()) != 0) {
        error = errno;
    }
    ::unlink(temporary.constData());
    return error != 0 ? system_text(error) : QString();
}

} // namespace brindle::app
