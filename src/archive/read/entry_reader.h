// EntryReader: the decoded (and decrypted) data of one entry, handed out in pieces.
#pragma once

#include "archive/codecs/stream_decoder.h"
#include "archive/engine_error.h"
#include "archive/read/decode_workspace.h"
#include "archive/read/entry_data.h"
#include "archive/zip/raw_input.h"

#include <functional>
#include <memory>

struct ArchiveEntry;

// The entry's stored bytes are read straight from the file through the layers its encryption
// needs (each a brindle::archive::zip::RawInput over the one below), then decoded: stored data handed out as read;
// Deflate small entries in one go with libdeflate, large ones piece by piece; every other
// method piece by piece through its stream decoder. The caller checks the size and the CRC-32.
class EntryReader
{
public:
    // Opens the entry's data: wrong_password when the password check fails, the method's
    // unsupported code when the engine cannot decode it.
    static brindle::archive::engine_error::Made<EntryReader> open(const EntryData& data, const QByteArray& password,
                                                                  DecodeWorkspace& workspace);
    ~EntryReader();
    EntryReader(const EntryReader&) = delete;
    EntryReader& operator=(const EntryReader&) = delete;

    // The next piece of decoded data, in the workspace: its size, 0 at the end, -1 on failure
    // (see error()).
    qint64 next(const char*& data);
    brindle::archive::engine_error::Code error() const { return m_error; }

    // Takes each decoded piece; anything but ok stops the reading with that result.
    using Sink = std::function<brindle::archive::engine_error::Code(const char* data, size_t size)>;
    // Reads the entry to its end, checking that its data comes to the entry's size and CRC-32
    // (when known): more data than declared is refused before it reaches sink. Each piece goes to
    // sink (when set), then the bytes done so far to after_piece, whose false stops the reading:
    // stopped.
    brindle::archive::engine_error::Outcome read_all(const ArchiveEntry& entry, const Sink& sink,
                                                     const std::function<bool(quint64 done)>& after_piece);
    // Whether next() hands out the whole entry in its first piece (the one after it is the end).
    bool in_one_piece() const;

private:
    enum class Mode { stored, whole_deflate, stream_decoder };

    EntryReader(const EntryData& data, DecodeWorkspace& workspace);
    // Puts the entry's decryption layer over the stored bytes.
    brindle::archive::engine_error::Code start_decryption(const EntryData& data, const QByteArray& password);
    // Up to size bytes of the compressed data: the count, 0 at the end, -1 on failure.
    qint64 read_input(uchar* buffer, qint64 size);
    qint64 decode_whole(const char*& data);
    qint64 decode_piece(const char*& data);

    DecodeWorkspace& m_workspace;
    Mode m_mode = Mode::stored;
    quint64 m_declared_size = 0;
    brindle::archive::zip::SourceRange m_stored; // the bottom layer
    std::unique_ptr<brindle::archive::zip::RawInput> m_decrypted; // the layer over it, for an encrypted entry
    brindle::archive::zip::RawInput* m_input = &m_stored; // the top layer
    std::unique_ptr<brindle::archive::codecs::StreamDecoder> m_decoder;
    const uchar* m_in = nullptr;
    size_t m_in_left = 0;
    bool m_input_ended = false;
    bool m_finished = false;
    brindle::archive::engine_error::Code m_error = brindle::archive::engine_error::ok;
};
