// ZipCryptoCipher: undoes the traditional PKWARE encryption of an entry's data.
#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <cstddef>
#include <optional>

// The cipher is three 32-bit keys stirred by every plain byte. Each entry's data starts with
// a 12-byte header whose last byte, once decrypted, must equal a check byte the writer chose:
// the high byte of the CRC-32, or of the DOS time when the sizes follow the data. About one
// wrong password in 256 passes that check, so a decoding failure later means a wrong password
// as likely as damage.
class ZipCryptoCipher
{
public:
    static constexpr std::size_t header_size = 12;

    // Keys for password with the 12 encrypted header bytes taken in; nothing when the header's
    // check byte is neither of the ones given.
    static std::optional<ZipCryptoCipher> start(const QByteArray& password, const uchar* header, uchar check_byte,
                                                std::optional<uchar> other_check_byte);

    // Decrypts size bytes in place.
    void decrypt(uchar* data, std::size_t size);

private:
    ZipCryptoCipher() = default;
    void stir(uchar plain);

    quint32 m_keys[3] = { 0x12345678, 0x23456789, 0x34567890 };
};
