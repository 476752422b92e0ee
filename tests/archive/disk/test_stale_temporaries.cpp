// Temporary files left by a killed extraction: removed by the next extraction into their folder,
// while a live writer's temporary and every other name are left alone. Also what the engine
// reports as written by each extract action.
#include "archive/engine_probe.h"
#include "archive/facade/unzip_engine.h"
#include "common/test_files.h"
#include "common/test_main.h"
#include "common/zip_maker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using brindle::test::EngineProbe;
using brindle::test::read_file;
using brindle::test::write_file;
using brindle::test::ZipMaker;

namespace {

// Extracts every entry of the archive into folder; returns the codes.
QList<int> extract_all(UnzipEngine& engine, EngineProbe& probe, const QString& archive, const QString& folder)
{
    engine.set_destination(folder);
    engine.set_zip_file(archive);
    // The count action runs before the loop below reads item_count(), which is the loop's bound.
    // Destination and archive are set anew on each call, so the same helper serves any engine and
    // folder.
    engine.set_action(UnzipEngine::action_count);
    QList<int> codes;
    for (qint64 i = 0; i < engine.item_count(); ++i) {
        codes << probe.extract(i);
    }
    return codes;
}

// The hidden temporary names in a folder.
QStringList temporaries_in(const QString& folder)
{
    // Names that start with a dot are left out of a listing unless QDir::Hidden is given. The
    // pattern is looser than the sweep's own rule: it asks for no digits after the marker, so a
    // malformed leftover would show up here too.
    return QDir(folder).entryList({ QStringLiteral(".*.brindle-*") }, QDir::Files | QDir::Hidden);
}

// Whether another open file description can take the lock, as a sweep would.
bool lock_is_free(const QString& path)
{
    // A flock lock belongs to the open file description, so a fresh open() conflicts with a lock
    // held elsewhere in this same process. A read-only descriptor is enough to ask for an
    // exclusive lock.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    // A file that cannot be opened counts as not free.
    if (fd < 0) {
        return false;
    }
    // LOCK_NB makes the call return at once. Waiting would hang when the holder is a run paused in
    // the callback that asks. The close that follows drops any lock taken here, so asking leaves
    // the file as it was.
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

} // namespace

class TestStaleTemporaries : public QObject
{
    Q_OBJECT

private:
    // Shared by all tests and data rows of the object, so each test uses archive and folder names
    // of its own.
    QTemporaryDir m_dir;
    QString path(const QString& name) const { return m_dir.filePath(name); }

private Q_SLOTS:
    // Each row plants one item in the destination before an extraction and says whether it must
    // still be there afterwards. The rows that stay differ from a sweepable name or state in one
    // respect each.
    void swept_on_first_write_data()
    {
        QTest::addColumn<QString>("name"); // relative to the destination
        QTest::addColumn<QString>("kind"); // file, held (locked by a live writer), link, folder
        QTest::addColumn<bool>("stays");
        QTest::newRow("stale, top folder") << ".setup.exe.brindle-4242-7"
                                           << "file" << false;
        // The archive has an entry sub/new.txt, so this folder is written into as well as the top
        // one.
        QTest::newRow("stale, subfolder written into") << "sub/.big.iso.brindle-1-0"
                                                       << "file" << false;
        // The last marker has to count: it leaves the leaf "a.brindle-1-2" and the numbers 33-4.
        // Split at the first marker, the rest would be "1-2.brindle-33-4", which is not two
        // numbers, and the file would stay.
        QTest::newRow("leaf holding the marker") << ".a.brindle-1-2.brindle-33-4"
                                                 << "file" << false;
        // No entry lies below untouched/, so a sweep limited to the folders written into never
        // gets here.
        QTest::newRow("stale, folder not written into") << "untouched/.x.brindle-5-6"
                                                        << "file" << true;
        QTest::newRow("held by a live writer") << ".setup.exe.brindle-4242-8"
                                               << "held" << true;
        QTest::newRow("link with the name") << ".link.brindle-9-9"
                                            << "link" << true;
        QTest::newRow("folder with the name") << ".dir.brindle-9-9"
                                              << "folder" << true;
        QTest::newRow("no leading dot") << "setup.exe.brindle-4242-7"
                                        << "file" << true;
        // Nothing stands between the leading dot and the marker ".brindle-".
        QTest::newRow("no leaf") << "..brindle-4242-7"
                                 << "file" << true;
        // The one dot belongs to the marker itself, so neither a leading dot nor a leaf is left
        // over.
        QTest::newRow("only the marker") << ".brindle-4242-7"
                                         << "file" << true;
        QTest::newRow("no sequence") << ".setup.exe.brindle-4242"
                                     << "file" << true;
        QTest::newRow("letters in the sequence") << ".setup.exe.brindle-4242-7a"
                                                 << "file" << true;
        QTest::newRow("suffix after it") << ".setup.exe.brindle-4242-7.part"
                                         << "file" << true;
        QTest::newRow("other marker") << ".setup.exe.brindlf-4242-7"
                                      << "file" << true;
    }

    // Plants the row's item, extracts two small files around it with a fresh engine, then checks
    // the item, the extracted file in sub and the absence of messages.
    void swept_on_first_write()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(bool, stays);
        const QString zip = path(QStringLiteral("two.zip"));
        QVERIFY(
            ZipMaker().file(QStringLiteral("new.txt"), "top").file(QStringLiteral("sub/new.txt"), "sub").write(zip));
        // The row's tag gives each row a folder of its own, so nothing planted by one row is seen
        // by another.
        const QString out = path(QStringLiteral("out-%1/").arg(QTest::currentDataTag()));
        QVERIFY(QDir().mkpath(out + QStringLiteral("sub")) && QDir().mkpath(out + QStringLiteral("untouched")));
        const QString target = out + name;
        // Lies outside the destination, so a sweep that followed the link would show as damage to
        // this file.
        const QString elsewhere = path(QStringLiteral("link-target-%1").arg(QTest::currentDataTag()));
        int holder = -1;
        if (kind == QLatin1String("link")) {
            write_file(elsewhere, "outside");
            QVERIFY(QFile::link(elsewhere, target));
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(target));
        } else {
            write_file(target, QByteArray(4096, 'z'));
        }
        if (kind == QLatin1String("held")) {
            // Stands in for the live writer: a separate open file description whose lock lasts
            // until the descriptor is closed, after the extraction.
            holder = ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CLOEXEC);
            QVERIFY(holder >= 0 && ::flock(holder, LOCK_EX) == 0);
        }

        UnzipEngine engine;
        EngineProbe probe(engine);
        QCOMPARE(extract_all(engine, probe, zip, out), (QList<int>{ 0, 0 }));
        if (holder >= 0) {
            ::close(holder);
        }

        // exists() follows links and is false for a dangling one, so isSymLink() is asked too: the
        // link itself is what must stay.
        QCOMPARE(QFileInfo(target).exists() || QFileInfo(target).isSymLink(), stays);
        if (kind == QLatin1String("link")) {
            QCOMPARE(read_file(elsewhere), QByteArray("outside"));
        }
        QCOMPARE(read_file(out + QStringLiteral("sub/new.txt")), QByteArray("sub"));
        // Neither removing a leftover nor passing one over may be reported to the user.
        QVERIFY(probe.messages.isEmpty());
    }

    // The temporary of a run under way is locked for as long as it is written, so a second run
    // starting into the same folder meanwhile leaves it alone and the first run ends well.
    void live_writer_survives_another_run()
    {
        const QString big = path(QStringLiteral("big.zip"));
        // 16 bytes times 262144 is 4194304, large enough for progress reports strictly between 0
        // and 100 percent.
        const QByteArray data = QByteArray("0123456789abcdef").repeated(256 * 1024); // 4 MiB
        QVERIFY(ZipMaker().file(QStringLiteral("big.bin"), data, ZipMaker::Method::Stored).write(big));
        const QString small = path(QStringLiteral("small.zip"));
        QVERIFY(ZipMaker().file(QStringLiteral("small.txt"), "small").write(small));
        const QString out = path(QStringLiteral("out-live/"));
        QVERIFY(QDir().mkpath(out));

        UnzipEngine first;
        EngineProbe first_probe(first);
        QStringList seen_during;
        bool locked_during = false;
        bool second_ran = false;
        // Connected without a context object, the lambda runs directly inside the emit, so the
        // first run stands still with its temporary open while the second goes from start to end.
        QObject::connect(&first, &UnzipEngine::progress_event, [&](const QString&, qint32 percent, qint32&) {
            if (second_ran || percent <= 0 || percent >= 100) {
                return;
            }
            // Set before the second run starts, so later reports of the first return early and the
            // body runs once.
            second_ran = true;
            seen_during = temporaries_in(out);
            // The size is checked first, as first() must not be called on an empty list.
            locked_during = seen_during.size() == 1 && !lock_is_free(out + seen_during.first());
            UnzipEngine second;
            EngineProbe second_probe(second);
            QCOMPARE(extract_all(second, second_probe, small, out), QList<int>{ 0 });
            // An unchanged list shows two things: the first run's temporary survived, and the
            // second run left none of its own.
            QCOMPARE(temporaries_in(out), seen_during);
        });

        QCOMPARE(extract_all(first, first_probe, big, out), QList<int>{ 0 });

        // Without this the test could pass with no report part way, and so no second run at all.
        QVERIFY(second_ran);
        QCOMPARE(seen_during.size(), 1);
        QVERIFY(locked_during);
        QCOMPARE(read_file(out + QStringLiteral("big.bin")), data);
        QCOMPARE(read_file(out + QStringLiteral("small.txt")), QByteArray("small"));
        QCOMPARE(temporaries_in(out), QStringList());
    }

    // Only a file the action itself put in place counts as written.
    void written_file_of_each_action()
    {
        const QString zip = path(QStringLiteral("written.zip"));
        QVERIFY(ZipMaker()
                    .dir(QStringLiteral("docs/"))
                    .file(QStringLiteral("docs/new.txt"), "new")
                    .file(QStringLiteral("kept.txt"), "archive")
                    .file(QStringLiteral("replaced.txt"), "archive")
                    .encrypted(QStringLiteral("locked.txt"), "secret", "pw")
                    .symlink(QStringLiteral("link"), "docs/new.txt")
                    .write(zip));
        const QString out = path(QStringLiteral("out-written/"));
        write_file(out + QStringLiteral("kept.txt"), "mine");
        write_file(out + QStringLiteral("replaced.txt"), "mine");
        UnzipEngine engine;
        EngineProbe probe(engine);
        // The replies follow the order of the entries; only these two names exist beforehand.
        probe.overwrite_replies = { 7, 6 }; // No to kept.txt, Yes to replaced.txt
        engine.set_destination(out);
        engine.set_zip_file(zip);

        QStringList written;
        // The report is read after each entry because the next one replaces it. Return codes are
        // not checked here, since locked.txt is tried without its password.
        for (qint64 i = 0; i < 6; ++i) {
            probe.extract(i);
            written << engine.written_file();
        }
        // In archive order: the folder, the refused kept.txt and the locked entry report nothing.
        // Each of the last two follows an entry that did report a path, so a value left over from
        // before would show.
        QCOMPARE(written,
                 (QStringList{ QString(), out + QStringLiteral("docs/new.txt"), QString(),
                               out + QStringLiteral("replaced.txt"), QString(), out + QStringLiteral("link") }));
        QCOMPARE(read_file(out + QStringLiteral("kept.txt")), QByteArray("mine"));

        // The right password afterwards writes it; an entry that is not there clears the report.
        QCOMPARE(probe.extract(4, QStringLiteral("pw")), 0);
        QCOMPARE(engine.written_file(), out + QStringLiteral("locked.txt"));
        // The archive has six entries, 0 to 5. The report still names locked.txt at this point, so
        // the empty string below can only come from the failed action.
        engine.set_item_index(99);
        engine.set_action(UnzipEngine::action_extract);
        QVERIFY(engine.error_code() != 0);
        QCOMPARE(engine.written_file(), QString());
    }
};

BRINDLE_TEST_MAIN(TestStaleTemporaries)
#include "test_stale_temporaries.moc"
