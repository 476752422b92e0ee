// The Reduce decoder (methods 2 to 5, compression factors 1 to 4): a real archive, round trips
// through a writer of our own for every factor, forged streams, the declared size, the engine.
#include "archive/codecs/decoder_run.h"
#include "archive/codecs/legacy_encoders.h"
#include "archive/codecs/reduce_decoder.h"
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
using brindle::test::reduce;
using brindle::test::ReduceCounts;
using brindle::test::sample_text;
using Status = codecs::StreamDecoder::Status;

namespace {

int method_of(int factor)
{
    return factor + 1;
}

using Fields = std::vector<std::pair<unsigned, int>>; // {value, bits}

// Numbers packed lowest bit first, as the decoder reads them.
QByteArray pack(const Fields& fields)
{
    QByteArray out;
    quint64 bits = 0;
    int count = 0;
    for (const auto& [value, width] : fields) {
        bits |= quint64(value) << count;
        count += width;
        for (; count >= 8; count -= 8, bits >>= 8) {
            out.append(char(bits & 0xFF));
        }
    }
    return count > 0 ? out.append(char(bits & 0xFF)) : out;
}

// Follower sets all empty but the last one stored (byte 0's, the one the first byte uses), then
// the fields after them.
QByteArray after_sets_for_byte_zero(const QByteArray& members, const Fields& then)
{
    Fields fields(255, { 0, 6 });
    fields.emplace_back(unsigned(members.size()), 6);
    for (const char m : members) {
        fields.emplace_back(uchar(m), 8);
    }
    fields.insert(fields.end(), then.begin(), then.end());
    return pack(fields);
}

QByteArray pseudo_random(qsizetype size)
{
    QByteArray out;
    quint32 x = 99;
    for (qsizetype i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        out.append(char(x >> 24));
    }
    return out;
}

// Zeros first (repeats reach before the start), text with DLE bytes in it, then a block of 400
// bytes twice (a repeat longer than any length, at a distance past 256).
QByteArray varied_data()
{
    const QByteArray block = pseudo_random(400);
    return QByteArray(700, '\0') + sample_text(30000) + block + block + QByteArray(3, '\x90');
}

} // namespace

Q_DECLARE_METATYPE(ReduceCounts)

class TestReduceDecoder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The one archive there is: factor 4, written by the original tool; in one piece and a byte
    // at a time.
    void corpus_entry()
    {
        BRINDLE_SKIP_WITHOUT_CORPUS();
        const QByteArray bytes = read_file(brindle::test::corpus_file(QStringLiteral("reduce.zip")));
        const QByteArray stream = raw_stream_of(bytes, "first.txt");
        QVERIFY(!stream.isEmpty());
        const DecodeResult whole = decode_in_pieces(std::make_unique<codecs::ReduceDecoder>(4, 1092), stream);
        QCOMPARE(int(whole.status), int(Status::finished));
        QCOMPARE(whole.data.size(), 1092);
        QCOMPARE(crc32_of(whole.data), 0x22957a6eu);
        const DecodeResult bytewise = decode_in_pieces(std::make_unique<codecs::ReduceDecoder>(4, 1092), stream, 1, 1);
        QCOMPARE(int(bytewise.status), int(Status::finished));
        QCOMPARE(bytewise.data, whole.data);
    }

    void round_trip_data()
    {
        QTest::addColumn<int>("factor");
        QTest::addColumn<int>("max_set_size");
        QTest::addColumn<QByteArray>("data");
        const QByteArray varied = varied_data();
        for (const int factor : { 1, 2, 3, 4 }) {
            const QByteArray f = "factor " + QByteArray::number(factor);
            QTest::newRow(f + ", sets up to 32") << factor << 32 << varied;
            QTest::newRow(f + ", sets of 3 at most") << factor << 3 << varied;
            QTest::newRow(f + ", sets of one byte") << factor << 1 << varied;
            QTest::newRow(f + ", no sets") << factor << 0 << varied;
            QTest::newRow(f + ", every byte value") << factor << 32 << pseudo_random(3000);
            QTest::newRow(f + ", empty") << factor << 32 << QByteArray();
        }
    }

    // For every factor the writer's streams come back as the data, whatever the pieces. The
    // varied data makes every kind of repeat: lengths that take the extra byte, distances that
    // take V's high bits, repeats reaching before the start, and plain 144 bytes.
    void round_trip()
    {
        QFETCH(int, factor);
        QFETCH(int, max_set_size);
        QFETCH(QByteArray, data);
        ReduceCounts counts;
        const QByteArray stream = reduce(data, factor, max_set_size, &counts);
        if (data.size() > 30000) {
            QVERIFY(counts.long_repeats > 0 && counts.far_repeats > 0 && counts.repeats_before_the_start > 0
                    && counts.dle_literals > 0);
            QCOMPARE(counts.follower_indexes > 0, max_set_size > 0);
            QCOMPARE(counts.literals_beside_followers > 0, max_set_size > 0);
        }
        for (const auto& [in_piece, out_piece] : { std::pair{ 1 << 20, 1 << 20 }, { 3, 5 }, { 4096, 1 } }) {
            const DecodeResult r = decode_in_pieces(
                std::make_unique<codecs::ReduceDecoder>(factor, quint64(data.size())), stream, in_piece, out_piece);
            QCOMPARE(int(r.status), int(Status::finished));
            QVERIFY(r.data == data);
        }
    }

    // Every cut of a short stream, for every factor, gives the same bytes.
    void outcome_independent_of_the_cut()
    {
        const QByteArray data = QByteArray(20, '\0') + sample_text(300) + "\x90" + sample_text(300).right(150);
        for (const int factor : { 1, 2, 3, 4 }) {
            const QByteArray stream = reduce(data, factor);
            for (int in_piece = 1; in_piece <= 17; ++in_piece) {
                for (const int out_piece : { 1, 7, 64, 1 << 20 }) {
                    const DecodeResult r
                        = decode_in_pieces(std::make_unique<codecs::ReduceDecoder>(factor, quint64(data.size())),
                                           stream, in_piece, out_piece);
                    QVERIFY2(r.status == Status::finished && r.data == data,
                             qPrintable(QStringLiteral("factor %1, input %2 at a time, output %3 at a time")
                                            .arg(factor)
                                            .arg(in_piece)
                                            .arg(out_piece)));
                }
            }
        }
    }

    void forged_streams_data()
    {
        QTest::addColumn<int>("factor");
        QTest::addColumn<QByteArray>("stream");
        for (const int factor : { 1, 2, 3, 4 }) {
            const QByteArray f = "factor " + QByteArray::number(factor) + ": ";
            QTest::newRow(f + "follower set of 33") << factor << pack({ { 33, 6 } }) + QByteArray(40, 'x');
            QTest::newRow(f + "index past its set")
                << factor << after_sets_for_byte_zero("abc", { { 0, 1 }, { 3, 2 } });
            QTest::newRow(f + "follower sets cut short") << factor << QByteArray(100, '\0');
            QTest::newRow(f + "stream cut short") << factor << reduce(sample_text(5000), factor).chopped(30);
            QTest::newRow(f + "no stream") << factor << QByteArray();
        }
    }

    // Forged and truncated streams fail, in one piece and in bytes.
    void forged_streams()
    {
        QFETCH(int, factor);
        QFETCH(QByteArray, stream);
        for (const int piece : { 1 << 20, 1 }) {
            const DecodeResult r
                = decode_in_pieces(std::make_unique<codecs::ReduceDecoder>(factor, 5000), stream, piece, piece);
            QCOMPARE(int(r.status), int(Status::damaged));
            QVERIFY(!r.stalled);
        }
    }

    void declared_size_data()
    {
        QTest::addColumn<int>("factor");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<int>("declared");
        const QByteArray text = sample_text(20000);
        QTest::newRow("nothing declared, garbage stream") << 2 << QByteArray() << QByteArray("\xff\xff\xff\xff") << 0;
        QTest::newRow("less than the stream holds") << 3 << text << reduce(text, 3) << 12345;
        QTest::newRow("end within a repeat") << 1 << QByteArray(5000, 'a') << reduce(QByteArray(5000, 'a'), 1) << 4001;
        QTest::newRow("bytes after the stream") << 4 << text << reduce(text, 4) + QByteArray(100, '\xff') << 20000;
    }

    // The declared size ends the entry: never a byte more, whatever follows in the stream.
    void declared_size()
    {
        QFETCH(int, factor);
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, stream);
        QFETCH(int, declared);
        for (const int piece : { 1 << 20, 7 }) {
            const DecodeResult r = decode_in_pieces(std::make_unique<codecs::ReduceDecoder>(factor, quint64(declared)),
                                                    stream, piece, piece);
            QCOMPARE(int(r.status), int(Status::finished));
            QVERIFY(r.data == data.left(declared));
        }
    }

    // Entries of all four methods extract through the engine.
    void extracts_through_the_engine()
    {
        const QByteArray data = varied_data();
        brindle::test::RawZip zip;
        for (const int factor : { 1, 2, 3, 4 }) {
            brindle::test::RawZip::Entry e;
            e.name = "factor" + QByteArray::number(factor) + ".txt";
            e.method = method_of(factor);
            e.crc = crc32_of(data);
            e.size = data.size();
            e.data = reduce(data, factor);
            zip.add(e);
        }
        QTemporaryDir dir;
        brindle::test::write_file(dir.filePath(QStringLiteral("reduced.zip")), zip.bytes());

        UnzipEngine engine;
        EngineProbe probe(engine);
        QCOMPARE(probe.list(dir.filePath(QStringLiteral("reduced.zip"))).size(), 4);
        engine.set_destination(dir.filePath(QStringLiteral("out")));
        for (const int factor : { 1, 2, 3, 4 }) {
            QCOMPARE(probe.extract(factor - 1), 0);
            QVERIFY(read_file(dir.filePath(QStringLiteral("out/factor%1.txt").arg(factor))) == data);
        }
    }
};

BRINDLE_TEST_MAIN(TestReduceDecoder)
#include "test_reduce_decoder.moc"
