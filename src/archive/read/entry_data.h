// EntryData: what reading one entry's data takes: where it lies and how it is stored.
#pragma once

#include <QtGlobal>

#include <optional>

namespace brindle::archive::zip {
class ByteSource;
}
struct ArchiveEntry;

// Found by the archive from the entry's records and its local header; the source and the entry
// must outlive every reader opened from it.
struct EntryData
{
    const brindle::archive::zip::ByteSource* source = nullptr;
    const ArchiveEntry* entry = nullptr; // method, sizes, CRC-32, encryption, flags
    quint64 begin = 0; // the first stored byte (an encryption header included)
    quint64 end = 0; // past the last (a WinZip AES code included)
    // ZipCrypto: the check byte the encryption header ends with, and the other one that writers
    // which put the sizes after the data may have used instead.
    uchar zipcrypto_check = 0;
    std::optional<uchar> zipcrypto_other_check;
    int aes_strength = 0; // WinZip AES: 1, 2 or 3 for AES-128, -192, -256
};
