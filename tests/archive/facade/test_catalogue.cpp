// The catalogue read and the selected-entry collection on a real engine, and the cell texts of
// the entry table.
#include "app/extract_request.h"
#include "archive/archive_entry.h"
#include "archive/facade/catalogue.h"
#include "archive/facade/unzip_engine.h"
#include "common/test_main.h"
#include "common/zip_maker.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

using brindle::archive::build_selected_entries;
using brindle::archive::catalogue_method_name;
using brindle::archive::catalogue_name_split;
using brindle::archive::read_catalogue;
using brindle::archive::reset_engine;
using brindle::archive::reset_engine_for_extraction;

using brindle::test::ZipMaker;

// Builds small zip files in temporary folders and checks what the catalogue helpers make of them
// on a real engine, next to table-driven checks of name splitting, method names and engine resets.
// Qt Test calls each slot ending in _data first and then runs the slot of the same name once per
// row, so the column names must match the names fetched. No engine or archive is shared between
// slots; each one creates its own.
class TestCatalogue : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void name_split_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("path_flag");
        QTest::addColumn<QString>("file_name");
        QTest::addColumn<QString>("path");
        QTest::newRow("plain name") << "a.txt" << 1 << "a.txt"
                                    << "";
        QTest::newRow("in a folder") << "docs/b.txt" << 1 << "b.txt"
                                     << "docs/";
        // A name ending in a slash is all path, which leaves the file name empty.
        QTest::newRow("folder entry") << "docs/" << 1 << ""
                                      << "docs/";
        QTest::newRow("flag off: whole name") << "docs/b.txt" << 0 << "docs/b.txt"
                                              << "";
    }

    void name_split()
    {
        QFETCH(QString, name);
        QFETCH(int, path_flag);
        QFETCH(QString, file_name);
        QFETCH(QString, path);
        CatalogueEntry entry;
        entry.name = name;
        // The split is worked out once and stored beside the name; file_name() and path() are then
        // asked of the filled entry, so both fields must be set first.
        entry.split = catalogue_name_split(name, path_flag);
        QCOMPARE(entry.file_name(), file_name);
        QCOMPARE(entry.path(), path);
    }

    // The three properties in which a listing's reset and an extraction run's differ, written over
    // the opposite values so that each must come from the reset.
    void reset_sets_marker_and_flags_data()
    {
        QTest::addColumn<int>("kind"); // 0 listing; 1 extraction keeping folder names; 2 dropping them
        QTest::addColumn<bool>("overwrite"); // the run's overwrite option
        QTest::addColumn<bool>("marker");
        QTest::addColumn<bool>("no_directory_names");
        QTest::newRow("listing") << 0 << false << false << true;
        QTest::newRow("extraction with folder names, overwrite") << 1 << true << true << false;
        QTest::newRow("extraction without folder names, asking") << 2 << false << true << true;
    }

    void reset_sets_marker_and_flags()
    {
        QFETCH(int, kind);
        QFETCH(bool, overwrite);
        QFETCH(bool, marker);
        QFETCH(bool, no_directory_names);
        UnzipEngine engine;
        // For the listing row, which expects marker false and folder names dropped, this first
        // writes true and then false to the two. A reset that left either one alone would fail the
        // comparison below.
        engine.set_property_value(UnzipEngine::extraction_marker_number, !marker);
        engine.set_no_directory_names_flag(!no_directory_names);
        engine.set_overwrite_flag(!overwrite);

        if (kind == 0) {
            reset_engine(engine);
        } else {
            // Kind 1 passes true to keep folder names, which must come out as a no-directory-names
            // flag of false; kind 2 passes false and expects true.
            reset_engine_for_extraction(engine, kind == 1, overwrite);
        }

        QCOMPARE(engine.property_value(UnzipEngine::extraction_marker_number).toBool(), marker);
        // The same property is read by number above and by name here; both ways must reach one
        // value.
        QCOMPARE(engine.property_value(QStringLiteral("extraction_marker")).toBool(), marker);
        QCOMPARE(engine.no_directory_names_flag(), no_directory_names);
        QCOMPARE(engine.overwrite_flag(), overwrite);
    }

    void method_names_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        const char* names[] = { "Stored",   "Shrunk",   "Reduced1",  "Reduced2", "Reduced3",
                                "Reduced4", "Imploded", "Tokenized", "Deflated" };
        // The code is the index into the array, so the order of the names matters: code 6 must
        // give "Imploded".
        for (int code = 0; code <= 8; ++code) {
            QTest::addRow("%d", code) << code << QString::fromLatin1(names[code]);
        }
        QTest::newRow("9") << 9 << "Deflate64";
        QTest::newRow("12") << 12 << "BZip2";
        QTest::newRow("14") << 14 << "LZMA";
        QTest::newRow("93") << 93 << "Zstandard";
        QTest::newRow("95") << 95 << "XZ";
        QTest::newRow("98") << 98 << "PPMd";
        QTest::newRow("10 (PKWARE DCL, not read)") << 10 << "Unknown";
        QTest::newRow("99 (the AES marker, never an entry's real method)") << 99 << "Unknown";
        QTest::newRow("negative") << -1 << "Unknown";
    }

    void method_names()
    {
        QFETCH(int, code);
        QFETCH(QString, text);
        QCOMPARE(catalogue_method_name(code), text);
    }

    // Each row gets its own entry's time, also when neighbours share theirs.
    void dates_of_neighbouring_entries()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("dates.zip"));
        // Both times have even seconds, because the DOS time field of a zip entry counts in steps
        // of two seconds and an odd second could come back changed.
        const QDateTime first(QDate(2021, 3, 4), QTime(5, 6, 8));
        const QDateTime second(QDate(2023, 11, 30), QTime(23, 58, 0));
        // The order covers equal neighbours (0 and 1), a change (1 to 2) and a return to an
        // earlier time (3). A date carried over from the row before would show up at index 2.
        const QList<QDateTime> stored{ first, first, second, first, second };
        ZipMaker maker;
        for (qsizetype i = 0; i < stored.size(); ++i) {
            maker.add({ .name = QStringLiteral("f%1.txt").arg(i), .data = "x", .mtime = stored[i] });
        }
        QVERIFY(maker.write(path));
        UnzipEngine engine;
        QList<CatalogueEntry> rows;
        QVERIFY(read_catalogue(engine, path, rows));
        // Compared before the loop, which would otherwise pass on too few rows or index past the
        // stored times.
        QCOMPARE(rows.size(), stored.size());
        for (qsizetype i = 0; i < rows.size(); ++i) {
            QCOMPARE(rows.at(i).date, stored[i]);
        }
    }

    void reads_every_entry_in_engine_order()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("c.zip"));
        ZipMaker maker;
        maker.file(QStringLiteral("a.txt"), "alpha").dir(QStringLiteral("docs/"));
        // Stored explicitly, so this row must report method 0, while a.txt, added without naming a
        // method, must report 8.
        maker.file(QStringLiteral("docs/b.txt"), QByteArray(1234567, 'b'), ZipMaker::Method::Stored);
        maker.encrypted(QStringLiteral("docs/secret.txt"), "hidden", "pw");
        QVERIFY(maker.write(path));

        UnzipEngine engine;
        QList<CatalogueEntry> rows;
        QVERIFY(read_catalogue(engine, path, rows));
        // The folder entry counts as a row of its own: a.txt, docs/, docs/b.txt and
        // docs/secret.txt.
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows.at(0).file_name(), QStringLiteral("a.txt"));
        QCOMPARE(rows.at(1).file_name(), QString());
        QCOMPARE(rows.at(1).path(), QStringLiteral("docs/"));
        QCOMPARE(rows.at(2).file_name(), QStringLiteral("b.txt"));
        QCOMPARE(rows.at(2).size, 1234567);
        QCOMPARE(rows.at(2).method, 0);
        QCOMPARE(rows.at(0).method, 8);
        QVERIFY(rows.at(3).encrypted && !rows.at(0).encrypted);
        QVERIFY(rows.at(0).date.isValid());
        // the listing settings stay, so selected entries are checked on the same engine
        QCOMPARE(engine.zip_file(), path);
        QCOMPARE(engine.file_spec(), QStringLiteral("*.*"));
        QVERIFY(engine.no_directory_names_flag());

        ExtractRequest request;
        request.entry_numbers = { 999 }; // nothing of an earlier fill survives
        // The numbers arrive as text. "12345" matches none of the four entries and is dropped, and
        // the others keep the order given, row 2 before row 0, not the archive's order.
        build_selected_entries(
            engine, path,
            { QString::number(rows.at(2).number), QStringLiteral("12345"), QString::number(rows.at(0).number) },
            request);
        QCOMPARE(request.entry_numbers, QList<qint32>({ qint32(rows.at(2).number), qint32(rows.at(0).number) }));
    }

    void unreadable_archives_give_an_empty_table_data()
    {
        QTest::addColumn<QByteArray>("content"); // empty: no file at all
        QTest::newRow("missing file") << QByteArray();
        QTest::newRow("not a zip") << QByteArray("this is plain text, not an archive at all");
        // Four signature bytes and 18 zero bytes make up the 22 bytes of an end record that
        // announces no entries and no comment.
        QTest::newRow("empty archive") << QByteArray("PK\x05\x06" + QByteArray(18, '\0'));
    }

    void unreadable_archives_give_an_empty_table()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("x.zip"));
        // The missing-file row skips this block. For the others, leaving the block closes the
        // file, so that the content is on disk before the engine opens it.
        if (!content.isEmpty()) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        UnzipEngine engine;
        // item_count 0 still makes one action 4, which fails
        QList<CatalogueEntry> rows{ CatalogueEntry{} };
        QVERIFY(!read_catalogue(engine, path, rows));
        // The list started with one entry, so it is empty only if the failed read cleared it.
        QVERIFY(rows.isEmpty());
        QVERIFY(engine.error_code() != 0);
        // The action property still holds the last action written, which shows that the read got
        // as far as asking for an entry.
        QCOMPARE(engine.action(), int(UnzipEngine::action_list_next));
    }
};

BRINDLE_TEST_MAIN(TestCatalogue)
#include "test_catalogue.moc"
