// ZipCryptoCipher: undoes the traditional PKWARE encryption of an entry's data.
#include "archive/crypto/zipcrypto_cipher.h"

#include <zlib.h>

#include <algorithm>
#include <array>

namespace {

// The cipher's CRC-32 step works byte by byte: the table zlib already holds.
quint32 crc_step(quint32 crc, uchar byte)
{
    static const z_crc_t* const table = get_crc_table();
    // This is the bare table step, without the inversions before and after that zlib's crc32()
    // applies; crc32() itself would yield other keys.
    return quint32(table[(crc ^ byte) & 0xff]) ^ (crc >> 8);
}

} // namespace

void ZipCryptoCipher::stir(uchar plain)
{
    // The order matters: each key takes in the new value of the one before it. The unsigned
    // arithmetic wraps at 32 bits, as the cipher requires.
    m_keys[0] = crc_step(m_keys[0], plain);
    m_keys[1] = (m_keys[1] + (m_keys[0] & 0xff)) * 134775813 + 1;
    m_keys[2] = crc_step(m_keys[2], uchar(m_keys[1] >> 24));
}

void ZipCryptoCipher::decrypt(uchar* data, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i) {
        // With m_keys[2] at 0x34567890, t is 0x7892 and the byte XORed into the data is 0xab.
        const quint32 t = (m_keys[2] & 0xffff) | 2;
        data[i] = uchar(data[i] ^ uchar((t * (t ^ 1)) >> 8));
        // data[i] is plain by now; stirring in the encrypted byte would garble everything after
        // it.
        stir(data[i]);
    }
}

std::optional<ZipCryptoCipher> ZipCryptoCipher::start(const QByteArray& password, const uchar* header, uchar check_byte,
                                                      std::optional<uchar> other_check_byte)
{
    ZipCryptoCipher cipher;
    for (const char c : password) {
        cipher.stir(uchar(c));
    }
    std::array<uchar, header_size> plain{};
    std::copy_n(header, header_size, plain.begin());
    cipher.decrypt(plain.data(), plain.size());
    const uchar check = plain.back();
    if (check != check_byte && (!other_check_byte || check != *other_check_byte)) {
        return std::nullopt;
    }
    // The keys have moved past the header, ready for the entry's first data byte.
    return cipher;
}
