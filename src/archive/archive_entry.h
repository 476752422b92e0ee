// ArchiveEntry: what the engine knows of one entry once the archive is open.
#pragma once

#include <QByteArray>
#include <QString>

// The compression methods of ZIP entries, by their numbers in the format. An entry may carry a
// number not named here; what the engine knows of each method is in its one table of methods.
enum class CompressionMethod : quint16 {
    stored = 0,
    shrink = 1,
    reduce_1 = 2, // Reduce with compression factors 1 to 4
    reduce_2 = 3,
    reduce_3 = 4,
    reduce_4 = 5,
    implode = 6,
    tokenize = 7,
    deflate = 8,
    deflate64 = 9,
    dcl_implode = 10, // PKWARE Data Compression Library Implode
    bzip2 = 12,
    lzma = 14,
    terse = 18, // IBM TERSE
    lz77 = 19, // IBM LZ77 z Architecture
    zstandard = 93,
    xz = 95,
    jpeg = 96,
    wavpack = 97,
    ppmd = 98, // PPMd variant I, revision 1
    aes = 99, // WinZip AES whose real method is not known
};

struct ArchiveEntry
{
    enum class Encryption : quint8 {
        none,
        zipcrypto, // the traditional PKWARE cipher
        aes128, // WinZip AES, by key length
        aes192,
        aes256,
        unsupported, // strong encryption, certificates, or an AES field the engine cannot use
    };

    // Widest fields first and narrow types: an archive of many entries holds one of these each.
    QString name; // decoded, "/" between folders
    quint64 size = 0; // uncompressed size as declared
    quint64 compressed_size = 0;
    qint64 mtime = -1; // seconds since the epoch (UTC), -1 when unknown
    quint32 crc = 0;
    quint32 permissions = 0; // rwx bits of a Unix mode, 0 when the archive gives none
    CompressionMethod method = CompressionMethod::stored; // the real one under WinZip AES
    quint16 flags = 0; // the general-purpose flags (some methods keep their parameters there)
    quint8 host_system = 0; // "version made by" high byte
    Encryption encryption = Encryption::none;
    bool crc_known = true; // false for WinZip AES (AE-2) entries, which are authenticated instead
    bool is_directory = false;
    bool is_symlink = false;
    bool read_only = false; // DOS read-only attribute

    bool is_encrypted() const { return encryption != Encryption::none; }
    bool is_aes() const
    {
        return encryption == Encryption::aes128 || encryption == Encryption::aes192 || encryption == Encryption::aes256;
    }
    // Whether the engine can decode the entry's data.
    bool method_supported() const;
    // The method as messages name it: "Deflate", "Reduce (factor 2)", "method 97".
    QString method_name() const;
    // The method as a verbose listing shows it, in at most six characters: "Stored", "Defl:N"
    // (with how hard the compressor tried), "BZip2", "Unk:097".
    QByteArray short_method_name() const;
    // The modification time as "yyyy-MM-ddTHH:mm:ss" in local time; "" when unknown.
    QString mtime_text() const;
};

namespace brindle::archive {

// The entry table's name for a method number: "Stored", "Shrunk", "Reduced1".."Reduced4",
// "Imploded", "Tokenized", "Deflated", then "Deflate64", "BZip2", "LZMA", "Zstandard", "XZ",
// "PPMd"; "Unknown" for any other number.
QString catalogue_method_name(int method);

// A modification time (seconds since the epoch, as ArchiveEntry::mtime) as "yyyy-MM-ddTHH:mm:ss"
// in local time; "" when negative (unknown).
QString mtime_text(qint64 mtime);

} // namespace brindle::archive
