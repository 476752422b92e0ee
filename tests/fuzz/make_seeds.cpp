// fuzz_seeds: writes the harnesses' seed corpora, one folder per harness, from archives built here
// and, when given, the archives of a corpus folder.
//   fuzz_seeds OUTPUT_FOLDER [CORPUS_FOLDER]
#include "archive/codecs/implode_writer.h"
#include "archive/codecs/legacy_encoders.h"
#include "common/raw_zip.h"
#include "common/zip_maker.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <bzlib.h>
#include <lzma.h>
#include <zip.h>
#include <zlib.h>
#include <zstd.h>

#include <cstdio>
#include <vector>

using brindle::test::implode;
using brindle::test::put16;
using brindle::test::put32;
using brindle::test::put64;
using brindle::test::raw_deflate;
using brindle::test::RawZip;
using brindle::test::reduce;
using brindle::test::shrink;
using brindle::test::ZipMaker;
namespace {

// Seeds larger than this slow every run down more than they teach.
constexpr qint64 max_seed = 256 << 10;

// Seed paths are resolved against this folder. main must set it before the first write_seed call,
// since a default QDir means the working directory.
QDir output;

// Names a seed after its contents, so the same bytes are written once.
void write_seed(const QString& harness, const QByteArray& bytes)
{
    // A seed of exactly 262144 bytes still passes; a larger one is dropped without a message, so a
    // caller cannot tell that nothing was written.
    if (bytes.size() > max_seed) {
        return;
    }
    output.mkpath(harness);
    const QString name = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
    QFile file(output.filePath(harness + QLatin1Char('/') + name));
    // A short write counts as a failure too, because a truncated file would carry the hash of
    // bytes it does not hold. A folder that mkpath could not create also ends up here, as a failed
    // open.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
        std::exit(1);
    }
}

// A decoder seed: the piece-size bytes, the declared size, the stream (see decoder_drive.h),
// behind what the harness reads first (the flags, for Implode; the method, for Reduce).
void write_decoder_seed(const QString& harness, const QByteArray& stream, quint64 declared_size,
                        const QByteArray& prefix = QByteArray())
{
    // Each stream is written twice, once with all piece-size bytes zero and once with eight
    // differing ones, so the corpus starts with two ways of cutting up the same input.
    for (const quint64 sizes : { 0ull, 0x9E3779B97F4A7C15ull }) {
        QByteArray seed = prefix;
        put64(seed, sizes);
        put64(seed, declared_size);
        // The size limit in write_seed applies to the whole seed, so the prefix and the 16 bytes
        // of sizes count against it along with the stream.
        write_seed(harness, seed + stream);
    }
}

// Compresses in one call. The buffer is the input plus 1% plus 600 bytes, the bound libbz2
// documents as enough for incompressible data; size goes in as the capacity and comes back as the
// length used.
QByteArray bzip2(const QByteArray& data)
{
    QByteArray out(data.size() + data.size() / 100 + 600, '\0');
    auto size = unsigned(out.size());
    BZ2_bzBuffToBuffCompress(out.data(), &size, const_cast<char*>(data.constData()), unsigned(data.size()), 9, 0, 0);
    out.truncate(qsizetype(size));
    return out;
}

// Method 14: version, properties size, LZMA1 properties, then the raw stream with an end marker.
QByteArray zip_lzma(const QByteArray& data)
{
    lzma_options_lzma options{};
    lzma_lzma_preset(&options, 6);
    // This must follow the preset, which fills in all the options, the dictionary size included.
    options.dict_size = 64 * 1024;
    lzma_filter filters[2] = { { LZMA_FILTER_LZMA1, &options }, { LZMA_VLI_UNKNOWN, nullptr } };
    // The first two bytes are the version and the next two the properties size, little-endian: 5,
    // with its high byte left zero. The five property bytes are encoded in place from offset 4.
    QByteArray header(4 + 5, '\0');
    header[0] = 9;
    header[1] = 20;
    header[2] = 5;
    lzma_properties_encode(&filters[0], reinterpret_cast<uint8_t*>(header.data()) + 4);
    QByteArray out(data.size() + 4096, '\0');
    size_t size = 0;
    // size is the write position: it starts at 0 and the encoder advances it past the bytes it
    // produced, so it serves as the stream's length below.
    lzma_raw_buffer_encode(filters, nullptr, reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size()),
                           reinterpret_cast<uint8_t*>(out.data()), &size, size_t(out.size()));
    return header + out.left(qsizetype(size));
}

QByteArray xz(const QByteArray& data)
{
    QByteArray out(data.size() + 4096, '\0');
    size_t size = 0;
    lzma_easy_buffer_encode(1, LZMA_CHECK_CRC32, nullptr, reinterpret_cast<const uint8_t*>(data.constData()),
                            size_t(data.size()), reinterpret_cast<uint8_t*>(out.data()), &size, size_t(out.size()));
    return out.left(qsizetype(size));
}

QByteArray zstd(const QByteArray& data)
{
    QByteArray out(qsizetype(ZSTD_compressBound(size_t(data.size()))), '\0');
    const size_t size = ZSTD_compress(out.data(), size_t(out.size()), data.constData(), size_t(data.size()), 3);
    // ZSTD_compress reports an error as a very large size_t, so the result has to be tested before
    // it is used as a length; an error gives an empty stream.
    return out.left(ZSTD_isError(size) ? 0 : qsizetype(size));
}

// Deflate64 in one fixed-code block, with greedy matches found through a small hash of three
// bytes: lengths up to 65538 (code 285 and its 16 extra bits) and distances up to 65536.
QByteArray deflate64(const QByteArray& data)
{
    QByteArray out;
    int bit = 0;
    // Packs values lowest bit first. bit is the next free position in the last byte, and 0 means a
    // new byte must be started. The two header calls below, bits(1, 1) and bits(1, 2), leave 0x03
    // in the first byte.
    const auto bits = [&](quint32 value, int count) {
        for (int i = 0; i < count; ++i, bit = (bit + 1) & 7) {
            if (bit == 0) {
                out += '\0';
            }
            out[out.size() - 1] = char(quint8(out.back()) | (((value >> i) & 1u) << bit));
        }
    };
    // Huffman codes go out highest bit first, the reverse of the other fields, so they are fed to
    // bits one bit at a time.
    const auto code = [&](quint32 value, int length) {
        for (int i = length - 1; i >= 0; --i) {
            bits((value >> i) & 1u, 1);
        }
    };
    // The fixed literal and length code that Deflate defines, in four ranges. For example 'a' (97)
    // becomes 0x30 + 97 = 0x91 in 8 bits, end of block (256) becomes 0 in 7 bits, and 285 becomes
    // 0xC5 in 8 bits.
    const auto symbol = [&](int s) {
        if (s < 144) {
            code(quint32(0x30 + s), 8);
        } else if (s < 256) {
            code(quint32(0x190 + s - 144), 9);
        } else if (s < 280) {
            code(quint32(s - 256), 7);
        } else {
            code(quint32(0xC0 + s - 280), 8);
        }
    };
    // The shortest length for each of the codes 257 to 284, indexed by code - 257. Code 285 is
    // absent because it is written separately, with its own base of 3.
    static constexpr unsigned length_base[] = { 3,  4,  5,  6,  7,  8,  9,  10, 11, 13,  15,  17,  19,  23,
                                                27, 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227 };
    bits(1, 1); // final
    bits(1, 2); // fixed code
    // The latest position seen for each hash value, or -1. Positions are entered only where a
    // literal or match starts, so those skipped over inside a match are never candidates.
    std::vector<qsizetype> last(4096, -1);
    const auto* p = reinterpret_cast<const uchar*>(data.constData());
    for (qsizetype i = 0; i < data.size();) {
        qsizetype length = 0;
        qsizetype distance = 0;
        // The hash reads three bytes, so the last two positions of the data cannot start a match
        // and go out as literals.
        if (i + 3 <= data.size()) {
            // The mask must stay one less than the size of last. Different bytes can share a slot;
            // the comparison below then yields a length under 3, and a literal is written.
            const size_t h = (size_t(p[i]) * 2654435761u ^ size_t(p[i + 1]) * 40503u ^ p[i + 2]) & 4095;
            const qsizetype candidate = last[h];
            last[h] = i;
            if (candidate >= 0 && i - candidate <= 65536) {
                // The match may run past i into the bytes it is itself producing, which Deflate
                // allows: in a run of equal bytes, position 1 matches position 0 at distance 1 for
                // the rest of the run. The cap is 3 + 65535, the most that 16 extra bits can
                // express.
                while (i + length < data.size() && length < 65538 && p[candidate + length] == p[i + length]) {
                    ++length;
                }
                distance = i - candidate;
            }
        }
        if (length < 3) {
            symbol(p[i++]);
            continue;
        }
        if (length <= 258) {
            // Searches down for the largest base not above the length. Length 100 stops at c = 22
            // (base 99), so it is written as symbol 279 with the remainder 1 in 22 / 4 - 1 = 4
            // extra bits. Length 258 gives c = 27 and a remainder of 31, which just fills 5 bits.
            int c = 27;
            while (length_base[c] > unsigned(length)) {
                --c;
            }
            symbol(257 + c);
            bits(quint32(length) - length_base[c], c < 8 ? 0 : c / 4 - 1);
        } else {
            symbol(285);
            bits(quint32(length - 3), 16);
        }
        int d = 31;
        // Distance codes come in pairs that share a number of extra bits, so the base can be
        // computed. Distance 100 gives d = 13, whose base is (3 << 5) + 1 = 97, with the remainder
        // 3 in 5 bits. Codes 30 and 31, with bases 32769 and 49153, are what lets Deflate64 reach
        // 65536.
        const auto base = [](int c) { return c < 4 ? unsigned(c + 1) : ((2u + unsigned(c & 1)) << (c / 2 - 1)) + 1; };
        while (base(d) > unsigned(distance)) {
            --d;
        }
        code(quint32(d), 5);
        bits(quint32(distance) - base(d), d < 4 ? 0 : d / 2 - 1);
        i += length;
    }
    // The end-of-block code is needed even when there is no data: empty input gives the two bytes
    // 03 00.
    symbol(256);
    return out;
}

// Builds the sample data by fixed arithmetic, so the same bytes come out on each run and seeds
// named after their contents do not pile up.
QList<QByteArray> samples()
{
    QByteArray text;
    for (int i = 0; i < 400; ++i) {
        text += "entry " + QByteArray::number(i * 7919 % 1000) + " of the sample text\n";
    }
    QByteArray noise;
    quint32 x = 12345;
    for (int i = 0; i < 3000; ++i) {
        x = x * 1103515245u + 12345u;
        // The top byte is taken because the low bits of such a generator repeat after short
        // periods, which would make the noise compressible.
        noise += char(x >> 24);
    }
    // The order matters: engine_seeds takes the text by its index, 2. The first two samples are
    // the edge cases of no data and a single byte.
    return { QByteArray(), QByteArray("a"), text, noise, text.repeated(4) };
}

// One entry whose raw stream is given as is, under any method (ZipMaker writes only some).
QByteArray method_archive(const QByteArray& name, int method, const QByteArray& stream, const QByteArray& data)
{
    const quint32 crc = brindle::test::crc32_of(data);
    QByteArray zip;
    put32(zip, 0x04034b50);
    // Version, flags, method, time and date. Flag value 2 tells a reader that an LZMA stream ends
    // with a marker, as the streams from zip_lzma do; 0x21 is 1 January 1980.
    for (const unsigned v : { 63u, method == 14 ? 2u : 0u, unsigned(method), 0u, 0x21u }) {
        put16(zip, v);
    }
    put32(zip, crc);
    put32(zip, quint32(stream.size()));
    put32(zip, quint32(data.size()));
    put16(zip, unsigned(name.size()));
    put16(zip, 0);
    zip += name + stream;
    const auto central_offset = quint32(zip.size());
    put32(zip, 0x02014b50);
    // The high byte of 0x033F names Unix as the host, which makes the 0100644 below readable as a
    // file mode.
    for (const unsigned v : { 0x033Fu, 63u, method == 14 ? 2u : 0u, unsigned(method), 0u, 0x21u }) {
        put16(zip, v);
    }
    put32(zip, crc);
    put32(zip, quint32(stream.size()));
    put32(zip, quint32(data.size()));
    put16(zip, unsigned(name.size()));
    // Extra field length, comment length, disk number, internal attributes and the low half of the
    // external attributes. The mode follows as the high half.
    for (int i = 0; i < 5; ++i) {
        put16(zip, 0);
    }
    put16(zip, 0100644);
    put32(zip, 0);
    zip += name;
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

// Copies an archive into the engine corpus. One that is too large or cannot be opened is passed
// over quietly.
void write_engine_seed_file(const QString& path)
{
    QFile file(path);
    if (file.size() <= max_seed && file.open(QIODevice::ReadOnly)) {
        write_seed(QStringLiteral("engine"), file.readAll());
    }
}

// Archives the engine harness starts from: every method and encryption, links and names that try
// to leave the destination.
void engine_seeds(const QList<QByteArray>& data, const QString& scratch)
{
    const QByteArray text = data[2];
    std::vector<ZipMaker> archives(6);
    archives[0]
        .file(QStringLiteral("a.txt"), text)
        .file(QStringLiteral("s.txt"), text, ZipMaker::Method::Stored)
        .file(QStringLiteral("b.txt"), text, ZipMaker::Method::Bzip2)
        .dir(QStringLiteral("d/"))
        .file(QStringLiteral("d/e.txt"), "e");
    // The password must match the one fuzz_engine.cpp sets, or extraction would stop at the
    // password. The enum value in the names keeps the six entries apart.
    for (const auto e :
         { ZipMaker::Encryption::ZipCrypto, ZipMaker::Encryption::Aes128, ZipMaker::Encryption::Aes256 }) {
        archives[1].encrypted(QStringLiteral("x%1").arg(int(e)), text, "secret", e);
        archives[1].encrypted(QStringLiteral("y%1").arg(int(e)), text, "secret", e, ZipMaker::Method::Stored);
    }
    // Links that stay inside the destination: d/up leads to inside, which leads back to d/e.txt.
    // The first link comes before its target in the archive.
    archives[2]
        .symlink(QStringLiteral("inside"), "d/e.txt")
        .dir(QStringLiteral("d/"))
        .file(QStringLiteral("d/e.txt"), "e")
        .symlink(QStringLiteral("d/up"), "../inside");
    // From the harness's run/out folder this link leads to escape beside run, so a file written
    // through it would show up in the harness's check of the temporary folder.
    archives[3].symlink(QStringLiteral("out"), "../../escape").file(QStringLiteral("out/x"), "x");
    archives[4].symlink(QStringLiteral("abs"), "/tmp").file(QStringLiteral("abs/x"), "x");
    archives[5].file(QStringLiteral("empty"), QByteArray()).file(QStringLiteral("one"), "1");
    int n = 0;
    for (const ZipMaker& maker : archives) {
        const QString path = scratch + QStringLiteral("/made%1.zip").arg(n++);
        if (maker.write(path)) {
            write_engine_seed_file(path);
        }
    }
    RawZip raw;
    raw.file("../evil", "x")
        .file("/abs", "x")
        .file("a/../../b", "x")
        .file("..\\dos", "x", 0)
        .symlink("link", "..")
        .file("link/through", "x")
        .file("dup", "1")
        .file("dup", "2");
    RawZip::Entry shared;
    shared.name = "shared";
    shared.shares_data_of = 0;
    raw.add(shared);
    write_seed(QStringLiteral("engine"), raw.bytes());
    for (const QByteArray& d : data) {
        write_seed(QStringLiteral("engine"), method_archive("l", 14, zip_lzma(d), d));
        write_seed(QStringLiteral("engine"), method_archive("x", 95, xz(d), d));
        write_seed(QStringLiteral("engine"), method_archive("z", 93, zstd(d), d));
        // method_archive writes zero flags for this method, so the stream has to be built with
        // flags 0 as well.
        write_seed(QStringLiteral("engine"), method_archive("i", 6, implode(d, 0), d));
        write_seed(QStringLiteral("engine"), method_archive("s", 1, shrink(d), d));
        // The factor is the method number less one, so method 5 goes with factor 4.
        write_seed(QStringLiteral("engine"), method_archive("r", 5, reduce(d, 4), d));
    }
}

// The general-purpose flags of an archive's entries in directory order (libzip does not tell
// them), or nothing when its directory is not where its end record says.
QList<quint16> entry_flags(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray zip = file.readAll();
    // Reads a little-endian number from its highest byte down: 50 4B 01 02 gives 0x02014b50. It
    // checks no bounds, so callers make sure the bytes exist first.
    const auto at = [&](qsizetype i, int bytes) {
        quint32 v = 0;
        for (int b = bytes - 1; b >= 0; --b) {
            v = v << 8 | uchar(zip[i + b]);
        }
        return v;
    };
    // The search runs from the back because the same four bytes may also occur inside entry data.
    // The fixed part of an end record is 22 bytes.
    const qsizetype end = zip.lastIndexOf("PK\x05\x06");
    if (end < 0 || end + 22 > zip.size()) {
        return {};
    }
    QList<quint16> flags;
    qsizetype record = at(end + 16, 4);
    for (quint32 i = 0; i < at(end + 10, 2); ++i) {
        // The fixed part of a directory record is 46 bytes, so this one check covers the reads
        // below. A bad record discards the flags gathered so far instead of returning a partial
        // list.
        if (record < 0 || record + 46 > zip.size() || at(record, 4) != 0x02014b50) {
            return {};
        }
        flags << quint16(at(record + 8, 2));
        // The name, extra field and comment follow the fixed part, so their three lengths are
        // added to reach the next record.
        record += 46 + at(record + 28, 2) + at(record + 30, 2) + at(record + 32, 2);
    }
    return flags;
}

// The raw streams of an archive's plain entries become decoder seeds.
void decoder_seeds_from_archive(const QString& path)
{
    const QList<quint16> flags = entry_flags(path);
    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (zip == nullptr) {
        return;
    }
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    for (zip_int64_t i = 0; i < count && i < 64; ++i) {
        zip_stat_t st;
        // Encrypted entries are skipped because their raw bytes are not yet a codec stream. The
        // size test also comes before the buffer for the stream is allocated.
        if (zip_stat_index(zip, zip_uint64_t(i), 0, &st) != 0 || st.encryption_method != ZIP_EM_NONE
            || st.comp_size > zip_uint64_t(max_seed)) {
            continue;
        }
        QString harness;
        QByteArray prefix;
        switch (st.comp_method) {
        case 1:
            harness = QStringLiteral("shrink");
            break;
        case 2:
        case 3:
        case 4:
        case 5:
            harness = QStringLiteral("reduce");
            // The harness computes the factor as 1 + byte % 4, so method 5 is stored as 3 and
            // comes back as factor 4.
            prefix = QByteArray(1, char(st.comp_method - 2));
            break;
        case 8:
            harness = QStringLiteral("inflate");
            break;
        case 9:
            harness = QStringLiteral("deflate64");
            break;
        case 12:
            harness = QStringLiteral("bzip2");
            break;
        case 14:
            harness = QStringLiteral("lzma");
            break;
        case 93:
            harness = QStringLiteral("zstd");
            break;
        case 95:
            harness = QStringLiteral("xz");
            break;
        case 98:
            harness = QStringLiteral("ppmd");
            break;
        case 6:
            // Without its flags an Implode stream cannot be decoded as it was written, so the
            // entry is left out when entry_flags returned nothing for it.
            if (i >= flags.size()) {
                continue;
            }
            harness = QStringLiteral("implode");
            // Keeping the low byte is enough, since the harness looks at bits 1 and 2 alone.
            prefix = QByteArray(1, char(flags[i]));
            break;
        default:
            continue;
        }
        // ZIP_FL_COMPRESSED makes libzip hand over the stored bytes without decoding them.
        zip_file_t* file = zip_fopen_index(zip, zip_uint64_t(i), ZIP_FL_COMPRESSED);
        if (file == nullptr) {
            continue;
        }
        QByteArray stream(qsizetype(st.comp_size), '\0');
        const zip_int64_t n = zip_fread(file, stream.data(), st.comp_size);
        zip_fclose(file);
        // A short read still makes a seed, cut to what was read; an empty or failed read does not.
        if (n > 0) {
            write_decoder_seed(harness, stream.left(qsizetype(n)), st.size, prefix);
        }
    }
    zip_discard(zip);
}

} // namespace

// Writes the seeds for the built-in samples first, then collects the archives and takes decoder
// seeds from their entries. The engine seeds must be on disk before that second stage, because it
// finds them by listing their folder.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER [CORPUS_FOLDER]\n", argv[0]);
        return 2;
    }
    output = QDir(QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath());
    output.mkpath(QStringLiteral("."));
    const QString scratch = output.filePath(QStringLiteral(".scratch"));
    // A run that stopped in write_seed exits without cleaning up, so leftovers are removed before
    // the folder is made again.
    QDir(scratch).removeRecursively();
    QDir().mkpath(scratch);

    const QList<QByteArray> data = samples();
    for (const QByteArray& d : data) {
        const auto size = quint64(d.size());
        write_decoder_seed(QStringLiteral("inflate"), raw_deflate(d, 9), size);
        write_decoder_seed(QStringLiteral("deflate64"), deflate64(d), size);
        // Repetition produces matches longer than 258 bytes, which need code 285: in 20 copies of
        // the 3000 noise bytes, a match at distance 3000 can run for up to 57000 bytes.
        write_decoder_seed(QStringLiteral("deflate64"), deflate64(d.repeated(20)), size * 20);
        write_decoder_seed(QStringLiteral("bzip2"), bzip2(d), size);
        write_decoder_seed(QStringLiteral("lzma"), zip_lzma(d), size);
        write_decoder_seed(QStringLiteral("xz"), xz(d), size);
        // Two streams back to back, with the sum of both sizes declared. left(100) returns a
        // shorter sample whole, so for "a" the declared size is 2.
        write_decoder_seed(QStringLiteral("xz"), xz(d) + xz(d.left(100)), size + quint64(d.left(100).size()));
        write_decoder_seed(QStringLiteral("zstd"), zstd(d), size);
        write_decoder_seed(QStringLiteral("zstd"), zstd(d) + zstd(d.left(100)), size + quint64(d.left(100).size()));
        for (const quint16 flags : { 0, 2, 4, 6 }) {
            write_decoder_seed(QStringLiteral("implode"), implode(d, flags), size, QByteArray(1, char(flags)));
        }
        // Shrink also with clearings while codes are free; Reduce with each factor (the first
        // byte chooses the method) and with small follower sets.
        write_decoder_seed(QStringLiteral("shrink"), shrink(d), size);
        write_decoder_seed(QStringLiteral("shrink"), shrink(d, 5), size);
        for (const int factor : { 1, 2, 3, 4 }) {
            const QByteArray method_byte(1, char(factor - 1));
            write_decoder_seed(QStringLiteral("reduce"), reduce(d, factor), size, method_byte);
            write_decoder_seed(QStringLiteral("reduce"), reduce(d, factor, 3), size, method_byte);
        }
        // WinZip AES: control byte (strength, both checks made right), piece seed, salt,
        // check value, data, code (see fuzz_winzip_aes.cpp).
        for (const int strength : { 1, 2, 3 }) {
            // The salt is half the key length, as the harness expects: 8, 12 or 16 bytes for
            // strengths 1 to 3.
            const QByteArray salt = QByteArray("saltsaltsaltsaltsalt").left(4 + 4 * strength);
            // Adding 12 sets bits 2 and 3 and, being a multiple of 3, leaves the harness's
            // strength calculation alone: strength 3 is stored as 14, and 1 + 14 % 3 is 3 again.
            // The harness then fills in the 2 and 10 zero bytes.
            write_seed(QStringLiteral("winzip_aes"),
                       QByteArray(1, char(strength - 1 + 12)) + char(7) + salt + QByteArray(2, '\0') + d.left(5000)
                           + QByteArray(10, '\0'));
        }
    }
    engine_seeds(data, scratch);
    // Names as their writers stored them, one per line after the host byte (0 DOS, 1 Unix, 2 NTFS;
    // see fuzz_name_encoding.cpp).
    for (const char* names : {
             "008ee2e7f1e220a7a020aca0e0e22e646f630a94aee2ae2f8ba5e2ae20323032332e6a7067", // CP866
             "01d0d2c9d7c5d40af0f2e9f7e5f4", // KOI8-R
             "02955c82be82e62f88ea9797955c2e7478740a8eca905e2f89c48b7882dd2e6a7067", // CP932
             "02bbe1d2e9bcc7c2bc2e646f630ad6d0cec4", // GBK
             "02c8b8c0c7b7cf2e687770", // CP949
             "02b77cc4b3b04fbffd2e646f63", // Big5
             "0053c66f205061756c6f2f70726169612e6a70670a9a62657277656973756e672e706466", // CP850
             "01e4b896e7958c0ac39c62657277656973756e672e706466", // UTF-8
             "015a61bff3b3e62067eab66cb1206a61bcf12e747874", // ISO-8859-2
         }) {
        write_seed(QStringLiteral("name_encoding"), QByteArray::fromHex(names));
    }

    QStringList archives;
    // The list is taken before corpus files are copied into the same folder, so those are not read
    // twice. Seeds left there by earlier runs are included.
    for (const QFileInfo& seed : QDir(output.filePath(QStringLiteral("engine"))).entryInfoList(QDir::Files)) {
        archives << seed.filePath();
    }
    if (argc > 2) {
        for (const QFileInfo& file : QDir(QString::fromLocal8Bit(argv[2])).entryInfoList(QDir::Files)) {
            if (file.suffix() != QLatin1String("md") && file.suffix() != QLatin1String("json")) {
                write_engine_seed_file(file.filePath());
                // Added whatever its size: an archive too large to be an engine seed can still
                // hold entries small enough for the decoders.
                archives << file.filePath();
            }
        }
    }
    for (const QString& archive : archives) {
        decoder_seeds_from_archive(archive);
    }
    QDir(scratch).removeRecursively();
    return 0;
}
