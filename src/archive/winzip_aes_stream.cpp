// WinzipAesStream: decrypts a WinZip AES entry that carries no CRC-32 (AE-2), reading libzip's raw data.
#include "archive/winzip_aes_stream.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace engine_error = brindle::archive::engine_error;

namespace {

// An entry's raw data is the salt, the verifier, the encrypted data and the authentication code,
// in that order.
constexpr int verifier_length = 2;
constexpr int code_length = 10; // the authentication code keeps the first 10 bytes of HMAC-SHA1
constexpr int iterations = 1000;

// The default stands for AES-256. cipher_for() has to choose the same size for the same value, as
// the derived keys are cut up by this length.
int key_length(int encryption)
{
    switch (encryption) {
    case ZIP_EM_AES_128:
        return 16;
    case ZIP_EM_AES_192:
        return 24;
    default:
        return 32;
    }
}

// Plain ECB, because the counter mode is built by hand on top of it: OpenSSL's own CTR mode counts
// big-endian, while this format counts little-endian.
const EVP_CIPHER* cipher_for(int encryption)
{
    switch (encryption) {
    case ZIP_EM_AES_128:
        return EVP_aes_128_ecb();
    case ZIP_EM_AES_192:
        return EVP_aes_192_ecb();
    default:
        return EVP_aes_256_ecb();
    }
}

} // namespace

WinzipAesStream::~WinzipAesStream() = default;

// Fills the whole buffer or fails: zip_fread may return less than asked for, so it is called until
// size is reached, and an early end counts as a read error.
bool WinzipAesStream::read_raw(uchar* buffer, qint64 size)
{
    // Never ask libzip for more than the entry holds: its end-of-data check is the one that
    // misjudges these entries.
    qint64 done = 0;
    while (done < size) {
        const zip_int64_t n = zip_fread(m_file.get(), buffer + done, zip_uint64_t(size - done));
        if (n <= 0) {
            m_error = engine_error::read_error;
            return false;
        }
        done += n;
    }
    return true;
}

std::unique_ptr<WinzipAesStream> WinzipAesStream::open(zip_t* zip, qint64 index, const ArchiveEntry& entry,
                                                       const QByteArray& password, engine_error::Code& error)
{
    std::unique_ptr<WinzipAesStream> s(new WinzipAesStream);
    const int key_bytes = key_length(entry.encryption);
    const int salt_length = key_bytes / 2;
    const quint64 overhead = quint64(salt_length) + verifier_length + code_length;
    // Keeps the subtraction that sets m_cipher_left from wrapping round. For AES-256 the overhead
    // is 16 + 2 + 10 = 28 bytes.
    if (entry.compressed_size < overhead) {
        error = engine_error::crc_error;
        return nullptr;
    }
    // ZIP_FL_ENCRYPTED makes libzip hand out the bytes as stored, so no password is given. They
    // are not decompressed either: read() returns a deflated entry's data still deflated.
    s->m_file.reset(zip_fopen_index_encrypted(zip, zip_uint64_t(index), ZIP_FL_ENCRYPTED, nullptr));
    if (!s->m_file) {
        error = engine_error::read_error;
        zip_error_clear(zip);
        return nullptr;
    }
    uchar header[16 + verifier_length];
    if (!s->read_raw(header, salt_length + verifier_length)) {
        error = s->m_error;
        return nullptr;
    }
    // Key material: the AES key, the authentication key, then the password check value.
    uchar keys[2 * 32 + verifier_length];
    // For AES-128 this is 34 bytes: the AES key at 0, the authentication key at 16 and the check
    // value at 32.
    const int material = 2 * key_bytes + verifier_length;
    if (PKCS5_PBKDF2_HMAC_SHA1(password.constData(), int(password.size()), header, salt_length, iterations, material,
                               keys)
        != 1) {
        error = engine_error::out_of_memory;
        return nullptr;
    }
    // Two bytes let about one wrong password in 65,536 through; the authentication code at the end
    // of the data catches those.
    if (CRYPTO_memcmp(keys + std::ptrdiff_t{ 2 } * key_bytes, header + salt_length, verifier_length) != 0) {
        error = engine_error::wrong_password;
        return nullptr;
    }
    s->m_cipher.reset(EVP_CIPHER_CTX_new());
    // The context keeps its own reference to the algorithm, so the fetched one may go.
    const MacHandle mac(EVP_MAC_fetch(nullptr, "HMAC", nullptr));
    if (mac) {
        s->m_mac.reset(EVP_MAC_CTX_new(mac.get()));
    }
    char digest[] = "SHA1";
    const OSSL_PARAM parameters[]
        = { OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0), OSSL_PARAM_construct_end() };
    // Encryption is set up although the stream decrypts: counter mode encrypts the counter in both
    // directions and XORs the result with the data.
    if (!s->m_cipher || !s->m_mac
        || EVP_EncryptInit_ex(s->m_cipher.get(), cipher_for(entry.encryption), nullptr, keys, nullptr) != 1
        || EVP_CIPHER_CTX_set_padding(s->m_cipher.get(), 0) != 1
        || EVP_MAC_init(s->m_mac.get(), keys + key_bytes, size_t(key_bytes), parameters) != 1) {
        OPENSSL_cleanse(keys, sizeof keys);
        error = engine_error::out_of_memory;
        return nullptr;
    }
    OPENSSL_cleanse(keys, sizeof keys);
    s->m_cipher_left = entry.compressed_size - overhead;
    error = engine_error::ok;
    return s;
}

void WinzipAesStream::next_key_stream_block()
{
    // Adds one with carry, lowest byte first, before the block is made: the first block uses 1,
    // and after 255 the bytes become 0, 1.
    for (int i = 0; i < 8 && ++m_counter[i] == 0; ++i) { }
    int produced = 0;
    EVP_EncryptUpdate(m_cipher.get(), m_key_stream, &produced, m_counter, sizeof m_counter);
    m_key_stream_used = 0;
}

qint64 WinzipAesStream::read(char* buffer, qint64 size)
{
    if (m_error != engine_error::ok) {
        return -1;
    }
    const qint64 n = qint64(std::min<quint64>(quint64(size), m_cipher_left));
    if (n == 0) {
        return 0;
    }
    auto* data = reinterpret_cast<uchar*>(buffer);
    // The code covers the encrypted bytes, so they have to go into the MAC before the loop below
    // decrypts them in place.
    if (!read_raw(data, n) || EVP_MAC_update(m_mac.get(), data, size_t(n)) != 1) {
        m_error = m_error != engine_error::ok ? m_error : engine_error::out_of_memory;
        return -1;
    }
    for (qint64 i = 0; i < n; ++i) {
        // The position outlives the call, so reads need not be multiples of 16: after a first read
        // of 20 bytes the next one goes on at byte 4 of the second block.
        if (m_key_stream_used == 16) {
            next_key_stream_block();
        }
        data[i] ^= m_key_stream[m_key_stream_used++];
    }
    m_cipher_left -= quint64(n);
    if (m_cipher_left == 0) {
        uchar stored[code_length];
        uchar computed[EVP_MAX_MD_SIZE];
        size_t computed_length = 0;
        // Any failure here counts as crc_error, even a short read. Earlier calls have already
        // handed out their data, so the caller must not treat it as good until the last read
        // succeeds.
        if (!read_raw(stored, code_length)
            || EVP_MAC_final(m_mac.get(), computed, &computed_length, sizeof computed) != 1
            || computed_length < size_t(code_length) || CRYPTO_memcmp(stored, computed, code_length) != 0) {
            m_error = engine_error::crc_error;
            return -1;
        }
    }
    return n;
}
