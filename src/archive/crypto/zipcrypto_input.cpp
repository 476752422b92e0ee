// ZipCryptoInput: a ZipCrypto entry's data decrypted as it is read, once its header took the password.
#include "archive/crypto/zipcrypto_input.h"

namespace zip = brindle::archive::zip;

namespace engine_error = brindle::archive::engine_error;

engine_error::Made<ZipCryptoInput> ZipCryptoInput::open(zip::RawInput& inner, const QByteArray& password,
                                                        uchar check_byte, std::optional<uchar> other_check_byte)
{
    uchar header[ZipCryptoCipher::header_size];
    // Checked before reading, so a too short entry is reported as crc_error and not as whatever
    // inner's read would give.
    if (inner.left() < sizeof header) {
        return engine_error::crc_error;
    }
    if (inner.read(header, sizeof header) != qint64(sizeof header)) {
        return inner.error();
    }
    const std::optional<ZipCryptoCipher> cipher
        = ZipCryptoCipher::start(password, header, check_byte, other_check_byte);
    if (!cipher) {
        return engine_error::wrong_password;
    }
    // The copied keys have taken in the header and inner stands just after it, so the two start in
    // step.
    return std::unique_ptr<ZipCryptoInput>(new ZipCryptoInput(inner, *cipher));
}

qint64 ZipCryptoInput::read(uchar* buffer, qint64 size)
{
    const qint64 n = m_inner.read(buffer, size);
    // This must come before the cast below, which would turn a negative count into a huge size.
    if (n < 0) {
        return failed(m_inner.error());
    }
    // Only the n bytes that arrived are decrypted: going on to size would advance the keys past
    // inner's position and spoil the next read.
    m_cipher.decrypt(buffer, std::size_t(n));
    return n;
}
