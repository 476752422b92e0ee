// EntryReader: the decoded (and decrypted) data of one entry, handed out in pieces.
#include "archive/entry_reader.h"

#include <libdeflate.h>

namespace engine_error = brindle::archive::engine_error;

namespace {

// The error object belongs to the archive, source or file that reported it, so callers must map it
// before they clear or close that owner.
engine_error::Code libzip_error(const zip_error_t* e)
{
    const int code = zip_error_code_zip(e);
    // A length that does not match the declaration shows up as an inconsistency.
    return code == ZIP_ER_INCONS ? engine_error::crc_error : engine_error::from_libzip(code, zip_error_code_system(e));
}

} // namespace

// open() asks this first and sends whatever its special cases don't take to StreamDecoder, so a
// method number added here also needs a decoder there.
bool EntryReader::can_decode(int method)
{
    switch (method) {
    case 0: // stored
    case 8: // Deflate
    case 12: // bzip2
    case 14: // LZMA
    case 93: // Zstandard
    case 95: // XZ
        return true;
    default:
        return false;
    }
}

std::unique_ptr<EntryReader> EntryReader::open(zip_t* zip, qint64 index, const ArchiveEntry& entry,
                                               const QByteArray& password, DecodeWorkspace& workspace,
                                               engine_error::Code& error)
{
    if (!can_decode(entry.method)) {
        error = engine_error::unsupported_method_code(entry.method);
        return nullptr;
    }
    // The default, kept by large Deflate entries, LZMA, XZ, Zstandard, and bzip2 without a known
    // CRC-32; the branches below pick the cheaper or special ways.
    Mode mode = Mode::stream_decoder;
    // Two windows need a byte each: with size 1 the first would have length 0, and with size 0 the
    // unsigned size - 1 would wrap around. Encrypted data stays out because its compressed size
    // also counts the encryption's own bytes, so the equality test below would fail.
    if (entry.method == ZIP_CM_STORE && !entry.is_encrypted() && entry.size >= 2) {
        if (entry.compressed_size != entry.size) {
            error = engine_error::crc_error; // stored data longer or shorter than declared
            return nullptr;
        }
        mode = Mode::stored_windows;
    } else if (entry.method == ZIP_CM_STORE) {
        mode = entry.crc_known ? Mode::libzip_decodes : Mode::own_aes;
    } else if (entry.method == ZIP_CM_BZIP2 && entry.crc_known) {
        mode = Mode::libzip_decodes;
    } else if (entry.method == ZIP_CM_DEFLATE && entry.size <= quint64(DecodeWorkspace::whole_entry_limit)
               && entry.compressed_size <= quint64(DecodeWorkspace::whole_entry_limit)) {
        mode = Mode::whole_deflate;
    }
    // The constructor is private, so std::make_unique cannot call it.
    std::unique_ptr<EntryReader> reader(new EntryReader(mode, workspace));
    reader->m_declared_size = entry.size;
    if (mode == Mode::stored_windows) {
        reader->m_zip = zip;
        reader->m_index = index;
        // An entry of 10 bytes opens here as start 0, length 9; read_windows() later opens start
        // 9, length 1.
        if (!reader->open_window(0, entry.size - 1)) {
            error = reader->m_error;
            return nullptr;
        }
        error = engine_error::ok;
        return reader;
    }
    if (mode == Mode::own_aes) {
        reader->m_aes = WinzipAesStream::open(zip, index, entry, password, error);
        return reader->m_aes ? std::move(reader) : nullptr;
    }
    if (mode == Mode::stream_decoder) {
        reader->m_decoder = StreamDecoder::create(entry.method, entry.size);
    }
    // With no flags libzip decompresses and checks the CRC-32; ZIP_FL_COMPRESSED still decrypts
    // but leaves the compressed bytes for the decoders here.
    const zip_flags_t flags = mode == Mode::libzip_decodes ? 0 : ZIP_FL_COMPRESSED;
    const char* key = entry.is_encrypted() ? password.constData() : nullptr;
    reader->m_file.reset(zip_fopen_index_encrypted(zip, zip_uint64_t(index), flags, key));
    if (!reader->m_file) {
        error = libzip_error(zip_get_error(zip));
        if (error == engine_error::not_a_zip) {
            error = engine_error::read_error; // the local header could not be read
        }
        // Only now, after the code was read from it, may the archive's stored error be reset.
        zip_error_clear(zip);
        return nullptr;
    }
    error = engine_error::ok;
    return reader;
}

bool EntryReader::open_window(quint64 start, quint64 length)
{
    // Used for both windows in turn: reset() lets go of the earlier source, which read_windows()
    // has closed by then.
    m_window.reset(zip_source_zip(m_zip, m_zip, zip_uint64_t(m_index), 0, start, zip_int64_t(length)));
    const bool opened = m_window && zip_source_open(m_window.get()) == 0;
    if (!opened) {
        // When no source could be made the reason is kept in the archive; when one was made but
        // did not open, it is kept in the source.
        m_error = m_window ? libzip_error(zip_source_error(m_window.get())) : libzip_error(zip_get_error(m_zip));
        if (m_error == engine_error::not_a_zip) {
            m_error = engine_error::read_error; // the local header could not be read
        }
        zip_error_clear(m_zip);
    }
    return opened;
}

qint64 EntryReader::read_windows(char* buffer, qint64 size)
{
    for (;;) {
        const zip_int64_t n = zip_source_read(m_window.get(), buffer, zip_uint64_t(size));
        if (n < 0) {
            m_error = libzip_error(zip_source_error(m_window.get()));
            return -1;
        }
        // A read of 0 ends the entry only in the last window. A piece never spans both windows, so
        // the final byte arrives as a piece of its own.
        if (n > 0 || m_last_window_done) {
            return n;
        }
        // The first window is used up: the last byte comes through a window of its own.
        zip_source_close(m_window.get());
        m_last_window_done = true;
        if (!open_window(m_declared_size - 1, 1)) {
            return -1;
        }
    }
}

// Hides where the bytes come from: open() sets up just one of window, AES stream and libzip file.
// Callers rely on one contract: a count, 0 at the end, or -1 with m_error set.
qint64 EntryReader::read_input(char* buffer, qint64 size)
{
    if (m_window) {
        return read_windows(buffer, size);
    }
    if (m_aes) {
        const qint64 n = m_aes->read(buffer, size);
        if (n < 0) {
            m_error = m_aes->error();
        }
        return n;
    }
    const zip_int64_t n = zip_fread(m_file.get(), buffer, zip_uint64_t(size));
    if (n < 0) {
        m_error = libzip_error(zip_file_get_error(m_file.get()));
    }
    return n;
}

qint64 EntryReader::next(const char*& data)
{
    // A failure is final: later calls repeat it and touch neither source nor decoder.
    if (m_error != engine_error::ok) {
        return -1;
    }
    switch (m_mode) {
    case Mode::whole_deflate:
        return decode_whole(data);
    case Mode::stream_decoder:
        return decode_piece(data);
    default: {
        // This buffer belongs to the shared workspace, so a piece must be used up before the next
        // call overwrites it.
        char* piece = DecodeWorkspace::at_least(m_workspace.output, DecodeWorkspace::piece_size);
        data = piece;
        return read_input(piece, DecodeWorkspace::piece_size);
    }
    }
}

qint64 EntryReader::decode_whole(const char*& data)
{
    // The first call hands out the whole entry and the second reports the end. An empty entry
    // returns 0 at once, which already reads as the end.
    if (m_finished) {
        return 0;
    }
    m_finished = true;
    // The raw stream up to libzip's end of data (where it checks what it checks, such as the
    // WinZip AES authentication code); the entry is small, so it fits.
    qint64 size = 0;
    for (;;) {
        // Growing may move the buffer, so the pointer is fetched anew each round; the bytes read
        // so far must survive the growth.
        char* input = DecodeWorkspace::at_least(m_workspace.input, size + DecodeWorkspace::piece_size);
        const qint64 n = read_input(input + size, DecodeWorkspace::piece_size);
        if (n < 0) {
            return -1;
        }
        if (n == 0) {
            break;
        }
        size += n;
        if (size > 2 * DecodeWorkspace::whole_entry_limit) {
            m_error = engine_error::crc_error; // far more data than declared
            return -1;
        }
    }
    // One byte of room beyond the declared size tells an over-long entry from an exact one.
    char* output = DecodeWorkspace::at_least(m_workspace.output, qint64(m_declared_size) + 1);
    size_t produced = 0;
    const libdeflate_result result
        = libdeflate_deflate_decompress_ex(m_workspace.inflater.get(), m_workspace.input.constData(), size_t(size),
                                           output, m_declared_size + 1, nullptr, &produced);
    if (result == LIBDEFLATE_BAD_DATA) {
        m_error = engine_error::data_error;
        return -1;
    }
    // With 100 bytes declared there is room for 101: an output of 99 or 101 succeeds but differs
    // in size, and a longer one runs out of room. The CRC-32 is left to the caller.
    if (result != LIBDEFLATE_SUCCESS || produced != m_declared_size) {
        m_error = engine_error::crc_error; // decodes to another size than declared
        return -1;
    }
    data = output;
    return qint64(produced);
}

// Fills one output piece, reading input as needed. Input left over stays in the workspace, with
// m_in pointing into it, for the next call, so no other reader may use the same workspace in
// between.
qint64 EntryReader::decode_piece(const char*& data)
{
    char* const piece = DecodeWorkspace::at_least(m_workspace.output, DecodeWorkspace::piece_size);
    char* const input = DecodeWorkspace::at_least(m_workspace.input, DecodeWorkspace::piece_size);
    auto* out = reinterpret_cast<uchar*>(piece);
    size_t out_left = DecodeWorkspace::piece_size;
    while (out_left > 0 && !m_finished) {
        if (m_in_left == 0 && !m_input_ended) {
            const qint64 n = read_input(input, DecodeWorkspace::piece_size);
            if (n < 0) {
                return -1;
            }
            // At the end of input the decoder is still called, with nothing to read, so it can
            // give out what it holds back.
            m_input_ended = n == 0;
            m_in = reinterpret_cast<const uchar*>(input);
            m_in_left = size_t(n);
        }
        const size_t out_before = out_left;
        const size_t in_before = m_in_left;
        switch (m_decoder->decode(m_in, m_in_left, out, out_left)) {
        case StreamDecoder::Status::finished:
            m_finished = true;
            break;
        case StreamDecoder::Status::damaged:
            m_error = engine_error::data_error;
            return -1;
        case StreamDecoder::Status::no_memory:
            m_error = engine_error::out_of_memory;
            return -1;
        case StreamDecoder::Status::more:
            // All three conditions count: after the input ends a decoder may still be emptying its
            // buffers, and only a round that neither reads nor writes proves the data is cut
            // short.
            if (m_input_ended && out_left == out_before && m_in_left == in_before) {
                m_error = engine_error::data_error; // the stream stops short
                return -1;
            }
            break;
        }
    }
    const qint64 produced = DecodeWorkspace::piece_size - qint64(out_left);
    // Waits for the call that has no data left to give, so the last piece goes out first and a
    // failed check then turns the end into -1.
    if (m_finished && produced == 0 && !m_input_ended) {
        // The stream ended: read the raw data to libzip's end as well, so it checks what it
        // checks there (the WinZip AES authentication code).
        char rest[64];
        while (!m_input_ended) {
            const qint64 n = read_input(rest, sizeof rest);
            if (n < 0) {
                return -1;
            }
            m_input_ended = n == 0;
        }
    }
    data = piece;
    return produced;
}
