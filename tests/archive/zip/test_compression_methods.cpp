// Tests of the table of compression methods: what each number is called and whether it decodes.
#include "archive/codecs/stream_decoder.h"
#include "archive/zip/compression_methods.h"
#include "common/test_main.h"

#include <QtTest>

namespace zip = brindle::archive::zip;
namespace engine_error = brindle::archive::engine_error;

// Compares the names and codes of chosen methods with fixed values, then runs through every
// possible number to hold the table and the decoders together.
class TestCompressionMethods : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void names_data()
    {
        // Each method has three spellings, one per naming function. The flags reach only the
        // listing name, so rows that differ in flags alone share the other two.
        QTest::addColumn<int>("method");
        QTest::addColumn<int>("flags");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("catalogue_name");
        QTest::addColumn<QByteArray>("listing_name");
        QTest::addColumn<bool>("decodes");
        QTest::addColumn<int>("unsupported_code");
        // The code is checked for methods that do decode as well. Those without a code of their
        // own, such as this one, get the general unsupported_method.
        QTest::newRow("stored") << 0 << 0 << "Stored"
                                << "Stored" << QByteArray("Stored") << true << int(engine_error::unsupported_method);
        // A listing name of "Unk:" can belong to a method that decodes. Its number is padded to
        // three digits, so 1 becomes 001.
        QTest::newRow("shrink") << 1 << 0 << "Shrink"
                                << "Shrunk" << QByteArray("Unk:001") << true << int(engine_error::unsupported_shrink);
        // Reduce takes the numbers 2 to 5 for factors 1 to 4, so the factor is the number less
        // one.
        QTest::newRow("reduce factor 3") << 4 << 0 << "Reduce (factor 3)"
                                         << "Reduced3" << QByteArray("Unk:004") << true
                                         << int(engine_error::unsupported_reduce);
        QTest::newRow("tokenize") << 7 << 0 << "Tokenize"
                                  << "Tokenized" << QByteArray("Unk:007") << false
                                  << int(engine_error::unsupported_tokenize);
        QTest::newRow("deflate, normal") << 8 << 0 << "Deflate"
                                         << "Deflated" << QByteArray("Defl:N") << true
                                         << int(engine_error::unsupported_method);
        // Bits 1 and 2 of the flags hold the deflate level: 0 gives N, 2 sets the first bit and
        // gives X, and 6 sets both and gives S.
        QTest::newRow("deflate, maximum")
            << 8 << 2 << "Deflate"
            << "Deflated" << QByteArray("Defl:X") << true << int(engine_error::unsupported_method);
        QTest::newRow("deflate, super fast")
            << 8 << 6 << "Deflate"
            << "Deflated" << QByteArray("Defl:S") << true << int(engine_error::unsupported_method);
        QTest::newRow("deflate64") << 9 << 0 << "Deflate64"
                                   << "Deflate64" << QByteArray("Def64#") << true
                                   << int(engine_error::unsupported_deflate64);
        // Having a name and an error code of its own does not mean that a method decodes.
        QTest::newRow("dcl implode") << 10 << 0 << "PKWARE DCL Implode"
                                     << "Unknown" << QByteArray("Unk:010") << false
                                     << int(engine_error::unsupported_dcl_implode);
        QTest::newRow("bzip2") << 12 << 0 << "BZIP2"
                               << "BZip2" << QByteArray("BZip2") << true << int(engine_error::unsupported_method);
        QTest::newRow("zstandard") << 93 << 0 << "Zstandard"
                                   << "Zstandard" << QByteArray("Zstd") << true
                                   << int(engine_error::unsupported_method);
        QTest::newRow("wavpack") << 97 << 0 << "WavPack"
                                 << "Unknown" << QByteArray("Unk:097") << false
                                 << int(engine_error::unsupported_method);
        QTest::newRow("ppmd") << 98 << 0 << "PPMd"
                              << "PPMd" << QByteArray("PPMd") << true << int(engine_error::unsupported_ppmd);
        // 99 only marks an AES entry, and the real method stands in its extra field. Without that
        // field the number is treated like an unknown one.
        QTest::newRow("aes without its field")
            << 99 << 0 << "method 99"
            << "Unknown" << QByteArray("Unk:099") << false << int(engine_error::unsupported_method);
        // Padding sets a minimum width, so a four-digit number is written in full.
        QTest::newRow("unknown number") << 1234 << 0 << "method 1234"
                                        << "Unknown" << QByteArray("Unk:1234") << false
                                        << int(engine_error::unsupported_method);
    }

    void names()
    {
        QFETCH(int, method);
        QFETCH(int, flags);
        // The number may match no enumerator, as 1234 does, and the functions still have to answer
        // for it.
        const auto m = CompressionMethod(method);
        // QTEST fetches the expected value from the named column itself, so only the inputs are
        // fetched above.
        QTEST(zip::method_name(m), "name");
        QTEST(zip::catalogue_method_name(m), "catalogue_name");
        QTEST(zip::listing_method_name(m, quint16(flags)), "listing_name");
        QTEST(zip::can_decode(m), "decodes");
        QTEST(int(zip::unsupported_code(m)), "unsupported_code");
    }

    // Every method the table says it decodes has a decoder (stored needs none), and no other has:
    // the reader never meets a method it accepted without a way to decode it.
    void decodable_methods_have_decoders()
    {
        // Counted as well as compared, because agreement alone would still hold if a method
        // vanished from both sides. Adding or removing a decoder therefore means changing the
        // total below.
        int decodable = 0;
        // A ZIP header stores the method in 16 bits, so this covers each number an archive can
        // hold.
        for (int number = 0; number <= 0xffff; ++number) {
            const auto m = CompressionMethod(number);
            const bool has_decoder = zip::make_decoder(m, 1000, 0) != nullptr;
            // Stored data is copied as it is: it counts as decodable but must yield no decoder, so
            // it skips the comparison and stays out of the total.
            if (m == CompressionMethod::stored) {
                QVERIFY(zip::can_decode(m));
                QVERIFY(!has_decoder);
                continue;
            }
            QVERIFY2(zip::can_decode(m) == has_decoder, qPrintable(QString::number(number)));
            decodable += has_decoder ? 1 : 0;
        }
        // Shrink, Reduce 1-4, Implode, Deflate, Deflate64, bzip2, LZMA, Zstandard, XZ, PPMd
        QCOMPARE(decodable, 13);
    }
};

BRINDLE_TEST_MAIN(TestCompressionMethods)
#include "test_compression_methods.moc"
