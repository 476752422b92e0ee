// ArchiveEntry: what the engine knows of one entry once the archive is open.
#include "archive/archive_entry.h"

#include "archive/names/entry_time.h"
#include "archive/zip/compression_methods.h"

namespace zip = brindle::archive::zip;

// Passes an entry's fields to the zip and time helpers, after the free functions settle values
// that have no answer.
bool ArchiveEntry::method_supported() const
{
    return zip::can_decode(method);
}

QString ArchiveEntry::method_name() const
{
    return zip::method_name(method);
}

QByteArray ArchiveEntry::short_method_name() const
{
    return zip::listing_method_name(method, flags);
}

QString ArchiveEntry::mtime_text() const
{
    // Qualified because the bare name would find this member, which takes no argument.
    return brindle::archive::mtime_text(mtime);
}

namespace brindle::archive {

QString mtime_text(qint64 mtime)
{
    return mtime < 0 ? QString() : local_time_text(mtime);
}

QString catalogue_method_name(int method)
{
    // The range check precedes the cast because CompressionMethod holds 16 bits: 65544 would wrap
    // to 8, Deflate.
    return method < 0 || method > 0xffff ? QStringLiteral("Unknown")
                                         : zip::catalogue_method_name(CompressionMethod(method));
}

} // namespace brindle::archive
