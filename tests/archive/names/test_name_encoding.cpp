// Names stored without the UTF-8 flag, read in the code page judged from them: archives written
// here with everyday file names in each page, listed and extracted through the engine; the
// user's own choice of page; and the texts no page reads, which stay CP437.
#include "archive/engine_probe.h"
#include "archive/facade/unzip_engine.h"
#include "archive/names/name_encoding.h"
#include "common/raw_zip.h"
#include "common/test_main.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <iconv.h>

using brindle::test::EngineProbe;
using brindle::test::RawZip;
namespace name_encoding = brindle::archive::name_encoding;

namespace {

constexpr int host_dos = 0;
constexpr int host_ntfs = 10;
constexpr int host_unix = 3;

// The text in the character set, as a writer in that locale stores it.
QByteArray encoded(const QString& text, const QByteArray& charset)
{
    const iconv_t converter = ::iconv_open(charset.constData(), "UTF-8");
    if (converter == iconv_t(-1)) {
        return {};
    }
    QByteArray in = text.toUtf8();
    QByteArray out(in.size() * 4 + 8, '\0');
    char* in_at = in.data();
    size_t in_left = size_t(in.size());
    char* out_at = out.data();
    size_t out_left = size_t(out.size());
    const bool done = ::iconv(converter, &in_at, &in_left, &out_at, &out_left) != size_t(-1);
    ::iconv_close(converter);
    return done ? out.left(out_at - out.data()) : QByteArray();
}

// An archive of empty files under the names, stored in the charset by the host.
QString write_archive(const QString& path, const QStringList& names, const QByteArray& charset, int host, int flags = 0)
{
    RawZip zip;
    for (const QString& name : names) {
        zip.add({ .name = encoded(name, charset), .data = "x", .host = host, .flags = flags });
    }
    return zip.write(path) ? path : QString();
}

} // namespace

class TestNameEncoding : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

private Q_SLOTS:
    // Each page from a handful of file names a person would give, listed and extracted as
    // they were typed; the page judged is the one they were written in.
    void everyday_names_data()
    {
        QTest::addColumn<QByteArray>("charset");
        QTest::addColumn<int>("host");
        QTest::addColumn<QStringList>("names");

        QTest::newRow("Russian, Windows CP1251")
            << QByteArray("CP1251") << host_ntfs
            << QStringList{ "Отчёт за март.doc", "Договор аренды.pdf", "Фото/Лето 2023.jpg", "Список покупок.txt" };
        QTest::newRow("Russian, DOS CP866")
            << QByteArray("CP866") << host_dos
            << QStringList{ "Отчёт за март.doc", "Договор аренды.pdf", "Фото/Лето 2023.jpg" };
        QTest::newRow("Russian, KOI8-R from Unix")
            << QByteArray("KOI8-R") << host_unix
            << QStringList{ "Отчёт за март.doc", "Договор аренды.pdf", "Фото/Лето 2023.jpg" };
        QTest::newRow("Western European, DOS CP850")
            << QByteArray("CP850") << host_dos
            << QStringList{ "Überweisung.pdf", "Relatório anual.xls", "São Paulo/praia.jpg", "Søknad om ferie.doc" };
        QTest::newRow("Korean, CP949") << QByteArray("CP949") << host_ntfs
                                       << QStringList{ "회의록.hwp", "사진/여름 휴가.jpg", "견적서.xlsx",
                                                       "보고서 최종.doc" };
        QTest::newRow("Chinese Traditional, Big5")
            << QByteArray("CP950") << host_ntfs
            << QStringList{ "會議記錄.doc", "照片/台北旅遊.jpg", "報價單.xlsx", "期末報告.pdf" };
        QTest::newRow("Chinese Simplified, GBK")
            << QByteArray("CP936") << host_ntfs
            << QStringList{ "会议记录.doc", "照片/北京旅游.jpg", "报价单.xlsx", "期末报告.pdf" };
        QTest::newRow("Japanese, Shift-JIS")
            << QByteArray("CP932") << host_ntfs << QStringList{ "議事録.doc", "写真/夏休み.jpg", "見積書.xlsx" };
        QTest::newRow("UTF-8 without the flag")
            << QByteArray("UTF-8") << host_unix << QStringList{ "Überweisung.pdf", "Отчёт.doc", "会议记录.doc" };
    }

    void everyday_names()
    {
        QFETCH(QByteArray, charset);
        QFETCH(int, host);
        QFETCH(QStringList, names);
        const QString zip = write_archive(m_dir.filePath(QString::fromLatin1(charset) + QStringLiteral(".zip")), names,
                                          charset, host);
        QVERIFY(!zip.isEmpty());

        UnzipEngine engine;
        EngineProbe probe(engine);
        QCOMPARE(probe.list(zip), names);
        QCOMPARE(engine.names_read_as(), QString::fromLatin1(charset));

        // the files on disk carry the same names, in UTF-8
        QTemporaryDir out;
        engine.set_destination(out.path());
        engine.set_no_directory_names_flag(false);
        for (qsizetype i = 0; i < names.size(); ++i) {
            QCOMPARE(probe.extract(i), 0);
            QVERIFY2(QFileInfo(out.filePath(names[i])).isFile(), qPrintable(names[i]));
        }
    }

    // The judgement itself, for texts the engine's archives above do not show.
    void guess_data()
    {
        QTest::addColumn<QList<QByteArray>>("texts");
        QTest::addColumn<int>("host");
        QTest::addColumn<QByteArray>("charset");

        QTest::newRow("nothing to read") << QList<QByteArray>{} << host_unix << QByteArray();
        QTest::newRow("ASCII only") << QList<QByteArray>{ "readme.txt", "src/main.c" } << host_unix << QByteArray();
        QTest::newRow("French from DOS: CP437, the first of the pages that read it")
            << QList<QByteArray>{ "R\x82sum\x82.txt",
                                  "Caf\x82/cr\x8ame br\x96l\x82"
                                  "e.doc" }
            << host_dos << QByteArray("CP437");
        QTest::newRow("Cyrillic bytes from DOS are never KOI8-R")
            << QList<QByteArray>{ encoded(QStringLiteral("привет мир"), "KOI8-R") } << host_dos << QByteArray("CP1251");
        QTest::newRow("a comment alone") << QList<QByteArray>{ encoded(QStringLiteral("Архив документов"), "CP866") }
                                         << -1 << QByteArray("CP866");
    }

    void guess()
    {
        QFETCH(QList<QByteArray>, texts);
        QFETCH(int, host);
        QFETCH(QByteArray, charset);
        std::vector<name_encoding::StoredText> stored;
        for (const QByteArray& text : std::as_const(texts)) {
            stored.push_back({ text, host });
        }
        QCOMPARE(name_encoding::guess(stored), charset);
    }

    // Names flagged UTF-8 whose bytes are not UTF-8 are read in the page judged, not as CP437.
    void flagged_names_that_are_not_utf8()
    {
        const QStringList names{ "Отчёт за март.doc", "Договор аренды.pdf" };
        const QString zip
            = write_archive(m_dir.filePath(QStringLiteral("flagged.zip")), names, "CP866", host_dos, 0x0800);
        UnzipEngine engine;
        EngineProbe probe(engine);
        QCOMPARE(probe.list(zip), names);
    }

    // The user's page wins over the judged one, re-reads the archive already open, and gives
    // way to the judgement again once cleared; a name it cannot read keeps the usual reading.
    void chosen_page()
    {
        const QString zip
            = write_archive(m_dir.filePath(QStringLiteral("chosen.zip")), { "Привет.txt" }, "CP866", host_dos);
        UnzipEngine engine;
        EngineProbe probe(engine);
        QCOMPARE(probe.list(zip), QStringList{ "Привет.txt" });

        engine.set_property_value(QStringLiteral("name_charset"), QStringLiteral("CP1251"));
        QCOMPARE(probe.list(zip), QStringList{ "ЏаЁўҐв.txt" });
        QCOMPARE(engine.names_read_as(), QStringLiteral("CP1251"));

        engine.set_name_charset(QStringLiteral("NO-SUCH-SET"));
        QCOMPARE(probe.list(zip), QStringList{ "Åα¿óÑΓ.txt" });

        engine.set_name_charset(QString());
        QCOMPARE(probe.list(zip), QStringList{ "Привет.txt" });
        QCOMPARE(engine.names_read_as(), QStringLiteral("CP866"));
    }

    // Every page offered by name converts, and has its everyday name.
    void known_pages()
    {
        for (const name_encoding::NamePage& page : name_encoding::known_pages()) {
            const iconv_t converter = ::iconv_open("UTF-8", page.charset);
            QVERIFY2(converter != iconv_t(-1), page.charset);
            ::iconv_close(converter);
            QCOMPARE(name_encoding::page_label(page.charset), QString::fromLatin1(page.label));
        }
        QCOMPARE(name_encoding::page_label("cp866"), QStringLiteral("Cyrillic (DOS, CP866)"));
    }
};

BRINDLE_TEST_MAIN(TestNameEncoding)
#include "test_name_encoding.moc"
