// EntryReader: the decoded (and decrypted) data of one entry, read in pieces.
#include "archive/entry_reader.h"

namespace {

constexpr qint64 input_piece = 256 * 1024;

bool libzip_decodes(int method)
{
    return method == ZIP_CM_STORE || method == ZIP_CM_DEFLATE || method == ZIP_CM_BZIP2;
}

engine_error::Code libzip_error(const zip_error_t* e)
{
    const int code = zip_error_code_zip(e);
    // A length that does not match the declaration shows up as an inconsistency.
    return code == ZIP_ER_INCONS ? engine_error::crc_error : engine_error::from_libzip(code, zip_error_code_system(e));
}

} // namespace

bool EntryReader::can_decode(int method)
{
    return libzip_decodes(method) || method == 14 || method == 93 || method == 95;
}

std::unique_ptr<EntryReader> EntryReader::open(zip_t* zip, qint64 index, const ArchiveEntry& entry,
                                               const QByteArray& password, engine_error::Code& error)
{
    std::unique_ptr<EntryReader> reader(new EntryReader);
    if (!can_decode(entry.method)) {
        error = engine_error::unsupported_method_code(entry.method);
        return nullptr;
    }
    if (entry.method == ZIP_CM_STORE && !entry.crc_known) {
        reader->m_aes = WinzipAesStream::open(zip, index, entry, password, error);
        return reader->m_aes ? std::move(reader) : nullptr;
    }
    zip_flags_t flags = 0;
    if (libzip_decodes(entry.method) && entry.crc_known) {
        reader->m_libzip_checks_crc = true;
    } else {
        reader->m_decoder = StreamDecoder::create(entry.method, entry.size);
        reader->m_input.resize(input_piece);
        flags = ZIP_FL_COMPRESSED;
    }
    const char* key = entry.is_encrypted() ? password.constData() : nullptr;
    reader->m_file.reset(zip_fopen_index_encrypted(zip, zip_uint64_t(index), flags, key));
    if (!reader->m_file) {
        error = libzip_error(zip_get_error(zip));
        if (error == engine_error::not_a_zip) {
            error = engine_error::read_error; // the local header could not be read
        }
        zip_error_clear(zip);
        return nullptr;
    }
    error = engine_error::ok;
    return reader;
}

qint64 EntryReader::read_input(char* buffer, qint64 size)
{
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

qint64 EntryReader::read(char* buffer, qint64 size)
{
    if (m_error != engine_error::ok) {
        return -1;
    }
    if (!m_decoder) {
        return read_input(buffer, size);
    }
    auto* out = reinterpret_cast<uchar*>(buffer);
    size_t out_left = size_t(size);
    while (out_left > 0 && !m_finished) {
        if (m_in_left == 0 && !m_input_ended) {
            const qint64 n = read_input(m_input.data(), m_input.size());
            if (n < 0) {
                return -1;
            }
            m_input_ended = n == 0;
            m_in = reinterpret_cast<const uchar*>(m_input.constData());
            m_in_left = size_t(n);
        }
        const size_t out_before = out_left;
        const size_t in_before = m_in_left;
        switch (m_decoder->decode(m_in, m_in_left, out, out_left)) {
        case StreamDecoder::Status::finished: m_finished = true; break;
        case StreamDecoder::Status::damaged: m_error = engine_error::data_error; return -1;
        case StreamDecoder::Status::no_memory: m_error = engine_error::out_of_memory; return -1;
        case StreamDecoder::Status::more:
            if (m_input_ended && out_left == out_before && m_in_left == in_before) {
                m_error = engine_error::data_error; // the stream stops short
                return -1;
            }
            break;
        }
    }
    if (m_finished && out_left == size_t(size)) {
        // Read the raw stream to its end as well, so libzip checks what it checks there (the
        // WinZip AES authentication code).
        char rest[64];
        const qint64 n = m_aes ? 0 : read_input(rest, sizeof rest);
        if (n < 0) {
            return -1;
        }
    }
    return qint64(size_t(size) - out_left);
}
