// codecs::PpmdDecoder: ZIP's PPMd streams (method 98, PPMd variant I revision 1), decoded piece by piece.
#include "archive/codecs/ppmd/ppmd_decoder.h"
#include "archive/codecs/stream_decoder.h"
#include "archive/engine_probe.h"
#include "archive/facade/unzip_engine.h"
#include "common/raw_zip.h"
#include "common/test_files.h"
#include "common/test_main.h"

#include <QFile>
#include <QTemporaryDir>

namespace codecs = brindle::archive::codecs;

using brindle::test::EngineProbe;
using brindle::test::RawZip;

using Status = codecs::StreamDecoder::Status;

namespace {

constexpr int method_ppmd = 98;

// The text of the streams below, which 7-Zip wrote with 1 MB of model memory.
QByteArray sample_text()
{
    return QByteArray("Brindle reads PPMd entries: the order says how many bytes of context the model looks back on, "
                      "and the memory how large it may grow. ")
        .repeated(3);
}

QByteArray sample_stream(int order)
{
    switch (order) {
    case 2:
        return QByteArray::fromHex(
            "01004231f2dd080c4e310c76b4b426fcce7c59c0d735e09d60638f576ac585a429e918dd6c8750d820ee431493322e5131da268c"
            "e1d3ba441fb73ec238cdc12bcf7145ff1dd93ef26971c7d517d935bb716fa55da5df4c9ca441c527df72684290000000e635e4a0"
            "d403206cd0eeef489bc46f7ca56a3e64fa6c7232b6ed37c848d60782736eac0a3a710c14d6a598a8fd7cf0c1d5505d6800");
    case 5:
        return QByteArray::fromHex(
            "04004231f2dd080c4e310c76b4b426fcce7c59c0d735e09d60638f576ac585a429e918dd6c8750d820ee431493322e5131da268c"
            "e1d3ba441fb96f6b5273b2ef86f3c16025145904dd871796ade938f409a06291ff14492cca414d91e8b912db9474324c761488c8"
            "e34731d8b57800");
    default:
        return QByteArray::fromHex(
            "0f004231f2dd080c4e310c76b4b426fcce7c59c0d735e09d60638f576ac585a429e918dd6c8750d820ee431493322e5131da268c"
            "e1d3ba441fb96f6b5273b2ef86f3c16025145904dd871796ade938f409a06291ff14492cca414d91e8b912db4200000000000249"
            "f20e3b00");
    }
}

// The stream with its two header bytes replaced.
QByteArray with_header(QByteArray stream, unsigned header)
{
    stream[0] = char(header & 0xFF);
    stream[1] = char(header >> 8);
    return stream;
}

struct Decoded
{
    Status status = Status::more;
    QByteArray data;
};

// Decodes as the engine does: input in pieces of in_piece bytes, output room out_piece bytes at a
// time, the end of the input shown by an empty piece; no progress after it is damage.
Decoded decode(const QByteArray& stream, quint64 declared_size, qsizetype in_piece, qsizetype out_piece)
{
    const std::unique_ptr<codecs::StreamDecoder> decoder = std::make_unique<codecs::PpmdDecoder>(declared_size);
    Decoded result;
    qsizetype fed = 0;
    QByteArray piece;
    const uchar* in = nullptr;
    size_t in_left = 0;
    bool input_ended = false;
    for (;;) {
        if (in_left == 0 && !input_ended) {
            piece = stream.mid(fed, in_piece);
            fed += piece.size();
            input_ended = piece.isEmpty();
            in = reinterpret_cast<const uchar*>(piece.constData());
            in_left = size_t(piece.size());
        }
        QByteArray room(out_piece, '\0');
        auto* out = reinterpret_cast<uchar*>(room.data());
        size_t out_left = size_t(room.size());
        const size_t in_before = in_left;
        result.status = decoder->decode(in, in_left, out, out_left);
        result.data += room.left(out_piece - qsizetype(out_left));
        if (result.status != Status::more) {
            return result;
        }
        if (input_ended && in_left == in_before && out_left == size_t(out_piece)) {
            result.status = Status::damaged; // the stream stops short
            return result;
        }
    }
}

Decoded decode_whole(const QByteArray& stream, quint64 declared_size)
{
    return decode(stream, declared_size, stream.size() + 1, qsizetype(declared_size) + 1);
}

// The raw stream of a corpus archive's index-th entry, found through the local headers.
struct CorpusEntry
{
    QByteArray stream;
    quint64 size = 0;
    quint32 crc = 0;
};

quint32 le(const QByteArray& bytes, qsizetype at, int width)
{
    quint32 v = 0;
    for (int i = width - 1; i >= 0; --i) {
        v = v << 8 | uchar(bytes[at + i]);
    }
    return v;
}

CorpusEntry corpus_entry(const QString& archive, int index)
{
    const QByteArray bytes = brindle::test::read_file(brindle::test::corpus_file(archive));
    qsizetype at = 0;
    for (int i = 0; bytes.size() >= at + 30 && bytes.mid(at, 4) == "PK\x03\x04"; ++i) {
        const quint32 packed = le(bytes, at + 18, 4);
        const qsizetype data_at = at + 30 + le(bytes, at + 26, 2) + le(bytes, at + 28, 2);
        if (i == index) {
            return { bytes.mid(data_at, packed), le(bytes, at + 22, 4), le(bytes, at + 14, 4) };
        }
        at = data_at + packed;
    }
    return {};
}

} // namespace

class TestPpmdDecoder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Streams of other writers (WinZip, 7-Zip, a Rust library) from the shared corpus, whole and
    // in one-byte pieces.
    void corpus_streams_data()
    {
        QTest::addColumn<QString>("archive");
        QTest::addColumn<int>("index");
        QTest::newRow("ppmd.zip ipsum.txt, order 9") << "ppmd.zip" << 0;
        QTest::newRow("ppmd8_multi smartd.conf, order 8") << "test_read_format_zip_ppmd8_multi.zipx" << 0;
        QTest::newRow("ppmd8_multi ts.conf") << "test_read_format_zip_ppmd8_multi.zipx" << 1;
        QTest::newRow("ppmd8 vimrc") << "test_read_format_zip_ppmd8.zipx" << 0;
    }

    void corpus_streams()
    {
        BRINDLE_SKIP_WITHOUT_CORPUS();
        QFETCH(QString, archive);
        QFETCH(int, index);
        const CorpusEntry entry = corpus_entry(archive, index);
        QVERIFY(!entry.stream.isEmpty());
        const Decoded whole = decode_whole(entry.stream, entry.size);
        QCOMPARE(int(whole.status), int(Status::finished));
        QCOMPARE(quint64(whole.data.size()), entry.size);
        QCOMPARE(brindle::test::crc32_of(whole.data), entry.crc);
        for (const auto& [in_piece, out_piece] : { std::pair{ 1, 1 }, std::pair{ 3, 1000 }, std::pair{ 1000, 7 } }) {
            const Decoded pieces = decode(entry.stream, entry.size, in_piece, out_piece);
            QCOMPARE(int(pieces.status), int(Status::finished));
            QVERIFY(pieces.data == whole.data);
        }
    }

    // Every order, both ways of making room when memory runs out, and the whole range of memory
    // sizes the header can state (up to 256 MB, allocated as stated).
    void parameters_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::newRow("order 2") << sample_stream(2);
        QTest::newRow("order 5") << sample_stream(5);
        QTest::newRow("order 16") << sample_stream(16);
        QTest::newRow("order 16, cut off when full") << with_header(sample_stream(16), 0x100F);
        QTest::newRow("order 16, 256 MB") << with_header(sample_stream(16), 0x0FFF);
        QTest::newRow("order 16, 256 MB, cut off when full") << with_header(sample_stream(16), 0x1FFF);
    }

    void parameters()
    {
        QFETCH(QByteArray, stream);
        const QByteArray text = sample_text();
        const Decoded whole = decode_whole(stream, quint64(text.size()));
        QCOMPARE(int(whole.status), int(Status::finished));
        QCOMPARE(whole.data, text);
        const Decoded bytewise = decode(stream, quint64(text.size()), 1, 1);
        QCOMPARE(int(bytewise.status), int(Status::finished));
        QCOMPARE(bytewise.data, text);
    }

    // Order 1 (bits 0-3 zero) and the restoration methods other than restart and cut-off are
    // not in ZIP; a stream that ends inside its header is damaged.
    void header_refused_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::newRow("order 1") << with_header(sample_stream(16), 0x0000);
        QTest::newRow("restoration 2 (freeze)") << with_header(sample_stream(16), 0x200F);
        QTest::newRow("restoration 15") << with_header(sample_stream(16), 0xF00F);
        QTest::newRow("one byte of header") << QByteArray(1, '\x0F');
        QTest::newRow("header only") << sample_stream(16).left(2);
    }

    void header_refused()
    {
        QFETCH(QByteArray, stream);
        const Decoded decoded = decode_whole(stream, 100);
        QCOMPARE(int(decoded.status), int(Status::damaged));
        QVERIFY(decoded.data.isEmpty());
    }

    // The entry ends at its declared size whatever follows; a stream that ends (or escapes to
    // its end mark) before it is damaged, and never more than declared comes out.
    void declared_size_decides_the_end()
    {
        const QByteArray stream = sample_stream(5);
        const QByteArray text = sample_text();

        const Decoded empty = decode_whole(QByteArray(), 0);
        QCOMPARE(int(empty.status), int(Status::finished));
        QVERIFY(empty.data.isEmpty());

        const Decoded part = decode(stream, 100, 5, 33);
        QCOMPARE(int(part.status), int(Status::finished));
        QCOMPARE(part.data, text.left(100));

        const Decoded trailing = decode_whole(stream + QByteArray(50, '\x55'), quint64(text.size()));
        QCOMPARE(int(trailing.status), int(Status::finished));
        QCOMPARE(trailing.data, text);

        // 7-Zip ends its streams with the end mark: one byte more than written meets it.
        const Decoded longer = decode_whole(stream, quint64(text.size()) + 1);
        QCOMPARE(int(longer.status), int(Status::damaged));
        QVERIFY(longer.data.size() <= text.size());
    }

    // A stream cut short fails, whatever the cut; damaged bytes fail or decode to other data
    // (the CRC-32 tells), never more than declared and never a crash.
    void truncated_and_corrupted_streams()
    {
        const QByteArray stream = sample_stream(2);
        const QByteArray text = sample_text();
        // The last few bytes hold no decision any more: the data is complete without them.
        for (qsizetype keep = 2; keep < stream.size() - 4; ++keep) {
            const Decoded cut = decode(stream.left(keep), quint64(text.size()), 1 + keep % 5, 64);
            QVERIFY2(cut.status == Status::damaged, qPrintable(QString::number(keep)));
            QVERIFY(text.startsWith(cut.data));
        }
        for (qsizetype at = 2; at < stream.size(); ++at) {
            for (const char flip : { '\x01', '\x80', '\xFF' }) {
                QByteArray bad = stream;
                bad[at] = char(bad[at] ^ flip);
                const Decoded decoded = decode_whole(bad, quint64(text.size()));
                QVERIFY(decoded.status == Status::finished || decoded.status == Status::damaged);
                QVERIFY(decoded.data.size() <= text.size());
                QCOMPARE(decode(bad, quint64(text.size()), 1, 1).data, decoded.data);
            }
        }
    }

    // Through the engine: a PPMd entry extracts, a damaged one reports damaged data.
    void extracts_through_the_engine()
    {
        const QByteArray text = sample_text();
        QByteArray damaged = sample_stream(16);
        damaged[40] = char(damaged[40] ^ 0x20);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("ppmd.zip"));
        RawZip::Entry good;
        good.name = "good.txt";
        good.data = sample_stream(16);
        good.method = method_ppmd;
        good.crc = brindle::test::crc32_of(text);
        good.size = text.size();
        RawZip::Entry bad = good;
        bad.name = "bad.txt";
        bad.data = damaged;
        brindle::test::write_file(path, RawZip().add(good).add(bad).bytes());

        UnzipEngine engine;
        EngineProbe probe(engine);
        QCOMPARE(probe.list(path), QStringList({ "good.txt", "bad.txt" }));
        const QString out = dir.filePath(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(out));
        engine.set_destination(out);
        QCOMPARE(probe.extract(0), 0);
        QCOMPARE(brindle::test::read_file(out + QStringLiteral("/good.txt")), text);
        const int code = probe.extract(1);
        QVERIFY2(code == 17 || code == 18, qPrintable(QString::number(code))); // damaged data or its CRC
    }
};

BRINDLE_TEST_MAIN(TestPpmdDecoder)
#include "test_ppmd_decoder.moc"
