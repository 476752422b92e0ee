// The stream decoders on streams whose headers lie about what they need.
#include "archive/codecs/deflate64_decoder.h"
#include "archive/codecs/lzma_decoder.h"
#include "archive/codecs/ppmd/ppmd_decoder.h"
#include "archive/codecs/stream_decoder.h"
#include "archive/codecs/zstd_decoder.h"
#include "common/test_main.h"

#include <lzma.h>

#include <memory>

namespace codecs = brindle::archive::codecs;

// Makes the decoder a row drives, for an entry of the given declared size.
using MakeDecoder = std::unique_ptr<codecs::StreamDecoder> (*)(quint64 declared_size);
Q_DECLARE_METATYPE(MakeDecoder)

namespace {

std::unique_ptr<codecs::StreamDecoder> zip_lzma_decoder(quint64 declared_size)
{
    return std::make_unique<codecs::LzmaDecoder>(codecs::LzmaDecoder::Format::zip_lzma, declared_size);
}

std::unique_ptr<codecs::StreamDecoder> zstd_decoder(quint64)
{
    return std::make_unique<codecs::ZstdDecoder>();
}

std::unique_ptr<codecs::StreamDecoder> ppmd_decoder(quint64 declared_size)
{
    return std::make_unique<codecs::PpmdDecoder>(declared_size);
}

std::unique_ptr<codecs::StreamDecoder> deflate64_decoder(quint64 declared_size)
{
    return std::make_unique<codecs::Deflate64Decoder>(declared_size);
}

// A raw LZMA1 stream of data (with an end marker), behind the header ZIP's method 14 puts
// before it: version, properties size, properties.
QByteArray zip_lzma_stream(const QByteArray& data)
{
    lzma_options_lzma options{};
    lzma_lzma_preset(&options, 6);
    options.dict_size = 64 * 1024;
    lzma_filter filters[2] = { { LZMA_FILTER_LZMA1, &options }, { LZMA_VLI_UNKNOWN, nullptr } };
    uint32_t properties_size = 0;
    lzma_properties_size(&properties_size, &filters[0]);
    QByteArray header(4 + int(properties_size), '\0');
    header[0] = 9;
    header[1] = 20;
    header[2] = char(properties_size);
    lzma_properties_encode(&filters[0], reinterpret_cast<uint8_t*>(header.data()) + 4);
    QByteArray out(data.size() + 4096, '\0');
    size_t out_size = 0;
    const lzma_ret ret = lzma_raw_buffer_encode(filters, nullptr, reinterpret_cast<const uint8_t*>(data.constData()),
                                                size_t(data.size()), reinterpret_cast<uint8_t*>(out.data()), &out_size,
                                                size_t(out.size()));
    if (ret != LZMA_OK) {
        return {};
    }
    return header + out.left(qsizetype(out_size));
}

struct Decoded
{
    codecs::StreamDecoder::Status status = codecs::StreamDecoder::Status::more;
    QByteArray data;
};

// Decodes stream as the engine does: the input cut once at `cut`, the output taken out_piece
// bytes at a time, the end of the input shown by an empty piece.
Decoded decode_cut(MakeDecoder make, quint64 declared_size, const QByteArray& stream, qsizetype cut,
                   qsizetype out_piece)
{
    const std::unique_ptr<codecs::StreamDecoder> decoder = make(declared_size);
    Decoded result;
    for (const QByteArray& piece : { stream.left(cut), stream.mid(cut), QByteArray() }) {
        const auto* in = reinterpret_cast<const uchar*>(piece.constData());
        size_t in_left = size_t(piece.size());
        while (in_left > 0 || piece.isEmpty()) {
            QByteArray room(out_piece, '\0');
            auto* out = reinterpret_cast<uchar*>(room.data());
            size_t out_left = size_t(room.size());
            result.status = decoder->decode(in, in_left, out, out_left);
            result.data += room.left(out_piece - qsizetype(out_left));
            if (result.status != codecs::StreamDecoder::Status::more) {
                return result;
            }
            if (piece.isEmpty() && out_left == size_t(out_piece)) {
                result.status = codecs::StreamDecoder::Status::damaged; // the stream stops short
                return result;
            }
        }
    }
    return result;
}

} // namespace

class TestDecoders : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A few bytes of header can state a 4 GiB dictionary; the entry's size bounds what is needed.
    void lzma_dictionary_bounded_by_the_entry()
    {
        QByteArray data;
        for (int i = 0; i < 2000; ++i) {
            data += QByteArray::number(i * 7919 % 1000) + ' ';
        }
        QByteArray stream = zip_lzma_stream(data);
        QVERIFY(!stream.isEmpty());
        for (int i = 5; i < 9; ++i) {
            stream[i] = char(0xFF); // dictionary size 4 GiB - 1
        }

        codecs::LzmaDecoder decoder(codecs::LzmaDecoder::Format::zip_lzma, quint64(data.size()));
        QByteArray out(data.size() + 100, '\0');
        const auto* in = reinterpret_cast<const uchar*>(stream.constData());
        size_t in_left = size_t(stream.size());
        auto* at = reinterpret_cast<uchar*>(out.data());
        size_t out_left = size_t(out.size());
        codecs::StreamDecoder::Status status = codecs::StreamDecoder::Status::more;
        for (int round = 0; round < 100 && status == codecs::StreamDecoder::Status::more; ++round) {
            status = decoder.decode(in, in_left, at, out_left);
            QVERIFY(decoder.memory_in_use() < 4u * 1024 * 1024);
        }
        QCOMPARE(int(status), int(codecs::StreamDecoder::Status::finished));
        QCOMPARE(out.left(out.size() - qsizetype(out_left)), data);
    }

    // Where the engine's pieces happen to cut a stream must not change what it decodes to.
    void outcome_independent_of_the_cut_data()
    {
        QTest::addColumn<MakeDecoder>("make");
        QTest::addColumn<quint64>("declared_size");
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<int>("expected");
        // The declared 64 bytes end the entry; liblzma, handed the stream in two pieces, went on
        // looking for an end marker in the bytes after them and reported damage.
        QTest::newRow("lzma ends at the declared size, bytes follow")
            << &zip_lzma_decoder << quint64(64)
            << QByteArray::fromHex("09140500 5d00000400 0030ecbda0a319d79cf2ec936bfe8368262fffff33140000")
            << int(codecs::StreamDecoder::Status::finished);
        // A frame that states 149 bytes of content but holds an empty block: libzstd rejected it
        // in one piece and passed it in several.
        QTest::newRow("zstd frame shorter than its content size")
            << &zstd_decoder << quint64(0) << QByteArray::fromHex("28b52ffd2095010000 28b52ffd2000010000")
            << int(codecs::StreamDecoder::Status::damaged);
        // A pre-1.0 Zstandard frame (magic 0xFD2FB525, one empty end block): libzstd knew it
        // once four bytes came together and rejected its first one to three bytes on their own.
        QTest::newRow("zstd frame of a pre-1.0 format")
            << &zstd_decoder << quint64(0) << QByteArray::fromHex("25b52ffd01c6312c")
            << int(codecs::StreamDecoder::Status::damaged);
        // A 256 MiB window for 5 bytes of content: libzstd skipped its window limit when the
        // frame and room for all its content came in one call.
        QTest::newRow("zstd window above the limit, short content")
            << &zstd_decoder << quint64(5) << QByteArray::fromHex("28b52ffd 80 90 05000000 290000 6162636465")
            << int(codecs::StreamDecoder::Status::damaged);
        // An empty frame whose one RLE block lacks its byte: libzstd's one-pass path, taken when
        // the whole frame and room for its content came in one call, rejected it; its streaming
        // path, taken otherwise, accepts it.
        QTest::newRow("zstd empty frame, RLE block without its byte")
            << &zstd_decoder << quint64(0) << QByteArray::fromHex("28b52ffd 20 00 050000")
            << int(codecs::StreamDecoder::Status::finished);
        // The edges that must stay accepted: a skippable frame, then a window of exactly 128 MiB.
        QTest::newRow("zstd skippable frame, then a window at the limit")
            << &zstd_decoder << quint64(5)
            << QByteArray::fromHex("5a2a4d18 03000000 414243 28b52ffd 80 88 05000000 290000 6162636465")
            << int(codecs::StreamDecoder::Status::finished);
        // PPMd: the range decoder takes its bytes only when a decision needs them, so the entry
        // ends without the bytes after its last symbol, and a cut inside a symbol resumes there.
        const QByteArray ppmd = QByteArray::fromHex(
            "04004231f2dd080c4e310c76b4b426fcce7c59c0d735e09d60638f576ac585a429e918dd6c8750d820ee431493322e5131da268c"
            "e1d3ba441fb96f6b5273b2ef86f3c16025145904dd871796ade938f409a06291ff14492cca414d91e8b912db9474324c761488c8"
            "e34731d8b57800");
        QTest::newRow("ppmd order 5, ends at the declared size")
            << &ppmd_decoder << quint64(396) << ppmd << int(codecs::StreamDecoder::Status::finished);
        QTest::newRow("ppmd stream cut short")
            << &ppmd_decoder << quint64(396) << ppmd.left(70) << int(codecs::StreamDecoder::Status::damaged);
        // Deflate64: "a", a match of 65538 (code 285, 16 extra bits), "b", matches at distances
        // 32769 and 65536 (codes 30 and 31), in one fixed block of 17 bytes; then the same stream
        // declared a byte shorter than it decodes.
        QTest::newRow("deflate64 length code 285, distance codes 30 and 31")
            << &deflate64_decoder << quint64(65803) << QByteArray::fromHex("4b1cfdff0749a302000f0018f9ffff0700")
            << int(codecs::StreamDecoder::Status::finished);
        QTest::newRow("deflate64 one byte more than declared")
            << &deflate64_decoder << quint64(65802) << QByteArray::fromHex("4b1cfdff0749a302000f0018f9ffff0700")
            << int(codecs::StreamDecoder::Status::damaged);
    }

    void outcome_independent_of_the_cut()
    {
        QFETCH(MakeDecoder, make);
        QFETCH(quint64, declared_size);
        QFETCH(QByteArray, stream);
        QFETCH(int, expected);
        const Decoded whole = decode_cut(make, declared_size, stream, stream.size(), 1 << 20);
        QCOMPARE(int(whole.status), expected);
        for (qsizetype cut = 1; cut < stream.size(); ++cut) {
            for (const qsizetype out_piece : { qsizetype(1), qsizetype(7), qsizetype(64), qsizetype(1 << 20) }) {
                const Decoded pieces = decode_cut(make, declared_size, stream, cut, out_piece);
                QVERIFY2(int(pieces.status) == expected && pieces.data == whole.data,
                         qPrintable(QStringLiteral("cut at %1, output %2 at a time: status %3, %4 bytes")
                                        .arg(cut)
                                        .arg(out_piece)
                                        .arg(int(pieces.status))
                                        .arg(pieces.data.size())));
            }
        }
    }
};

BRINDLE_TEST_MAIN(TestDecoders)
#include "test_decoders.moc"
