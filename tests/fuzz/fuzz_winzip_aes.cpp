// libFuzzer harness: a stored WinZip AES (AE-2) entry read through the engine's entry reader.
#include "archive/archive.h"
#include "archive/read/entry_reader.h"
#include "common/raw_zip.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace engine_error = brindle::archive::engine_error;
using brindle::test::put16;
using brindle::test::put32;

namespace {

// The input: a control byte (bits 0-1 the key strength, bit 2 "make the password check
// value right", bit 3 "make the authentication code right"), a byte left for older seeds,
// then the entry's raw data: salt, password check value, encrypted data, authentication code.
// Without bits 2 and 3 the fuzzer could hardly ever get past either check.
constexpr int verifier_length = 2;
constexpr int code_length = 10;
const QByteArray password = QByteArrayLiteral("fuzz");

QString archive_path;

// One entry "f", method 99 with the AES extra field naming strength and the stored method.
QByteArray aes_archive(const QByteArray& raw, int strength, quint32 size)
{
    QByteArray extra;
    put16(extra, 0x9901);
    put16(extra, 7);
    put16(extra, 2); // AE-2: no CRC-32
    extra += "AE";
    extra += char(strength);
    put16(extra, 0); // stored
    const QByteArray name = "f";
    QByteArray zip;
    put32(zip, 0x04034b50);
    for (const unsigned v : { 51u, 1u, 99u, 0u, 0x21u }) { // version, flags, method, time, date
        put16(zip, v);
    }
    put32(zip, 0); // CRC-32
    put32(zip, quint32(raw.size()));
    put32(zip, size);
    put16(zip, unsigned(name.size()));
    put16(zip, unsigned(extra.size()));
    zip += name + extra + raw;
    const auto central_offset = quint32(zip.size());
    put32(zip, 0x02014b50);
    for (const unsigned v : { 0x033Fu, 51u, 1u, 99u, 0u, 0x21u }) {
        put16(zip, v);
    }
    put32(zip, 0);
    put32(zip, quint32(raw.size()));
    put32(zip, size);
    put16(zip, unsigned(name.size()));
    put16(zip, unsigned(extra.size()));
    for (int i = 0; i < 4; ++i) { // comment length, disk, internal attributes, external (low)
        put16(zip, 0);
    }
    put16(zip, 0100644);
    put32(zip, 0); // local header offset
    zip += name + extra;
    const auto central_size = quint32(zip.size()) - central_offset;
    put32(zip, 0x06054b50);
    put32(zip, 0);
    put16(zip, 1);
    put16(zip, 1);
    put32(zip, central_size);
    put32(zip, central_offset);
    put16(zip, 0);
    return zip;
}

// Sets the password check value and the authentication code the way a writer would.
void make_checks_right(QByteArray& raw, int key_bytes, bool verifier, bool code)
{
    const int salt_length = key_bytes / 2;
    if (raw.size() < salt_length + verifier_length + code_length) {
        return;
    }
    unsigned char keys[2 * 32 + verifier_length];
    auto* bytes = reinterpret_cast<unsigned char*>(raw.data());
    PKCS5_PBKDF2_HMAC_SHA1(password.constData(), int(password.size()), bytes, salt_length, 1000,
                           2 * key_bytes + verifier_length, keys);
    if (verifier) {
        std::memcpy(bytes + salt_length, keys + 2 * key_bytes, verifier_length);
    }
    if (code) {
        const int data_start = salt_length + verifier_length;
        const int data_length = int(raw.size()) - data_start - code_length;
        unsigned char mac[EVP_MAX_MD_SIZE];
        size_t mac_length = 0;
        EVP_Q_mac(nullptr, "HMAC", nullptr, "SHA1", nullptr, keys + key_bytes, size_t(key_bytes), bytes + data_start,
                  size_t(data_length), mac, sizeof mac, &mac_length);
        std::memcpy(bytes + data_start + data_length, mac, code_length);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QByteArray folder = QDir::tempPath().toLocal8Bit() + "/brindle-fuzz-aes-XXXXXX";
    if (mkdtemp(folder.data()) == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    archive_path = QString::fromLocal8Bit(folder) + QStringLiteral("/aes.zip");
    static const struct Remover
    {
        QString folder;
        ~Remover() { QDir(folder).removeRecursively(); }
    } remover{ QString::fromLocal8Bit(folder) };
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) {
        return 0;
    }
    const int strength = 1 + data[0] % 3;
    const int key_bytes = 8 + 8 * strength;
    QByteArray raw(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));
    make_checks_right(raw, key_bytes, (data[0] & 4) != 0, (data[0] & 8) != 0);
    const qint64 overhead = key_bytes / 2 + verifier_length + code_length;
    const auto declared = quint32(std::max<qint64>(1, raw.size() - overhead));
    {
        QFile file(archive_path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || file.write(aes_archive(raw, strength, declared)) < 0) {
            std::abort();
        }
    }
    engine_error::Made<Archive> opened = Archive::open(archive_path);
    const engine_error::Code error = opened.code();
    const std::unique_ptr<Archive> archive = opened.take();
    if (raw.contains("PK\x05\x06")) {
        // An end record inside the data can make another archive of the file, just as valid.
        if (!archive || archive->count() != 1 || archive->entry(0).crc_known) {
            return 0;
        }
    } else if (!archive || archive->count() != 1 || archive->entry(0).crc_known) {
        std::fprintf(stderr, "the AES entry was not read as AE-2 (error %d)\n", int(error));
        std::abort();
    }
    static DecodeWorkspace workspace;
    EntryData entry_data;
    if (archive->locate_data(0, entry_data) != engine_error::ok) {
        return 0;
    }
    const std::unique_ptr<EntryReader> reader = EntryReader::open(entry_data, password, workspace).take();
    if (!reader) {
        return 0;
    }
    const qint64 expected = raw.size() - overhead;
    qint64 total = 0;
    for (;;) {
        const char* piece = nullptr;
        const qint64 n = reader->next(piece);
        if (n < -1) {
            std::abort();
        }
        if (n <= 0) {
            // The end comes exactly after the entry's data; a failure only with a reason.
            if ((n == 0 && total != expected) || (n < 0 && reader->error() == engine_error::ok)) {
                std::fprintf(stderr, "read %lld of %lld bytes, then %lld\n", static_cast<long long>(total),
                             static_cast<long long>(expected), static_cast<long long>(n));
                std::abort();
            }
            break;
        }
        total += n;
        if (total > expected) {
            std::abort();
        }
    }
    return 0;
}
