// EntryReader: the decoded (and decrypted) data of one entry, handed out in pieces.
#pragma once

#include "archive/read/decode_workspace.h"
#include "archive/engine_error.h"
#include "archive/codecs/stream_decoder.h"
#include "archive/crypto/winzip_aes_cipher.h"
#include "archive/crypto/zipcrypto_cipher.h"

#include <QByteArray>

#include <functional>
#include <memory>
#include <optional>

class Archive;
class ZipByteSource;
struct ArchiveEntry;

// The entry's data is found from its local header and read straight from the file, decrypted
// in place, then decoded: stored data handed out as read; Deflate small entries in one go with
// libdeflate, large ones piece by piece with zlib; bzip2, LZMA, XZ, Zstandard and PPMd piece by piece.
// The caller checks the size and the CRC-32; a WinZip AES authentication code is checked here,
// when the last raw byte has been read.
class EntryReader
{
public:
    // Whether the engine can decode this compression method at all.
    static bool can_decode(int method);

    // Opens the entry's data; nullptr with error set (wrong_password when the password check
    // fails, damaged_entry when its local header is not there).
    static std::unique_ptr<EntryReader> open(const Archive& archive, qint64 index, const QByteArray& password,
                                             DecodeWorkspace& workspace, brindle::archive::engine_error::Code& error);

    // The next piece of decoded data, in the workspace: its size, 0 at the end, -1 on failure
    // (see error()).
    qint64 next(const char*& data);
    brindle::archive::engine_error::Code error() const { return m_error; }

    // Takes each decoded piece; anything but ok stops the reading with that result.
    using Sink = std::function<brindle::archive::engine_error::Code(const char* data, size_t size)>;
    // Reads the entry to its end, checking that its data comes to the entry's size and CRC-32
    // (when known): more data than declared is refused before it reaches sink. Each piece goes to
    // sink (when set), then the bytes done so far to after_piece, whose false stops the reading
    // with cancelled.
    brindle::archive::engine_error::Code read_all(const ArchiveEntry& entry, const Sink& sink,
                                                  const std::function<bool(quint64 done)>& after_piece);
    // Whether next() hands out the whole entry in its first piece (the one after it is the end).
    bool in_one_piece() const;

private:
    enum class Mode { stored, whole_deflate, stream_decoder };

    EntryReader(const ZipByteSource& source, DecodeWorkspace& workspace)
        : m_source(source)
        , m_workspace(workspace)
    {
    }
    brindle::archive::engine_error::Code start_decryption(const Archive& archive, qint64 index,
                                                          const QByteArray& password);
    // Up to size raw bytes, decrypted: the count, 0 at the end of the data, -1 on failure.
    qint64 read_input(uchar* buffer, qint64 size);
    qint64 decode_whole(const char*& data);
    qint64 decode_piece(const char*& data);

    const ZipByteSource& m_source;
    DecodeWorkspace& m_workspace;
    Mode m_mode = Mode::stored;
    quint64 m_declared_size = 0;
    quint64 m_position = 0; // next raw byte in the file
    quint64 m_end = 0; // end of the compressed data (before a WinZip AES code)
    std::optional<ZipCryptoCipher> m_zipcrypto;
    std::unique_ptr<WinzipAesCipher> m_aes;
    std::unique_ptr<StreamDecoder> m_decoder;
    const uchar* m_in = nullptr;
    size_t m_in_left = 0;
    bool m_input_ended = false;
    bool m_finished = false;
    brindle::archive::engine_error::Code m_error = brindle::archive::engine_error::ok;
};
