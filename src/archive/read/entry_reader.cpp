// EntryReader: the decoded (and decrypted) data of one entry, handed out in pieces.
#include "archive/read/entry_reader.h"

#include "archive/archive.h"

#include <libdeflate.h>

#include <algorithm>

namespace engine_error = brindle::archive::engine_error;

namespace {

constexpr int method_stored = 0;
constexpr int method_deflate = 8;

} // namespace

bool EntryReader::can_decode(int method)
{
    switch (method) {
    case method_stored:
    case 1: // Shrink
    case 2: // Reduce, factors 1 to 4
    case 3:
    case 4:
    case 5:
    case 6: // Implode
    case method_deflate:
    case 9: // Deflate64
    case 12: // bzip2
    case 14: // LZMA
    case 93: // Zstandard
    case 95: // XZ
    case 98: // PPMd
        return true;
    default:
        return false;
    }
}

std::unique_ptr<EntryReader> EntryReader::open(const Archive& archive, qint64 index, const QByteArray& password,
                                               DecodeWorkspace& workspace, engine_error::Code& error)
{
    const ArchiveEntry& entry = archive.entry(index);
    if (!can_decode(entry.method)) {
        error = engine_error::unsupported_method_code(entry.method);
        return nullptr;
    }
    ZipLocalHeader local;
    if (error = archive.locate_data(index, local); error != engine_error::ok) {
        return nullptr;
    }
    std::unique_ptr<EntryReader> reader(new EntryReader(archive.source(), workspace));
    reader->m_declared_size = entry.size;
    reader->m_position = local.data_at;
    reader->m_end = local.data_end;
    if (error = reader->start_decryption(archive, index, password); error != engine_error::ok) {
        return nullptr;
    }
    const quint64 compressed = reader->m_end - reader->m_position;
    if (entry.method == method_stored) {
        if (compressed != entry.size) {
            error = engine_error::crc_error; // stored data longer or shorter than declared
            return nullptr;
        }
        reader->m_mode = Mode::stored;
    } else if (entry.method == method_deflate && entry.size <= quint64(DecodeWorkspace::whole_entry_limit)
               && compressed <= quint64(DecodeWorkspace::whole_entry_limit)) {
        reader->m_mode = Mode::whole_deflate;
    } else {
        reader->m_mode = Mode::stream_decoder;
        reader->m_decoder = StreamDecoder::create(entry.method, entry.size, archive.record(index).flags);
    }
    error = engine_error::ok;
    return reader;
}

engine_error::Code EntryReader::read_all(const ArchiveEntry& entry, const Sink& sink,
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
            return cancelled;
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

engine_error::Code EntryReader::start_decryption(const Archive& archive, qint64 index, const QByteArray& password)
{
    using Encryption = ArchiveEntry::Encryption;
    const ArchiveEntry& entry = archive.entry(index);
    const quint64 available = m_end - m_position;
    if (entry.encryption == Encryption::zipcrypto) {
        uchar header[ZipCryptoCipher::header_size];
        if (available < sizeof header) {
            return engine_error::crc_error;
        }
        if (!m_source.read_into(m_position, sizeof header, header)) {
            return engine_error::read_error;
        }
        // Writers that put the sizes after the data choose the DOS time's high byte as the check
        // byte, as they know no CRC-32 yet; some still use the CRC's.
        const ZipEntry& record = archive.record(index);
        const uchar crc_check = uchar(record.crc >> 24);
        const uchar time_check = uchar(record.dos_time >> 8);
        m_zipcrypto = record.has_data_descriptor() ? ZipCryptoCipher::start(password, header, time_check, crc_check)
                                                   : ZipCryptoCipher::start(password, header, crc_check, std::nullopt);
        if (!m_zipcrypto) {
            return engine_error::wrong_password;
        }
        m_position += sizeof header;
    } else if (entry.is_aes()) {
        const int strength = archive.record(index).aes->strength;
        const std::size_t header_length = WinzipAesCipher::salt_length(strength) + WinzipAesCipher::verifier_length;
        if (available < header_length + WinzipAesCipher::code_length) {
            return engine_error::crc_error;
        }
        uchar header[32 + WinzipAesCipher::verifier_length];
        if (!m_source.read_into(m_position, header_length, header)) {
            return engine_error::read_error;
        }
        engine_error::Code error = engine_error::ok;
        m_aes = WinzipAesCipher::start(strength, password, header, error);
        if (!m_aes) {
            return error;
        }
        m_position += header_length;
        m_end -= WinzipAesCipher::code_length;
    }
    return engine_error::ok;
}

qint64 EntryReader::read_input(uchar* buffer, qint64 size)
{
    const std::size_t n = std::size_t(std::min<quint64>(quint64(size), m_end - m_position));
    if (n == 0) {
        if (m_aes) {
            // All the data was read: the authentication code after it decides whether it counts.
            uchar code[WinzipAesCipher::code_length];
            if (!m_source.read_into(m_end, sizeof code, code) || !m_aes->authentic(code)) {
                m_error = engine_error::crc_error;
                return -1;
            }
            m_aes.reset();
        }
        return 0;
    }
    if (!m_source.read_into(m_position, n, buffer)) {
        m_error = engine_error::read_error;
        return -1;
    }
    m_position += n;
    if (m_zipcrypto) {
        m_zipcrypto->decrypt(buffer, n);
    } else if (m_aes && !m_aes->decrypt(buffer, n)) {
        m_error = engine_error::out_of_memory;
        return -1;
    }
    return qint64(n);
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
    const qint64 size = qint64(m_end - m_position);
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
