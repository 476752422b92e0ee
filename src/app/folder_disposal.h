// Folders deleted on a worker thread, so that no window waits while a large tree goes; a folder
// that holds what the user added or changed is moved out of the way instead of deleted.
#pragma once

#include "app/folder_lock.h"

#include <QString>
#include <QStringList>

#include <ctime>
#include <functional>
#include <optional>

namespace brindle::app {

// One folder handed over to the worker.
struct Disposal
{
    QString folder; // the folder's path, no trailing "/"
    // Held until the folder is gone (then the lock file is removed with it) or moved (then too);
    // when neither can be done it is let go and the lock file stays.
    std::optional<FolderLock> lock;
    // Set: a file (or link, or other entry that is no folder) below the folder whose status
    // changed after this moment (its inode change time, which nobody can set back), or that lies
    // in a folder that did, is the user's; then the folder is moved, whole, into a new folder
    // named keep_name in the first of keep_in that takes it (" (2)", " (3)"... when the name is
    // taken). Empty folders alone are no reason to keep it. Unset: the folder is deleted
    // whatever it holds.
    std::optional<timespec> keep_if_changed_after;
    QStringList keep_in; // folders, each ending in "/"
    QString keep_name;
};

// Hands the folder to the worker thread, started when it is not running.
void dispose_in_background(Disposal disposal);

// Waits until every folder handed over is deleted or moved.
void finish_disposals();

// The folders moved instead of deleted since the last call, where they are now (no trailing "/").
QStringList take_kept_folders();

// Called on the program's main thread, through its event loop, after each move (so a window can
// say where the folder went). Set once, from the main thread, before any folder is handed over.
void set_kept_folder_listener(std::function<void()> listener);

} // namespace brindle::app
