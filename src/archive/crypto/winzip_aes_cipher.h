// WinzipAesCipher: undoes the WinZip AES encryption of an entry's data and checks its authentication code.
#pragma once

#include "archive/crypto/openssl_handles.h"
#include "archive/engine_error.h"

#include <QByteArray>

#include <cstddef>
#include <memory>

// With OpenSSL's primitives: PBKDF2-HMAC-SHA1 for the keys and the password check value, AES
// in counter mode (little-endian counter from 1), and HMAC-SHA1 over the encrypted data. The
// data is laid out as salt, 2-byte password check value, encrypted data, 10-byte code.
class WinzipAesCipher
{
public:
    static constexpr std::size_t verifier_length = 2;
    static constexpr std::size_t code_length = 10; // the first 10 bytes of HMAC-SHA1

    ~WinzipAesCipher();

    // Salt length for key strength 1, 2 or 3 (AES-128, -192, -256).
    static std::size_t salt_length(int strength);

    // Keys for password from the salt followed by the password check value; wrong_password when
    // the check value does not match.
    static brindle::archive::engine_error::Made<WinzipAesCipher> start(int strength, const QByteArray& password,
                                                                       const uchar* salt_and_check);

    // Decrypts size bytes in place, taking them into the authentication code; false when
    // OpenSSL fails.
    bool decrypt(uchar* data, std::size_t size);
    // Whether the stored code (code_length bytes) is the one computed over all the data.
    bool authentic(const uchar* stored_code);

private:
    WinzipAesCipher() = default;
    void next_key_stream_block();

    CipherContextHandle m_cipher;
    MacContextHandle m_mac;
    uchar m_counter[16] = {};
    uchar m_key_stream[16] = {};
    int m_key_stream_used = 16;
};
