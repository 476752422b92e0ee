// EntryReader: the decoded (and decrypted) data of one entry, handed out in pieces.
#include "archive/read/entry_reader.h"

#include "archive/archive_entry.h"
#include "archive/crypto/winzip_aes_input.h"
#include "archive/crypto/zipcrypto_input.h"
#include "archive/zip/compression_methods.h"

#include <libdeflate.h>

#include <algorithm>

namespace codecs = brindle::archive::codecs;

namespace engine_error = brindle::archive::engine_error;
namespace zip = brindle::archive::zip;

EntryReader::EntryReader(const EntryData& data, DecodeWorkspace& workspace)
    : m_workspace(workspace)
    , m_declared_size(data.entry->size)
    , m_stored(*data.source, data.begin, data.end)
{
}

EntryReader::~EntryReader() = default;

engine_error::Made<EntryReader> EntryReader::open(const EntryData& data, const QByteArray& password,
                                                  DecodeWorkspace& workspace)
{
    const ArchiveEntry& entry = *data.entry;
    if (!zip::can_decode(entry.method)) {
        return zip::unsupported_code(entry.method);
    }
    std::unique_ptr<EntryReader> reader(new EntryReader(data, workspace));
    if (const engine_error::Code code = reader->start_decryption(data, password); code != engine_error::ok) {
        return code;
    }
    const quint64 compressed = reader->m_input->left();
    const zip::MethodInfo* method = zip::find_method(entry.method);
    if (method->make_decoder == nullptr) { // stored
        if (compressed != entry.size) {
            return engine_error::crc_error; // stored data longer or shorter than declared
        }
        reader->m_mode = Mode::stored;
    } else if (method->decoded_whole_when_small && entry.size <= quint64(DecodeWorkspace::whole_entry_limit)
               && compressed <= quint64(DecodeWorkspace::whole_entry_limit)) {
        reader->m_mode = Mode::whole_deflate;
    } else {
        reader->m_mode = Mode::stream_decoder;
        reader->m_decoder = method->make_decoder(entry.size, entry.flags);
    }
    return reader;
}

engine_error::Outcome EntryReader::read_all(const ArchiveEntry& entry, const Sink& sink,
                                            const std::function<bool(quint64)>& after_piece)
{
    using namespace engine_error;
    quint32 crc = 0;
    quint64 done = 0;
    for (;;) {
        const char* data = nullptr;
        const qint64 n = next(data);
        if (n < 0) {
            return m_error;
        }
        if (n == 0) {
            break;
        }
        if (done + quint64(n) > entry.size) {
            return crc_error; // more data than declared: damaged, and never written
        }
        if (entry.crc_known) {
            crc = quint32(libdeflate_crc32(crc, data, size_t(n)));
        }
        if (sink) {
            if (const Code taken = sink(data, size_t(n)); taken != ok) {
                return taken;
            }
        }
        done += quint64(n);
        if (!after_piece(done)) {
            return Outcome::stopped();
        }
    }
    if (done != entry.size || (entry.crc_known && crc != entry.crc)) {
        return crc_error;
    }
    return ok;
}

bool EntryReader::in_one_piece() const
{
    // A stored or streamed entry smaller than a piece arrives in one; a longer stream than
    // declared shows in a second piece, which the caller refuses as too much data.
    return m_mode == Mode::whole_deflate || m_declared_size < quint64(DecodeWorkspace::piece_size);
}

engine_error::Code EntryReader::start_decryption(const EntryData& data, const QByteArray& password)
{
    using Encryption = ArchiveEntry::Encryption;
    const ArchiveEntry& entry = *data.entry;
    if (entry.encryption == Encryption::zipcrypto) {
        engine_error::Made<ZipCryptoInput> layer
            = ZipCryptoInput::open(m_stored, password, data.zipcrypto_check, data.zipcrypto_other_check);
        if (!layer) {
            return layer.code();
        }
        m_decrypted = layer.take();
    } else if (entry.is_aes()) {
        engine_error::Made<WinzipAesInput> layer = WinzipAesInput::open(m_stored, data.aes_strength, password);
        if (!layer) {
            return layer.code();
        }
        m_decrypted = layer.take();
    }
    if (m_decrypted) {
        m_input = m_decrypted.get();
    }
    return engine_error::ok;
}

qint64 EntryReader::read_input(uchar* buffer, qint64 size)
{
    const qint64 n = m_input->read(buffer, size);
    if (n < 0) {
        m_error = m_input->error();
    }
    return n;
}

qint64 EntryReader::next(const char*& data)
{
    if (m_error != engine_error::ok) {
        return -1;
    }
    switch (m_mode) {
    case Mode::whole_deflate:
        return decode_whole(data);
    case Mode::stream_decoder:
        return decode_piece(data);
    case Mode::stored:
        break;
    }
    char* piece = DecodeWorkspace::at_least(m_workspace.output, DecodeWorkspace::piece_size);
    data = piece;
    return read_input(reinterpret_cast<uchar*>(piece), DecodeWorkspace::piece_size);
}

qint64 EntryReader::decode_whole(const char*& data)
{
    if (m_finished) {
        return 0;
    }
    m_finished = true;
    // The whole raw stream, then the end of the data (where a WinZip AES code is checked); the
    // entry is small, so it fits.
    const qint64 size = qint64(m_input->left());
    char* input = DecodeWorkspace::at_least(m_workspace.input, std::max<qint64>(size, 1));
    if (read_input(reinterpret_cast<uchar*>(input), size) != size || read_input(nullptr, 0) != 0) {
        return -1;
    }
    // One byte of room beyond the declared size tells an over-long entry from an exact one.
    char* output = DecodeWorkspace::at_least(m_workspace.output, qint64(m_declared_size) + 1);
    size_t produced = 0;
    const libdeflate_result result = libdeflate_deflate_decompress_ex(m_workspace.inflater.get(), input, size_t(size),
                                                                      output, m_declared_size + 1, nullptr, &produced);
    if (result == LIBDEFLATE_BAD_DATA) {
        m_error = engine_error::data_error;
        return -1;
    }
    if (result != LIBDEFLATE_SUCCESS || produced != m_declared_size) {
        m_error = engine_error::crc_error; // decodes to another size than declared
        return -1;
    }
    data = output;
    return qint64(produced);
}

qint64 EntryReader::decode_piece(const char*& data)
{
    char* const piece = DecodeWorkspace::at_least(m_workspace.output, DecodeWorkspace::piece_size);
    char* const input = DecodeWorkspace::at_least(m_workspace.input, DecodeWorkspace::piece_size);
    auto* out = reinterpret_cast<uchar*>(piece);
    size_t out_left = DecodeWorkspace::piece_size;
    while (out_left > 0 && !m_finished) {
        if (m_in_left == 0 && !m_input_ended) {
            const qint64 n = read_input(reinterpret_cast<uchar*>(input), DecodeWorkspace::piece_size);
            if (n < 0) {
                return -1;
            }
            m_input_ended = n == 0;
            m_in = reinterpret_cast<const uchar*>(input);
            m_in_left = size_t(n);
        }
        const size_t out_before = out_left;
        const size_t in_before = m_in_left;
        switch (m_decoder->decode(m_in, m_in_left, out, out_left)) {
        case codecs::StreamDecoder::Status::finished:
            m_finished = true;
            break;
        case codecs::StreamDecoder::Status::damaged:
            m_error = engine_error::data_error;
            return -1;
        case codecs::StreamDecoder::Status::no_memory:
            m_error = engine_error::out_of_memory;
            return -1;
        case codecs::StreamDecoder::Status::more:
            if (m_input_ended && out_left == out_before && m_in_left == in_before) {
                m_error = engine_error::data_error; // the stream stops short
                return -1;
            }
            break;
        }
    }
    const qint64 produced = DecodeWorkspace::piece_size - qint64(out_left);
    if (m_finished && produced == 0 && !m_input_ended) {
        // The stream ended: read the raw data to its end as well, so a WinZip AES code after it
        // is checked.
        char* rest = input;
        while (!m_input_ended) {
            const qint64 n = read_input(reinterpret_cast<uchar*>(rest), DecodeWorkspace::piece_size);
            if (n < 0) {
                return -1;
            }
            m_input_ended = n == 0;
        }
    }
    data = piece;
    return produced;
}
