// The engine driven through its numbered properties as the windows drive it: listing, loading,
// extraction with the overwrite and password questions answered, and the result codes.
#include "archive/engine_probe.h"
#include "archive/facade/unzip_engine.h"
#include "common/raw_zip.h"
#include "common/test_files.h"
#include "common/test_main.h"
#include "common/zip_maker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sys/stat.h>

using brindle::test::EngineProbe;
using brindle::test::ZipMaker;

using brindle::test::read_file;
using brindle::test::write_file;

namespace {

// Extracts every entry as the extraction run does (action 7, then action 8); returns the codes.
QList<int> extract_all(UnzipEngine& engine, EngineProbe& probe, const QString& archive, const QString& folder,
                       const QString& password = QString())
{
    engine.set_property_value(UnzipEngine::destination_number, folder);
    engine.set_property_value(UnzipEngine::zip_file_number, archive);
    // item_count is filled by this action, so it has to run after the archive is set and before
    // the loop reads the count.
    engine.set_property_value(UnzipEngine::action_number, UnzipEngine::action_count);
    QList<int> codes;
    for (qint64 i = 0; i < engine.item_count(); ++i) {
        // A failed entry does not end the run: the list gets one code per entry, in archive order,
        // which lets tests compare it position by position.
        codes << probe.extract(i, password);
    }
    return codes;
}

} // namespace

// Runs a real engine against archives made on the spot and compares result codes, recorded
// questions and the files on disk. Most slots build a zip, attach an EngineProbe, set destination
// and archive, extract through extract_all() or probe.extract(), and then read the output folder.
// The probe has to be given its replies before the extraction starts, since the engine asks while
// it works. All slots share one temporary folder, so the output folders have names of their own,
// per data row where rows write files.
class TestUnzipEngine : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object, so files written by one slot are still there when later
    // slots run. An output folder used twice would bring overwrite questions that a test does not
    // expect.
    QTemporaryDir m_dir;
    QString path(const QString& name) const { return m_dir.filePath(name); }

    // Four entries in a fixed order: the folder docs/, then docs/a.txt, b.txt and docs/c.txt, each
    // file with a different method. The code lists in the tests rely on this order, with position
    // 0 for the folder. Every call writes the same path again with the same entries.
    QString three_files_archive()
    {
        const QString zip = path(QStringLiteral("three.zip"));
        ZipMaker()
            .dir(QStringLiteral("docs/"))
            .file(QStringLiteral("docs/a.txt"), "alpha", ZipMaker::Method::Stored)
            .file(QStringLiteral("b.txt"), QByteArray(5000, 'b'), ZipMaker::Method::Deflated)
            .file(QStringLiteral("docs/c.txt"), "gamma gamma", ZipMaker::Method::Bzip2)
            .write(zip);
        return zip;
    }

private Q_SLOTS:
    // Goes through one archive in three stages: the listing, loading single entries by index, and
    // the failures past the end. The three entries differ so that each flag is seen both set and
    // clear.
    void listing_by_actions_3_and_4()
    {
        const QString zip = path(QStringLiteral("list.zip"));
        ZipMaker::Entry dated;
        dated.name = QStringLiteral("docs/b.txt");
        dated.data = QByteArray(1234567, 'x');
        dated.mtime = QDateTime(QDate(2021, 3, 4), QTime(5, 6, 8));
        ZipMaker()
            .dir(QStringLiteral("docs/"))
            .add(dated)
            .encrypted(QStringLiteral("s.bin"), "secret", "pw")
            .write(zip);

        UnzipEngine engine;
        EngineProbe probe(engine);
        QCOMPARE(probe.list(zip), (QStringList{ "docs/", "docs/b.txt", "s.bin" }));
        QCOMPARE(engine.item_count(), 3);

        // the properties of one loaded entry, by number and by name
        engine.set_item_index(1);
        engine.set_property_value(QStringLiteral("action"), UnzipEngine::action_load);
        QCOMPARE(engine.error_code(), 0);
        QCOMPARE(engine.property_value(UnzipEngine::item_name_number).toString(), QStringLiteral("docs/b.txt"));
        // The uncompressed size, as the entry was added with 1234567 bytes and is compressed
        // (method 8).
        QCOMPARE(engine.property_value(QStringLiteral("item_size")).toLongLong(), 1234567);
        QCOMPARE(engine.item_method(), 8);
        // The path flag is 1 for a name with a folder part; s.bin below has none and gives 0.
        QCOMPARE(engine.item_path_flag(), 1);
        QCOMPARE(engine.item_date(), QStringLiteral("2021-03-04T05:06:08"));
        // Bit 0 of the flags marks an encrypted entry: clear here, set for s.bin below. Bit 1
        // marks a folder.
        QCOMPARE(engine.item_flags() & 1, 0);
        // Numbers count from 0 like the index, so the second entry is number 1.
        QCOMPARE(engine.item_number(), 1);

        engine.set_item_index(2);
        engine.set_action(UnzipEngine::action_load);
        QCOMPARE(engine.item_flags() & 1, 1);
        QCOMPARE(engine.item_path_flag(), 0);
        engine.set_item_index(0);
        engine.set_action(UnzipEngine::action_load);
        QCOMPARE(engine.item_flags() & 2, 2); // folder

        // past the end of the listing, and entries that do not exist
        engine.set_action(UnzipEngine::action_list);
        // Three steps use up the three entries, so the fourth step after the loop is the first one
        // with nothing to return.
        for (int i = 0; i < 3; ++i) {
            engine.set_action(UnzipEngine::action_list_next);
        }
        engine.set_action(UnzipEngine::action_list_next);
        QVERIFY(engine.error_code() != 0);
        // With three entries the valid indexes are 0 to 2, so 3 is the nearest value above the
        // range and -1 the nearest below.
        for (const qint64 bad : { qint64(3), qint64(-1) }) {
            engine.set_item_index(bad);
            engine.set_action(UnzipEngine::action_load);
            QVERIFY(engine.error_code() != 0);
        }

        // file_spec filters the count and the listing
        engine.set_file_spec(QStringLiteral("docs/*"));
        engine.set_action(UnzipEngine::action_count);
        QCOMPARE(engine.item_count(), 2);
    }

    void unnumbered_properties_are_kept()
    {
        UnzipEngine engine;
        // These numbers are used without a named constant; the engine must still hand back the
        // value written, with its type intact.
        engine.set_property_value(23, true);
        engine.set_property_value(37, QStringLiteral("x"));
        QCOMPARE(engine.property_value(23).toBool(), true);
        QCOMPARE(engine.property_value(37).toString(), QStringLiteral("x"));
        engine.set_property_value(UnzipEngine::error_code_number, 0);
        QCOMPARE(engine.error_code(), 0);
    }

    void extracts_stored_deflated_and_bzip2_entries()
    {
        const QString zip = three_files_archive();
        const QString out = path(QStringLiteral("out-all"));
        UnzipEngine engine;
        EngineProbe probe(engine);
        // Four zeros: the folder entry reports success like the files do.
        QCOMPARE(extract_all(engine, probe, zip, out), (QList<int>{ 0, 0, 0, 0 }));
        QVERIFY(QFileInfo(out + QStringLiteral("/docs")).isDir());
        QCOMPARE(read_file(out + QStringLiteral("/docs/a.txt")), QByteArray("alpha"));
        QCOMPARE(read_file(out + QStringLiteral("/b.txt")), QByteArray(5000, 'b'));
        QCOMPARE(read_file(out + QStringLiteral("/docs/c.txt")), QByteArray("gamma gamma"));
        // Even small entries must report both ends of the progress range.
        QVERIFY(probe.progress_percents.contains(0));
        QVERIFY(probe.progress_percents.contains(100));
        // The output folder is new, so no file can be in the way.
        QCOMPARE(probe.count_of(UnzipEngine::message_file_exists), 0);
        // nothing but the entries was left behind (no temporary files)
        QCOMPARE(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 (QStringList{ "b.txt", "docs" }));
    }

    void no_directory_names_flag_drops_folders()
    {
        const QString zip = three_files_archive();
        const QString out = path(QStringLiteral("out-flat"));
        UnzipEngine engine;
        EngineProbe probe(engine);
        engine.set_no_directory_names_flag(true);
        QCOMPARE(extract_all(engine, probe, zip, out), (QList<int>{ 0, 0, 0, 0 }));
        // The folder entry still gives code 0, but no docs folder may appear.
        QCOMPARE(QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 (QStringList{ "a.txt", "b.txt", "c.txt" }));
    }

    // The codes have four positions, as the folder comes first and asks nothing, while the
    // contents have three: a.txt, b.txt and c.txt. A replaced file gives 0, a kept one 49 and a
    // cancelled one 48.
    void overwrite_answers_data()
    {
        QTest::addColumn<QList<int>>("replies");
        QTest::addColumn<QList<int>>("codes");
        QTest::addColumn<int>("questions");
        QTest::addColumn<QByteArrayList>("contents");
        const QByteArray o = "old";
        // The reply 7 hits the second question, so b.txt keeps "old" and gets code 49 at position
        // 2.
        QTest::newRow("yes, no, yes") << QList<int>{ 6, 7, 6 } << QList<int>{ 0, 0, 49, 0 } << 3
                                      << QByteArrayList{ "alpha", o, "gamma gamma" };
        // The engine does not remember a yes-to-all by itself: three files still bring three
        // questions, each answered with 5.
        QTest::newRow("yes-to-all answered each time")
            << QList<int>{ 5, 5, 5 } << QList<int>{ 0, 0, 0, 0 } << 3
            << QByteArrayList{ "alpha", QByteArray(5000, 'b'), "gamma gamma" };
        // The cancel ends only the extraction of b.txt, with 48. extract_all() goes on to c.txt,
        // whose question finds the replies used up, gets -1 and ends in 49; hence three questions
        // for two replies.
        QTest::newRow("cancel at the second")
            << QList<int>{ 6, 2 } << QList<int>{ 0, 0, 48, 49 } << 3 << QByteArrayList{ "alpha", o, o };
        QTest::newRow("no answer keeps the file")
            << QList<int>{} << QList<int>{ 0, 49, 49, 49 } << 3 << QByteArrayList{ o, o, o };
    }

    void overwrite_answers()
    {
        QFETCH(QList<int>, replies);
        QFETCH(QList<int>, codes);
        QFETCH(int, questions);
        QFETCH(QByteArrayList, contents);
        const QString zip = three_files_archive();
        // One output folder per row, so that no row finds files replaced by the row before.
        const QString out = path(QStringLiteral("out-%1").arg(QTest::currentDataTag()));
        for (const char* name : { "/docs/a.txt", "/b.txt", "/docs/c.txt" }) {
            // Every file entry meets an existing file of 3 bytes. The entry for docs/a.txt has 5
            // bytes, which are the two sizes looked for in the first question.
            write_file(out + QLatin1String(name), "old");
        }
        UnzipEngine engine;
        EngineProbe probe(engine);
        probe.overwrite_replies = replies;
        QCOMPARE(extract_all(engine, probe, zip, out), codes);
        QCOMPARE(probe.count_of(UnzipEngine::message_file_exists), questions);
        QCOMPARE(read_file(out + QStringLiteral("/docs/a.txt")), contents[0]);
        QCOMPARE(read_file(out + QStringLiteral("/b.txt")), contents[1]);
        QCOMPARE(read_file(out + QStringLiteral("/docs/c.txt")), contents[2]);
        // the question names the existing file and both sizes
        const QString first = probe.texts_of(UnzipEngine::message_file_exists).value(0);
        QVERIFY2(first.contains(out + QStringLiteral("/docs/a.txt")), qPrintable(first));
        QVERIFY2(first.contains(QStringLiteral("3 bytes")) && first.contains(QStringLiteral("5 bytes")),
                 qPrintable(first));
    }

    // Sizes in the question read as words: one byte is "1 byte".
    void overwrite_question_sizes_data()
    {
        QTest::addColumn<QByteArray>("existing");
        QTest::addColumn<QByteArray>("in_archive");
        QTest::addColumn<QString>("existing_size");
        QTest::addColumn<QString>("archive_size");
        QTest::newRow("one byte over two") << QByteArray("x") << QByteArray("yz") << "1 byte"
                                           << "2 bytes";
        // An existing file of no bytes is still a file in the way, so the question must be asked
        // here too.
        QTest::newRow("empty over one byte") << QByteArray() << QByteArray("y") << "0 bytes"
                                             << "1 byte";
    }

    void overwrite_question_sizes()
    {
        QFETCH(QByteArray, existing);
        QFETCH(QByteArray, in_archive);
        QFETCH(QString, existing_size);
        QFETCH(QString, archive_size);
        const QString zip = path(QStringLiteral("small.zip"));
        QVERIFY(ZipMaker().file(QStringLiteral("s.txt"), in_archive, ZipMaker::Method::Stored).write(zip));
        const QString out = path(QStringLiteral("small-%1").arg(QTest::currentDataTag()));
        write_file(out + QStringLiteral("/s.txt"), existing);
        UnzipEngine engine;
        EngineProbe probe(engine);
        // Answering no leaves the existing file alone; only the text of the question matters in
        // this test.
        probe.overwrite_replies = { UnzipEngine::reply_no };
        extract_all(engine, probe, zip, out);
        // value(0) gives an empty string if no question was asked, so the checks below fail with a
        // message instead of reading past the end of the list.
        const QString text = probe.texts_of(UnzipEngine::message_file_exists).value(0);
        // "(?!s)": "1 byte" must not be the start of "1 bytes"
        QVERIFY2(text.contains(QRegularExpression(QStringLiteral("Existing file: %1(?!s)").arg(existing_size))),
                 qPrintable(text));
        QVERIFY2(text.contains(QRegularExpression(QStringLiteral("File in the archive: %1(?!s)").arg(archive_size))),
                 qPrintable(text));
    }

    void overwrite_flag_replaces_without_asking()
    {
        const QString zip = three_files_archive();
        const QString out = path(QStringLiteral("out-overwrite"));
        write_file(out + QStringLiteral("/b.txt"), "old");
        UnzipEngine engine;
        EngineProbe probe(engine);
        // No replies are prepared, so a question would get -1 and the old file would stay. The new
        // content of b.txt therefore also shows that the flag was heeded.
        engine.set_overwrite_flag(true);
        QCOMPARE(extract_all(engine, probe, zip, out), (QList<int>{ 0, 0, 0, 0 }));
        QCOMPARE(probe.count_of(UnzipEngine::message_file_exists), 0);
        QCOMPARE(read_file(out + QStringLiteral("/b.txt")), QByteArray(5000, 'b'));
    }

    void password_questions_data()
    {
        QTest::addColumn<int>("encryption");
        QTest::newRow("ZipCrypto") << int(ZipMaker::Encryption::ZipCrypto);
        QTest::newRow("AES-128") << int(ZipMaker::Encryption::Aes128);
        QTest::newRow("AES-192") << int(ZipMaker::Encryption::Aes192);
        QTest::newRow("AES-256") << int(ZipMaker::Encryption::Aes256);
    }

    // Three tries on one engine, in this order: no password, a wrong one, the right one. Each must
    // work from its own password, whatever the try before left behind.
    void password_questions()
    {
        QFETCH(int, encryption);
        const QString zip = path(QStringLiteral("enc-%1.zip").arg(encryption));
        const QByteArray data = QByteArray("secret data ").repeated(100);
        ZipMaker().encrypted(QStringLiteral("s.txt"), data, "right", ZipMaker::Encryption(encryption)).write(zip);
        const QString out = path(QStringLiteral("out-enc-%1").arg(encryption));
        UnzipEngine engine;
        EngineProbe probe(engine);
        // No count action is needed here, because probe.extract() loads the entry by its index
        // first.
        engine.set_destination(out);
        engine.set_zip_file(zip);

        // no password: asked for, nothing written
        QCOMPARE(probe.extract(0), 49);
        // The probe replies 1 but supplies no password, so the engine must stop after a single
        // question rather than ask for ever.
        QCOMPARE(probe.count_of(UnzipEngine::message_password_needed), 1);
        QVERIFY(!QFile::exists(out + QStringLiteral("/s.txt")));
        // a wrong one: asked again, still nothing written
        QCOMPARE(probe.extract(0, QStringLiteral("wrong")), 49);
        // The probe adds up over all tries: 1 after the first, 2 after the second, and still 2
        // after the right password, which must not ask.
        QCOMPARE(probe.count_of(UnzipEngine::message_password_needed), 2);
        QVERIFY(!QFile::exists(out + QStringLiteral("/s.txt")));
        // Hidden files are included so that a leftover temporary file would be seen. The list is
        // also empty if the folder was never created.
        QCOMPARE(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
        // the right one
        QCOMPARE(probe.extract(0, QStringLiteral("right")), 0);
        QCOMPARE(probe.count_of(UnzipEngine::message_password_needed), 2);
        QCOMPARE(read_file(out + QStringLiteral("/s.txt")), data);
    }

    // Pairs each encryption with each method. ZipCrypto gives 3 rows and the two AES strengths 3
    // times 2 each, so there are 15 rows.
    void encryption_with_each_method_data()
    {
        QTest::addColumn<int>("encryption");
        QTest::addColumn<int>("method");
        QTest::addColumn<bool>("without_crc"); // AE-2 as most writers store it: CRC-32 field 0
        const QList<QPair<const char*, ZipMaker::Encryption>> encryptions{
            { "ZipCrypto", ZipMaker::Encryption::ZipCrypto },
            { "AES-128", ZipMaker::Encryption::Aes128 },
            { "AES-256", ZipMaker::Encryption::Aes256 }
        };
        const QList<QPair<const char*, ZipMaker::Method>> methods{ { "stored", ZipMaker::Method::Stored },
                                                                   { "deflated", ZipMaker::Method::Deflated },
                                                                   { "bzip2", ZipMaker::Method::Bzip2 } };
        for (const auto& [e_name, e] : encryptions) {
            for (const auto& [m_name, m] : methods) {
                for (const bool without_crc : { false, true }) {
                    // Storing no CRC belongs to the AE-2 form of AES entries, which carry an
                    // authentication code instead. ZipCrypto has no such code, so the combination
                    // is left out.
                    if (without_crc && e == ZipMaker::Encryption::ZipCrypto) {
                        continue;
                    }
                    QTest::addRow("%s %s%s", e_name, m_name, without_crc ? " without CRC" : "")
                        << int(e) << int(m) << without_crc;
                }
            }
        }
    }

    void encryption_with_each_method()
    {
        QFETCH(int, encryption);
        QFETCH(int, method);
        QFETCH(bool, without_crc);
        const QString zip = path(QStringLiteral("em-%1-%2-%3.zip").arg(encryption).arg(method).arg(without_crc));
        const QByteArray data = QByteArray("some text to pack, ").repeated(500);
        QVERIFY(ZipMaker()
                    .encrypted(QStringLiteral("e.txt"), data, "pw", ZipMaker::Encryption(encryption),
                               ZipMaker::Method(method))
                    .write(zip));
        // The archive is changed after writing: the whole file is read, the CRC of e.txt set to 0
        // in memory, and the bytes written back.
        if (without_crc) {
            QFile f(zip);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QByteArray bytes = f.readAll();
            brindle::test::patch_crc(bytes, "e.txt", 0);
            // Reading moved the position to the end; without going back the bytes would be
            // appended as a second copy.
            f.seek(0);
            f.write(bytes);
        }
        const QString out = path(QStringLiteral("out-") + QString::fromLatin1(QTest::currentDataTag()));
        UnzipEngine engine;
        EngineProbe probe(engine);
        engine.set_destination(out);
        engine.set_zip_file(zip);
        // The wrong password comes first, so that the right one must also succeed after a failed
        // try on the same engine. With the CRC field at 0 the engine must not take that value for
        // a mismatch.
        QCOMPARE(probe.extract(0, QStringLiteral("not it")), 49);
        QCOMPARE(probe.extract(0, QStringLiteral("pw")), 0);
        QCOMPARE(read_file(out + QStringLiteral("/e.txt")), data);
    }

    void restores_times_and_permission_bits()
    {
        const QString zip = path(QStringLiteral("modes.zip"));
        ZipMaker maker;
        const QDateTime when(QDate(2020, 1, 2), QTime(3, 4, 6));
        // The leading digit holds the special bits: 04000 is set-user-ID and 01000 is sticky.
        // Neither may reach the disk, while the ordinary permission bits do, less the umask.
        for (const auto& [name, mode] : QList<QPair<QString, quint32>>{
                 { "setuid.sh", 04755 }, { "sticky.txt", 01644 }, { "ro.txt", 0444 }, { "all.txt", 0666 } }) {
            ZipMaker::Entry e;
            e.name = name;
            e.data = "x";
            e.unix_mode = mode;
            e.mtime = when;
            maker.add(e);
        }
        QVERIFY(maker.write(zip));
        const QString out = path(QStringLiteral("out-modes"));
        // The umask belongs to the whole process, so it is fixed here for a predictable result and
        // put back before the first comparison, because a failing QCOMPARE leaves the function at
        // once.
        const mode_t saved = ::umask(022);
        UnzipEngine engine;
        EngineProbe probe(engine);
        const QList<int> codes = extract_all(engine, probe, zip, out);
        ::umask(saved);
        QCOMPARE(codes, (QList<int>{ 0, 0, 0, 0 }));
        const auto mode_of = [&](const char* name) {
            // The struct starts zeroed, so a file that is missing gives mode 0 and fails the
            // comparison.
            struct stat st
            {
            };
            ::stat(QFile::encodeName(out + QLatin1Char('/') + QLatin1String(name)).constData(), &st);
            // Drops the file type but keeps the set-ID and sticky bits, so that they would show if
            // set.
            return st.st_mode & 07777;
        };
        QCOMPARE(mode_of("setuid.sh"), mode_t(0755)); // never set-user-ID
        QCOMPARE(mode_of("sticky.txt"), mode_t(0644)); // never sticky
        QCOMPARE(mode_of("ro.txt"), mode_t(0444));
        // 0666 without the bits of 022 is 0644. For ro.txt the umask takes nothing away, since
        // 0444 has no write bits.
        QCOMPARE(mode_of("all.txt"), mode_t(0644)); // the umask applies
        QCOMPARE(QFileInfo(out + QStringLiteral("/setuid.sh")).lastModified(), when);
    }

    void progress_and_cancel_on_a_large_entry()
    {
        const QString zip = path(QStringLiteral("large.zip"));
        // 5 << 20 is 5242880 bytes, large enough for the engine to report progress several times
        // within one entry.
        QByteArray data(5 << 20, 'L');
        QVERIFY(ZipMaker().file(QStringLiteral("large.bin"), data, ZipMaker::Method::Stored).write(zip));
        const QString out = path(QStringLiteral("out-large"));
        UnzipEngine engine;
        EngineProbe probe(engine);
        engine.set_destination(out);
        engine.set_zip_file(zip);
        QCOMPARE(probe.extract(0), 0);
        QVERIFY(probe.progress_percents.size() >= 5);
        // Equal neighbours are allowed; the percentage just must not go back.
        QVERIFY(std::is_sorted(probe.progress_percents.begin(), probe.progress_percents.end()));
        QCOMPARE(probe.progress_percents.last(), 100);

        // a cancel answered during the entry stops it: nothing half-written, the old file untouched
        probe.cancel_reply = 1;
        // Without the flag the existing file would bring a question, the probe would reply -1, and
        // the result would be 49 instead of the 48 for a cancel.
        engine.set_overwrite_flag(true);
        QFile::remove(out + QStringLiteral("/large.bin"));
        write_file(out + QStringLiteral("/large.bin"), "old");
        QCOMPARE(probe.extract(0), 48);
        QVERIFY(probe.cancel_queries > 0);
        // Only the old file may remain; hidden names are listed as well, so that a partly written
        // temporary file would be noticed.
        QCOMPARE(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{ "large.bin" });
        QCOMPARE(read_file(out + QStringLiteral("/large.bin")), QByteArray("old"));
    }

    void more_than_65535_entries()
    {
        const QString zip = path(QStringLiteral("many.zip"));
        ZipMaker maker;
        // The count field of the classic zip end record has 16 bits, so 70000 entries need the
        // Zip64 records. Each file holds its own number, which makes a mixed-up entry visible: an
        // index cut to 16 bits would turn 69999 into 4463 and give the text "4463".
        for (int i = 0; i < 70000; ++i) {
            maker.file(QStringLiteral("m/%1.txt").arg(i), QByteArray::number(i), ZipMaker::Method::Stored);
        }
        QVERIFY(maker.write(zip));
        UnzipEngine engine;
        EngineProbe probe(engine);
        engine.set_zip_file(zip);
        engine.set_action(UnzipEngine::action_count);
        QCOMPARE(engine.item_count(), 70000);
        engine.set_destination(path(QStringLiteral("out-many")));
        // Extracts just the last entry, which lies beyond the 16-bit range, without unpacking the
        // others.
        QCOMPARE(probe.extract(69999), 0);
        QCOMPARE(engine.item_name(), QStringLiteral("m/69999.txt"));
        QCOMPARE(read_file(path(QStringLiteral("out-many/m/69999.txt"))), QByteArray("69999"));
    }

    void many_folders_in_any_order()
    {
        // more folders than the engine keeps open, visited back and forth
        const QString zip = path(QStringLiteral("folders.zip"));
        ZipMaker maker;
        QStringList names;
        for (int i = 0; i < 600; ++i) {
            // The three remainders repeat together only after 2100 files, so all 600 files land in
            // different leaf folders. File 0 goes to top0/mid0/leaf0 and file 300 to
            // top6/mid0/leaf0, which sends the engine back to the same names under another parent.
            names << QStringLiteral("top%1/mid%2/leaf%3/f%4.txt").arg(i % 7).arg(i % 50).arg(i % 300).arg(i);
        }
        for (const QString& n : std::as_const(names)) {
            // The archive has no folder entries, so the engine must create each folder from the
            // file's name. Each file holds its own full name, so a file written to the wrong
            // folder is found below.
            maker.file(n, n.toUtf8(), ZipMaker::Method::Stored);
        }
        QVERIFY(maker.write(zip));
        const QString out = path(QStringLiteral("out-folders"));
        UnzipEngine engine;
        EngineProbe probe(engine);
        const QList<int> codes = extract_all(engine, probe, zip, out);
        // One code per entry and 600 entries, so every extraction must have succeeded.
        QCOMPARE(codes.count(0), 600);
        for (const QString& n : std::as_const(names)) {
            QCOMPARE(read_file(out + QLatin1Char('/') + n), n.toUtf8());
        }
    }

    void a_replaced_archive_is_read_again()
    {
        const QString zip = path(QStringLiteral("replaced.zip"));
        QVERIFY(ZipMaker().file(QStringLiteral("first.txt"), "1").write(zip));
        UnzipEngine engine;
        EngineProbe probe(engine);
        QCOMPARE(probe.list(zip), QStringList{ "first.txt" });
        QVERIFY(ZipMaker().file(QStringLiteral("second.txt"), "2").file(QStringLiteral("third.txt"), "3").write(zip));
        // as the selection does before loading entries: the archive named again is looked at again
        engine.set_property_value(UnzipEngine::zip_file_number, zip);
        // Index 1 exists only in the new archive, as the first one had a single entry. An engine
        // still working from the old listing could not load third.txt.
        engine.set_item_index(1);
        engine.set_action(UnzipEngine::action_load);
        QCOMPARE(engine.error_code(), 0);
        QCOMPARE(engine.item_name(), QStringLiteral("third.txt"));
    }

    void archive_errors_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("code");
        // Empty bytes mean that no file is written, so code 1 stands for an archive that cannot be
        // found and code 2 for a file that is not a zip.
        QTest::newRow("missing") << "missing.zip" << QByteArray() << 1;
        QTest::newRow("not a zip") << "text.zip" << QByteArray("just some text, no archive at all") << 2;
    }

    void archive_errors()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(int, code);
        if (!bytes.isEmpty()) {
            write_file(path(name), bytes);
        }
        UnzipEngine engine;
        EngineProbe probe(engine);
        // The count is 0 for both, so list() never asks for an entry; the next action does so to
        // bring out the error.
        QCOMPARE(probe.list(path(name)), QStringList());
        engine.set_action(UnzipEngine::action_list_next);
        QCOMPARE(engine.error_code(), code);
        engine.set_item_index(0);
        engine.set_destination(path(QStringLiteral("out-errors")));
        // Extraction is started without loading an entry first and must report the same archive
        // error, not one about the entry.
        engine.set_action(UnzipEngine::action_extract);
        QCOMPARE(engine.error_code(), code);
    }

    void error_text_table()
    {
        const QStringList texts = UnzipEngine::error_texts();
        // 52 texts cover the codes 0 to 51, so 52 is the first code without a text. It and
        // negative codes must give a text with the number in it rather than index outside the
        // list.
        QCOMPARE(texts.size(), 52);
        for (const QString& t : texts) {
            QVERIFY(!t.isEmpty());
        }
        QCOMPARE(UnzipEngine::error_text(2), texts[2]);
        QCOMPARE(UnzipEngine::error_text(52), QStringLiteral("unknown error 52"));
        QCOMPARE(UnzipEngine::error_text(-3), QStringLiteral("unknown error -3"));
    }
};

BRINDLE_TEST_MAIN(TestUnzipEngine)
#include "test_unzip_engine.moc"
