// WinzipAesStream: decrypts a WinZip AES entry that carries no CRC-32 (AE-2), reading libzip's raw data.
#pragma once

#include "archive/archive_entry.h"
#include "archive/engine_error.h"
#include "archive/openssl_handles.h"
#include "archive/zip_handles.h"

#include <QByteArray>

#include <memory>

// libzip 1.7.3 checks the stored CRC-32 of AE-2 entries of 20 bytes or more, which is 0 by design,
// and so fails every such entry it decrypts when the data is stored. For those entries the engine
// reads the encrypted bytes and undoes the WinZip AES layer itself, with OpenSSL's primitives:
// PBKDF2-HMAC-SHA1 for the keys and the password check, AES in counter mode (little-endian
// counter from 1), and the HMAC-SHA1 authentication code over the encrypted data.
class WinzipAesStream
{
public:
    ~WinzipAesStream();

    // nullptr with error set: wrong_password when the password check value does not match.
    static std::unique_ptr<WinzipAesStream> open(zip_t* zip, qint64 index, const ArchiveEntry& entry,
                                                 const QByteArray& password,
                                                 brindle::archive::engine_error::Code& error);

    // Reads up to size decrypted bytes: the count, 0 at the end, -1 on failure (see error()).
    // The authentication code is checked when the last bytes are read (crc_error when it fails).
    qint64 read(char* buffer, qint64 size);
    brindle::archive::engine_error::Code error() const { return m_error; }

private:
    WinzipAesStream() = default;
    bool read_raw(uchar* buffer, qint64 size);
    void next_key_stream_block();

    ZipFileHandle m_file;
    CipherContextHandle m_cipher;
    MacContextHandle m_mac;
    quint64 m_cipher_left = 0; // encrypted data bytes not read yet
    uchar m_counter[16] = {};
    uchar m_key_stream[16] = {};
    int m_key_stream_used = 16;
    brindle::archive::engine_error::Code m_error = brindle::archive::engine_error::ok;
};
