// The room check: whether the files a run is about to write fit into the free space where they go.
#pragma once

#include "archive/archive.h"
#include "archive/extraction.h"

#include <QByteArray>
#include <QtGlobal>

#include <optional>
#include <vector>

// What a run will take on disk against what is free there, both in bytes.
struct Room
{
    quint64 needed = 0;
    quint64 free = 0;

    bool fits() const { return needed <= free; }
};

namespace brindle::archive {

// The space these entries take once extracted onto a file system of this block size: each file
// and link rounded up to whole blocks, a block for each folder made (named in the archive or only
// implied by the names below it; none with junk_folders), and for each of them an allowance for the
// file system's own records. The sizes are those the directory states, which nothing has checked
// yet; a sum past the largest number stays there.
quint64 room_needed(const Archive& archive, const std::vector<qint64>& entries, bool junk_folders, quint64 block_size);

// The room the entries need in the destination (native_path: not made yet, its nearest existing
// parent's file system counts) against what is free there; nothing when the free space cannot be
// read. Entries that existing files there will make the run leave out are not counted:
// existing_kept says that existing files are kept rather than replaced or asked about, and
// options.only_newer and only_existing leave out entries by what is there too. Finding those out
// takes a look at each entry's path, so it is done only when the run would not fit otherwise.
// Files that are replaced free their space as they go; that is not counted either, so a run that
// replaces a large tree may be judged short of room when it is not.
std::optional<Room> room_for_run(const Archive& archive, const std::vector<qint64>& entries,
                                 const QByteArray& native_destination, const Extraction::Options& options,
                                 bool existing_kept);

} // namespace brindle::archive
