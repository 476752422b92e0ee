// EntryReader: the decoded (and decrypted) data of one entry, handed out in pieces.
#pragma once

#include "archive/archive_entry.h"
#include "archive/decode_workspace.h"
#include "archive/engine_error.h"
#include "archive/stream_decoder.h"
#include "archive/winzip_aes_stream.h"
#include "archive/zip_handles.h"

#include <QByteArray>

#include <memory>

// libzip finds each entry's data and decrypts it; bzip2 data it also checks (CRC-32) and decodes
// itself. Stored data is read through two windows (all but the last byte, then the last byte),
// which libzip hands out without its own CRC pass, so the one check here (libdeflate, far faster)
// is the only one. Deflate is decoded here from the raw stream libzip hands out: small entries
// in one go with libdeflate, large ones piece by piece with zlib; LZMA, XZ and Zstandard piece
// by piece too. WinZip AES entries without a CRC-32 are read raw (see WinzipAesStream). Where
// libzip does not check the CRC-32, the caller does.
class EntryReader
{
public:
    // Whether the engine can decode this compression method at all.
    static bool can_decode(int method);

    // Opens the entry's data; nullptr with error set (wrong_password when the password check fails).
    static std::unique_ptr<EntryReader> open(zip_t* zip, qint64 index, const ArchiveEntry& entry,
                                             const QByteArray& password, DecodeWorkspace& workspace,
                                             brindle::archive::engine_error::Code& error);

    // The next piece of decoded data, in the workspace: its size, 0 at the end, -1 on failure
    // (see error()).
    qint64 next(const char*& data);
    brindle::archive::engine_error::Code error() const { return m_error; }
    // Whether libzip checks the data's CRC-32 itself.
    bool crc_checked_by_libzip() const { return m_mode == Mode::libzip_decodes; }

private:
    enum class Mode { libzip_decodes, stored_windows, whole_deflate, stream_decoder, own_aes };

    EntryReader(Mode mode, DecodeWorkspace& workspace)
        : m_mode(mode)
        , m_workspace(workspace)
    {
    }
    qint64 read_input(char* buffer, qint64 size);
    qint64 read_windows(char* buffer, qint64 size);
    bool open_window(quint64 start, quint64 length);
    qint64 decode_whole(const char*& data);
    qint64 decode_piece(const char*& data);

    Mode m_mode;
    DecodeWorkspace& m_workspace;
    quint64 m_declared_size = 0;
    ZipFileHandle m_file;
    zip_t* m_zip = nullptr;
    qint64 m_index = 0;
    ZipSourceHandle m_window;
    bool m_last_window_done = false;
    std::unique_ptr<WinzipAesStream> m_aes;
    std::unique_ptr<StreamDecoder> m_decoder;
    const uchar* m_in = nullptr;
    size_t m_in_left = 0;
    bool m_input_ended = false;
    bool m_finished = false;
    brindle::archive::engine_error::Code m_error = brindle::archive::engine_error::ok;
};
