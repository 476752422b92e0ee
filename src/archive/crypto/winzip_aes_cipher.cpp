// WinzipAesCipher: undoes the WinZip AES encryption of an entry's data and checks its authentication code.
#include "archive/crypto/winzip_aes_cipher.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace engine_error = brindle::archive::engine_error;

namespace {

// Decrypts WinZip AES data in place and verifies it, in a fixed order of calls. First start
// derives the keys and turns away most wrong passwords, then decrypt takes the encrypted bytes in
// order, in pieces of any size, and authentic comes last and once, since it finalizes the HMAC.
// The counter, key stream and both contexts carry over between calls, so one object serves one
// entry.
constexpr int iterations = 1000;

int key_length(int strength)
{
    return strength == 1 ? 16 : strength == 2 ? 24 : 32;
}

const EVP_CIPHER* cipher_for(int strength)
{
    return strength == 1 ? EVP_aes_128_ecb() : strength == 2 ? EVP_aes_192_ecb() : EVP_aes_256_ecb();
}

} // namespace

WinzipAesCipher::~WinzipAesCipher() = default;

std::size_t WinzipAesCipher::salt_length(int strength)
{
    return std::size_t(key_length(strength) / 2);
}

engine_error::Made<WinzipAesCipher> WinzipAesCipher::start(int strength, const QByteArray& password,
                                                           const uchar* salt_and_check)
{
    std::unique_ptr<WinzipAesCipher> c(new WinzipAesCipher);
    const int key_bytes = key_length(strength);
    const int salt_bytes = int(salt_length(strength));
    // Key material: the AES key, the authentication key, then the password check value.
    uchar keys[std::size_t{ 2 } * 32 + verifier_length];
    // Strength 3 needs 2 * 32 + 2 = 66 bytes, which fills keys exactly; strength 1 needs 34.
    const int material = 2 * key_bytes + int(verifier_length);
    if (PKCS5_PBKDF2_HMAC_SHA1(password.constData(), int(password.size()), salt_and_check, salt_bytes, iterations,
                               material, keys)
        != 1) {
        return engine_error::out_of_memory;
    }
    // Two bytes let about one wrong password in 65536 through, so a match is only confirmed later
    // by authentic.
    if (CRYPTO_memcmp(keys + std::ptrdiff_t{ 2 } * key_bytes, salt_and_check + salt_bytes, verifier_length) != 0) {
        OPENSSL_cleanse(keys, sizeof keys);
        return engine_error::wrong_password;
    }
    c->m_cipher.reset(EVP_CIPHER_CTX_new());
    // The context keeps its own reference to the algorithm, so the fetched one may go.
    const MacHandle mac(EVP_MAC_fetch(nullptr, "HMAC", nullptr));
    if (mac) {
        c->m_mac.reset(EVP_MAC_CTX_new(mac.get()));
    }
    char digest[] = "SHA1";
    const OSSL_PARAM parameters[]
        = { OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0), OSSL_PARAM_construct_end() };
    // The handles are tested first, so a failed fetch or allocation stops the chain before a null
    // context is used.
    const bool ready = c->m_cipher && c->m_mac
        && EVP_EncryptInit_ex(c->m_cipher.get(), cipher_for(strength), nullptr, keys, nullptr) == 1
        && EVP_CIPHER_CTX_set_padding(c->m_cipher.get(), 0) == 1
        && EVP_MAC_init(c->m_mac.get(), keys + key_bytes, size_t(key_bytes), parameters) == 1;
    OPENSSL_cleanse(keys, sizeof keys);
    if (!ready) {
        return engine_error::out_of_memory;
    }
    return c;
}

void WinzipAesCipher::next_key_stream_block()
{
    // The carry runs upward from byte 0 through the low 8 bytes: 255 turns to 0 and byte 1 becomes
    // 1. Counting comes before encrypting, so the first block uses 1.
    for (int i = 0; i < 8 && ++m_counter[i] == 0; ++i) { }
    int produced = 0;
    EVP_EncryptUpdate(m_cipher.get(), m_key_stream, &produced, m_counter, sizeof m_counter);
    m_key_stream_used = 0;
}

bool WinzipAesCipher::decrypt(uchar* data, std::size_t size)
{
    // The code covers the encrypted bytes, so they go in before the loop overwrites them.
    if (EVP_MAC_update(m_mac.get(), data, size) != 1) {
        return false;
    }
    for (std::size_t i = 0; i < size; ++i) {
        // The count starts at 16, so the first byte makes a block; a partly used block continues
        // in the next call.
        if (m_key_stream_used == 16) {
            next_key_stream_block();
        }
        data[i] ^= m_key_stream[m_key_stream_used++];
    }
    return true;
}

bool WinzipAesCipher::authentic(const uchar* stored_code)
{
    uchar computed[EVP_MAX_MD_SIZE];
    size_t computed_length = 0;
    return EVP_MAC_final(m_mac.get(), computed, &computed_length, sizeof computed) == 1
        && computed_length >= code_length && CRYPTO_memcmp(stored_code, computed, code_length) == 0;
}
