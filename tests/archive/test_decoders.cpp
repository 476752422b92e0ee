// The stream decoders on streams whose headers lie about what they need.
#include "archive/lzma_decoder.h"
#include "common/test_main.h"

#include <lzma.h>

namespace {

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

        LzmaDecoder decoder(LzmaDecoder::Format::zip_lzma, quint64(data.size()));
        QByteArray out(data.size() + 100, '\0');
        const auto* in = reinterpret_cast<const uchar*>(stream.constData());
        size_t in_left = size_t(stream.size());
        auto* at = reinterpret_cast<uchar*>(out.data());
        size_t out_left = size_t(out.size());
        StreamDecoder::Status status = StreamDecoder::Status::more;
        for (int round = 0; round < 100 && status == StreamDecoder::Status::more; ++round) {
            status = decoder.decode(in, in_left, at, out_left);
            QVERIFY(decoder.memory_in_use() < 4u * 1024 * 1024);
        }
        QCOMPARE(int(status), int(StreamDecoder::Status::finished));
        QCOMPARE(out.left(out.size() - qsizetype(out_left)), data);
    }
};

BRINDLE_TEST_MAIN(TestDecoders)
#include "test_decoders.moc"
