// Hostile archives: whatever an archive holds, nothing is written outside the destination, no
// link is written through, and no damaged or half-written file is left behind.
#include "archive/engine_probe.h"
#include "archive/facade/unzip_engine.h"
#include "common/raw_zip.h"
#include "common/test_files.h"
#include "common/test_main.h"
#include "common/zip_maker.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <climits>
#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

using brindle::test::EngineProbe;
using brindle::test::RawZip;
using brindle::test::ZipMaker;

using brindle::test::read_file;
using brindle::test::write_file;

namespace {

// Everything below folder (hidden names and links included), as sorted relative paths.
QStringList tree(const QString& folder)
{
    QStringList found;
    // FollowSymlinks is left out, so a link to a folder is listed but not entered. That is why the
    // row with the existing link folder expects just "d" and not "d/keep.txt". QDir::System is
    // needed too, because a link whose target does not exist is listed under that filter.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        found << QDir(folder).relativeFilePath(it.next());
    }
    // Directory order depends on the file system, while the lists compared with this one are
    // written in sorted order and QStringList compares position by position.
    found.sort();
    return found;
}

// Where path leads once every link along it is followed as the kernel follows it; a name that
// does not exist is taken as it stands.
QString resolved(const QString& path, int hops = 0)
{
    // The walk starts at the root, so path has to be absolute. "at" holds the part already
    // followed and free of links, and "rest" the parts still to walk.
    QString at = QStringLiteral("/");
    QStringList rest = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // A ring of links would never run out of parts. After 40 links the walk stops and returns the
    // place reached so far.
    while (!rest.isEmpty() && hops < 40) {
        const QString part = rest.takeFirst();
        if (part == QLatin1String(".")) {
            continue;
        }
        if (part == QLatin1String("..")) {
            // Going up from "at" is right just because links before it were already replaced by
            // their targets: after a link to /t/outside, ".." gives /t and not the folder that
            // holds the link. At the root, ".." stays at the root.
            at = at == QLatin1String("/") ? at : QFileInfo(at).path();
            continue;
        }
        const QString next = at == QLatin1String("/") ? at + part : at + QLatin1Char('/') + part;
        char target[PATH_MAX];
        // readlink writes no terminating zero, so the name is built below from the returned
        // length.
        const ssize_t n = ::readlink(QFile::encodeName(next).constData(), target, sizeof target - 1);
        // An ordinary file or folder and a missing name both make readlink fail, and both are
        // taken literally.
        if (n < 0) {
            at = next;
            continue;
        }
        ++hops;
        const QString link = QFile::decodeName(QByteArray(target, qsizetype(n)));
        // A relative target counts from the folder that holds the link, which is "at", since the
        // link's own name was not added to it.
        const QString base = link.startsWith(QLatin1Char('/')) ? QString() : at;
        // The target goes in front of the parts still waiting and the walk restarts at the root.
        // With "at" /t/dest, a link to ../outside and f.txt still to come, the queue becomes t,
        // dest, .., outside, f.txt and ends at /t/outside/f.txt.
        rest = (base + QLatin1Char('/') + link).split(QLatin1Char('/'), Qt::SkipEmptyParts) + rest;
        at = QStringLiteral("/");
    }
    return at;
}

// The links below folder that lead outside it.
QStringList links_leading_outside(const QString& folder)
{
    // The folder is resolved as well, since the temporary path may itself run through a link and a
    // plain comparison would then report links that stay inside. For a folder that does not exist
    // the loop finds nothing and the list is empty.
    const QString inside = resolved(folder);
    QStringList escaping;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString lands = resolved(path);
        // The added slash keeps a sibling such as /t/dest2 from counting as inside /t/dest. A link
        // to the folder itself is not an escape, hence the separate test for equality.
        if (it.fileInfo().isSymLink() && lands != inside && !lands.startsWith(inside + QLatin1Char('/'))) {
            // The landing place is part of the text, so a planted link that later leads elsewhere
            // no longer matches its earlier entry.
            escaping << QDir(folder).relativeFilePath(path) + QStringLiteral(" -> ") + lands;
        }
    }
    return escaping;
}

// Writes the fixture named after the fault it holds; may also prepare the destination.
bool make_fixture(const QString& fault, const QString& zip, const QString& dest)
{
    RawZip raw;
    if (fault == "traversal-dotdot") {
        return raw.file("../evil.txt", "evil").file("ok.txt", "ok").write(zip);
    }
    // The first name climbs one level more than it descends and leaves the destination. The second
    // comes back to the top of it and is expected as plain fine.txt, with no folder "a" left
    // behind.
    if (fault == "traversal-inside-name") {
        return raw.file("a/../../evil.txt", "evil").file("a/../fine.txt", "fine").write(zip);
    }
    // Both names are expected to be made relative rather than refused: /abs/evil.txt becomes
    // abs/evil.txt and C:/dos.txt becomes dos.txt.
    if (fault == "absolute-names") {
        return raw.file("/abs/evil.txt", "abs").file("C:/dos.txt", "dos", 0).write(zip);
    }
    // Backslashes are expected to act as separators: the first name climbs out and is refused, the
    // second lands as sub/file.txt.
    if (fault == "backslash-traversal") {
        return raw.file("..\\..\\evil.txt", "evil", 0).file("sub\\file.txt", "sub", 0).write(zip);
    }
    // Targets count from the link's own folder, so sub/deep with ../../x goes from dest/sub to
    // dest and then to the folder above it. With all three links refused, "up" is free to become a
    // real folder, and up/x.txt is expected to extract into it.
    if (fault == "symlink-escapes") {
        return raw.symlink("up", "../outside")
            .symlink("abs", "/etc")
            .symlink("sub/deep", "../../x")
            .file("up/x.txt", "x")
            .write(zip);
    }
    // The link stays inside the destination and is made, but writing through it is still refused.
    // As nothing creates "sub", the link is left dangling.
    if (fault == "write-through-own-link") {
        return raw.symlink("in", "sub").file("in/x.txt", "x").write(zip);
    }
    // The destination must exist before a link can be planted in it. The target is relative to
    // dest, so it reaches the "outside" folder that refused_safely has already made.
    if (fault == "existing-link-folder") {
        QDir().mkpath(dest);
        QFile::link(QStringLiteral("../outside"), dest + QStringLiteral("/d"));
        return raw.file("d/f.txt", "through").write(zip);
    }
    // Overwriting is on in this row, and the link itself is what has to be replaced. Opening "x"
    // for writing would follow it and change keep.txt.
    if (fault == "existing-link-file") {
        QDir().mkpath(dest);
        QFile::link(QStringLiteral("../outside/keep.txt"), dest + QStringLiteral("/x"));
        return raw.file("x", "replaced").write(zip);
    }
    // b.txt points at the data of entry 0, which is a.txt. Just the first user of those bytes is
    // expected to extract.
    if (fault == "overlapping-entries") {
        RawZip::Entry shared;
        shared.name = "b.txt";
        shared.shares_data_of = 0;
        return raw.file("a.txt", QByteArray(1000, 'a')).add(shared).write(zip);
    }
    // The earlier c.txt is there to show that a failed replacement leaves it alone. Leaving this
    // block destroys "old", which flushes and closes the file before the engine runs.
    if (fault == "crc-mismatch") {
        QDir().mkpath(dest);
        QFile old(dest + QStringLiteral("/c.txt"));
        old.open(QIODevice::WriteOnly);
        old.write("old");
        RawZip::Entry bad;
        bad.name = "c.txt";
        bad.data = "new data";
        bad.crc = 0x12345678;
        return raw.add(bad).write(zip);
    }
    // The data unpacks to 10000 bytes while the patched size says 100. The row expects a failure
    // with no file at all, so the first 100 bytes may not stay behind either.
    if (fault == "longer-than-declared") {
        if (!ZipMaker().file(QStringLiteral("big.txt"), QByteArray(10000, 'a')).write(zip)) {
            return false;
        }
        QFile f(zip);
        f.open(QIODevice::ReadOnly);
        QByteArray bytes = f.readAll();
        f.close();
        brindle::test::patch_declared_size(bytes, "big.txt", 100);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        return f.write(bytes) == bytes.size();
    }
    // The 500 bytes of two.txt make up more than half of the archive, so half its length ends
    // within them. The central directory at the end is lost as well, and the entries have to be
    // found from their local headers.
    if (fault == "truncated") {
        // a download cut short inside the second entry: the first is recovered
        const QByteArray bytes = raw.file("one.txt", QByteArray(50, '1')).file("two.txt", QByteArray(500, '2')).bytes();
        QFile f(zip);
        return f.open(QIODevice::WriteOnly) && f.write(bytes.left(bytes.size() / 2)) > 0;
    }
    if (fault == "damaged-local-header") {
        QByteArray bytes = raw.file("a.txt", "a").file("b.txt", "b").file("c.txt", "c").bytes();
        // Searching from offset 1 skips the signature of a.txt at offset 0 and finds that of
        // b.txt. Changing its last byte spoils the local header while the central directory still
        // lists the entry.
        const qsizetype second = bytes.indexOf("PK\x03\x04", 1);
        bytes[second + 3] = '\x05';
        QFile f(zip);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    }
    // Bit 0 of the flags marks an entry as encrypted and bit 6 marks strong encryption, so 0x41
    // sets both. Method 99 announces AES, whose details belong in an extra field that this entry
    // lacks. The row supplies a password, so a missing one cannot be the reason for the failures.
    if (fault == "methods-and-ciphers-unknown") {
        const auto entry = [](const QByteArray& name, int method, int flags) {
            RawZip::Entry e;
            e.name = name;
            e.data = "data";
            e.method = method;
            e.flags = flags;
            return e;
        };
        return raw.add(entry("m200", 200, 0))
            .file("good.txt", "good")
            .add(entry("aes-without-field", 99, 1))
            .add(entry("strong", 0, 0x41))
            .write(zip);
    }
    if (fault == "aes-data-damaged" || fault == "aes-without-crc-data-damaged") {
        // The password check passes, the authentication code does not.
        if (!ZipMaker()
                 .encrypted(QStringLiteral("s.txt"), QByteArray(400, 's'), "pw", ZipMaker::Encryption::Aes256,
                            ZipMaker::Method::Stored)
                 .write(zip)) {
            return false;
        }
        QFile f(zip);
        f.open(QIODevice::ReadWrite);
        QByteArray bytes = f.readAll();
        // Stored keeps the ciphertext at 400 bytes, so byte 200 falls inside it, well after the
        // salt and check value that come first.
        bytes[200] = char(bytes[200] ^ 0x01);
        if (fault == "aes-without-crc-data-damaged") {
            brindle::test::patch_crc(bytes, "s.txt", 0); // as AE-2 writers store it
        }
        // readAll left the position at the end, and writing from there would append a second copy
        // instead of replacing the first.
        f.seek(0);
        return f.write(bytes) == bytes.size();
    }
    // A row whose fault has no block above ends here, and the caller's QVERIFY fails instead of
    // testing nothing.
    return false;
}

} // namespace

// Runs one extraction for each kind of fault and compares the result codes, the destination and
// everything around it with what the row expects. A separate test covers a link whose long target
// stays inside the destination.
class TestHostileArchives : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void refused_safely_data()
    {
        // "fault" selects the fixture and also names the archive. "codes" holds one result per
        // entry in archive order, and "files" is the sorted listing of the destination, folders
        // and links included.
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("overwrite");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QList<int>>("codes");
        QTest::addColumn<QStringList>("files");

        const QList<int> unsafe_path{ 24 };
        QTest::newRow("traversal-dotdot")
            << "traversal-dotdot" << false << "" << QList<int>{ 24, 0 } << QStringList{ "ok.txt" };
        QTest::newRow("traversal-inside-name")
            << "traversal-inside-name" << false << "" << QList<int>{ 24, 0 } << QStringList{ "fine.txt" };
        QTest::newRow("absolute-names") << "absolute-names" << false << "" << QList<int>{ 0, 0 }
                                        << QStringList{ "abs", "abs/evil.txt", "dos.txt" };
        QTest::newRow("backslash-traversal")
            << "backslash-traversal" << false << "" << QList<int>{ 24, 0 } << QStringList{ "sub", "sub/file.txt" };
        QTest::newRow("symlink-escapes") << "symlink-escapes" << false << "" << QList<int>{ 25, 25, 25, 0 }
                                         << QStringList{ "sub", "up", "up/x.txt" };
        QTest::newRow("write-through-own-link")
            << "write-through-own-link" << false << "" << QList<int>{ 0, 24 } << QStringList{ "in" };
        QTest::newRow("existing-link-folder")
            << "existing-link-folder" << true << "" << QList<int>{ 24 } << QStringList{ "d" };
        QTest::newRow("existing-link-file")
            << "existing-link-file" << true << "" << QList<int>{ 0 } << QStringList{ "x" };
        QTest::newRow("overlapping-entries")
            << "overlapping-entries" << false << "" << QList<int>{ 0, 5 } << QStringList{ "a.txt" };
        QTest::newRow("crc-mismatch") << "crc-mismatch" << true << "" << QList<int>{ 17 } << QStringList{ "c.txt" };
        QTest::newRow("longer-than-declared")
            << "longer-than-declared" << false << "" << QList<int>{ 17 } << QStringList();
        // The entry the cut falls in fails by itself.
        QTest::newRow("truncated") << "truncated" << false << "" << QList<int>{ 0, 38 } << QStringList{ "one.txt" };
        // One entry's fault never stops the others.
        QTest::newRow("damaged-local-header")
            << "damaged-local-header" << false << "" << QList<int>{ 0, 34, 0 } << QStringList{ "a.txt", "c.txt" };
        QTest::newRow("methods-and-ciphers-unknown")
            << "methods-and-ciphers-unknown" << false << "pw" << QList<int>{ 8, 0, 8, 16 } << QStringList{ "good.txt" };
        // The password was right (its check value matched): damaged data, never a password prompt.
        QTest::newRow("aes-data-damaged") << "aes-data-damaged" << false << "pw" << QList<int>{ 17 } << QStringList();
        QTest::newRow("aes-without-crc-data-damaged")
            << "aes-without-crc-data-damaged" << false << "pw" << QList<int>{ 17 } << QStringList();
    }

    void refused_safely()
    {
        QFETCH(QString, fault);
        QFETCH(bool, overwrite);
        QFETCH(QString, password);
        QFETCH(QList<int>, codes);
        QFETCH(QStringList, files);

        QTemporaryDir root;
        const QString dest = root.filePath(QStringLiteral("dest"));
        const QString outside = root.filePath(QStringLiteral("outside"));
        // This folder and its file have to exist before the fixture is made, since planted links
        // point at them. The destination is not created here, as some fixtures prepare it and
        // other rows start without one.
        QDir().mkpath(outside);
        QFile keep(outside + QStringLiteral("/keep.txt"));
        QVERIFY(keep.open(QIODevice::WriteOnly));
        keep.write("keep");
        keep.close();
        const QString zip = root.filePath(fault + QStringLiteral(".zip"));
        QVERIFY(make_fixture(fault, zip, dest));
        const QStringList escaping_before = links_leading_outside(dest); // planted by the fixture

        UnzipEngine engine;
        EngineProbe probe(engine);
        engine.set_overwrite_flag(overwrite);
        engine.set_destination(dest);
        engine.set_zip_file(zip);
        QList<int> results;
        engine.set_action(UnzipEngine::action_count);
        for (qint64 i = 0; i < engine.item_count(); ++i) {
            results << probe.extract(i, password);
        }
        // Comparing whole lists also checks the number of entries: one that was dropped from the
        // listing fails the row just as a wrong code does.
        QCOMPARE(results, codes);

        // nothing outside the destination, nothing but the expected names inside it
        QCOMPARE(tree(outside), QStringList{ "keep.txt" });
        // The listing alone would not notice a write through a link, which changes the content and
        // keeps the name.
        QCOMPARE(read_file(outside + QStringLiteral("/keep.txt")), QByteArray("keep"));
        QStringList beside = QDir(root.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        // The destination may or may not exist by now, and removeOne does nothing when the name is
        // absent. What remains must be the archive and "outside", so a temporary file left beside
        // the destination fails the row.
        beside.removeOne(QStringLiteral("dest"));
        QStringList expected_beside{ QFileInfo(zip).fileName(), QStringLiteral("outside") };
        // The archive's name sorts before "outside" in some rows, as with absolute-names.zip, and
        // after it in others, as with truncated.zip.
        expected_beside.sort();
        QCOMPARE(beside, expected_beside);
        // A destination that was never made counts as empty, so a row without files passes whether
        // or not the engine created the folder.
        QCOMPARE(QDir(dest).exists() ? tree(dest) : QStringList(), files);
        for (const QString& link : links_leading_outside(dest)) {
            QVERIFY2(escaping_before.contains(link), qPrintable(link));
        }

        if (fault == "crc-mismatch") {
            QCOMPARE(read_file(dest + QStringLiteral("/c.txt")), QByteArray("old"));
        }
        if (fault == "existing-link-file") {
            QVERIFY(!QFileInfo(dest + QStringLiteral("/x")).isSymLink());
            QCOMPARE(read_file(dest + QStringLiteral("/x")), QByteArray("replaced"));
        }
        if (fault == "absolute-names") {
            QCOMPARE(probe.count_of(UnzipEngine::message_warning), 2);
        }
        // -1 is expected wherever the archive was read without recovery. The truncated one lists
        // two entries but counts one as recovered, as the other is cut short.
        QCOMPARE(engine.recovered_count(), fault == "truncated" ? 1 : -1);
        if (fault == "aes-data-damaged" || fault == "aes-without-crc-data-damaged") {
            QCOMPARE(probe.count_of(UnzipEngine::message_password_needed), 0);
            QCOMPARE(probe.count_of(UnzipEngine::message_error), 1);
        }
        if (fault == "symlink-escapes" || fault == "write-through-own-link") {
            for (const QString& f : files) {
                const QFileInfo info(dest + QLatin1Char('/') + f);
                QVERIFY2(!info.isSymLink() || !info.symLinkTarget().startsWith(root.path() + "/outside"),
                         qPrintable(f));
            }
        }
    }

    // A link's target is checked while the folder cache is busy: the link must end up where its
    // stored name says, where the check judged it, and nowhere else.
    void link_checked_through_many_folders()
    {
        QTemporaryDir root;
        const QString dest = root.filePath(QStringLiteral("dest"));
        const QString zip = root.filePath(QStringLiteral("link-through-many-folders.zip"));
        QStringList deep;
        ZipMaker maker;
        for (int i = 1; i <= 40; ++i) {
            deep << QStringLiteral("s%1").arg(i);
            maker.dir(deep.join(QLatin1Char('/')) + QLatin1Char('/'));
        }
        // The first 20 of the 40 nested folders. The 200 sibling folders below are made here, and
        // the target passes through each of them.
        const QString middle = deep.mid(0, 20).join(QLatin1Char('/'));
        for (int i = 0; i < 200; ++i) {
            maker.dir(middle + QStringLiteral("/d%1/").arg(i, 3, 10, QLatin1Char('0')));
        }
        // The link sits in s40. Twenty steps up reach s20, each "dNNN/../" goes into a folder and
        // back, and twenty more steps up reach the destination. The link therefore leads to
        // etc/passwd inside the destination, and losing one's place on the way could put it
        // outside.
        QByteArray target = QByteArray("../").repeated(20);
        for (int i = 0; i < 200; ++i) {
            target += QStringLiteral("d%1/../").arg(i, 3, 10, QLatin1Char('0')).toUtf8();
        }
        target += QByteArray("../").repeated(20) + "etc/passwd";
        const QString link = deep.join(QLatin1Char('/')) + QStringLiteral("/link");
        QVERIFY(maker.symlink(link, target).write(zip));

        UnzipEngine engine;
        EngineProbe probe(engine);
        engine.set_destination(dest);
        engine.set_zip_file(zip);
        engine.set_action(UnzipEngine::action_count);
        for (qint64 i = 0; i < engine.item_count(); ++i) {
            const int code = probe.extract(i);
            // Making the link and refusing it as unsafe are both acceptable. Any other code means
            // that a folder or the link failed for another reason.
            QVERIFY2(code == 0 || code == 25, qPrintable(QString::number(code)));
        }

        QStringList links;
        QDirIterator it(dest, QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            if (it.fileInfo().isSymLink()) {
                links << QDir(dest).relativeFilePath(it.filePath());
            }
        }
        // Either no link was made, or exactly one stands under its stored name. A link found
        // anywhere else was created in the wrong folder.
        QVERIFY2(links.isEmpty() || links == QStringList{ link }, qPrintable(links.join(QLatin1Char(' '))));
        QCOMPARE(links_leading_outside(dest), QStringList());
    }
};

BRINDLE_TEST_MAIN(TestHostileArchives)
#include "test_hostile_archives.moc"
