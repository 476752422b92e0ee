// The room check before a run: what its entries take on disk, what is free where they go, and
// which entries files already at the destination leave out.
#include "archive/archive.h"
#include "archive/disk/free_space.h"
#include "archive/room_check.h"
#include "common/raw_zip.h"
#include "common/test_files.h"
#include "common/test_main.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <limits>
#include <memory>
#include <numeric>

#include <utime.h>

using brindle::archive::free_space;
using brindle::archive::FreeSpace;
using brindle::archive::room_for_run;
using brindle::archive::room_needed;
using brindle::test::RawZip;
using brindle::test::write_file;

namespace {

constexpr quint64 record = 512; // the allowance for each file, link and folder
// Sums that would pass this value are expected to stop at it rather than wrap round to a small
// number.
constexpr quint64 most = std::numeric_limits<quint64>::max();
constexpr quint64 petabyte = quint64{ 1 } << 50;

// An archive of entries that claim their sizes: "name=size" for a file, "name/" for a folder.
std::unique_ptr<Archive> claiming(const QString& path, const QStringList& entries)
{
    RawZip zip;
    for (const QString& entry : entries) {
        // The trailing slash decides the kind of entry, as it does in ZIP names. The mode is
        // octal: a directory with permissions 755.
        if (entry.endsWith(QLatin1Char('/'))) {
            zip.add({ .name = entry.toUtf8(), .unix_mode = 040755 });
        } else {
            // Without a "=" the second section is empty and converts to 0, so such a name claims
            // an empty file.
            zip.claimed(entry.section(QLatin1Char('='), 0, 0).toUtf8(),
                        entry.section(QLatin1Char('='), 1, 1).toULongLong());
        }
    }
    // The callers check for a null pointer before they use the archive.
    if (!zip.write(path)) {
        return nullptr;
    }
    return Archive::open(path).take();
}

std::vector<qint64> every_entry(const Archive& archive)
{
    // Entries are numbered from 0 in archive order, so this gives 0 up to count - 1.
    std::vector<qint64> all(size_t(archive.count()));
    std::iota(all.begin(), all.end(), 0);
    return all;
}

// Two readings of the same file system a moment apart: other programs may write meanwhile.
bool about_the_same(const FreeSpace& a, const FreeSpace& b)
{
    constexpr quint64 leeway = quint64{ 256 } << 20;
    // The block size must match exactly, while free space may differ by 256 MiB. The values are
    // unsigned, so the smaller is taken from the larger; the other way round would wrap to a huge
    // difference.
    return a.block_size == b.block_size
        && (a.available > b.available ? a.available - b.available : b.available - a.available) <= leeway;
}

void set_mtime(const QString& path, const QDateTime& time)
{
    // The first value is the access time and the second the modification time.
    const utimbuf times{ time.toSecsSinceEpoch(), time.toSecsSinceEpoch() };
    QCOMPARE(::utime(QFile::encodeName(path).constData(), &times), 0);
}

} // namespace

// Checks the size estimate by itself, then the reading of free space, and finally the two combined
// for a whole run with its options.
class TestRoomCheck : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void room_needed_for_entries_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QList<int>>("chosen"); // empty: every entry
        QTest::addColumn<bool>("junk_folders");
        QTest::addColumn<quint64>("block_size");
        QTest::addColumn<quint64>("needed");
        // Expected sizes follow one rule: content is rounded up to whole blocks, and each item
        // adds a record. For 4097 bytes that is 2 * 4096 + 512 = 8704.
        const quint64 block = 4096;
        QTest::newRow("an empty file takes its record alone")
            << QStringList{ "empty=0" } << QList<int>{} << false << block << record;
        QTest::newRow("one byte takes a whole block")
            << QStringList{ "one=1" } << QList<int>{} << false << block << block + record;
        QTest::newRow("a block's worth takes one block")
            << QStringList{ "full=4096" } << QList<int>{} << false << block << block + record;
        QTest::newRow("a byte more takes two")
            << QStringList{ "over=4097" } << QList<int>{} << false << block << 2 * block + record;
        // Rounding is done per file: 30 bytes in all still need three blocks and three records,
        // 13824 bytes.
        QTest::newRow("tiny files take a block each")
            << QStringList{ "a=10", "b=10", "c=10" } << QList<int>{} << false << block << 3 * (block + record);
        QTest::newRow("larger blocks") << QStringList{ "one=1" } << QList<int>{} << false << quint64(65536)
                                       << 65536 + record;
        // The two files account for the first term. The second is for the folders a, a/b and a/c,
        // where a/b is named by no entry of its own and "a" is both implied and listed, yet
        // counted once.
        QTest::newRow("each folder once, implied ones too")
            << QStringList{ "a/b/one=1", "a/b/two=1", "a/c/", "a/" } << QList<int>{} << false << block
            << 2 * (block + record) + 3 * (block + record);
        QTest::newRow("junk folders make no folder")
            << QStringList{ "a/b/one=1", "a/b/two=1", "a/c/" } << QList<int>{} << true << block << 2 * (block + record);
        // Index 1 is docs/small, so the sum holds that file and its implied folder "docs". The
        // large file and "other/" are left out.
        QTest::newRow("only the chosen entries") << QStringList{ "big=1000000000", "docs/small=1", "other/" }
                                                 << QList<int>{ 1 } << false << block << 2 * (block + record);
        // Each size is 2 to the power 48, already a multiple of the block, so four of them make
        // exactly one petabyte and just the records come on top.
        QTest::newRow("ZIP64 sizes add up")
            << QStringList{ "a=281474976710656", "b=281474976710656", "c=281474976710656", "d=281474976710656" }
            << QList<int>{} << false << block << petabyte + 4 * record;
        QTest::newRow("a sum past the largest number stays there")
            << QStringList{ "a=18446744073709551615", "b=18446744073709551615" } << QList<int>{} << false << block
            << most;
        // Here the rounding itself would overflow: adding 4095 to the largest number wraps to
        // 4094, which is less than one block, and the entry would seem to need no room.
        QTest::newRow("a size within a block of the largest number")
            << QStringList{ "a=18446744073709551615" } << QList<int>{} << false << block << most;
    }

    void room_needed_for_entries()
    {
        QFETCH(QStringList, entries);
        QFETCH(QList<int>, chosen);
        QFETCH(bool, junk_folders);
        QFETCH(quint64, block_size);
        QFETCH(quint64, needed);
        QTemporaryDir dir;
        const std::unique_ptr<Archive> archive = claiming(dir.filePath(QStringLiteral("claims.zip")), entries);
        QVERIFY(archive);
        // Folders implied by a path are not entries, so the indexes in "chosen" match positions in
        // the list of names.
        QCOMPARE(archive->count(), entries.size());
        const std::vector<qint64> indexes
            = chosen.isEmpty() ? every_entry(*archive) : std::vector<qint64>(chosen.begin(), chosen.end());
        QCOMPARE(room_needed(*archive, indexes, junk_folders, block_size), needed);
    }

    void free_space_where_the_files_go_data()
    {
        // A destination is appended to the temporary folder's path as it stands, slashes included.
        // One that begins with "%relative/" is passed without that prefix, as a relative path.
        QTest::addColumn<QString>("destination"); // below a temporary folder that holds "file"
        QTest::addColumn<bool>("readable");
        QTest::newRow("the folder itself") << "" << true;
        QTest::newRow("with a trailing slash") << "/" << true;
        QTest::newRow("not made yet, two levels down") << "/new/deeper" << true;
        QTest::newRow("not made yet, trailing slashes") << "/new//" << true;
        QTest::newRow("relative to the current folder") << "%relative/new" << true;
        QTest::newRow("a file, not a folder") << "/file" << false;
        QTest::newRow("below a file") << "/file/new" << false;
    }

    void free_space_where_the_files_go()
    {
        QFETCH(QString, destination);
        QFETCH(bool, readable);
        QTemporaryDir dir;
        write_file(dir.filePath(QStringLiteral("file")), "not a folder");
        // The temporary folder surely exists, so its reading serves as the reference for
        // destinations that have yet to be made.
        const std::optional<FreeSpace> here = free_space(QFile::encodeName(dir.path()));
        QVERIFY(here);
        QVERIFY(here->block_size > 0);

        QByteArray path = QFile::encodeName(dir.path() + destination);
        const QString before = QDir::currentPath();
        // A relative path has meaning only against the current folder, which is therefore changed
        // for this one call.
        if (destination.startsWith(QLatin1Char('%'))) {
            QVERIFY(QDir::setCurrent(dir.path()));
            path = destination.mid(QStringLiteral("%relative/").size()).toUtf8();
        }
        const std::optional<FreeSpace> there = free_space(path);
        // The old folder is restored before the checks below, because a failing check returns at
        // once and would leave later tests running in a temporary folder that is being removed.
        QDir::setCurrent(before);

        QCOMPARE(there.has_value(), readable);
        if (readable) {
            QVERIFY2(about_the_same(*there, *here),
                     qPrintable(QStringLiteral("%1 against %2").arg(there->available).arg(here->available)));
        }
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("new")))); // looking makes nothing
    }

    // Claims of a petabyte fit on no disk these tests run on; files at the destination already
    // take the claiming entries out of the count where the run would leave them out.
    void entries_left_out_by_what_is_there_data()
    {
        QTest::addColumn<QString>(
            "there"); // at big.bin: "" nothing, "old" or "new" a file older or newer than the entry
        QTest::addColumn<bool>("made"); // the destination exists
        QTest::addColumn<bool>("existing_kept");
        QTest::addColumn<bool>("only_newer");
        QTest::addColumn<bool>("only_existing");
        QTest::addColumn<QString>("counted"); // "all", "small" or "none"
        // In the third column from the end and the one before it, an update sets only_newer alone,
        // and freshen sets only_newer and only_existing together.
        QTest::newRow("nothing there") << "" << true << true << false << false << "all";
        QTest::newRow("kept: the file there stays") << "new" << true << true << false << false << "small";
        // The file already there is not credited: the full size of the new one is expected, as if
        // nothing would be freed.
        QTest::newRow("replaced or asked about: counted") << "new" << true << false << false << false << "all";
        QTest::newRow("update, a newer file there") << "new" << true << false << true << false << "small";
        QTest::newRow("update, an older file there") << "old" << true << false << true << false << "all";
        QTest::newRow("freshen, nothing there") << "" << true << false << true << true << "none";
        // Just big.bin is present and older than its entry, so it alone would be replaced.
        // small.txt has no counterpart there and is left out.
        QTest::newRow("freshen, an older file there") << "old" << true << false << true << true << "big";
        QTest::newRow("freshen, no destination yet") << "" << false << false << true << true << "none";
        // Keeping existing files leaves nothing out when there are none, so the whole archive
        // counts.
        QTest::newRow("kept, no destination yet") << "" << false << true << false << false << "all";
    }

    void entries_left_out_by_what_is_there()
    {
        QFETCH(QString, there);
        QFETCH(bool, made);
        QFETCH(bool, existing_kept);
        QFETCH(bool, only_newer);
        QFETCH(bool, only_existing);
        QFETCH(QString, counted);
        QTemporaryDir dir;
        // Without a destination two levels are missing, "new" and "out", so free space has to come
        // from a folder further up.
        const QString out = dir.filePath(made ? QStringLiteral("out") : QStringLiteral("new/out"));
        const std::unique_ptr<Archive> archive
            = claiming(dir.filePath(QStringLiteral("claims.zip")),
                       { "data/big.bin=" + QString::number(petabyte), "small.txt=10" });
        QVERIFY(archive);
        if (made) {
            QVERIFY(QDir().mkpath(out));
        }
        if (!there.isEmpty()) {
            // The entries are from 2024-05-17.
            write_file(out + QStringLiteral("/data/big.bin"), "small stand-in");
            // This has to follow the writing, which sets the time to now. The years 2001 and 2031
            // lie far enough on either side of the entry's date that time zones cannot matter.
            set_mtime(out + QStringLiteral("/data/big.bin"),
                      QDateTime(QDate(there == QStringLiteral("old") ? 2001 : 2031, 1, 1), QTime(0, 0), Qt::UTC));
        }
        Extraction::Options options;
        options.only_newer = only_newer;
        options.only_existing = only_existing;

        const std::optional<Room> room
            = room_for_run(*archive, every_entry(*archive), QFile::encodeName(out), options, existing_kept);

        QVERIFY(room);
        // Read from the temporary folder, since the destination may not exist. Both lie on the
        // same file system, so the block size is the one the run uses.
        const quint64 block = free_space(QFile::encodeName(dir.path()))->block_size;
        const quint64 big = room_needed(*archive, { 0 }, false, block);
        const quint64 small = room_needed(*archive, { 1 }, false, block);
        const quint64 expected = counted == QStringLiteral("all") ? room_needed(*archive, { 0, 1 }, false, block)
            : counted == QStringLiteral("small")                  ? small
            : counted == QStringLiteral("big")                    ? big
                                                                  : 0;
        QCOMPARE(room->needed, expected);
        // Whether the run fits depends on the petabyte entry alone: counted, it exceeds the free
        // space, and without it ten bytes or nothing remain.
        QCOMPARE(room->fits(), counted != QStringLiteral("all") && counted != QStringLiteral("big"));
        QVERIFY(made || !QFileInfo::exists(out)); // looking makes nothing
    }

    // A destination below a file has no free space to read. The result must then be empty and not
    // a refusal, even though the archive claims a petabyte.
    void unreadable_free_space_means_no_check()
    {
        QTemporaryDir dir;
        const std::unique_ptr<Archive> archive
            = claiming(dir.filePath(QStringLiteral("claims.zip")), { "big=" + QString::number(petabyte) });
        QVERIFY(archive);
        write_file(dir.filePath(QStringLiteral("file")), "in the way");
        QVERIFY(!room_for_run(*archive, { 0 }, QFile::encodeName(dir.filePath(QStringLiteral("file/out"))), {}, false));
    }
};

BRINDLE_TEST_MAIN(TestRoomCheck)
#include "test_room_check.moc"
