// Destination: the folder a run extracts into, held open for the whole run.
#pragma once

#include "archive/engine_error.h"

#include <QByteArray>
#include <QString>

#include <memory>

class DestinationFolder;

// No name in an archive and no link on disk leads a write outside it. Folders made for folder
// entries get their times and modes when finish() is called (or the destination goes), after
// every file in them was written.
class Destination
{
public:
    // Opens the folder at path, creating it (and its parents) when missing; the path is taken as
    // the bytes the system names it with, whatever their encoding. On failure errno still holds
    // the system's reason: no_destination for an empty path, or why it cannot be made or opened.
    static brindle::archive::engine_error::Made<Destination> open(const QByteArray& native_path);
    static brindle::archive::engine_error::Made<Destination> open(const QString& path);
    ~Destination();
    Destination(const Destination&) = delete;
    Destination& operator=(const Destination&) = delete;

    // The path it was opened with, ending in "/".
    const QString& path() const;
    // Whether path is the one this was opened with and still names the same folder (not one
    // removed and made again since).
    bool is_same_folder(const QString& path) const;
    // Gives the folders made for folder entries their times and modes, innermost first.
    void finish();

private:
    friend class Extraction;
    explicit Destination(std::unique_ptr<DestinationFolder> folder);

    std::unique_ptr<DestinationFolder> m_folder;
};
