// EntryExtractor: extracts (or tests) one entry of an open archive, safely.
#pragma once

#include "archive/decode_workspace.h"
#include "archive/destination_folder.h"
#include "archive/engine_error.h"
#include "archive/extraction_events.h"
#include "archive/open_archive.h"
#include "archive/safe_path.h"

#include <QByteArray>

#include <memory>

class EntryReader;
class EntryWriter;

class EntryExtractor
{
public:
    struct Options
    {
        bool overwrite = false; // replace existing files without asking
        bool junk_folders = false; // drop the stored folder names
        QByteArray password;
    };

    explicit EntryExtractor(ExtractionEvents& events);
    ~EntryExtractor();

    // Extracts the entry into destination. Returns ok, skipped (the user said no, or a password
    // is missing or wrong: nothing was written), cancelled, or an error; errors are also told
    // through a message naming the entry.
    brindle::archive::engine_error::Code extract(OpenArchive& archive, qint64 index, DestinationFolder& destination,
                                                 const Options& options);
    // The full path of the file the last extract() wrote; "" when it wrote none (a folder, an
    // error, a skip, or an existing file kept because the user said no).
    const QString& written_path() const { return m_written_path; }
    // Decodes the entry and checks it as extraction would, writing nothing.
    brindle::archive::engine_error::Code test(OpenArchive& archive, qint64 index, const QByteArray& password);

private:
    brindle::archive::engine_error::Code check_entry(OpenArchive& archive, qint64 index, const QByteArray& password);
    // Reads the entry to its end, checking size and CRC-32, into writer and/or collected.
    brindle::archive::engine_error::Code copy_data(EntryReader& reader, const ArchiveEntry& entry, EntryWriter* writer,
                                                   QByteArray* collected);
    brindle::archive::engine_error::Code read_link_target(EntryReader& reader, const ArchiveEntry& entry,
                                                          QByteArray& target);
    brindle::archive::engine_error::Code ask_overwrite(const ArchiveEntry& entry, const QString& path, int folder_fd,
                                                       const QString& leaf);
    brindle::archive::engine_error::Code ask_password(const ArchiveEntry& entry, bool wrong);
    brindle::archive::engine_error::Code fail(const ArchiveEntry& entry, brindle::archive::engine_error::Code code);
    // The result of reading an entry as the caller sees it: a failure told through a message, a
    // password failure as a password request (skipped).
    brindle::archive::engine_error::Code judge(const ArchiveEntry& entry, brindle::archive::engine_error::Code code);

    ExtractionEvents& m_events;
    DecodeWorkspace m_workspace;
    QString m_written_path;
};
