// How much may still be written where a folder is, or is about to be made.
#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <optional>

namespace brindle::archive {

struct FreeSpace
{
    quint64 available = 0; // bytes an ordinary user may still write on that file system
    quint64 block_size = 0; // the unit its files take space in
};

// The free space of the file system that holds the folder at native_path, or that will hold it:
// a folder not made yet is looked up at its nearest existing parent. Nothing when it cannot be
// read: a part of the path cannot be searched or is no folder, or the file system tells no size
// at all (some virtual and FUSE file systems report zero blocks).
std::optional<FreeSpace> free_space(const QByteArray& native_path);

} // namespace brindle::archive
