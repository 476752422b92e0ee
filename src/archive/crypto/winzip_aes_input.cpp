// WinzipAesInput: a WinZip AES entry's data decrypted as it is read, its authentication code checked at the end.
#include "archive/crypto/winzip_aes_input.h"

#include <algorithm>

namespace zip = brindle::archive::zip;

namespace engine_error = brindle::archive::engine_error;

WinzipAesInput::WinzipAesInput(zip::RawInput& inner, std::unique_ptr<WinzipAesCipher> cipher)
    : m_inner(inner)
    , m_cipher(std::move(cipher))
{
}

engine_error::Made<WinzipAesInput> WinzipAesInput::open(zip::RawInput& inner, int strength, const QByteArray& password)
{
    const std::size_t header_length = WinzipAesCipher::salt_length(strength) + WinzipAesCipher::verifier_length;
    // Counting the code as well ensures that at least its length remains after the header, so the
    // subtraction in left() cannot wrap below zero.
    if (inner.left() < header_length + WinzipAesCipher::code_length) {
        return engine_error::crc_error;
    }
    uchar header[32 + WinzipAesCipher::verifier_length];
    if (inner.read(header, qint64(header_length)) != qint64(header_length)) {
        return inner.error();
    }
    engine_error::Made<WinzipAesCipher> cipher = WinzipAesCipher::start(strength, password, header);
    if (!cipher) {
        return cipher.code();
    }
    // The private constructor is out of reach of std::make_unique. By now inner stands at the
    // first encrypted byte.
    return std::unique_ptr<WinzipAesInput>(new WinzipAesInput(inner, cipher.take()));
}

quint64 WinzipAesInput::left() const
{
    // With 300 bytes left in inner and a 10-byte code, this gives 290.
    return m_cipher ? m_inner.left() - WinzipAesCipher::code_length : 0;
}

// Blocks are handed out before the code is checked, so a caller must read on until 0 comes back
// before relying on them.
qint64 WinzipAesInput::read(uchar* buffer, qint64 size)
{
    if (!m_cipher) {
        return 0;
    }
    const qint64 n = std::min<qint64>(size, qint64(left()));
    if (n == 0) {
        // All the data was read: the authentication code after it decides whether it counts.
        uchar code[WinzipAesCipher::code_length];
        if (m_inner.read(code, sizeof code) != qint64(sizeof code) || !m_cipher->authentic(code)) {
            return failed(engine_error::crc_error);
        }
        // Without the cipher, left() and read() both give 0, so a further call does not look for
        // the code again.
        m_cipher.reset();
        return 0;
    }
    if (m_inner.read(buffer, n) != n) {
        return failed(m_inner.error());
    }
    if (!m_cipher->decrypt(buffer, std::size_t(n))) {
        return failed(engine_error::out_of_memory);
    }
    return n;
}
