// The Implode decoder (method 6): real PKZIP streams, the four window / literal-code variants
// round-tripped through a writer of our own, any cut of input and output, hostile streams.
#include "archive/codecs/implode_decoder.h"
#include "archive/codecs/implode_writer.h"
#include "archive/codecs/stream_decoder.h"
#include "archive/engine_probe.h"
#include "archive/facade/unzip_engine.h"
#include "archive/zip/byte_source.h"
#include "archive/zip/zip_directory.h"
#include "common/raw_zip.h"
#include "common/test_files.h"
#include "common/test_main.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <cstring>
#include <memory>
#include <span>

namespace codecs = brindle::archive::codecs;

namespace zip = brindle::archive::zip;

using brindle::archive::zip::read_zip_directory;
using brindle::test::crc32_of;
using brindle::test::EngineProbe;
using brindle::test::implode;
using brindle::test::ImplodeWriter;
using brindle::test::RawZip;

namespace {

using Status = codecs::StreamDecoder::Status;

struct Decoded
{
    Status status = Status::more;
    QByteArray data;
};

// Decodes as the engine does: the input in pieces of in_piece bytes, the output room out_piece
// bytes at a time, each in a buffer of exactly its size (so the sanitizers catch a read or write
// past it), the end of the input shown by an empty piece. A call that then makes no progress
// counts as damage, as the engine counts it.
Decoded decode(const QByteArray& stream, quint16 flags, quint64 declared_size, qsizetype in_piece = 1 << 20,
               qsizetype out_piece = 1 << 20)
{
    const std::unique_ptr<codecs::StreamDecoder> decoder
        = std::make_unique<codecs::ImplodeDecoder>(declared_size, flags);
    Decoded result;
    qsizetype fed = 0;
    for (;;) {
        const qsizetype n = std::min(in_piece, stream.size() - fed);
        const std::unique_ptr<uchar[]> piece(new uchar[size_t(std::max<qsizetype>(n, 1))]);
        std::memcpy(piece.get(), stream.constData() + fed, size_t(n));
        fed += n;
        const uchar* in = piece.get();
        size_t in_left = size_t(n);
        do {
            const std::unique_ptr<uchar[]> room(new uchar[size_t(out_piece)]);
            uchar* out = room.get();
            size_t out_left = size_t(out_piece);
            result.status = decoder->decode(in, in_left, out, out_left);
            result.data.append(reinterpret_cast<const char*>(room.get()), out - room.get());
            if (result.status != Status::more) {
                return result;
            }
            if (n == 0 && out_left == size_t(out_piece)) {
                result.status = Status::damaged; // the stream stops short
                return result;
            }
        } while (in_left > 0 || n == 0);
    }
}

QByteArray sample_text(int lines)
{
    QByteArray text;
    for (int i = 0; i < lines; ++i) {
        text += "Line " + QByteArray::number(i * 7919 % 1000) + ": the quick brown fox, " + QByteArray(i % 40, '=')
            + " and the lazy dog.\n";
    }
    return text;
}

QByteArray noise(int size, quint32 seed)
{
    QByteArray bytes;
    for (int i = 0; i < size; ++i) {
        seed = seed * 1103515245u + 12345u;
        bytes += char(seed >> 24);
    }
    return bytes;
}

// The raw stream and flags of an archive's entry, located through its local header.
bool entry_stream(const QByteArray& archive, int index, QByteArray& stream, quint16& flags)
{
    const zip::MemorySource source(
        std::span<const uchar>(reinterpret_cast<const uchar*>(archive.constData()), size_t(archive.size())));
    const auto result = read_zip_directory(source);
    if (index >= int(result.directory.entries.size())) {
        return false;
    }
    const zip::Entry& e = result.directory.entries[size_t(index)];
    const auto at = qsizetype(e.local_header_offset + result.directory.end.prefix);
    const auto* header = reinterpret_cast<const uchar*>(archive.constData()) + at;
    const qsizetype data_at = at + 30 + (header[26] | header[27] << 8) + (header[28] | header[29] << 8);
    stream = archive.mid(data_at, qsizetype(e.compressed_size));
    flags = e.flags;
    return true;
}

const quint16 all_flags[] = { 0, 2, 4, 6 };

QString variant_name(quint16 flags)
{
    return QStringLiteral("%1K window, %2 codes").arg((flags & 2) != 0 ? 8 : 4).arg((flags & 4) != 0 ? 3 : 2);
}

} // namespace

class TestImplodeDecoder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Streams PKZIP wrote, in every corpus archive that holds them: they decode to the CRC-32 the
    // manifest states, in one piece and in small ones, and fail once their end is cut off.
    void corpus_entries_data()
    {
        QTest::addColumn<QString>("archive");
        QTest::addColumn<int>("index");
        QTest::addColumn<quint64>("size");
        QTest::addColumn<QString>("crc");
        QFile manifest(brindle::test::corpus_file(QStringLiteral("manifest.json")));
        if (!manifest.open(QIODevice::ReadOnly)) {
            QTest::newRow("no corpus") << QString() << 0 << quint64(0) << QString();
            return;
        }
        const QJsonArray archives = QJsonDocument::fromJson(manifest.readAll()).object()["archives"].toArray();
        for (const QJsonValue& a : archives) {
            const QJsonArray entries = a["entries"].toArray();
            for (int i = 0; i < entries.size(); ++i) {
                const QJsonObject e = entries[i].toObject();
                if (e["method_id"].toInt() == 6 && !e["encrypted"].toBool()) {
                    const QString file = a["file"].toString();
                    QTest::newRow(qPrintable(file + QLatin1Char(' ') + e["name"].toString()))
                        << file << i << quint64(e["size"].toDouble()) << e["crc32"].toString();
                }
            }
        }
    }

    void corpus_entries()
    {
        QFETCH(QString, archive);
        QFETCH(int, index);
        QFETCH(quint64, size);
        QFETCH(QString, crc);
        BRINDLE_SKIP_WITHOUT_CORPUS();
        QByteArray stream;
        quint16 flags = 0;
        QVERIFY(entry_stream(brindle::test::read_file(brindle::test::corpus_file(archive)), index, stream, flags));

        const Decoded whole = decode(stream, flags, size);
        QCOMPARE(int(whole.status), int(Status::finished));
        QCOMPARE(quint64(whole.data.size()), size);
        QCOMPARE(QString::number(crc32_of(whole.data), 16).rightJustified(8, QLatin1Char('0')), crc);
        for (const auto& [in_piece, out_piece] : { std::pair(1, 1), std::pair(7, 321), std::pair(4096, 3) }) {
            const Decoded pieces = decode(stream, flags, size, in_piece, out_piece);
            QCOMPARE(int(pieces.status), int(Status::finished));
            QVERIFY(pieces.data == whole.data);
        }
        QCOMPARE(int(decode(stream.left(stream.size() - 1), flags, size).status), int(Status::damaged));
        QCOMPARE(int(decode(stream.left(stream.size() / 2), flags, size, 5, 77).status), int(Status::damaged));
    }

    // Each window size with and without a literal code, on text (short matches, coded literals),
    // noise (mostly literals), runs (lengths past 63 that take 8 more bits, up to the longest),
    // and repeats at the farthest distance each window allows.
    void variants_round_trip_data()
    {
        QTest::addColumn<quint16>("flags");
        QTest::addColumn<QByteArray>("data");
        for (const quint16 flags : all_flags) {
            const QString variant = variant_name(flags);
            const QByteArray far = noise((flags & 2) != 0 ? 8192 : 4096, 7);
            QTest::newRow(qPrintable(variant + QStringLiteral(": text"))) << flags << sample_text(200);
            QTest::newRow(qPrintable(variant + QStringLiteral(": noise"))) << flags << noise(3000, 1);
            QTest::newRow(qPrintable(variant + QStringLiteral(": runs")))
                << flags << QByteArray(5000, 'a') + "b" + QByteArray(66, 'c') + QByteArray(2, 'd') + "e";
            QTest::newRow(qPrintable(variant + QStringLiteral(": repeat at the window's reach")))
                << flags << far + far + far.left(100);
            QTest::newRow(qPrintable(variant + QStringLiteral(": one byte"))) << flags << QByteArray("x");
        }
    }

    void variants_round_trip()
    {
        QFETCH(quint16, flags);
        QFETCH(QByteArray, data);
        const QByteArray stream = implode(data, flags);
        for (const auto& [in_piece, out_piece] :
             { std::pair(1 << 20, 1 << 20), std::pair(1, 1), std::pair(3, 2), std::pair(8, 321), std::pair(9, 322),
               std::pair(64, 1000), std::pair(1000, 64) }) {
            const Decoded decoded = decode(stream, flags, quint64(data.size()), in_piece, out_piece);
            QVERIFY2(decoded.status == Status::finished && decoded.data == data,
                     qPrintable(QStringLiteral("input %1 at a time, output %2 at a time: status %3, %4 bytes")
                                    .arg(in_piece)
                                    .arg(out_piece)
                                    .arg(int(decoded.status))
                                    .arg(decoded.data.size())));
        }
    }

    // Old PKZIP versions send matches that reach before the start of the entry (executables'
    // zero-filled headers); what lies there reads as zero bytes.
    void matches_before_the_start_read_zeros()
    {
        for (const quint16 flags : all_flags) {
            ImplodeWriter writer(flags);
            writer.match(writer.window_size(), 4);
            writer.literal('a');
            writer.match(3, 5);
            const QByteArray expected = QByteArray(4, '\0') + 'a' + QByteArray(2, '\0') + 'a' + QByteArray(2, '\0');
            const Decoded decoded = decode(writer.finish(), flags, quint64(expected.size()));
            QCOMPARE(int(decoded.status), int(Status::finished));
            QCOMPARE(decoded.data, expected);
        }
    }

    // The declared size ends the entry: no byte past it, even inside a match, however the
    // output room is cut; the rest of the stream is left alone.
    void declared_size_ends_the_output_data()
    {
        QTest::addColumn<quint64>("declared_size");
        QTest::addColumn<qsizetype>("out_piece");
        QTest::newRow("nothing") << quint64(0) << qsizetype(1);
        QTest::newRow("inside the first match") << quint64(5003) << qsizetype(1 << 20);
        QTest::newRow("inside a match, output a byte at a time") << quint64(5003) << qsizetype(1);
        QTest::newRow("the whole of it") << quint64(10000) << qsizetype(7);
    }

    void declared_size_ends_the_output()
    {
        QFETCH(quint64, declared_size);
        QFETCH(qsizetype, out_piece);
        const QByteArray data = noise(5000, 3) + QByteArray(5000, 'z'); // one long run of matches
        for (const quint16 flags : all_flags) {
            const Decoded decoded = decode(implode(data, flags), flags, declared_size, 1 << 20, out_piece);
            QCOMPARE(int(decoded.status), int(Status::finished));
            QCOMPARE(decoded.data, data.left(qsizetype(declared_size)));
        }
    }

    // Code lists that do not describe a usable code, and streams cut short: damage, whatever the
    // cut. (Every bit sequence decodes to something once the codes are complete, so the codes are
    // where a stream can be told bad before its end.)
    void hostile_streams_fail_cleanly_data()
    {
        QTest::addColumn<quint16>("flags");
        QTest::addColumn<QByteArray>("stream");
        const auto list = ImplodeWriter::length_list;
        const QByteArray lengths = list(QList<int>(64, 6)); // a complete 64-symbol code
        QList<int> over(64, 6);
        over[0] = 1;
        QTest::newRow("length code over-subscribed") << quint16(0) << list(over) + lengths + "tail";
        QTest::newRow("distance code incomplete") << quint16(0) << lengths + list(QList<int>(64, 7)) + "tail";
        QTest::newRow("more than 64 lengths") << quint16(0) << list(QList<int>(65, 6)) + lengths + "tail";
        QTest::newRow("fewer than 64 lengths") << quint16(2) << lengths + list(QList<int>(32, 5)) + "tail";
        QTest::newRow("more than 256 literal lengths")
            << quint16(4) << list(QList<int>(257, 8)) + lengths + lengths + "tail";
        QTest::newRow("literal code incomplete") << quint16(6) << list(QList<int>(256, 9)) + lengths + lengths + "tail";
        QTest::newRow("empty") << quint16(0) << QByteArray();
        QTest::newRow("ends inside the codes") << quint16(6) << implode(sample_text(10), 6).left(40);
        QTest::newRow("ends before the declared size") << quint16(4) << implode(sample_text(10), 4).chopped(1);
    }

    void hostile_streams_fail_cleanly()
    {
        QFETCH(quint16, flags);
        QFETCH(QByteArray, stream);
        for (const qsizetype in_piece : { qsizetype(1), qsizetype(5), qsizetype(1 << 20) }) {
            const Decoded decoded = decode(stream, flags, quint64(sample_text(10).size()), in_piece, 13);
            QCOMPARE(int(decoded.status), int(Status::damaged));
        }
    }

    // Any byte of a stream changed, and any stream cut short: the decoder ends (damaged, or
    // finished with the declared size), never more than declared, and the same whatever the cut.
    void corrupted_streams_end_cleanly()
    {
        const QByteArray data = sample_text(30);
        for (const quint16 flags : all_flags) {
            const QByteArray stream = implode(data, flags);
            for (qsizetype at = 0; at < stream.size(); ++at) {
                for (const char change : { char(0xff), char(0x10) }) {
                    QByteArray bad = stream;
                    bad[at] = char(bad[at] ^ change);
                    const Decoded whole = decode(bad, flags, quint64(data.size()));
                    const Decoded pieces = decode(bad, flags, quint64(data.size()), 1, 3);
                    QVERIFY(whole.status == Status::damaged
                            || (whole.status == Status::finished && whole.data.size() == data.size()));
                    QVERIFY2(pieces.status == whole.status && pieces.data == whole.data,
                             qPrintable(QStringLiteral("%1, byte %2").arg(variant_name(flags)).arg(at)));
                }
                QCOMPARE(int(decode(stream.left(at), flags, quint64(data.size())).status), int(Status::damaged));
            }
        }
    }

    // Through the real engine: an archive of one entry per variant, and one whose stream is cut
    // short, extracted to files.
    void extracted_by_the_engine()
    {
        const QByteArray data = sample_text(300);
        RawZip zip;
        for (const quint16 flags : all_flags) {
            RawZip::Entry e;
            e.name = "variant" + QByteArray::number(flags) + ".txt";
            e.data = implode(data, flags);
            e.method = 6;
            e.flags = flags;
            e.crc = crc32_of(data);
            e.size = data.size();
            zip.add(e);
        }
        RawZip::Entry cut;
        cut.name = "cut.txt";
        cut.data = implode(data, 6).chopped(10);
        cut.method = 6;
        cut.flags = 6;
        cut.crc = crc32_of(data);
        cut.size = data.size();
        zip.add(cut);
        QTemporaryDir dir;
        const QString archive = dir.filePath(QStringLiteral("implode.zip"));
        brindle::test::write_file(archive, zip.bytes());

        UnzipEngine engine;
        EngineProbe probe(engine);
        const QStringList names = probe.list(archive);
        QCOMPARE(names.size(), 5);
        const QString out = dir.filePath(QStringLiteral("out"));
        engine.set_destination(out);
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(probe.extract(i), 0);
            QCOMPARE(brindle::test::read_file(out + QLatin1Char('/') + names[i]), data);
        }
        QCOMPARE(probe.extract(4), 18); // data error
        QVERIFY(!QFile::exists(out + QStringLiteral("/cut.txt")));
    }
};

BRINDLE_TEST_MAIN(TestImplodeDecoder)
#include "test_implode_decoder.moc"
