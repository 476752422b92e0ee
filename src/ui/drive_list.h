// The drives the folder chooser offers: the home folder, then the mounted real file systems.
#pragma once

#include <QList>
#include <QString>

struct Drive
{
    QString label; // what the drive list shows
    QString folder; // the folder opened when the drive is picked: the volume's root, or the home folder
};

// A mounted volume as the mount table describes it.
struct Volume
{
    QString root;
    QString name; // the volume's label or device, as the system names it
    QByteArray type; // the file system type: "ext4", "tmpfs", ...
    bool ready = true;
};

namespace brindle::ui {

// The mounted volumes the drive list starts from. By default the system's mount table; tests give
// a table of their own, so what they see does not depend on the machine (nullptr restores the
// system's).
using VolumeSource = QList<Volume> (*)();
void set_volume_source(VolumeSource source);

// The home folder first, then every mounted volume that is a real, ready file system (memory
// and image file systems such as tmpfs or squashfs are left out), in order of their roots.
QList<Drive> available_drives();

// The index of the drive a path lies on: the entry whose folder is the longest leading part of
// the path, taken at folder boundaries. -1 when none is.
qsizetype drive_of(const QList<Drive>& drives, const QString& path);

} // namespace brindle::ui
