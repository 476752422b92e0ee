// ZipCryptoInput: a ZipCrypto entry's data decrypted as it is read, once its header took the password.
#pragma once

#include "archive/crypto/zipcrypto_cipher.h"
#include "archive/engine_error.h"
#include "archive/zip/raw_input.h"

#include <QByteArray>

#include <optional>

class ZipCryptoInput final : public brindle::archive::zip::RawInput
{
public:
    // Reads the 12-byte encryption header from the front of inner and checks the password
    // against it: wrong_password when its check byte is neither of those given, crc_error when
    // the data is too short to hold it, or inner's read error. inner must outlive the layer.
    static brindle::archive::engine_error::Made<ZipCryptoInput> open(brindle::archive::zip::RawInput& inner,
                                                                     const QByteArray& password, uchar check_byte,
                                                                     std::optional<uchar> other_check_byte);

    qint64 read(uchar* buffer, qint64 size) override;
    quint64 left() const override { return m_inner.left(); }

private:
    ZipCryptoInput(brindle::archive::zip::RawInput& inner, const ZipCryptoCipher& cipher)
        : m_inner(inner)
        , m_cipher(cipher)
    {
    }

    brindle::archive::zip::RawInput& m_inner;
    ZipCryptoCipher m_cipher;
};
