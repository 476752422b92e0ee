// File-system services and the temporary install folder: sizes, path helpers, safe deletion.
#include "app/app_state.h"
#include "app/file_descriptor.h"
#include "app/file_services.h"
#include "app/temp_folders.h"
#include "common/test_files.h"
#include "common/test_main.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

using brindle::app::app_state;
using brindle::app::cache_folder;
using brindle::app::delete_folder_tree;
using brindle::app::file_name_from_path;
using brindle::app::is_nonempty_file;
using brindle::app::long_path_name;
using brindle::app::make_temp_folder;
using brindle::app::make_unzip_folder;
using brindle::app::read_all;
using brindle::app::remove_temp_folder;
using brindle::app::write_all;

using brindle::test::read_file;
using brindle::test::write_file;

namespace {

// Checks path helpers, the descriptor owner, whole-buffer reading and writing, and folder deletion
// against real files and the real descriptor table. Tests that need files build them in a
// QTemporaryDir of their own, which removes them when the test returns. The deletion tests place
// files outside the doomed tree, reachable through links, and check that they survive. The small
// helpers observe descriptors from outside the owner class: fcntl with F_GETFD fails on a closed
// number and changes nothing on an open one.
bool is_open_descriptor(int fd)
{
    return fd >= 0 && ::fcntl(fd, F_GETFD) != -1;
}

// Counts the entries in /proc/self/fd. QDir::System is needed because descriptors of pipes and
// sockets appear there as links without a real target, which QDir otherwise leaves out. Reading
// the folder takes a descriptor too, so only the difference between two counts is meaningful.
int open_descriptor_count()
{
    return int(
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size());
}

int open_null()
{
    return ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

} // namespace

// Qt Test runs each private slot as a test, except init() and the slots ending in _data. Such a
// slot fills the table for the test of the same name, which then runs once per row.
class TestFileServices : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test and again before each row of a table, so a row does not build on the
    // user state left by the one before.
    void init() { brindle::test::reset_user_state(); }

    void file_exists_by_size_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("expected");
        // The limit lies between 1 and 2 bytes: a file of a single byte still counts as empty.
        QTest::newRow("0 bytes") << 0 << false;
        QTest::newRow("1 byte") << 1 << false;
        QTest::newRow("2 bytes") << 2 << true;
    }

    void file_exists_by_size()
    {
        QFETCH(int, size);
        QFETCH(bool, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("f.bin"));
        write_file(path, QByteArray(size, 'x'));
        QCOMPARE(is_nonempty_file(path), expected);
        // a link to the file answers the same
        const QString link = dir.filePath(QStringLiteral("link"));
        QVERIFY(QFile::link(path, link));
        QCOMPARE(is_nonempty_file(link), expected);
    }

    void file_exists_other_cases()
    {
        QTemporaryDir dir;
        QVERIFY(!is_nonempty_file(dir.filePath(QStringLiteral("missing"))));
        QVERIFY(!is_nonempty_file(dir.path())); // a folder is not a file
        QVERIFY(!is_nonempty_file(QString()));
        // Creating a link does not require its target, so this succeeds and leaves a link that
        // leads nowhere.
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("nowhere")), dir.filePath(QStringLiteral("dangling"))));
        QVERIFY(!is_nonempty_file(dir.filePath(QStringLiteral("dangling"))));
    }

    void file_name_from_path_cases_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("full path") << "/home/u/Zips/a.zip"
                                   << "a.zip";
        QTest::newRow("bare name") << "a.zip"
                                   << "a.zip";
        // The name is what follows the last slash, so a path ending in one gives an empty name,
        // not "Zips".
        QTest::newRow("trailing slash") << "/home/u/Zips/"
                                        << "";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("blanks kept") << "/x/My Archive.zip"
                                     << "My Archive.zip";
    }

    void file_name_from_path_cases()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(file_name_from_path(path), expected);
    }

    void long_path_name_cases_data()
    {
        QTest::addColumn<QString>("input"); // "@" stands for the temporary folder
        QTest::addColumn<QString>("expected"); // "@" likewise; "=" for "unchanged"
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("existing file, clean") << "@/sub/../sub/./a.zip"
                                              << "@/sub/a.zip";
        QTest::newRow("existing folder keeps trailing slash") << "@/sub/"
                                                              << "@/sub/";
        // Only existing paths are tidied. As "nope" is missing, even the "sub/.." in front of it
        // must come back as it was given.
        QTest::newRow("missing file unchanged") << "@/sub/../nope/b.zip"
                                                << "=";
        QTest::newRow("missing with trailing slash unchanged") << "@/nope/"
                                                               << "=";
        QTest::newRow("relative existing made absolute") << "sub/a.zip"
                                                         << "@/sub/a.zip";
        QTest::newRow("relative missing unchanged") << "nothing here.zip"
                                                    << "=";
    }

    void long_path_name_cases()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        // The current folder is reported with links resolved. If the temporary folder were itself
        // reached through a link, the row with a relative path would compare two spellings of one
        // place; the canonical root avoids that.
        const QString root = QDir(dir.path()).canonicalPath();
        write_file(root + QStringLiteral("/sub/a.zip"), "PK");
        const QString saved = QDir::currentPath();
        QDir::setCurrent(root);
        input.replace(QLatin1Char('@'), root);
        // The input must have its "@" replaced first, because "=" takes the finished input as the
        // expected value.
        expected = expected == QLatin1String("=") ? input : expected.replace(QLatin1Char('@'), root);
        QCOMPARE(long_path_name(input), expected);
        // Goes back before dir is destroyed, so the process is not left standing in a deleted
        // folder.
        QDir::setCurrent(saved);
    }

    void long_path_name_keeps_symlinks()
    {
        QTemporaryDir dir;
        const QString root = QDir(dir.path()).canonicalPath();
        write_file(root + QStringLiteral("/real/a.zip"), "PK");
        QVERIFY(QFile::link(root + QStringLiteral("/real"), root + QStringLiteral("/alias")));
        // The path is made absolute and tidy but not canonical: resolving the link would give
        // "/real/a.zip" and fail here.
        QCOMPARE(long_path_name(root + QStringLiteral("/alias/a.zip")), root + QStringLiteral("/alias/a.zip"));
    }

    void windows_folder_is_the_cache()
    {
        QCOMPARE(cache_folder(), qEnvironmentVariable("XDG_CACHE_HOME") + QLatin1Char('/'));
    }

    void delete_folder_tree_never_follows_links()
    {
        QTemporaryDir dir;
        const QString outside = dir.filePath(QStringLiteral("outside"));
        write_file(outside + QStringLiteral("/keep.txt"), "keep");
        const QString tree = dir.filePath(QStringLiteral("tree"));
        write_file(tree + QStringLiteral("/a/b/c.txt"), "x");
        // Two links lead out of the tree, one to a folder two levels down and one to a file at the
        // top. Both links must go, as the tree has to vanish, while what they point to must stay.
        QVERIFY(QFile::link(outside, tree + QStringLiteral("/a/link-to-outside")));
        QVERIFY(QFile::link(outside + QStringLiteral("/keep.txt"), tree + QStringLiteral("/file-link")));

        QCOMPARE(delete_folder_tree(tree + QLatin1Char('/')), 0);
        QVERIFY(!QFileInfo::exists(tree));
        QVERIFY(QFileInfo::exists(outside + QStringLiteral("/keep.txt")));
    }

    void file_descriptor_closes_once()
    {
        // Declared outside the block so that the number can still be tested once its owners are
        // destroyed.
        int first = -1;
        {
            FileDescriptor a(open_null());
            first = a.get();
            QVERIFY(is_open_descriptor(first));
            FileDescriptor b(std::move(a));
            QVERIFY(!a.is_open());
            QCOMPARE(b.get(), first);

            // Taking another descriptor closes the one held before.
            FileDescriptor c(open_null());
            const int second = c.get();
            // If a had opened 5 and c had opened 6, b now holds 5. This assignment closes 6 and
            // leaves 5 with c.
            c = std::move(b);
            QVERIFY(!is_open_descriptor(second));
            QCOMPARE(c.get(), first);
            FileDescriptor& same = c;
            c = std::move(same); // moving onto itself keeps it open
            QVERIFY(is_open_descriptor(first));

            // Released: open, and no longer this owner's to close.
            const int released = c.release();
            QVERIFY(!c.is_open());
            QVERIFY(is_open_descriptor(released));
            // Hands the descriptor back to an owner. Without this nothing would close it at the
            // end of the block, and the check after the block would fail.
            c.reset(released);
        }
        QVERIFY(!is_open_descriptor(first));

        FileDescriptor d(open_null());
        const int third = d.get();
        QCOMPARE(d.close(), 0);
        QVERIFY(!d.is_open() && !is_open_descriptor(third));
        QCOMPARE(d.close(), 0); // nothing left to close
    }

    void read_all_and_write_all_move_every_byte()
    {
        QTemporaryDir dir;
        const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("data.bin")));
        QByteArray data(300 * 1024, Qt::Uninitialized);
        // Fills each byte, as the array starts uninitialized. The values step by 7 and wrap at
        // 256, so index 37 holds 259 - 256 = 3, and neighbouring bytes always differ.
        for (qsizetype i = 0; i < data.size(); ++i) {
            data[i] = char(i * 7);
        }
        FileDescriptor out(::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        QVERIFY(write_all(out.get(), data.constData(), size_t(data.size())));
        // Closed and checked before reading, since a file system may report a failed write only at
        // this point.
        QCOMPARE(out.close(), 0);

        // Asking for more than the file holds stops at its end.
        FileDescriptor in(::open(path.constData(), O_RDONLY | O_CLOEXEC));
        QByteArray back(data.size() + 100, '\0');
        // Asks for 307,300 bytes and must get 307,200: reaching the end is a short count, not an
        // error.
        QCOMPARE(read_all(in.get(), back.data(), size_t(back.size())), ssize_t(data.size()));
        QCOMPARE(back.left(data.size()), data);

        // Cleared so that EBADF below must come from this read and not from an earlier call.
        errno = 0;
        QCOMPARE(read_all(-1, back.data(), 1), ssize_t(-1));
        QCOMPARE(errno, EBADF);
        QVERIFY(!write_all(-1, data.constData(), 1));
        QCOMPARE(errno, EBADF);
    }

    void delete_folder_tree_closes_every_folder()
    {
        QTemporaryDir dir;
        const QString tree = dir.filePath(QStringLiteral("tree"));
        // The branches share parents at several depths, so deletion has to climb back up and enter
        // siblings, which is where a folder could be left open.
        for (const char* leaf : { "a/b/c/d/e.txt", "a/b/f.txt", "g/h/i.txt", "j/k/l/m.txt" }) {
            write_file(tree + QLatin1Char('/') + QLatin1String(leaf), "x");
        }
        const int before = open_descriptor_count();
        QCOMPARE(delete_folder_tree(tree), 0);
        QVERIFY(!QFileInfo::exists(tree));
        QCOMPARE(open_descriptor_count(), before);
        // The tree is gone, so this call must fail, and the failing path may not leave a
        // descriptor open either.
        QVERIFY(delete_folder_tree(tree) != 0);
        QCOMPARE(open_descriptor_count(), before);
    }

    // One descriptor per level would need 2,000 of them; the limit here is 64.
    void delete_folder_tree_of_any_depth()
    {
        QTemporaryDir dir;
        write_file(dir.filePath(QStringLiteral("outside/keep.txt")), "keep");
        const QString tree = dir.filePath(QStringLiteral("deep"));
        QVERIFY(QDir().mkdir(tree));
        // Each level is made relative to its parent's descriptor. 2,000 times "/d" is already
        // 4,000 bytes, close to the 4,096 Linux allows for a path, before the temporary folder's
        // own name is added.
        FileDescriptor level(::open(QFile::encodeName(tree).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        for (int depth = 0; depth < 2000; ++depth) {
            QCOMPARE(::mkdirat(level.get(), "d", 0700), 0);
            // True at depths 0, 250 and so on up to 1750, which gives eight side folders.
            if (depth % 250 == 0) {
                QCOMPARE(::mkdirat(level.get(), "side", 0700), 0); // a folder to come back up to
            }
            // The argument is evaluated before reset() closes the old descriptor, so openat still
            // has the parent to start from.
            level.reset(::openat(level.get(), "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            QVERIFY(level.is_open());
        }
        const QByteArray outside = QFile::encodeName(dir.filePath(QStringLiteral("outside")));
        QCOMPARE(::symlinkat(outside.constData(), level.get(), "link-out"), 0);
        FileDescriptor file(::openat(level.get(), "bottom.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
        QVERIFY(file.is_open());
        // The test's own descriptors are closed first, so they take no share of the 64 allowed
        // below.
        file.reset();
        level.reset();

        rlimit saved{};
        QCOMPARE(::getrlimit(RLIMIT_NOFILE, &saved), 0);
        rlimit low = saved;
        // Lowers only the soft limit. The hard limit stays, so an ordinary process may raise the
        // soft one again afterwards.
        low.rlim_cur = 64;
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &low), 0);
        const int rc = delete_folder_tree(tree);
        // Restored before rc is checked: a failed QCOMPARE returns at once and would leave the low
        // limit to the tests that follow.
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &saved), 0);

        QCOMPARE(rc, 0);
        QVERIFY(!QFileInfo::exists(tree));
        QCOMPARE(read_file(dir.filePath(QStringLiteral("outside/keep.txt"))), QByteArray("keep"));
    }

    void delete_folder_tree_of_missing_folder_fails()
    {
        QTemporaryDir dir;
        QVERIFY(delete_folder_tree(dir.filePath(QStringLiteral("missing"))) != 0);
        // a link to a folder is not a tree: it is left, and so is its target
        write_file(dir.filePath(QStringLiteral("target/x.txt")), "x");
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("target")), dir.filePath(QStringLiteral("lnk"))));
        // Inside a tree a link is removed, but given as the root it is refused.
        QVERIFY(delete_folder_tree(dir.filePath(QStringLiteral("lnk"))) != 0);
        QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("target/x.txt"))));
    }

    void remove_temp_folder_name_test_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("as_symlink");
        QTest::addColumn<bool>("deleted");
        // The name is matched without regard to case, but it must match, and the folder must be a
        // real one: a link is refused even under the right name.
        QTest::newRow("right name") << "Brindle_tempunzip" << false << true;
        QTest::newRow("right name, other case") << "BRINDLE_TEMPUNZIP" << false << true;
        QTest::newRow("another name") << "Brindle_unzipfolder" << false << false;
        QTest::newRow("symlink with the right name") << "Brindle_tempunzip" << true << false;
    }

    void remove_temp_folder_name_test()
    {
        QFETCH(QString, name);
        QFETCH(bool, as_symlink);
        QFETCH(bool, deleted);
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("precious"));
        write_file(target + QStringLiteral("/data.txt"), "keep me");
        const QString folder = dir.filePath(name);
        if (as_symlink) {
            QVERIFY(QFile::link(target, folder));
        } else {
            write_file(folder + QStringLiteral("/sub/file.txt"), "temp");
        }
        app_state().temp_unzip_folder = folder + QLatin1Char('/');
        remove_temp_folder();
        // exists() follows links and is false for a dangling one, so isSymLink() is asked too. The
        // row counts as deleted only when neither a folder nor a link is left.
        QCOMPARE(!QFileInfo(folder).exists() && !QFileInfo(folder).isSymLink(), deleted);
        QVERIFY(QFileInfo::exists(target + QStringLiteral("/data.txt")));
    }

    void temp_folder_routines_are_silent()
    {
        // Nothing is compared here: the test passes when the calls return, first with an empty
        // path and then with paths under /proc, where no folder can be created.
        app_state().temp_unzip_folder = QString();
        remove_temp_folder();
        make_temp_folder();
        app_state().temp_unzip_folder = QStringLiteral("/proc/no/such/Brindle_tempunzip/");
        make_temp_folder();
        remove_temp_folder();
        app_state().last_folder = QStringLiteral("/proc/no/such/Brindle_unzipfolder/");
        make_unzip_folder();
    }
};

BRINDLE_TEST_MAIN(TestFileServices)
#include "test_file_services.moc"
