// EntryReader: the decoded (and decrypted) data of one entry, read in pieces.
#pragma once

#include "archive/archive_entry.h"
#include "archive/engine_error.h"
#include "archive/stream_decoder.h"
#include "archive/winzip_aes_stream.h"
#include "archive/zip_handles.h"

#include <QByteArray>

#include <memory>

// libzip decrypts the entries and decodes stored, deflated and bzip2 data itself, checking the
// CRC-32 as it goes. For LZMA, XZ and Zstandard, and for WinZip AES entries without a CRC-32,
// it hands out the raw stream and a StreamDecoder does the rest (the caller then checks the
// CRC-32 where there is one; the AES authentication code is checked on the way).
class EntryReader
{
public:
    // Whether the engine can decode this compression method at all.
    static bool can_decode(int method);

    // Opens the entry's data; nullptr with error set (wrong_password when the password check fails).
    static std::unique_ptr<EntryReader> open(zip_t* zip, qint64 index, const ArchiveEntry& entry,
                                             const QByteArray& password, engine_error::Code& error);

    // Reads up to size decoded bytes: the count, 0 at the end, -1 on failure (see error()).
    qint64 read(char* buffer, qint64 size);
    engine_error::Code error() const { return m_error; }
    // Whether libzip checks the data's CRC-32 itself.
    bool crc_checked_by_libzip() const { return m_libzip_checks_crc; }

private:
    EntryReader() = default;
    qint64 read_input(char* buffer, qint64 size);
    engine_error::Code file_error() const;

    ZipFileHandle m_file;
    std::unique_ptr<WinzipAesStream> m_aes;
    std::unique_ptr<StreamDecoder> m_decoder;
    bool m_libzip_checks_crc = false;
    QByteArray m_input;
    const uchar* m_in = nullptr;
    size_t m_in_left = 0;
    bool m_input_ended = false;
    bool m_finished = false;
    engine_error::Code m_error = engine_error::ok;
};
