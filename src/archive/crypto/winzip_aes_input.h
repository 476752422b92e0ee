// WinzipAesInput: a WinZip AES entry's data decrypted as it is read, its authentication code checked at the end.
#pragma once

#include "archive/crypto/winzip_aes_cipher.h"
#include "archive/engine_error.h"
#include "archive/zip/raw_input.h"

#include <QByteArray>

#include <memory>

// The stored data is salt, password check value, encrypted data, authentication code. The
// layer hands out the decrypted data alone; when it is all read, the code after it decides
// whether it counts: a code that does not match fails the read with crc_error.
class WinzipAesInput final : public brindle::archive::zip::RawInput
{
public:
    // Reads the salt and the password check value from the front of inner (strength 1, 2 or 3
    // for AES-128, -192, -256) and checks the password: wrong_password when it fails, crc_error
    // when the data is too short to hold the header and the code, or inner's read error. inner
    // must outlive the layer.
    static brindle::archive::engine_error::Made<WinzipAesInput> open(brindle::archive::zip::RawInput& inner,
                                                                     int strength, const QByteArray& password);

    qint64 read(uchar* buffer, qint64 size) override;
    quint64 left() const override;

private:
    WinzipAesInput(brindle::archive::zip::RawInput& inner, std::unique_ptr<WinzipAesCipher> cipher);

    brindle::archive::zip::RawInput& m_inner;
    std::unique_ptr<WinzipAesCipher> m_cipher; // until the code is checked
};
