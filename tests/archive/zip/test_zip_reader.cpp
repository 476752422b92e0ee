// The engine's own ZIP container reader: end records, central directory, extra fields, names,
// local headers and data descriptors, over the shared corpus and over crafted archives.
#include "archive/disk/file_source.h"
#include "archive/zip/byte_source.h"
#include "archive/zip/local_header.h"
#include "archive/zip/zip_directory.h"
#include "common/raw_zip.h"
#include "common/test_files.h"
#include "common/test_main.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryFile>

#include <algorithm>
#include <span>

namespace zip = brindle::archive::zip;

using brindle::archive::zip::check_data_descriptor;
using brindle::archive::zip::check_local_header;
using brindle::archive::zip::DirectoryResult;
using brindle::archive::zip::EndError;
using brindle::archive::zip::parse_extra_fields;
using brindle::archive::zip::read_zip_directory;
using brindle::archive::zip::Warning;
using brindle::archive::zip::Zip64Needs;
using brindle::test::put16;
using brindle::test::put32;
using brindle::test::put64;
using brindle::test::RawZip;
namespace {

// The span borrows the array's buffer, so the QByteArray has to outlive the span and a
// MemorySource built on it, and must not be written to in the meantime: a write may detach and
// move the buffer.
std::span<const uchar> span_of(const QByteArray& bytes)
{
    return { reinterpret_cast<const uchar*>(bytes.constData()), std::size_t(bytes.size()) };
}

// The MemorySource is gone when this returns, and some callers pass a temporary array, so the
// result has to own what it holds. entry_names reads an entry's raw name after both have been
// destroyed.
DirectoryResult read_directory(const QByteArray& bytes)
{
    return read_zip_directory(zip::MemorySource(span_of(bytes)));
}

// Keeps directory order and duplicates, so comparing the list also checks the order and number of
// the entries.
QStringList texts_of(const DirectoryResult& result)
{
    QStringList names;
    for (const zip::Entry& e : result.directory.entries) {
        names << e.text;
    }
    return names;
}

// Builds one extra field: id, 16-bit length, then the data. Fields are chained by joining the
// results. The data has to stay below 65536 bytes to fit the length; an empty array gives a bare
// 4-byte header.
QByteArray field(quint16 id, const QByteArray& data)
{
    QByteArray out;
    put16(out, id);
    put16(out, quint64(data.size()));
    return out + data;
}

// Rewrites a plain archive's end record into ZIP64 form: a ZIP64 end record and its locator go
// in front of it, and its own fields hold the "see ZIP64" markers.
QByteArray as_zip64(const QByteArray& plain, quint64 prefix = 0)
{
    // Searching from the back finds the real end record as long as the plain archive has no
    // comment that holds the signature itself.
    const qsizetype end_at = plain.lastIndexOf("PK\x05\x06");
    const auto* e = reinterpret_cast<const uchar*>(plain.constData() + end_at);
    // In an end record the total entry count is at byte 10, the directory size at 12 and the
    // directory offset at 16, little-endian. The top byte of the 32-bit values is widened before
    // the shift, because shifting it by 24 as an int could reach the sign bit.
    const quint64 count = e[10] | (e[11] << 8);
    const quint64 size = quint64(e[12] | (e[13] << 8) | (e[14] << 16)) | (quint64(e[15]) << 24);
    const quint64 offset = quint64(e[16] | (e[17] << 8) | (e[18] << 16)) | (quint64(e[19]) << 24);
    QByteArray out = plain.left(end_at);
    // The locator states where the ZIP64 end record starts, counted from the archive's own first
    // byte. Bytes in front that the offsets should not count are therefore subtracted; with the
    // default of 0 the position in the output is used as it is.
    const quint64 record_at = quint64(out.size()) - prefix;
    put32(out, 0x06064b50);
    // The size leaves out the signature and the size field itself: two versions (4), two disk
    // numbers (8), two counts (16), size and offset (16) make 44, and the whole record takes 56
    // bytes.
    put64(out, 44);
    put16(out, 45);
    put16(out, 45);
    put32(out, 0);
    put32(out, 0);
    put64(out, count);
    put64(out, count);
    put64(out, size);
    put64(out, offset);
    // The locator is 20 bytes: signature, disk holding the ZIP64 end record, that record's offset,
    // and the number of disks.
    put32(out, 0x07064b50);
    put32(out, 0);
    put64(out, record_at);
    put32(out, 1);
    put32(out, 0x06054b50);
    // One 32-bit write covers two 16-bit fields: here both disk numbers, and in the next line both
    // entry counts, which become 0xFFFF each. Size and offset follow as full 32-bit markers, then
    // a comment length of 0.
    put32(out, 0);
    put32(out, 0xFFFFFFFFu);
    put32(out, 0xFFFFFFFFu);
    put32(out, 0xFFFFFFFFu);
    put16(out, 0);
    return out;
}

} // namespace

// Archives whose manifest listing is not what they hold, with the names they do hold.
struct Correction
{
    // Matched against the manifest's "file" value, so it has to be spelled exactly as there.
    const char* archive;
    QStringList names;
    const char* reason;
};

// A row here replaces the manifest's entries for that archive. corpus_listing then compares the
// names and stops, so sizes, methods and local headers of these archives are not compared.
const Correction corrections[] = {
    { "zip-in-archive-comment.zip", { "test" }, "the manifest lists the ZIP stored inside the comment" },
    { "test-badbase.zip",
      { "test.txt", "gophercolor16x16.png" },
      "the directory is at its stated offset; the stated size is wrong" },
    { "test-baddirsz.zip",
      { "test.txt", "gophercolor16x16.png" },
      "the directory is at its stated offset; the stated size is wrong" },
};

// Archives the reader refuses although the manifest lists entries for them.
struct Refusal
{
    const char* archive;
    EndError error;
    const char* reason;
};

// These archives get their rows from this table, and corpus_listing_data leaves them out of its
// pass over the manifest, so none of them is listed twice.
const Refusal refusals[] = {
    { "multidisk.zip", EndError::split_archive, "the end record names another disk" },
    { "split_zip_created_by_winrar.zip", EndError::split_archive, "the last part of a split archive" },
    { "incons-cdoffset.zip", EndError::not_an_archive, "the stated directory offset is wrong, with no data in front" },
};

// Entries whose local records disagree with the central directory in the corpus: the local
// header is not usable, or the data descriptor carries other values than the central record.
const QHash<QString, int> damaged_local_headers{
    { "raw_deflate64_index_out_of_bounds.zip", 1 }, // its data runs past the end of the file
};
// The names have to stand in directory order, because they are compared as a list with what the
// loop in corpus_listing collects. An archive that is missing here is expected to have no
// disagreement, since value() then gives an empty list.
const QHash<QString, QStringList> disagreeing_descriptors{
    { "bla-stored-dd-sizes-differ.zip", { "test1.xml" } },
    { "bla-stored-dd-contradicts-actualsize.zip", { "test1.xml" } },
    { "test_read_format_zip.zip", { "file2" } }, // its CRC-32 is deliberately wrong
    // the local header announces a descriptor that the archive does not hold
    { "test_read_format_zip_ppmd8_aes256_streaming.zipx", { "encrypted_file.txt" } },
};

// Qt Test runs the private slots in order of declaration, with initTestCase first. A slot whose
// name ends in _data fills the table for the slot of the same name, which then runs once per row
// and picks up the columns with QFETCH; column names and types in the two have to match.
class TestZipReader : public QObject
{
    Q_OBJECT

private:
    // Filled once by initTestCase and only read after that. Empty means that no corpus listing is
    // available.
    QJsonArray m_archives;

private Q_SLOTS:
    void initTestCase()
    {
        QFile manifest(brindle::test::corpus_file(QStringLiteral("manifest.json")));
        if (!manifest.open(QIODevice::ReadOnly)) {
            return; // corpus_listing skips, or fails when the corpus is required
        }
        // Content that is not JSON, or has no "archives" array, also ends as an empty array and is
        // then treated like a missing manifest.
        m_archives = QJsonDocument::fromJson(manifest.readAll()).object()["archives"].toArray();
    }

    // Every corpus archive the manifest could list lists the same entries here: names, sizes,
    // methods, encryption.
    void corpus_listing_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QJsonArray>("entries");
        QTest::addColumn<QStringList>("corrected_names");
        // Holds an EndError as an int. Rows for readable archives write a plain 0, which relies on
        // EndError::none being 0.
        QTest::addColumn<int>("error");
        QTest::addColumn<bool>("names_cut_at_nul"); // listed by a parser that cuts names there
        // A single placeholder row lets corpus_listing run once, so that its own corpus check
        // decides between skipping and failing.
        if (m_archives.isEmpty()) {
            QTest::newRow("no corpus") << QString() << QJsonArray() << QStringList() << 0 << false;
            return;
        }
        for (const Refusal& r : refusals) {
            QTest::newRow(r.archive) << QString::fromLatin1(r.archive) << QJsonArray() << QStringList() << int(r.error)
                                     << false;
        }
        // as_const keeps the range-for from detaching the implicitly shared array.
        for (const QJsonValue& value : std::as_const(m_archives)) {
            const QJsonObject a = value.toObject();
            const QString file = a["file"].toString();
            const auto correction = std::find_if(std::begin(corrections), std::end(corrections),
                                                 [&](const Correction& c) { return file == QLatin1String(c.archive); });
            const bool refused = std::any_of(std::begin(refusals), std::end(refusals),
                                             [&](const Refusal& r) { return file == QLatin1String(r.archive); });
            // A correction goes before the manifest: the entries column stays empty and the names
            // column is filled, which is how corpus_listing tells the two kinds of row apart. An
            // archive with an empty manifest listing gets no row from this loop unless a
            // correction names it.
            if (correction != std::end(corrections)) {
                QTest::newRow(qPrintable(file)) << file << QJsonArray() << correction->names << 0 << false;
            } else if (!a["entries"].toArray().isEmpty() && !refused) {
                QTest::newRow(qPrintable(file)) << file << a["entries"].toArray() << QStringList() << 0
                                                << a["entries_source"].toString().startsWith(QLatin1String("python"));
            }
        }
    }

    void corpus_listing()
    {
        QFETCH(QString, file);
        QFETCH(QJsonArray, entries);
        QFETCH(QStringList, corrected_names);
        QFETCH(int, error);
        QFETCH(bool, names_cut_at_nul);
        BRINDLE_SKIP_WITHOUT_CORPUS();
        // Has to live to the end of the function, because the source built further down reads
        // straight from this buffer.
        const QByteArray bytes = brindle::test::read_file(brindle::test::corpus_file(file));
        const DirectoryResult result = read_directory(bytes);
        QCOMPARE(int(result.error), error);
        // A refused archive has no listing to compare; the matching error is the whole
        // expectation.
        if (error != 0) {
            return;
        }
        if (!corrected_names.isEmpty()) {
            QCOMPARE(texts_of(result), corrected_names);
            return;
        }
        const std::vector<zip::Entry>& found = result.directory.entries;
        // QCOMPARE leaves the function on a mismatch, so the equal counts checked here are what
        // keeps found[i] in range in the loop.
        QCOMPARE(qsizetype(found.size()), entries.size());
        for (qsizetype i = 0; i < entries.size(); ++i) {
            const QJsonObject e = entries[i].toObject();
            const zip::Entry& z = found[size_t(i)];
            const QByteArray raw(reinterpret_cast<const char*>(z.name.data()), qsizetype(z.name.size()));
            // The strictest comparison available is used. Raw bytes from the manifest are compared
            // before any decoding. Otherwise the decoded text is compared, cut at its first NUL
            // where the listing parser did so: "a\0b" is then compared as "a". A name taken from a
            // Unicode Path field is not compared with the manifest's name, while its sizes, method
            // and encryption still are.
            if (e.contains("name_raw_hex")) {
                QCOMPARE(raw.toHex(), e["name_raw_hex"].toString().toLatin1());
            } else if (names_cut_at_nul) {
                QCOMPARE(z.text.section(QChar(0), 0, 0), e["name"].toString());
            } else if (!z.name_from_unicode_path) {
                QCOMPARE(z.text, e["name"].toString());
            }
            // JSON numbers arrive as doubles, which hold whole numbers exactly up to 2^53, far
            // more than these sizes need.
            QCOMPARE(qint64(z.uncompressed_size), qint64(e["size"].toDouble()));
            QCOMPARE(qint64(z.compressed_size), qint64(e["compressed_size"].toDouble()));
            QCOMPARE(int(z.method), e["method_id"].toInt());
            QCOMPARE(z.encrypted(), e["encrypted"].toBool());
        }

        // every local header is where the directory says, shifted or not, and every data
        // descriptor repeats the central record's values
        const zip::MemorySource source(span_of(bytes));
        int damaged = 0;
        QStringList disagreeing;
        for (const zip::Entry& z : found) {
            // Stated offsets do not count data in front of the archive, so the prefix found with
            // the end record is passed along to shift them.
            const zip::LocalHeader local = check_local_header(source, z, result.directory.end.prefix);
            // A descriptor is looked for only behind a usable header, since data_end comes from
            // that header. Bit 3 (0x0008) of the local header's own flags announces the
            // descriptor, so an entry without it is not examined.
            if (!local.ok()) {
                ++damaged;
            } else if ((local.flags & 0x0008) != 0 && !check_data_descriptor(source, z, local.data_end).found) {
                disagreeing << z.text;
            }
        }
        // value() gives 0 or an empty list for an archive in neither table, so an unlisted archive
        // has to be free of damage and disagreement.
        QCOMPARE(damaged, damaged_local_headers.value(file));
        QCOMPARE(disagreeing, disagreeing_descriptors.value(file));
    }

    // Which end record is taken, where the directory is found and what is warned about.
    void end_records_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("error");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QList<int>>("warnings");
        QTest::addColumn<quint64>("prefix");
        const int none = int(EndError::none);
        const QByteArray plain = RawZip().file("a", "alpha").file("b", "beta").bytes();
        const QByteArray inner = RawZip().file("inner.txt", "x").bytes();
        // Const, and copied by the rows that add a comment, so that one row's comment cannot end
        // up in another's archive.
        const RawZip outer = RawZip().file("outer.txt", "hello");

        QTest::newRow("plain") << plain << none << QStringList{ "a", "b" } << QList<int>{} << quint64(0);
        QTest::newRow("empty archive") << RawZip().bytes() << none << QStringList{} << QList<int>{} << quint64(0);
        // The inner archive's end record is the last one in the file. The outer one has to win,
        // because its comment reaches exactly to the end of the file and encloses the inner
        // record; the second record is reported as a warning.
        QTest::newRow("ZIP inside the comment")
            << RawZip(outer).comment(inner).bytes() << none << QStringList{ "outer.txt" }
            << QList<int>{ int(Warning::another_end_record) } << quint64(0);
        // The stated length is 7 more than the comment has, so it does not end at the end of the
        // file. The outer record still has to be preferred to the inner one, with both facts
        // reported.
        QTest::newRow("ZIP inside a comment whose length is wrong")
            << RawZip(outer).comment(inner, inner.size() + 7).bytes() << none << QStringList{ "outer.txt" }
            << QList<int>{ int(Warning::another_end_record), int(Warning::comment_past_end) } << quint64(0);
        // Three comment bytes are present where 200 are stated; the archive stays readable.
        QTest::newRow("comment length past the end")
            << RawZip(outer).comment("abc", 200).bytes() << none << QStringList{ "outer.txt" }
            << QList<int>{ int(Warning::comment_past_end) } << quint64(0);
        QTest::newRow("bytes after the comment")
            << RawZip(outer).comment("abc").bytes() + "trailing" << none << QStringList{ "outer.txt" }
            << QList<int>{ int(Warning::data_after) } << quint64(0);
        QTest::newRow("end record signature in the comment")
            << RawZip(outer).comment(QByteArray("see PK\x05\x06 here", 13)).bytes() << none
            << QStringList{ "outer.txt" } << QList<int>{ int(Warning::another_end_record) } << quint64(0);
        // The directory offset inside the archive still counts from its own start and is 100 too
        // small for this file. The reader has to work out that shift and return it as the prefix.
        QTest::newRow("data in front") << QByteArray(100, '\x90') + plain << none << QStringList{ "a", "b" }
                                       << QList<int>{ int(Warning::data_in_front) } << quint64(100);
        QTest::newRow("ZIP64 end record")
            << as_zip64(plain) << none << QStringList{ "a", "b" } << QList<int>{} << quint64(0);
        // The archive is converted first and the 64 bytes are added afterwards, so the locator's
        // offset and the directory offset are both 64 too small.
        QTest::newRow("ZIP64 end record, data in front")
            << QByteArray(64, 'S') + as_zip64(plain) << none << QStringList{ "a", "b" }
            << QList<int>{ int(Warning::data_in_front) } << quint64(64);
        // Breaks the ZIP64 end record's signature and leaves the locator intact. The ordinary end
        // record holds nothing but markers here, so there are no usable numbers to fall back on
        // and the archive is refused.
        QTest::newRow("ZIP64 locator pointing nowhere")
            << QByteArray(as_zip64(plain)).replace("PK\x06\x06", "XX\x06\x06") << int(EndError::not_an_archive)
            << QStringList{} << QList<int>{} << quint64(0);

        // The name ends with a ZIP64 end record and locator where they would sit before the
        // end record; the locator points at a local header.
        const QByteArray fake_records
            = QByteArray("PK\x06\x06", 4) + QByteArray(52, '\0') + QByteArray("PK\x06\x07", 4) + QByteArray(16, '\0');
        // The fake records are 4 + 52 = 56 and 4 + 16 = 20 bytes, the sizes of the real ones. This
        // end record has real values rather than markers, so the locator can be ignored with a
        // warning. The expected text also requires the NULs and control bytes of the name to come
        // through decoding unchanged.
        QTest::newRow("ZIP64 records inside a name")
            << RawZip().file("z", "zed").file("n" + fake_records, "").bytes() << none
            << QStringList{ "z", "n" + QString::fromLatin1(fake_records) }
            << QList<int>{ int(Warning::zip64_locator_ignored) } << quint64(0);

        QByteArray junk_before_end = plain;
        QByteArray sized_records = fake_records;
        sized_records[4] = 44; // a plausible record size; its counts and offsets are zero
        // Puts 76 bytes between the directory and the end record. The stated offset and size still
        // describe the real directory, so both entries have to be listed, while the extra bytes
        // account for the mismatch and the unreadable record in the expected warnings.
        junk_before_end.insert(junk_before_end.lastIndexOf("PK\x05\x06"), sized_records);
        QTest::newRow("ZIP64 records whose numbers disagree with the end record")
            << junk_before_end << none << QStringList{ "a", "b" }
            << QList<int>{ int(Warning::zip64_locator_ignored), int(Warning::directory_size_mismatch),
                           int(Warning::directory_record_unreadable) }
            << quint64(0);

        QByteArray truncated = plain;
        // Taken before anything is removed, so it is also the end record's position in the later
        // copies of the plain archive, which reuse it.
        const qsizetype end_at = truncated.lastIndexOf("PK\x05\x06");
        // Cuts the tail off the second central record. The end record still states the old size
        // and a count of 2, so one whole entry is left and three separate warnings are expected.
        truncated.remove(end_at - 10, 10);
        QTest::newRow("truncated central directory")
            << truncated << none << QStringList{ "a" }
            << QList<int>{ int(Warning::directory_size_mismatch), int(Warning::directory_truncated),
                           int(Warning::entry_count_mismatch) }
            << quint64(0);

        QByteArray overcounted = plain;
        // Bytes 8 and 10 hold the count for this disk and the total count. Both are raised to 3 so
        // that they agree with each other and disagree only with the two records present.
        overcounted[end_at + 8] = 3;
        overcounted[end_at + 10] = 3;
        QTest::newRow("count larger than the directory")
            << overcounted << none << QStringList{ "a", "b" } << QList<int>{ int(Warning::entry_count_mismatch) }
            << quint64(0);

        QByteArray split = plain;
        // Byte 4 is this disk's number and byte 6 the disk where the directory starts; a value
        // other than 0 in them marks a part of a split archive.
        split[end_at + 4] = 1;
        split[end_at + 6] = 1;
        QTest::newRow("one disk of several")
            << split << int(EndError::split_archive) << QStringList{} << QList<int>{} << quint64(0);

        QByteArray misplaced = plain;
        // Raises the stated directory offset by one. Offset plus size then ends one byte behind
        // the start of the end record, which no amount of data in front could explain, so the
        // archive is refused instead of being read from a guessed place.
        misplaced[end_at + 16] = char(misplaced[end_at + 16] + 1);
        QTest::newRow("directory not where stated")
            << misplaced << int(EndError::not_an_archive) << QStringList{} << QList<int>{} << quint64(0);
    }

    void end_records()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, error);
        QFETCH(QStringList, names);
        QFETCH(QList<int>, warnings);
        QFETCH(quint64, prefix);
        const DirectoryResult result = read_directory(bytes);
        QCOMPARE(int(result.error), error);
        // Names, warnings and prefix are compared for readable archives; the other rows leave
        // those columns empty or 0.
        if (result.error != EndError::none) {
            return;
        }
        QCOMPARE(texts_of(result), names);
        QList<int> found;
        for (const Warning w : result.directory.warnings) {
            found << int(w);
        }
        // Sorting both sides makes the order in which warnings are raised irrelevant, while a
        // missing, additional or repeated warning still fails the row.
        std::sort(found.begin(), found.end());
        std::sort(warnings.begin(), warnings.end());
        QCOMPARE(found, warnings);
        QCOMPARE(result.directory.end.prefix, prefix);
        // every entry's data is where its local header says, shifted by the prefix
        const zip::MemorySource source(span_of(bytes));
        for (const zip::Entry& e : result.directory.entries) {
            const zip::LocalHeader local = check_local_header(source, e, result.directory.end.prefix);
            // Checks that the prefix is right for the entries as well as for the directory: with a
            // wrong shift the header would be missing or would carry another name.
            QVERIFY2(local.ok() && !local.name_differs, qPrintable(e.text));
            QCOMPARE(local.data_end - local.data_at, e.compressed_size);
        }
    }

    // Sizes and the local header offset past 4 GiB come from the ZIP64 extra field.
    void zip64_sizes_and_offsets()
    {
        // A ZIP64 field has no labels, so the values have to come in this fixed order. They are
        // small on purpose: what makes the reader turn to them are the markers written below, not
        // a huge file.
        QByteArray values;
        put64(values, 5); // uncompressed
        put64(values, 5); // compressed
        put64(values, 0); // local header offset
        RawZip::Entry entry;
        entry.name = "big";
        entry.data = "12345";
        entry.extra = field(0x0001, values);
        QByteArray bytes = RawZip().add(entry).bytes();
        const qsizetype central = bytes.indexOf("PK\x01\x02");
        // Offsets within a central record: 20 is the compressed size, 24 the uncompressed size and
        // 42 the local header offset. Setting all three to 0xFFFFFFFF sends the reader to the
        // extra field. The local header is left as it was.
        for (const qsizetype at : { 20, 24, 42 }) {
            bytes.replace(central + at, 4, QByteArray(4, '\xFF'));
        }
        const DirectoryResult result = read_directory(bytes);
        QCOMPARE(result.error, EndError::none);
        QCOMPARE(result.directory.entries.size(), size_t(1));
        const zip::Entry& e = result.directory.entries[0];
        QCOMPARE(e.uncompressed_size, quint64(5));
        QCOMPARE(e.compressed_size, quint64(5));
        QCOMPARE(e.local_header_offset, quint64(0));
        QVERIFY(!e.malformed_extra);
        const zip::LocalHeader local = check_local_header(zip::MemorySource(span_of(bytes)), e, 0);
        QVERIFY(local.ok());
        QCOMPARE(bytes.mid(qsizetype(local.data_at), 5), QByteArray("12345"));
    }

    // Each field is read where well formed; a malformed one is skipped and noted.
    void extra_fields_data()
    {
        QTest::addColumn<QByteArray>("block");
        // The bits add up: 3 asks for both sizes. They stand for the central record's fields that
        // hold the ZIP64 marker, and decide how the values in the field are assigned.
        QTest::addColumn<int>("needs"); // 1 uncompressed, 2 compressed, 4 offset
        QTest::addColumn<QString>("read");
        QByteArray two;
        put64(two, 7);
        put64(two, 3);
        // Four reserved bytes, then attribute tag 1 with a length of 0x18 = 24, which is three
        // 8-byte times. The explicit length is needed because the literal contains NUL bytes.
        QByteArray ntfs("\0\0\0\0\x01\0\x18\0", 8);
        put64(ntfs, 11);
        put64(ntfs, 12);
        put64(ntfs, 13);
        QByteArray time;
        put32(time, 1700000000);
        // Version 2, vendor "AE", strength 3 and real method 8, with the 16-bit values
        // little-endian. The expected text "aes=2/3/8" lists version, strength and method.
        const QByteArray aes("\x02\0AE\x03\x08\0", 7);

        QTest::newRow("ZIP64 sizes in order") << field(0x0001, two) << 3 << "usize=7 csize=3";
        // The field holds values only for what the central record marks. With the offset alone
        // wanted, the first eight bytes are therefore the offset and not the uncompressed size.
        QTest::newRow("ZIP64 offset alone") << field(0x0001, two.left(8)) << 4 << "offset=7";
        // Eight bytes cover one of the two wanted sizes. The first is kept, the second stays unset
        // and the field is noted as malformed.
        QTest::newRow("ZIP64 shorter than needed") << field(0x0001, two.left(8)) << 3 << "usize=7 malformed";
        QTest::newRow("timestamp") << field(0x5455, "\x01" + time) << 0 << "mtime=1700000000";
        // Flags of 7 announce three times though one is stored. A central record carries the
        // modification time alone, so this is well formed.
        QTest::newRow("timestamp flags announce local-only times")
            << field(0x5455, "\x07" + time) << 0 << "mtime=1700000000";
        QTest::newRow("timestamp without its time") << field(0x5455, "\x01\x02") << 0 << "malformed";
        // The timestamp field lacks even its flags byte. The AES field behind it still has to be
        // read, which shows that one bad field does not end the walk through the block.
        QTest::newRow("empty timestamp, then AES")
            << field(0x5455, "") + field(0x9901, aes) << 0 << "aes=2/3/8 malformed";
        QTest::newRow("NTFS times") << field(0x000a, ntfs) << 0 << "ntfs=11/12/13";
        // 20 bytes hold the 8-byte preamble, the first time and half of the second. No partial
        // result is expected, not even the time that is complete.
        QTest::newRow("NTFS times cut short") << field(0x000a, ntfs.left(20)) << 0 << "malformed";
        QTest::newRow("AES from another vendor")
            << field(0x9901, QByteArray(aes).replace("AE", "XY")) << 0 << "malformed";
        QTest::newRow("AES strength 4") << field(0x9901, QByteArray(aes).replace('\x03', '\x04')) << 0 << "malformed";
        // The second field states 0x40 = 64 bytes of data and 3 follow. What was read before it is
        // kept.
        QTest::newRow("field overrunning the block")
            << field(0x5455, "\x01" + time) + QByteArray("\x99\x99\x40\0abc", 7) << 0 << "mtime=1700000000 malformed";
        // Three bytes are too few for another 4-byte field header, so they pass as padding and are
        // not noted as malformed.
        QTest::newRow("padding after the fields") << field(0x9901, aes) + QByteArray(3, '\0') << 0 << "aes=2/3/8";
        QTest::newRow("Unicode Path of an unknown version")
            << field(0x7075, QByteArray("\x02\0\0\0\0x", 6)) << 0 << "malformed";
        // Unknown ids are stepped over by their length, with neither a value nor a malformed note.
        QTest::newRow("unknown fields") << field(0xCAFE, "anything") + field(0x7875, "") << 0 << "";
    }

    void extra_fields()
    {
        QFETCH(QByteArray, block);
        QFETCH(int, needs);
        QFETCH(QString, read);
        Zip64Needs wanted;
        wanted.uncompressed_size = (needs & 1) != 0;
        wanted.compressed_size = (needs & 2) != 0;
        wanted.local_header_offset = (needs & 4) != 0;
        const zip::ExtraFields f = parse_extra_fields(span_of(block), wanted);
        QStringList parts;
        // Tests whether a value is present, not whether it is nonzero, so a field that was read as
        // 0 would still show up in the text.
        const auto add = [&](const char* label, auto value) {
            if (value) {
                parts << QStringLiteral("%1=%2").arg(QLatin1String(label)).arg(*value);
            }
        };
        add("usize", f.uncompressed_size);
        add("csize", f.compressed_size);
        add("offset", f.local_header_offset);
        add("mtime", f.unix_modified);
        // The three NTFS times are read or missed as a group, so the first one being present
        // stands for the others.
        if (f.ntfs_modified) {
            parts << QStringLiteral("ntfs=%1/%2/%3").arg(*f.ntfs_modified).arg(*f.ntfs_accessed).arg(*f.ntfs_created);
        }
        if (f.aes) {
            parts << QStringLiteral("aes=%1/%2/%3").arg(f.aes->version).arg(f.aes->strength).arg(f.aes->method);
        }
        // Added last whatever the malformed field's place in the block, which is why the expected
        // texts end with it.
        if (f.malformed) {
            parts << QStringLiteral("malformed");
        }
        QCOMPARE(parts.join(QLatin1Char(' ')), read);
    }

    // The text of a name: Unicode Path when its CRC-32 matches, UTF-8 when flagged and valid,
    // CP437 otherwise; no name fails the archive.
    void entry_names_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<int>("flags");
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("unicode_path_ignored");
        // Builds a version 1 Unicode Path field. Its CRC-32 covers the stored name and not the
        // UTF-8 one, so passing another name as the first argument yields a field that no longer
        // belongs to the entry.
        const auto unicode_path = [](const QByteArray& stored, const QByteArray& utf8) {
            QByteArray data("\x01", 1);
            put32(data, brindle::test::crc32_of(stored));
            return field(0x7075, data + utf8);
        };
        QTest::newRow("flagged UTF-8") << QByteArray("caf\xC3\xA9") << 0x800 << QByteArray() << "caf\u00E9" << false;
        // A lone 0xE9 is not valid UTF-8, so the flag is overruled and the name is read as CP437,
        // where that byte is U+0398.
        QTest::newRow("flagged, not UTF-8") << QByteArray("caf\xE9") << 0x800 << QByteArray() << "caf\u0398" << false;
        QTest::newRow("CP437") << QByteArray("\x80\x81\xE1.txt") << 0 << QByteArray() << "\u00C7\u00FC\u00DF.txt"
                               << false;
        // Both readings give the same text, since 0x94 is U+00F6 in CP437 too. That the field was
        // really used is shown by the name_from_unicode_path check in entry_names.
        QTest::newRow("Unicode Path with its CRC-32")
            << QByteArray("\x94.txt") << 0 << unicode_path("\x94.txt", "\xC3\xB6.txt") << "\u00F6.txt" << false;
        // The field says U+00E5 and the stored byte U+00F6, so the expected text proves that a
        // field with the wrong CRC-32 is passed over.
        QTest::newRow("Unicode Path with a wrong CRC-32")
            << QByteArray("\x94.txt") << 0 << unicode_path("other", "\xC3\xA5.txt") << "\u00F6.txt" << true;
        // The CRC-32 matches here, but the bytes FF FE are not UTF-8; that is enough to fall back
        // to the stored name.
        QTest::newRow("Unicode Path not UTF-8")
            << QByteArray("a.txt") << 0 << unicode_path("a.txt", "\xFF\xFE") << "a.txt" << true;
        QTest::newRow("empty name") << QByteArray() << 0 << QByteArray() << "" << false;
    }

    void entry_names()
    {
        QFETCH(QByteArray, name);
        QFETCH(int, flags);
        QFETCH(QByteArray, extra);
        QFETCH(QString, text);
        QFETCH(bool, unicode_path_ignored);
        RawZip::Entry entry;
        entry.name = name;
        entry.data = "x";
        entry.flags = flags;
        entry.extra = extra;
        // The second entry shows that reading goes on after an odd name in the first.
        const DirectoryResult result = read_directory(RawZip().add(entry).file("next", "y").bytes());
        QCOMPARE(result.error, EndError::none);
        // The extra parentheses keep the preprocessor from splitting the macro's arguments at the
        // comma inside the braces.
        QCOMPARE(texts_of(result), (QStringList{ text, "next" }));
        const zip::Entry& e = result.directory.entries[0];
        // The stored bytes stay available unchanged, whichever way the text was decoded.
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(e.name.data()), qsizetype(e.name.size())), name);
        QCOMPARE(e.unicode_path_ignored, unicode_path_ignored);
        // Rows with an extra block carry a Unicode Path field in it, so the field is either the
        // source of the text or reported as ignored.
        QCOMPARE(e.name_from_unicode_path, !extra.isEmpty() && !unicode_path_ignored);
    }

    // Methods and encryption as stated, an unknown method or a lost AES field included: the
    // archive is listed whole and each entry says what it is.
    void encryption_facts()
    {
        const auto entry = [](const char* name, int method, int flags, const QByteArray& extra = {}) {
            RawZip::Entry e;
            e.name = name;
            e.data = "data";
            e.method = method;
            e.flags = flags;
            e.extra = extra;
            // Host 0 means the external attributes hold no Unix mode, hence the unix_mode() of 0
            // expected below.
            e.host = 0;
            return e;
        };
        const QByteArray bytes = RawZip()
                                     .add(entry("zipcrypto", 8, 0x1))
                                     .add(entry("aes", 99, 0x1, field(0x9901, QByteArray("\x02\0AE\x03\x0C\0", 7))))
                                     .add(entry("aes without its field", 99, 0x1))
                                     .add(entry("strong", 8, 0x41))
                                     .add(entry("method 200", 200, 0))
                                     .bytes();
        const DirectoryResult result = read_directory(bytes);
        QCOMPARE(result.error, EndError::none);
        const std::vector<zip::Entry>& e = result.directory.entries;
        QCOMPARE(e.size(), size_t(5));
        QVERIFY(e[0].zipcrypto() && !e[0].aes && e[0].real_method() == 8);
        QVERIFY(!e[1].zipcrypto() && e[1].aes && e[1].real_method() == 12);
        QCOMPARE(e[1].aes->version, 2);
        QCOMPARE(e[1].aes->strength, 3);
        // Without the AES field the real method cannot be known and is given as -1. The entry
        // still counts as encrypted, but must not be taken for ZipCrypto.
        QVERIFY(e[2].encrypted() && !e[2].aes && e[2].real_method() == -1 && !e[2].zipcrypto());
        QVERIFY(e[3].strong_encryption() && !e[3].zipcrypto());
        QVERIFY(!e[4].encrypted() && e[4].real_method() == 200);
        QCOMPARE(e[4].unix_mode(), quint32(0));
        // No entry here sets a date, so this is the one RawZip writes by itself.
        QCOMPARE(e[4].dos_date, quint16(0x58B1));
    }

    // A damaged local header is that entry's fault; the others read on.
    void local_headers()
    {
        QByteArray bytes = RawZip().file("one", "first").file("two", "second").file("three", "third").bytes();
        DirectoryResult result = read_directory(bytes);
        QCOMPARE(result.error, EndError::none);
        // A copy, so that the entries can be altered to disagree with the archive without touching
        // the parsed result.
        std::vector<zip::Entry> entries = result.directory.entries;
        // Destroys the first byte of the second header's signature.
        bytes[qsizetype(entries[1].local_header_offset)] = 'X';
        entries[2].compressed_size = quint64(bytes.size()); // data running past the end of the file
        // Built after the last write to the array, because the write above may detach the buffer
        // and would leave an earlier span dangling.
        const zip::MemorySource source(span_of(bytes));

        const zip::LocalHeader first = check_local_header(source, entries[0], 0);
        QVERIFY(first.ok());
        QCOMPARE(bytes.mid(qsizetype(first.data_at), qsizetype(first.data_end - first.data_at)), QByteArray("first"));
        QCOMPARE(check_local_header(source, entries[1], 0).fault, zip::LocalHeader::Fault::no_header);
        QCOMPARE(check_local_header(source, entries[2], 0).fault, zip::LocalHeader::Fault::data_outside_file);
        // The offset becomes 2^64 - 11, and adding the prefix of 100 without a check would wrap to
        // 89, a position inside the file. The result has to be a missing header and not whatever
        // lies there.
        entries[2].local_header_offset = ~quint64(0) - 10; // offset arithmetic that would wrap
        QCOMPARE(check_local_header(source, entries[2], 100).fault, zip::LocalHeader::Fault::no_header);
        // The first entry's offset is 0, so the shifted position is 2^64 - 1, far past the file.
        // The header is then found at the unshifted offset.
        const zip::LocalHeader wrapped = check_local_header(source, entries[0], ~quint64(0));
        QVERIFY(wrapped.ok() && wrapped.header_at == 0); // found at the bare offset

        // Data in front that a writer counted for some records but not for others: the header
        // is taken at the bare offset only when its name is the entry's.
        const QByteArray front = QByteArray(16, 'S') + RawZip().file("one", "first").bytes();
        // The entry was read from an archive with 16 bytes in front, so its own offset does not
        // include them.
        zip::Entry one = read_directory(front).directory.entries[0];
        QCOMPARE(read_directory(front).directory.end.prefix, quint64(16));
        const zip::MemorySource shifted(span_of(front));
        QVERIFY(check_local_header(shifted, one, 16).ok());
        // The same archive with the 16 bytes behind it. The header is now at 0, while offset plus
        // prefix points into the middle of it, which forces the second attempt at the bare offset.
        const QByteArray bare = RawZip().file("one", "first").bytes() + QByteArray(16, 'S');
        const zip::MemorySource unshifted(span_of(bare));
        const zip::LocalHeader at_bare_offset = check_local_header(unshifted, one, 16);
        QVERIFY(at_bare_offset.ok() && at_bare_offset.header_at == 0);
        // The bytes are unchanged and the header at 0 has a valid signature; the different name
        // alone makes the second attempt fail.
        one.name = { 'o', 'n', 'e', '2' };
        QCOMPARE(check_local_header(unshifted, one, 16).fault, zip::LocalHeader::Fault::no_header);
    }

    // Every form of data descriptor is recognised by the central record's values.
    void data_descriptors_data()
    {
        QTest::addColumn<QByteArray>("after_data");
        QTest::addColumn<bool>("found");
        QTest::addColumn<bool>("has_signature");
        QTest::addColumn<bool>("wide_sizes");
        // Writes a descriptor with the same value for both sizes, followed by a local header
        // signature, so that the descriptor is not the last thing in the file.
        const auto descriptor = [](bool signature, bool wide, quint32 crc, quint64 size) {
            QByteArray out;
            if (signature) {
                put32(out, 0x08074b50);
            }
            put32(out, crc);
            for (int k = 0; k < 2; ++k) {
                wide ? put64(out, size) : put32(out, size);
            }
            return out + "PK\x03\x04";
        };
        QTest::newRow("signature, 32-bit sizes") << descriptor(true, false, 0xC0FFEE, 600) << true << true << false;
        QTest::newRow("signature, 64-bit sizes") << descriptor(true, true, 0xC0FFEE, 600) << true << true << true;
        QTest::newRow("no signature, 32-bit sizes")
            << descriptor(false, false, 0xC0FFEE, 600) << true << false << false;
        QTest::newRow("no signature, 64-bit sizes") << descriptor(false, true, 0xC0FFEE, 600) << true << false << true;
        // The signature is still reported when the values do not match, so has_signature on its
        // own does not mean that a descriptor was found.
        QTest::newRow("sizes that disagree") << descriptor(true, false, 0xC0FFEE, 601) << false << true << false;
        QTest::newRow("CRC-32 that disagrees") << descriptor(false, false, 0xBAD, 600) << false << false << false;
        // Ten bytes are the signature, the CRC-32 and half of the first size. Here not even the
        // signature is reported.
        QTest::newRow("cut short by the end of file")
            << descriptor(true, false, 0xC0FFEE, 600).left(10) << false << false << false;
        QTest::newRow("at the end of file") << QByteArray() << false << false << false;
    }

    void data_descriptors()
    {
        QFETCH(QByteArray, after_data);
        QFETCH(bool, found);
        QFETCH(bool, has_signature);
        QFETCH(bool, wide_sizes);
        zip::Entry entry;
        entry.crc = 0xC0FFEE;
        entry.compressed_size = 600;
        entry.uncompressed_size = 600;
        // Eight data bytes are enough although the entry states 600: the function is told where
        // the data ends, and the entry's sizes serve as values to match.
        const QByteArray bytes = QByteArray(8, 'd') + after_data;
        const zip::DataDescriptor d = check_data_descriptor(zip::MemorySource(span_of(bytes)), entry, 8);
        QCOMPARE(d.found, found);
        QCOMPARE(d.has_signature, has_signature);
        QCOMPARE(d.wide_sizes, wide_sizes);
        // Starts 5 bytes past the end of the file; this has to come back as not found.
        QCOMPARE(check_data_descriptor(zip::MemorySource(span_of(bytes)), entry, quint64(bytes.size()) + 5).found,
                 false);
    }

    // A file reads as the same bytes in memory do, data in front included; nothing past its end.
    void file_source()
    {
        const QByteArray bytes = QByteArray(7, 'S') + RawZip().file("a", "alpha").file("b", "beta").bytes();
        QTemporaryFile file;
        QVERIFY(file.open());
        QCOMPARE(file.write(bytes), bytes.size());
        // The source reads through the file descriptor and cannot see what is still in QFile's
        // buffer, so the bytes have to be flushed first. The file also has to stay open while the
        // source is used.
        QVERIFY(file.flush());
        const ZipFileSource source(int(file.handle()));
        QCOMPARE(source.size(), quint64(bytes.size()));
        const DirectoryResult result = read_zip_directory(source);
        QCOMPARE(texts_of(result), texts_of(read_directory(bytes)));
        QCOMPARE(result.directory.end.prefix, quint64(7));
        const zip::LocalHeader local = check_local_header(source, result.directory.entries[1], 7);
        std::vector<uchar> data;
        QVERIFY(local.ok() && source.read_at(local.data_at, 4, data));
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(data.data()), 4), QByteArray("beta"));
        // Two bytes are left and three are asked for: a read is refused as a whole and not
        // shortened.
        QVERIFY(!source.read_at(source.size() - 2, 3, data));
        // Offset plus length wraps to 0 here, so a bounds check on the plain sum would let it
        // pass.
        QVERIFY(!source.read_at(~quint64(0), 1, data));
    }

    // Reads of every size, in any order, come back as the file's bytes whatever the read-ahead
    // window holds: straddling its end, before it, past it, large ones around it, up to the
    // file's end and none beyond; and after the file shrank, only what is gone fails.
    void file_source_reads_through_its_window()
    {
        QByteArray bytes(1 << 20, '\0');
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            // i * 131 alone repeats every 256 bytes. Adding i / 251 shifts the pattern as it goes
            // on, so that data from a wrong offset is unlikely to look right.
            bytes[i] = char((i * 131 + i / 251) & 0xff);
        }
        QTemporaryFile file;
        QVERIFY(file.open());
        QCOMPARE(file.write(bytes), bytes.size());
        QVERIFY(file.flush());
        const ZipFileSource source(int(file.handle()));
        const quint64 window = ZipFileSource::window_size;
        const quint64 small = ZipFileSource::small_read;
        const quint64 end = quint64(bytes.size());
        // The order matters, as each read meets the window left by those before it. If the first
        // read starts a window at 100, that window ends at window + 100, inside the third read's
        // 40 bytes. Later reads go back before it, take one byte more than small_read, span three
        // windows and touch the file's end. Empty reads have to succeed, even at the end. The last
        // pair asks for 2 bytes from the final byte of a window that would start at 7.
        const std::vector<std::pair<quint64, quint64>> reads{
            { 100, 30 },
            { 130, 5000 },
            { window + 90, 40 },
            { window + 60, small },
            { 3, 2 },
            { 50, small + 1 },
            { 60, 7 },
            { 5000, 3 * window },
            { 5010, 20 },
            { end - 10, 10 },
            { end - small, small },
            { 0, 0 },
            { end, 0 },
            { 7, 1 },
            { 7 + window - 1, 2 },
        };
        for (int pass = 0; pass < 2; ++pass) { // the second pass after the window's size adapted
            for (const auto& [offset, length] : reads) {
                std::vector<uchar> data;
                QVERIFY2(source.read_at(offset, std::size_t(length), data), qPrintable(QString::number(offset)));
                QCOMPARE(QByteArray(reinterpret_cast<const char*>(data.data()), qsizetype(length)),
                         bytes.mid(qsizetype(offset), qsizetype(length)));
            }
        }
        std::vector<uchar> data;
        QVERIFY(!source.read_at(end - 5, 6, data));
        // Shrinks the file under a source that is already open and has already read from the part
        // that goes away.
        QVERIFY(file.resize(qint64(end / 2)));
        QVERIFY(source.read_at(end / 2 - 20, 20, data));
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(data.data()), 20), bytes.mid(qsizetype(end / 2 - 20), 20));
        // Ten of the 20 bytes still exist, but a read that crosses the new end has to fail as a
        // whole.
        QVERIFY(!source.read_at(end / 2 - 10, 20, data));
        QVERIFY(!source.read_at(end - 100, 50, data));
    }

    // Bytes that are not an archive, or end records whose numbers run off the file or wrap.
    void garbage_is_never_an_archive()
    {
        const QByteArray plain = RawZip().file("a", "alpha").bytes();
        QByteArray huge_zip64 = as_zip64(plain);
        const qsizetype record = huge_zip64.indexOf("PK\x06\x06");
        // Bytes 40 to 55 of the ZIP64 end record are the directory size and offset. Their sum does
        // not fit in 64 bits, so a check on the plain sum would work with a wrapped value.
        huge_zip64.replace(record + 40, 16, QByteArray(16, '\xF0')); // size and offset near 2^64
        QByteArray wild = plain;
        // With no comment the end record is the last 22 bytes, so these 8 are its directory size
        // and offset. They become ZIP64 markers with no ZIP64 records to back them.
        wild.replace(wild.size() - 10, 8, QByteArray(8, '\xFF'));
        // 21 bytes are one short of the smallest end record. 70000 zeros are more than the 65557
        // bytes an end record with the longest comment can take. The last input loses one byte of
        // its end record.
        for (const QByteArray& bytes : { QByteArray(), QByteArray(21, 'P'), QByteArray(70000, '\0'),
                                         QByteArray("PK\x05\x06\0\0\0\0", 8) + QByteArray(36, '\xFF'), huge_zip64, wild,
                                         plain.left(plain.size() - 1) }) {
            QCOMPARE(read_directory(bytes).error, EndError::not_an_archive);
        }
        // an end record alone is an empty archive; one whose directory offset lies past it is not
        const DirectoryResult empty = read_directory(QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'));
        QVERIFY(empty.error == EndError::none && empty.directory.entries.empty() && empty.directory.warnings.empty());
        QByteArray beyond = QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0');
        // Byte 16 is the low byte of the directory offset. The end record starts at 0, so an
        // offset of 1 lies behind the place where the directory would have to end.
        beyond[16] = 1;
        QCOMPARE(read_directory(beyond).error, EndError::not_an_archive);
    }
};

// The moc output included below is needed because a class with Q_OBJECT is defined in this source
// file and not in a header; it has to come after the class.
BRINDLE_TEST_MAIN(TestZipReader)
#include "test_zip_reader.moc"
