// The room check: whether the files a run is about to write fit into the free space where they go.
#include "archive/room_check.h"

#include "archive/disk/destination_folder.h"
#include "archive/disk/free_space.h"
#include "archive/disk/safe_path.h"

#include <QSet>
#include <QStringView>

#include <limits>

namespace brindle::archive {

namespace {

    // What a file system keeps for each file, link and folder beside its data: the inode and the
    // name in its folder's listing. ext4 sets its inodes aside when it is made, but XFS and btrfs
    // take theirs from the free space as files are made, and btrfs keeps two copies.
    constexpr quint64 record_bytes = 512;

    quint64 add(quint64 a, quint64 b)
    {
        return a > std::numeric_limits<quint64>::max() - b ? std::numeric_limits<quint64>::max() : a + b;
    }

    quint64 whole_blocks(quint64 size, quint64 block_size)
    {
        const quint64 part = size % block_size;
        return part == 0 ? size : add(size - part, block_size);
    }

    // The folder part of an entry's name: "a/b/c.txt" -> "a/b"; a folder entry's own name.
    QStringView folder_of(const ArchiveEntry& entry)
    {
        QStringView name(entry.name);
        if (entry.is_directory) {
            while (name.endsWith(QLatin1Char('/'))) {
                name.chop(1);
            }
            return name;
        }
        return name.left(qMax<qsizetype>(name.lastIndexOf(QLatin1Char('/')), 0));
    }

    // The entries a run will write of those given, leaving out those that what is at the
    // destination already makes it leave out.
    std::vector<qint64> entries_written(const Archive& archive, const std::vector<qint64>& entries,
                                        const QByteArray& native_destination, const Extraction::Options& options,
                                        bool existing_kept)
    {
        // Opened as extraction opens it, so paths are reached the same way; nothing is made, and
        // looking into it changes nothing.
        engine_error::Made<DestinationFolder> opened = DestinationFolder::open(native_destination, false);
        const std::unique_ptr<DestinationFolder> destination = opened.take();
        if (!destination) {
            // Nothing to be seen there (most often: not made yet): freshening writes nothing, the
            // rest writes everything.
            return options.only_existing ? std::vector<qint64>() : entries;
        }
        std::vector<qint64> written;
        written.reserve(entries.size());
        for (const qint64 index : entries) {
            const ArchiveEntry& entry = archive.entry(index);
            const SafePath path = SafePath::from_entry_name(Extraction::cased_name(entry, options.name_case),
                                                            entry.is_directory, options.junk_folders);
            if (!entry.is_directory && path.error == engine_error::ok) {
                const std::optional<DestinationFolder::Existing> there = destination->existing(path.folders, path.leaf);
                if ((there && existing_kept)
                    || Extraction::left_out_by_date(entry, options,
                                                    there ? std::optional<qint64>(there->mtime) : std::nullopt)
                        != Extraction::Skip::none) {
                    continue;
                }
            }
            written.push_back(index);
        }
        return written;
    }

} // namespace

quint64 room_needed(const Archive& archive, const std::vector<qint64>& entries, bool junk_folders, quint64 block_size)
{
    block_size = qMax<quint64>(block_size, 1);
    quint64 needed = 0;
    // Each folder once, by its name in the archive: "a/b/c.txt" makes "a" and "a/b".
    QSet<QStringView> folders;
    for (const qint64 index : entries) {
        const ArchiveEntry& entry = archive.entry(index);
        if (!entry.is_directory) {
            needed = add(needed, add(whole_blocks(entry.size, block_size), record_bytes));
        }
        if (junk_folders) {
            continue;
        }
        for (QStringView folder = folder_of(entry); !folder.isEmpty() && !folders.contains(folder);
             folder = folder.left(qMax<qsizetype>(folder.lastIndexOf(QLatin1Char('/')), 0))) {
            folders.insert(folder);
            needed = add(needed, add(block_size, record_bytes));
        }
    }
    return needed;
}

std::optional<Room> room_for_run(const Archive& archive, const std::vector<qint64>& entries,
                                 const QByteArray& native_destination, const Extraction::Options& options,
                                 bool existing_kept)
{
    const std::optional<FreeSpace> space = free_space(native_destination);
    if (!space) {
        return std::nullopt;
    }
    Room room{ room_needed(archive, entries, options.junk_folders, space->block_size), space->available };
    const bool some_left_out = existing_kept || options.only_newer || options.only_existing;
    if (!room.fits() && some_left_out) {
        room.needed
            = room_needed(archive, entries_written(archive, entries, native_destination, options, existing_kept),
                          options.junk_folders, space->block_size);
    }
    return room;
}

} // namespace brindle::archive
