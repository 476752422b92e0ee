// FolderLock: a lock file held with flock() for as long as its owner lives; Qt-free.
#pragma once

#include "app/file_descriptor.h"

#include <optional>
#include <string>

// Marks a folder as in use by this process through a lock file beside it. The lock goes with the
// open file: closing it, or the end of the process however it ends, releases it, so a lock file
// that nobody holds means its last holder is gone. Another open of the same file, even in this
// process, does not get the lock while this one is held.
class FolderLock
{
public:
    // Takes the lock on the file at lock_path without waiting, creating the file (mode 0600) when
    // missing. Nothing when another open file holds it or the file cannot be opened. The file held
    // is checked to still be the one at lock_path, so a lock file removed by its previous holder
    // in the meantime is never taken by mistake.
    static std::optional<FolderLock> try_take(const std::string& lock_path);

    // True while the file at the lock path is still the file this lock holds.
    bool still_at_path() const;
    // Removes the lock file while still holding it, so a process that opened it before cannot
    // take it (see try_take), then releases the lock.
    void remove_and_release();

    const std::string& lock_path() const { return m_path; }
    // The open file that holds the lock. A process that inherits it holds the lock with this one
    // and keeps it held after this one is gone, until the last of them closes it.
    int descriptor() const { return m_fd.get(); }

private:
    FolderLock(FileDescriptor fd, std::string path);

    FileDescriptor m_fd;
    std::string m_path;
};
