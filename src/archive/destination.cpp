// Destination: the folder a run extracts into, held open for the whole run.
#include "archive/destination.h"

#include "archive/disk/destination_folder.h"

#include <QFile>

namespace engine_error = brindle::archive::engine_error;

Destination::Destination(std::unique_ptr<DestinationFolder> folder)
    : m_folder(std::move(folder))
{
}

// Defined here because the header only declares DestinationFolder, and unique_ptr needs the
// complete type to delete it.
Destination::~Destination() = default;

engine_error::Made<Destination> Destination::open(const QString& path)
{
    return open(QFile::encodeName(path));
}

engine_error::Made<Destination> Destination::open(const QByteArray& native_path)
{
    engine_error::Made<DestinationFolder> folder = DestinationFolder::open(native_path);
    if (!folder) {
        return folder.code();
    }
    return std::unique_ptr<Destination>(new Destination(folder.take()));
}

const QString& Destination::path() const
{
    return m_folder->path();
}

bool Destination::is_same_folder(const QString& path) const
{
    // The text must match too: opened as "/tmp/out", the destination answers false for
    // "/tmp/out/".
    return m_folder->is_same_folder(path);
}

void Destination::finish()
{
    // What was applied is then forgotten, so the folder's destructor, which calls finish() again,
    // does not repeat it.
    m_folder->finish();
}
