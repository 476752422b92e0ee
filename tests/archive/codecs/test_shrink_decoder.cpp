// The Shrink decoder (method 1): real archives, round trips through a writer of our own that
// grows the code size and clears the table, forged streams, the declared size, the engine.
#include "archive/codecs/decoder_run.h"
#include "archive/codecs/legacy_encoders.h"
#include "archive/codecs/shrink_decoder.h"
#include "archive/engine_probe.h"
#include "common/raw_zip.h"
#include "common/test_files.h"
#include "common/test_main.h"

#include "archive/facade/unzip_engine.h"

#include <QTemporaryDir>

namespace codecs = brindle::archive::codecs;

using brindle::test::crc32_of;
using brindle::test::decode_in_pieces;
using brindle::test::DecodeResult;
using brindle::test::EngineProbe;
using brindle::test::raw_stream_of;
using brindle::test::read_file;
using brindle::test::sample_text;
using brindle::test::shrink;
using brindle::test::ShrinkCounts;
using Status = codecs::StreamDecoder::Status;

namespace {

constexpr int method_shrink = 1;

// Codes packed as the decoder reads them: 9 bits wide, one bit wider after each 256, 1.
QByteArray codes(std::initializer_list<unsigned> values)
{
    QByteArray out;
    quint64 bits = 0;
    int count = 0;
    int width = 9;
    unsigned before = 0;
    for (const unsigned v : values) {
        bits |= quint64(v) << count;
        count += width;
        for (; count >= 8; count -= 8, bits >>= 8) {
            out.append(char(bits & 0xFF));
        }
        width += before == 256 && v == 1 ? 1 : 0;
        before = v;
    }
    return count > 0 ? out.append(char(bits & 0xFF)) : out;
}

QByteArray pseudo_random(qsizetype size, int alphabet)
{
    QByteArray out;
    quint32 x = 7;
    for (qsizetype i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        out.append(char((x >> 16) % unsigned(alphabet)));
    }
    return out;
}

QByteArray runs_of_growing_length()
{
    QByteArray out;
    for (int i = 0; i < 3000; ++i) {
        out += QByteArray(i % 50 + 1, char('a' + i % 3));
    }
    return out;
}

} // namespace

Q_DECLARE_METATYPE(ShrinkCounts)

class TestShrinkDecoder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void corpus_entries_data()
    {
        QTest::addColumn<QString>("archive");
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<int>("size");
        QTest::addColumn<quint32>("crc");
        QTest::newRow("SHRUNK.ZIP TEST1.XML") << "SHRUNK.ZIP" << QByteArray("TEST1.XML") << 76 << 0x393a497au;
        QTest::newRow("SHRUNK.ZIP TEST2.XML") << "SHRUNK.ZIP" << QByteArray("TEST2.XML") << 81 << 0xd19abf92u;
        QTest::newRow("shrink.zip FIRST.TXT") << "shrink.zip" << QByteArray("FIRST.TXT") << 1092 << 0x22957a6eu;
    }

    // Archives written by the original tools, read in one piece and a byte at a time.
    void corpus_entries()
    {
        QFETCH(QString, archive);
        QFETCH(QByteArray, entry);
        QFETCH(int, size);
        QFETCH(quint32, crc);
        BRINDLE_SKIP_WITHOUT_CORPUS();
        const QByteArray bytes = read_file(brindle::test::corpus_file(archive));
        const QByteArray stream = raw_stream_of(bytes, entry);
        QVERIFY(!stream.isEmpty());
        const DecodeResult whole = decode_in_pieces(std::make_unique<codecs::ShrinkDecoder>(quint64(size)), stream);
        QCOMPARE(int(whole.status), int(Status::finished));
        QCOMPARE(whole.data.size(), size);
        QCOMPARE(crc32_of(whole.data), crc);
        const DecodeResult bytewise
            = decode_in_pieces(std::make_unique<codecs::ShrinkDecoder>(quint64(size)), stream, 1, 1);
        QCOMPARE(int(bytewise.status), int(Status::finished));
        QCOMPARE(bytewise.data, whole.data);
    }

    void round_trip_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("clear_every");
        QTest::addColumn<ShrinkCounts>("least"); // what the stream must at least hold
        QTest::newRow("empty") << QByteArray() << 0 << ShrinkCounts{};
        QTest::newRow("one byte") << QByteArray("x") << 0 << ShrinkCounts{};
        QTest::newRow("every byte value") << pseudo_random(5000, 256) << 0 << ShrinkCounts{ 1, 0, 0, 0, 0 };
        // 300 KB of text fill the table several times: the code size grows to 13, clears follow.
        QTest::newRow("text, table full") << sample_text(300000) << 0 << ShrinkCounts{ 4, 5, 1, 0, 0 };
        QTest::newRow("runs: codes used as they are defined")
            << runs_of_growing_length() << 0 << ShrinkCounts{ 3, 0, 20, 0, 0 };
        QTest::newRow("few letters, table full") << pseudo_random(200000, 7) << 0 << ShrinkCounts{ 4, 5, 1, 0, 0 };
        // Clearing while codes are still free: freed codes are given out again below the free ones.
        QTest::newRow("text, clear every 37 codes") << sample_text(100000, 5) << 37 << ShrinkCounts{ 0, 1000, 1, 0, 0 };
        QTest::newRow("runs, clear every 5 codes")
            << runs_of_growing_length() << 5 << ShrinkCounts{ 0, 1000, 1000, 10, 1 };
        QTest::newRow("runs, clear every 2 codes")
            << runs_of_growing_length().left(20000) << 2 << ShrinkCounts{ 0, 4000, 3000, 300, 500 };
        QTest::newRow("one letter, clear every 3 codes")
            << QByteArray(100000, 'a') << 3 << ShrinkCounts{ 1, 100, 100, 0, 0 };
    }

    // The writer's streams come back as the data, whatever the pieces, and hold what the row is
    // about: code size increases, clearings, codes used in the step that defines them (also
    // right after a clearing, where the code defined is a freed one), and older codes whose
    // string runs through the code being defined, as a freed code given out again is one of
    // their links.
    void round_trip()
    {
        QFETCH(QByteArray, data);
        QFETCH(int, clear_every);
        QFETCH(ShrinkCounts, least);
        ShrinkCounts counts;
        const QByteArray stream = shrink(data, clear_every, &counts);
        QVERIFY2(counts.code_size_increases >= least.code_size_increases && counts.clears >= least.clears
                     && counts.codes_used_before_defined >= least.codes_used_before_defined
                     && counts.of_them_right_after_a_clear >= least.of_them_right_after_a_clear
                     && counts.codes_through_the_one_defined >= least.codes_through_the_one_defined,
                 qPrintable(QStringLiteral("increases %1, clears %2, used before defined %3 (%4 after a clear), "
                                           "through the one defined %5")
                                .arg(counts.code_size_increases)
                                .arg(counts.clears)
                                .arg(counts.codes_used_before_defined)
                                .arg(counts.of_them_right_after_a_clear)
                                .arg(counts.codes_through_the_one_defined)));
        for (const auto& [in_piece, out_piece] : { std::pair{ 1 << 20, 1 << 20 }, { 3, 5 }, { 4096, 1 } }) {
            const DecodeResult r = decode_in_pieces(std::make_unique<codecs::ShrinkDecoder>(quint64(data.size())),
                                                    stream, in_piece, out_piece);
            QCOMPARE(int(r.status), int(Status::finished));
            QVERIFY(r.data == data);
        }
    }

    void forged_streams_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::newRow("first code not a byte") << codes({ 257, 97 });
        QTest::newRow("code neither defined nor next") << codes({ 97, 98, 259 });
        QTest::newRow("code size past 13 bits") << codes({ 97, 256, 1, 256, 1, 256, 1, 256, 1, 256, 1, 98 });
        QTest::newRow("control code 256, 0") << codes({ 97, 256, 0, 98 });
        QTest::newRow("control code 256, 3") << codes({ 97, 256, 3, 98 });
        QTest::newRow("control code 256, 256") << codes({ 97, 256, 256, 98 });
        // 257 = "ab" and 258 = "ba" are freed; 257 is defined anew from the previous code, 257
        // itself: a code whose prefix is itself, which must not be followed forever.
        QTest::newRow("code that is its own prefix") << codes({ 97, 98, 257, 256, 2, 257, 257, 97 });
        QTest::newRow("stream cut short") << shrink(sample_text(5000)).chopped(40);
        QTest::newRow("no stream") << QByteArray();
    }

    // Forged and truncated streams fail, in one piece and in bytes, and never hang or overrun
    // (AddressSanitizer watches the pieces).
    void forged_streams()
    {
        QFETCH(QByteArray, stream);
        for (const int piece : { 1 << 20, 1 }) {
            const DecodeResult r
                = decode_in_pieces(std::make_unique<codecs::ShrinkDecoder>(5000), stream, piece, piece);
            QCOMPARE(int(r.status), int(Status::damaged));
            QVERIFY(!r.stalled);
        }
    }

    void declared_size_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<int>("declared");
        const QByteArray text = sample_text(20000);
        QTest::newRow("nothing declared, garbage stream") << QByteArray() << QByteArray("\xff\xff\xff\xff") << 0;
        QTest::newRow("less than the stream holds") << text << shrink(text) << 12345;
        QTest::newRow("end within a long code") << QByteArray(5000, 'a') << shrink(QByteArray(5000, 'a')) << 4001;
        QTest::newRow("bytes after the stream") << text << shrink(text) + QByteArray(100, '\xff') << 20000;
    }

    // The declared size ends the entry: never a byte more, whatever follows in the stream.
    void declared_size()
    {
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, stream);
        QFETCH(int, declared);
        for (const int piece : { 1 << 20, 7 }) {
            const DecodeResult r
                = decode_in_pieces(std::make_unique<codecs::ShrinkDecoder>(quint64(declared)), stream, piece, piece);
            QCOMPARE(int(r.status), int(Status::finished));
            QVERIFY(r.data == data.left(declared));
        }
    }

    // A shrunk entry extracts through the engine; one whose stream is damaged fails as damaged.
    void extracts_through_the_engine()
    {
        const QByteArray text = sample_text(100000);
        brindle::test::RawZip zip;
        for (const QByteArray& name : { QByteArray("good.txt"), QByteArray("bad.txt") }) {
            brindle::test::RawZip::Entry e;
            e.name = name;
            e.method = method_shrink;
            e.crc = crc32_of(text);
            e.size = text.size();
            e.data = shrink(text);
            if (name == "bad.txt") {
                e.data[e.data.size() / 2] = char(e.data[e.data.size() / 2] ^ 0x5A);
            }
            zip.add(e);
        }
        QTemporaryDir dir;
        brindle::test::write_file(dir.filePath(QStringLiteral("shrunk.zip")), zip.bytes());

        UnzipEngine engine;
        EngineProbe probe(engine);
        QCOMPARE(probe.list(dir.filePath(QStringLiteral("shrunk.zip"))),
                 QStringList({ QStringLiteral("good.txt"), QStringLiteral("bad.txt") }));
        engine.set_destination(dir.filePath(QStringLiteral("out")));
        QCOMPARE(probe.extract(0), 0);
        QVERIFY(read_file(dir.filePath(QStringLiteral("out/good.txt"))) == text);
        const int bad = probe.extract(1);
        QVERIFY2(bad == 17 || bad == 18, qPrintable(QString::number(bad))); // damaged data or its CRC
    }
};

BRINDLE_TEST_MAIN(TestShrinkDecoder)
#include "test_shrink_decoder.moc"
