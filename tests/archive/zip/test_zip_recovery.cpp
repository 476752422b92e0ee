// Recovering entries from the local headers of archives whose central directory is cut off,
// overwritten or never written: crafted streaming archives, libzip ones, the shared corpus cut
// short, and hostile inputs.
#include "archive/disk/file_source.h"
#include "archive/zip/byte_source.h"
#include "archive/zip/local_header.h"
#include "archive/zip/local_scan.h"
#include "archive/zip/zip_directory.h"
#include "common/raw_zip.h"
#include "common/test_files.h"
#include "common/test_main.h"
#include "common/zip_maker.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <span>

namespace zip = brindle::archive::zip;

using brindle::archive::zip::check_local_header;
using brindle::archive::zip::read_zip_directory;
using brindle::archive::zip::recover_zip_entries;
using brindle::archive::zip::Warning;
using brindle::test::crc32_of;
using brindle::test::put16;
using brindle::test::put32;
using brindle::test::put64;
using brindle::test::raw_deflate;
using brindle::test::RawZip;
using brindle::test::ZipMaker;
namespace {

std::span<const uchar> span_of(const QByteArray& bytes)
{
    return { reinterpret_cast<const uchar*>(bytes.constData()), std::size_t(bytes.size()) };
}

zip::Recovery recover(const QByteArray& bytes)
{
    return recover_zip_entries(zip::MemorySource(span_of(bytes)));
}

// An entry as a streaming writer leaves it: flag bit 3, zero CRC and sizes in the local header,
// and a data descriptor after the data in the form asked for.
struct Streamed
{
    QByteArray name;
    QByteArray data; // uncompressed
    int method = 8; // 0 or 8; anything else is written as given
    bool signature = true;
    bool wide = false; // 64-bit sizes, with a ZIP64 field in the local header as writers announce them
    bool encrypted = false; // only flagged: the data is written as given
    bool descriptor = true; // false: the writer never wrote one
};

// A streamed archive with its central directory and end record.
QByteArray streamed_zip(const std::vector<Streamed>& entries)
{
    QByteArray out;
    QByteArray directory;
    for (const Streamed& e : entries) {
        const QByteArray stored = e.method == 8 ? raw_deflate(e.data) : e.data;
        const quint32 crc = crc32_of(e.data);
        const quint16 flags = 0x0008 | (e.encrypted ? 0x0001 : 0);
        const QByteArray extra = e.wide ? QByteArray("\x01\x00\x10\x00", 4) + QByteArray(16, '\0') : QByteArray();
        const qsizetype header_at = out.size();
        put32(out, 0x04034b50);
        put16(out, e.wide ? 45 : 20);
        put16(out, flags);
        put16(out, quint64(e.method));
        put32(out, 0x58B16000); // 2024-05-17 12:00
        put32(out, 0);
        put32(out, e.wide ? 0xFFFFFFFFu : 0);
        put32(out, e.wide ? 0xFFFFFFFFu : 0);
        put16(out, quint64(e.name.size()));
        put16(out, quint64(extra.size()));
        out += e.name + extra + stored;
        if (e.descriptor) {
            if (e.signature) {
                put32(out, 0x08074b50);
            }
            put32(out, crc);
            (e.wide ? put64 : put32)(out, quint64(stored.size()));
            (e.wide ? put64 : put32)(out, quint64(e.data.size()));
        }
        put32(directory, 0x02014b50);
        put16(directory, 0x0314);
        put16(directory, e.wide ? 45 : 20);
        put16(directory, flags);
        put16(directory, quint64(e.method));
        put32(directory, 0x58B16000);
        put32(directory, crc);
        put32(directory, quint64(stored.size()));
        put32(directory, quint64(e.data.size()));
        put16(directory, quint64(e.name.size()));
        put32(directory, 0); // extra and comment lengths
        put32(directory, 0); // disk and internal attributes
        put32(directory, 0100644u << 16);
        put32(directory, quint64(header_at));
        directory += e.name;
    }
    const qsizetype directory_at = out.size();
    out += directory;
    put32(out, 0x06054b50);
    put32(out, 0);
    put16(out, entries.size());
    put16(out, entries.size());
    put32(out, quint64(directory.size()));
    put32(out, quint64(directory_at));
    put16(out, 0);
    return out;
}

QByteArray libzip_archive(const ZipMaker& maker)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("made.zip"));
    return maker.write(path) ? brindle::test::read_file(path) : QByteArray();
}

QByteArray text_of(int length, int seed)
{
    QByteArray text;
    for (int i = 0; text.size() < length; ++i) {
        text += QByteArray::number((i * 7919 + seed) % 1000) + (i % 9 == 0 ? "\n" : " ");
    }
    return text.left(length);
}

// Where the archive's directory starts and where the local data of each entry lies.
struct Layout
{
    quint64 directory_at = 0;
    quint64 end_record_at = 0;
    std::vector<zip::Entry> entries;
    std::vector<zip::LocalHeader> locals;
};

Layout layout_of(const QByteArray& bytes)
{
    const zip::MemorySource source(span_of(bytes));
    const brindle::archive::zip::DirectoryResult result = read_zip_directory(source);
    Layout layout;
    layout.directory_at = result.directory.end.directory_at;
    layout.end_record_at = result.directory.end.end_record_at;
    layout.entries = result.directory.entries;
    for (const zip::Entry& e : layout.entries) {
        layout.locals.push_back(check_local_header(source, e, result.directory.end.prefix));
    }
    return layout;
}

// The recovered entries are the directory's first ones, field for field, and each one's data is
// found by its local header where the directory's was; an entry the end of the file cuts comes
// last, under the name of the directory's next one.
void compare_with_directory(const QByteArray& damaged, const zip::Recovery& recovery, const Layout& intact,
                            std::size_t expected)
{
    QCOMPARE(recovery.entries.size() - (recovery.last_cut ? 1 : 0), expected);
    if (recovery.last_cut) {
        QVERIFY(recovery.entries.back().name == intact.entries[expected].name);
    }
    const zip::MemorySource source(span_of(damaged));
    for (std::size_t i = 0; i < expected; ++i) {
        const zip::Entry& r = recovery.entries[i];
        const zip::Entry& d = intact.entries[i];
        QCOMPARE(r.text, d.text);
        QVERIFY(r.name == d.name);
        QCOMPARE(r.flags, d.flags);
        QCOMPARE(r.method, d.method);
        QCOMPARE(r.real_method(), d.real_method());
        QCOMPARE(r.crc, d.crc);
        QCOMPARE(r.compressed_size, d.compressed_size);
        QCOMPARE(r.uncompressed_size, d.uncompressed_size);
        QCOMPARE(r.dos_time, d.dos_time);
        QCOMPARE(r.dos_date, d.dos_date);
        QCOMPARE(r.local_header_offset, intact.locals[i].header_at);
        QCOMPARE(r.version_made_by, quint16(0));
        const zip::LocalHeader local = check_local_header(source, r, 0);
        QVERIFY(local.ok());
        QVERIFY(!local.name_differs);
        QCOMPARE(local.data_at, intact.locals[i].data_at);
        QCOMPARE(local.data_end, intact.locals[i].data_end);
    }
}

// Corpus archives whose local records do not give back their directory's listing, and why.
const QHash<QString, const char*> local_records_differ{
    { "bla-stored-dd-contradicts-actualsize.zip", "its stored data's descriptor states other sizes" },
    { "bla-stored-dd-sizes-differ.zip", "its stored data's descriptor states other sizes" },
    { "comment-truncated.zip", "the local header names another, shorter file" },
    { "incons-local-crc.zip", "the local CRC-32 differs from the directory's" },
    { "incons-local-filename-missing.zip", "the local header has no name" },
    { "raw_deflate64_index_out_of_bounds.zip", "its data runs past the end of the file" },
    { "test_read_format_zip.zip", "the directory's CRC-32 of file2 is wrong; its descriptor's is right" },
    { "test_read_format_zip_7075_utf8_paths.zip", "one local header has another name and Unicode Path" },
    { "test_read_format_zip_mac_metadata_deflate64.zip",
      "a local header says Deflate64 where the directory says Deflate" },
    { "test_read_format_zip_ppmd8_aes256_streaming.zipx", "the local header announces a descriptor that is not there" },
};

} // namespace

class TestZipRecovery : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Archives of each kind of writer, cut short or with the directory gone in each way: the
    // entries before the damage are recovered as the directory listed them, the cut one is not.
    void damaged_archives_data()
    {
        QTest::addColumn<QByteArray>("intact");
        QTest::addColumn<QByteArray>("damaged");
        QTest::addColumn<int>("expected");

        const QByteArray small = "alpha alpha alpha";
        const QByteArray large = text_of(200000, 1);
        const QByteArray empty;
        const QByteArray cp437_name("caf\x82.txt");
        struct Archive
        {
            const char* name;
            QByteArray bytes;
            // A descriptor without signature counts only when a record or the end of the file
            // follows it, which zeros after the last one are not.
            bool last_lost_to_zeros = false;
        };
        RawZip::Entry flagged_utf8;
        flagged_utf8.name = "gr\xc3\xbc\xc3\x9f.txt";
        flagged_utf8.data = small;
        flagged_utf8.flags = 0x0800;
        const std::vector<Archive> archives{
            { "stored, sizes in the headers",
              RawZip().file("one.txt", small).file(cp437_name, large, 0).add(flagged_utf8).bytes() },
            { "libzip deflated",
              libzip_archive(ZipMaker()
                                 .file(QStringLiteral("one.txt"), small)
                                 .file(QStringLiteral("two.txt"), large)
                                 .file(QStringLiteral("three.txt"), small)) },
            { "libzip AES-256 and ZipCrypto",
              libzip_archive(ZipMaker()
                                 .encrypted(QStringLiteral("one.txt"), small, "pw", ZipMaker::Encryption::Aes256)
                                 .encrypted(QStringLiteral("two.txt"), large, "pw", ZipMaker::Encryption::Aes256)
                                 .encrypted(QStringLiteral("three.txt"), small, "pw")) },
            { "streamed deflate, signed descriptors",
              streamed_zip({ { "one.txt", small }, { "two.txt", large }, { "three.txt", empty } }) },
            { "streamed deflate, bare descriptors",
              streamed_zip(
                  { { "one.txt", small, 8, false }, { "two.txt", large, 8, false }, { "3", small, 8, false } }) },
            { "streamed deflate, ZIP64 descriptors",
              streamed_zip({ { "one.txt", small, 8, true, true },
                             { "two.txt", large, 8, false, true },
                             { "three.txt", empty, 8, true, true } }) },
            { "streamed stored, signed descriptors",
              streamed_zip({ { "one.txt", small, 0 }, { "two.txt", large, 0 }, { "empty", empty, 0 } }) },
            { "streamed stored, bare descriptors",
              streamed_zip(
                  { { "one.txt", small, 0, false }, { "two.txt", large, 0, false }, { "3", empty, 0, false } }),
              true },
            { "streamed stored, bare ZIP64 descriptors",
              streamed_zip({ { "empty", empty, 0, false, true },
                             { "two.txt", large, 0, false, true },
                             { "3", small, 0, false, true } }),
              true },
            { "streamed bzip2-flagged, signed descriptors",
              streamed_zip({ { "one.txt", small, 12 }, { "two.txt", large, 12 }, { "3", small, 12 } }) },
            { "streamed encrypted deflate, signed descriptors",
              streamed_zip({ { "one.txt", small, 8, true, false, true },
                             { "two.txt", large, 8, true, false, true },
                             { "3", small, 8, true, false, true } }) },
        };
        for (const Archive& a : archives) {
            const Layout layout = layout_of(a.bytes);
            QVERIFY2(layout.entries.size() == 3, a.name);
            const zip::LocalHeader& second = layout.locals[1];
            const QByteArray zeroed = a.bytes.left(qsizetype(layout.directory_at))
                + QByteArray(a.bytes.size() - qsizetype(layout.directory_at), '\0');
            const struct
            {
                const char* damage;
                QByteArray bytes;
                int expected;
            } rows[] = {
                { "cut inside the 2nd entry's data",
                  a.bytes.left(qsizetype(second.data_at + (second.data_end - second.data_at) / 2)), 1 },
                { "cut inside the 2nd local header", a.bytes.left(qsizetype(second.header_at + 20)), 1 },
                { "cut right after the 2nd entry's data", a.bytes.left(qsizetype(second.data_end)),
                  second.flags & 0x0008 ? 1 : 2 },
                { "cut at the directory", a.bytes.left(qsizetype(layout.directory_at)), 3 },
                { "cut inside the directory", a.bytes.left(qsizetype(layout.directory_at + 50)), 3 },
                { "cut before the end record", a.bytes.left(qsizetype(layout.end_record_at)), 3 },
                { "directory overwritten with zeros", zeroed, a.last_lost_to_zeros ? 2 : 3 },
            };
            for (const auto& row : rows) {
                QTest::addRow("%s: %s", a.name, row.damage) << a.bytes << row.bytes << row.expected;
            }
        }
    }

    void damaged_archives()
    {
        QFETCH(QByteArray, intact);
        QFETCH(QByteArray, damaged);
        QFETCH(int, expected);
        const zip::Recovery recovery = recover(damaged);
        QVERIFY(recovery.local_headers_seen);
        QVERIFY(recovery.warnings.empty());
        compare_with_directory(damaged, recovery, layout_of(intact), std::size_t(expected));
    }

    // What can be read from the local header alone: ZIP64 sizes, the extended timestamp, bytes in
    // front of the first header.
    void local_header_fields()
    {
        const QByteArray data = "zip64 sized";
        QByteArray extra;
        put16(extra, 0x0001);
        put16(extra, 16);
        put64(extra, quint64(data.size()));
        put64(extra, quint64(data.size()));
        put16(extra, 0x5455);
        put16(extra, 5);
        extra += char(1);
        put32(extra, 1700000000);
        RawZip::Entry e;
        e.name = "big";
        e.data = data;
        e.extra = extra;
        QByteArray archive = RawZip().add(e).bytes();
        archive.replace(18, 8, QByteArray(8, '\xFF')); // both local sizes say "see ZIP64"
        archive.prepend(QByteArray(1000, 'x') + "PK\x03\x04" + QByteArray(26, '\xEE')); // a stub, one false signature

        const zip::Recovery recovery = recover(archive);
        QVERIFY(recovery.local_headers_seen);
        QCOMPARE(recovery.warnings, std::vector<Warning>{ Warning::data_in_front });
        QCOMPARE(recovery.entries.size(), std::size_t(1));
        const zip::Entry& r = recovery.entries[0];
        QCOMPARE(r.text, QStringLiteral("big"));
        QCOMPARE(r.compressed_size, quint64(data.size()));
        QCOMPARE(r.uncompressed_size, quint64(data.size()));
        QCOMPARE(r.unix_modified, std::optional<qint64>(1700000000));
        QCOMPARE(r.local_header_offset, quint64(1030));
        const zip::LocalHeader local = check_local_header(zip::MemorySource(span_of(archive)), r, 0);
        QVERIFY(local.ok());
        QCOMPARE(archive.mid(qsizetype(local.data_at), qsizetype(local.data_end - local.data_at)), data);
    }

    // Entries whose end cannot be found are skipped, and the walk carries on with the next one.
    void undelimitable_entries_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("seen");
        const QByteArray text = text_of(5000, 2);

        QByteArray corrupt_stream = streamed_zip({ { "bad", text }, { "good", text } });
        corrupt_stream[30 + 3] = '\xFF'; // the first stream's first block turns invalid
        corrupt_stream[30 + 4] = '\xFF';
        QTest::newRow("damaged deflate stream") << corrupt_stream << QStringList{ "good" } << true;

        QTest::newRow("deflate stream without its descriptor")
            << streamed_zip({ { "lost", text, 8, true, false, false, false }, { "good", text } })
            << QStringList{ "good" } << true;
        QTest::newRow("stored without a descriptor: the rest is its data")
            << streamed_zip({ { "first", text, 0 }, { "lost", text, 0, true, false, false, false }, { "x", text } })
            << QStringList{ "first" } << true;
        QTest::newRow("no local header") << QByteArray(5000, 'z') << QStringList{} << false;
        QTest::newRow("empty file") << QByteArray() << QStringList{} << false;
        QTest::newRow("only a directory") << RawZip().file("a", "b").bytes().mid(31 + 1) << QStringList{} << false;
        QTest::newRow("implausible headers only")
            << QByteArray("PK\x03\x04", 4).repeated(1000) << QStringList{} << false;
    }

    void undelimitable_entries()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, names);
        QFETCH(bool, seen);
        const zip::Recovery recovery = recover(bytes);
        QStringList found;
        for (std::size_t i = 0; i + (recovery.last_cut ? 1 : 0) < recovery.entries.size(); ++i) {
            const zip::Entry& e = recovery.entries[i];
            found << e.text;
            QVERIFY(check_local_header(zip::MemorySource(span_of(bytes)), e, 0).ok());
        }
        QCOMPARE(found, names);
        QCOMPARE(recovery.local_headers_seen, seen);
    }

    // Inputs made to make the walk slow or large: each must end promptly (the test's time-out
    // catches a walk that rescans).
    void hostile_inputs_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("entries");
        QByteArray empty_header;
        put32(empty_header, 0x04034b50);
        empty_header += QByteArray(26, '\0');
        QByteArray streamed_header = empty_header;
        streamed_header[6] = 0x08; // bit 3, stored: each one's descriptor search sees all the rest
        QByteArray deflate_header = streamed_header;
        deflate_header[8] = 8;

        QTest::newRow("4 million local signatures") << QByteArray("PK\x03\x04", 4).repeated(4000000) << 0;
        QTest::newRow("200,000 empty entries") << empty_header.repeated(200000) << 200000;
        QTest::newRow("200,000 streamed stored headers, no descriptor") << streamed_header.repeated(200000) << 0;
        QTest::newRow("200,000 streamed deflate headers") << deflate_header.repeated(200000) << 0;
        QTest::newRow("a long deflate stream after many headers")
            << deflate_header.repeated(1000) + raw_deflate(QByteArray(8 << 20, 'a')) << 0;
    }

    void hostile_inputs()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, entries);
        const zip::Recovery recovery = recover(bytes);
        QCOMPARE(recovery.entries.size() - (recovery.last_cut ? 1 : 0), std::size_t(entries));
    }

    // The shared corpus cut short in a temporary folder and read through files: cut at the
    // directory, every archive gives back its listing unless its local records disagree with it;
    // cut in the middle, none gives back an entry whose data is not wholly there.
    void corpus_cut_short()
    {
        BRINDLE_SKIP_WITHOUT_CORPUS();
        const QDir corpus(brindle::test::corpus_file(QString()));
        QTemporaryDir scratch;
        int compared = 0;
        QStringList differing;
        for (const QString& file : corpus.entryList(QDir::Files)) {
            const QByteArray bytes = brindle::test::read_file(corpus.filePath(file));
            const Layout layout = layout_of(bytes);
            for (const quint64 cut : { layout.directory_at, quint64(bytes.size()) / 2 }) {
                const QString path = scratch.filePath(file);
                brindle::test::write_file(path, bytes.left(qsizetype(cut)));
                const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
                QVERIFY(fd >= 0);
                const ZipFileSource source(fd);
                zip::Recovery recovery = recover_zip_entries(source);
                if (recovery.last_cut) {
                    const zip::LocalHeader local = check_local_header(source, recovery.entries.back(), 0);
                    QVERIFY2(local.fault == zip::LocalHeader::Fault::data_outside_file, qPrintable(file));
                    recovery.entries.pop_back();
                }
                for (const zip::Entry& e : recovery.entries) {
                    const zip::LocalHeader local = check_local_header(source, e, 0);
                    QVERIFY2(local.ok() && local.data_end - local.data_at == e.compressed_size, qPrintable(file));
                }
                ::close(fd);
                if (cut != layout.directory_at || layout.entries.empty()) {
                    continue;
                }
                ++compared;
                bool same = recovery.entries.size() == layout.entries.size();
                for (std::size_t i = 0; same && i < layout.entries.size(); ++i) {
                    const zip::Entry& r = recovery.entries[i];
                    const zip::Entry& d = layout.entries[i];
                    same = r.name == d.name && r.crc == d.crc && r.compressed_size == d.compressed_size
                        && r.uncompressed_size == d.uncompressed_size && r.method == d.method;
                }
                if (same == local_records_differ.contains(file)) {
                    differing << file;
                }
            }
        }
        QVERIFY(compared > 200);
        QCOMPARE(differing, QStringList()); // not as expected: recovered when they should not be, or the reverse
    }
};

BRINDLE_TEST_MAIN(TestZipRecovery)
#include "test_zip_recovery.moc"
