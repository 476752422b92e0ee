// The drives the folder chooser offers.
#include "ui/drive_list.h"

#include <QDir>
#include <QStorageInfo>

#include <algorithm>

namespace {

// Builds the folder chooser's list of starting places and finds the one that holds a given path.
// available_drives takes volumes from the replaceable source or from the system, filters them and
// adds them after the home folder, and drive_of searches such a list. Both clean their paths
// first, so that comparing text is enough.
QList<Volume> system_volumes()
{
    QList<Volume> volumes;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (volume.isValid()) {
            volumes.append({ volume.rootPath(), volume.displayName(), volume.fileSystemType(), volume.isReady() });
        }
    }
    return volumes;
}

brindle::ui::VolumeSource g_volume_source = nullptr;

bool is_real_file_system(const Volume& volume)
{
    static const QList<QByteArray> left_out
        = { "tmpfs", "devtmpfs", "ramfs", "squashfs", "fuse.portal", "fuse.gvfsd-fuse" };
    return volume.ready && !left_out.contains(volume.type);
}

bool lies_in(const QString& path, const QString& folder)
{
    // The root is handled apart because adding a slash to it would give "//", which no cleaned
    // path below it starts with. For other folders the added slash keeps "/media/usb2" out of
    // "/media/usb".
    if (folder == QLatin1String("/")) {
        return path.startsWith(QLatin1Char('/'));
    }
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

} // namespace

namespace brindle::ui {

void set_volume_source(VolumeSource source)
{
    g_volume_source = source;
}

QList<Drive> available_drives()
{
    const QString home = QDir::cleanPath(QDir::homePath());
    QList<Drive> drives{ { home + QStringLiteral("  (Home)"), home } };

    QList<Drive> volumes;
    for (const Volume& volume : g_volume_source != nullptr ? g_volume_source() : system_volumes()) {
        if (!is_real_file_system(volume)) {
            continue;
        }
        const QString root = QDir::cleanPath(volume.root);
        const QString& name = volume.name;
        QString label = root;
        if (!name.isEmpty() && QDir::cleanPath(name) != root) {
            label += QStringLiteral("  [") + name + QLatin1Char(']');
        }
        volumes.append({ label, root });
    }
    // Only the volumes are sorted; the home folder is already in drives and stays first.
    std::sort(volumes.begin(), volumes.end(), [](const Drive& a, const Drive& b) { return a.folder < b.folder; });
    drives.append(volumes);
    return drives;
}

qsizetype drive_of(const QList<Drive>& drives, const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    qsizetype best = -1;
    for (qsizetype i = 0; i < drives.size(); ++i) {
        const QString& folder = drives.at(i).folder;
        // The longest match wins: "/home/user/docs" belongs to "/home/user", not to "/home" or
        // "/". The strict comparison lets the earlier entry win a tie, so home beats a volume
        // mounted at the same folder.
        if (lies_in(clean, folder) && (best < 0 || folder.size() > drives.at(best).folder.size())) {
            best = i;
        }
    }
    return best;
}

} // namespace brindle::ui
