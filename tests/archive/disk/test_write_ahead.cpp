// Small files written ahead of their turn on a second thread: what the caller sees and what is
// left on disk are the same as when every entry is done in its turn.
#include "archive/archive.h"
#include "archive/extraction.h"
#include "common/test_files.h"
#include "common/test_main.h"
#include "common/zip_maker.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <numeric>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using brindle::test::read_file;
using brindle::test::write_file;
using brindle::test::ZipMaker;
namespace engine_error = brindle::archive::engine_error;

namespace {

// How long each progress report keeps the caller: with a slow caller the worker runs as far
// ahead as it may.
int progress_delay_us = 0;

// Writes down everything the extraction tells and asks, in order; says yes when asked, and
// asks to cancel once cancel_after entries have started.
struct RecordingPrompts final : ExtractionPrompts
{
    QString out; // the destination, left out of what is written down
    int cancel_after = -1;
    QString cancel_in; // or cancel once this entry is half done
    int started = 0;
    bool half_done = false;
    QStringList told;

    Overwrite overwrite(const QString& question) override
    {
        told << QStringLiteral("asked: ") + QString(question).replace(out, QStringLiteral("OUT/"));
        return Overwrite::yes;
    }
    std::optional<QByteArray> password(const ArchiveEntry&, const QString&, bool) override { return std::nullopt; }
    bool cancel_requested() override { return (cancel_after >= 0 && started > cancel_after) || half_done; }
    void progress(const QString& name, int percent) override
    {
        started += percent == 0 ? 1 : 0;
        half_done = half_done || (name == cancel_in && percent >= 50);
        told << QStringLiteral("%1 %2%").arg(name).arg(percent);
        if (progress_delay_us > 0) {
            ::usleep(useconds_t(progress_delay_us));
        }
    }
    void error(const QString& text) override { told << QStringLiteral("error: ") + text; }
    void warning(const QString& text) override { told << QStringLiteral("warning: ") + text; }
};

// Name, kind, size, mode, time and contents of everything below folder, one line each.
QStringList tree(const QString& folder)
{
    QStringList lines;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st
        {
        };
        ::lstat(QFile::encodeName(path).constData(), &st);
        QString line = QStringLiteral("%1 %2").arg(QDir(folder).relativeFilePath(path)).arg(st.st_mode, 0, 8);
        if (S_ISREG(st.st_mode)) {
            line += QStringLiteral(" %1 %2").arg(st.st_mtim.tv_sec).arg(qHash(read_file(path)));
        } else if (S_ISLNK(st.st_mode)) {
            char target[256] = {};
            ::readlink(QFile::encodeName(path).constData(), target, sizeof target - 1);
            line += QStringLiteral(" -> ") + QString::fromUtf8(target);
        }
        lines << line;
    }
    lines.sort();
    return lines;
}

ZipMaker::Entry file_entry(const QString& name, const QByteArray& data, ZipMaker::Method method, int minute)
{
    ZipMaker::Entry entry;
    entry.name = name;
    entry.data = data;
    entry.method = method;
    entry.unix_mode = 0100000 | (minute % 2 == 0 ? 0644 : 0600);
    entry.mtime = QDateTime(QDate(2024, 5, 17), QTime(12, minute % 60), Qt::UTC);
    return entry;
}

// Small files in folders made by folder entries and by the files themselves, with entries that
// cannot be written ahead in between: a damaged one, one large enough to be streamed, a link, a
// name used twice, a name that must change to stay inside, and one that reports its progress.
QString make_archive(const QString& folder)
{
    using Method = ZipMaker::Method;
    ZipMaker maker;
    maker.dir(QStringLiteral("d/"));
    for (int i = 0; i < 60; ++i) {
        const QByteArray text = QByteArray("file ") + QByteArray::number(i) + QByteArray(i * 37, char('a' + i % 26));
        const QString name = QStringLiteral("%1/f%2.txt").arg(i < 30 ? "d" : "e/sub").arg(i);
        maker.add(file_entry(name, text, i % 3 == 0 ? Method::Stored : Method::Deflated, i));
        if (i == 10) {
            maker.add(file_entry(QStringLiteral("damaged.txt"), "DAMAGED-CONTENT-HERE", Method::Stored, 1));
            maker.add(file_entry(QStringLiteral("big.bin"), QByteArray(300 << 10, 'b'), Method::Stored, 2));
            // a file, then a folder of the same name
            maker.add(file_entry(QStringLiteral("clash"), "a file", Method::Stored, 3));
            maker.add(file_entry(QStringLiteral("clash/inside.txt"), "refused", Method::Stored, 4));
        }
        if (i == 20) {
            maker.symlink(QStringLiteral("d/link"), "f1.txt");
            maker.add(file_entry(QStringLiteral("d/fX.txt"), "the second d/f3.txt", Method::Deflated, 3));
            maker.add(file_entry(QStringLiteral("../up.txt"), "up", Method::Deflated, 4));
            maker.add(file_entry(QStringLiteral("e/large.txt"), QByteArray(3 << 20, 'l'), Method::Deflated, 5));
            maker.add(file_entry(QStringLiteral("e/photo.jpg"), QByteArray(2500 << 10, 'p'), Method::Stored, 6));
            // large enough to be written ahead while the caller is on the one before
            maker.add(file_entry(QStringLiteral("e/video.bin"), QByteArray(9 << 20, 'v'), Method::Stored, 7));
            QByteArray log;
            for (int line = 0; log.size() < (12 << 20); ++line) {
                log += "line " + QByteArray::number(line) + " of a long log\n";
            }
            maker.add(file_entry(QStringLiteral("e/log.txt"), log, Method::Deflated, 8));
        }
    }
    const QString zip = folder + QStringLiteral("/mixed.zip");
    if (!maker.write(zip)) {
        return {};
    }
    // A name used twice, which the maker would not write; and damaged data.
    QByteArray bytes = read_file(zip).replace("d/fX.txt", "d/f3.txt");
    const qsizetype damaged = bytes.indexOf("DAMAGED-CONTENT-HERE");
    bytes[damaged] = 'X';
    write_file(zip, bytes);
    return zip;
}

struct Outcome
{
    QStringList told;
    QList<int> codes;
    QStringList tree;
};

Outcome extract_all(const QString& zip, const QString& out, bool ahead, bool overwrite, int cancel_after,
                    const QString& cancel_in)
{
    std::unique_ptr<Archive> archive = Archive::open(zip).take();
    std::unique_ptr<Destination> dest = Destination::open(out).take();
    if (!archive || !dest) {
        return {};
    }
    RecordingPrompts prompts;
    prompts.out = out;
    prompts.cancel_after = cancel_after;
    prompts.cancel_in = cancel_in;
    Outcome outcome;
    {
        Extraction extraction(prompts);
        std::vector<qint64> order(size_t(archive->count()));
        std::iota(order.begin(), order.end(), 0);
        if (ahead) {
            extraction.expect(order);
        }
        Extraction::Options options;
        options.overwrite = overwrite;
        for (const qint64 index : order) {
            const int code = extraction.extract(*archive, index, *dest, options).code();
            outcome.codes << code;
            if (code == engine_error::result_number::stopped) {
                break;
            }
        }
    }
    dest.reset();
    outcome.told = prompts.told;
    outcome.tree = tree(out);
    return outcome;
}

} // namespace

class TestWriteAhead : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void same_as_in_turn_data()
    {
        QTest::addColumn<bool>("overwrite");
        QTest::addColumn<int>("cancel_after");
        QTest::addColumn<QString>("cancel_in");
        QTest::newRow("overwriting") << true << -1 << QString();
        QTest::newRow("asking") << false << -1 << QString();
        QTest::newRow("cancelled part way") << true << 25 << QString();
        QTest::newRow("cancelled in a large file") << true << -1 << QStringLiteral("e/log.txt");
        // while the caller writes the large file after it
        QTest::newRow("cancelled in the large file before") << true << -1 << QStringLiteral("e/video.bin");
    }

    void same_as_in_turn()
    {
        QFETCH(bool, overwrite);
        QFETCH(int, cancel_after);
        QFETCH(QString, cancel_in);
        QTemporaryDir root;
        const QString zip = make_archive(root.path());
        QVERIFY(!zip.isEmpty());
        const Outcome in_turn
            = extract_all(zip, root.filePath(QStringLiteral("in_turn/")), false, overwrite, cancel_after, cancel_in);
        const Outcome ahead
            = extract_all(zip, root.filePath(QStringLiteral("ahead/")), true, overwrite, cancel_after, cancel_in);
        QVERIFY(in_turn.tree.size() > 20);
        QCOMPARE(ahead.codes, in_turn.codes);
        QCOMPARE(ahead.told, in_turn.told);
        // Cut short too: the folders made for the entries written ahead and never reached go again.
        QCOMPARE(ahead.tree, in_turn.tree);
        // the cases that make it a fair comparison did happen
        const QString told = in_turn.told.join(QLatin1Char('\n'));
        QVERIFY(told.contains(QLatin1String("error: damaged.txt")));
        QVERIFY(told.contains(QLatin1String("error: clash/inside.txt")));
        const bool whole = cancel_after < 0 && cancel_in.isEmpty();
        QVERIFY(told.contains(QLatin1String("e/large.txt 100%")) || cancel_after >= 0);
        QVERIFY(told.contains(QLatin1String("e/photo.jpg 81%")) || cancel_after >= 0); // 2 of 2.5 MB
        QCOMPARE(told.contains(QLatin1String("e/log.txt 100%")), whole);
        QCOMPARE(told.contains(QLatin1String("e/video.bin 100%")), whole || cancel_in == QLatin1String("e/log.txt"));
        QCOMPARE(in_turn.codes.last() == int(engine_error::result_number::stopped), !whole);
        QCOMPARE(told.contains(QLatin1String("asked: OUT/d/f3.txt")), !overwrite && whole);
    }

    // Jobs the caller passes over (it was told of entries it then does not extract) leave
    // nothing, and the entries it does extract come out right.
    void entries_passed_over()
    {
        QTemporaryDir root;
        const QString zip = make_archive(root.path());
        QVERIFY(!zip.isEmpty());
        const QString out = root.filePath(QStringLiteral("out/"));
        std::unique_ptr<Archive> archive = Archive::open(zip).take();
        std::unique_ptr<Destination> dest = Destination::open(out).take();
        QVERIFY(archive && dest);
        RecordingPrompts prompts;
        Extraction extraction(prompts);
        std::vector<qint64> order(size_t(archive->count()));
        std::iota(order.begin(), order.end(), 0);
        extraction.expect(order);
        QStringList expected;
        for (const qint64 index : order) {
            if (index % 4 != 0) {
                continue;
            }
            const ArchiveEntry& entry = archive->entry(index);
            const int code = extraction.extract(*archive, index, *dest, {}).code();
            if (code == engine_error::ok && !entry.is_directory && !entry.is_symlink) {
                expected << Extraction::target_relative_path(entry, {});
                QCOMPARE(read_file(out + expected.last()).size(), qsizetype(entry.size));
            }
        }
        extraction.expect({});
        dest.reset();
        QStringList files;
        for (const QString& line : tree(out)) {
            if (line.split(QLatin1Char(' ')).value(1).startsWith(QLatin1String("100"))) {
                files << line.section(QLatin1Char(' '), 0, 0);
            }
        }
        expected.sort();
        QCOMPARE(files, expected);
    }

    // A run stopped in a large first entry leaves no folder for the entries after it, which the
    // worker made folders for: only the folder that was there before, and the listed folder that
    // was reached, stay.
    void stopped_run_leaves_no_folders_made_ahead()
    {
        QTemporaryDir root;
        ZipMaker maker;
        maker.dir(QStringLiteral("listed/"));
        maker.add(file_entry(QStringLiteral("big.bin"), QByteArray(6 << 20, 'b'), ZipMaker::Method::Stored, 0));
        for (int i = 0; i < 200; ++i) {
            maker.add(file_entry(QStringLiteral("d%1/sub/f.txt").arg(i), QByteArray::number(i),
                                 ZipMaker::Method::Deflated, i));
        }
        const QString zip = root.filePath(QStringLiteral("first_large.zip"));
        QVERIFY(maker.write(zip));
        const QString out = root.filePath(QStringLiteral("out/"));
        QVERIFY(QDir().mkpath(out + QStringLiteral("d7/sub")));
        const Outcome stopped = extract_all(zip, out, true, true, -1, QStringLiteral("big.bin"));
        QCOMPARE(stopped.codes, (QList<int>{ 0, engine_error::result_number::stopped }));
        QStringList names;
        for (const QString& line : stopped.tree) {
            names << line.section(QLatin1Char(' '), 0, 0);
        }
        QCOMPARE(names, (QStringList{ "d7", "d7/sub", "listed" }));
    }

    // Short of descriptors half way (the limit lowered to one free descriptor while the worker
    // holds files and folders ahead), the run lets go of what the worker holds and does the rest
    // in turn: every entry comes out, and no error is told.
    void short_of_descriptors_half_way()
    {
        QTemporaryDir root;
        ZipMaker maker;
        for (int i = 0; i < 400; ++i) {
            maker.add(file_entry(QStringLiteral("d%1/f%2.txt").arg(i % 40).arg(i), QByteArray::number(i),
                                 ZipMaker::Method::Deflated, i));
        }
        const QString zip = root.filePath(QStringLiteral("spread.zip"));
        QVERIFY(maker.write(zip));
        const QString out = root.filePath(QStringLiteral("out/"));
        const Outcome in_turn = extract_all(zip, root.filePath(QStringLiteral("in_turn/")), false, true, -1, {});
        std::unique_ptr<Archive> archive = Archive::open(zip).take();
        std::unique_ptr<Destination> dest = Destination::open(out).take();
        QVERIFY(archive && dest);
        RecordingPrompts prompts;
        prompts.out = out;
        rlimit before{};
        QCOMPARE(::getrlimit(RLIMIT_NOFILE, &before), 0);
        QList<int> codes;
        {
            Extraction extraction(prompts);
            std::vector<qint64> order(size_t(archive->count()));
            std::iota(order.begin(), order.end(), 0);
            extraction.expect(order);
            Extraction::Options options;
            options.overwrite = true;
            for (const qint64 index : order) {
                if (index == 20) {
                    const int free_now = ::dup(0); // the lowest free descriptor
                    ::close(free_now);
                    rlimit low = before;
                    low.rlim_cur = rlim_t(free_now + 1);
                    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &low), 0);
                }
                codes << extraction.extract(*archive, index, *dest, options).code();
            }
        }
        ::setrlimit(RLIMIT_NOFILE, &before);
        dest.reset();
        QCOMPARE(codes, in_turn.codes);
        // The entry tried again is announced again: the same lines otherwise.
        QStringList told = prompts.told;
        told.erase(std::unique(told.begin(), told.end()), told.end());
        QCOMPARE(told, in_turn.told);
        QVERIFY(prompts.told.size() > told.size()); // it did run short
        QCOMPARE(tree(out), in_turn.tree);
    }

    // Under a low limit on open files, with the files spread over more folders than the
    // destination keeps open and a caller slow enough for the worker to run as far ahead as it
    // may, every entry still comes out (what is kept open for the entries ahead stays within the
    // limit), the same as in turn.
    void few_open_files()
    {
        QTemporaryDir root;
        ZipMaker maker;
        for (int i = 0; i < 1200; ++i) {
            maker.add(file_entry(QStringLiteral("d%1/f%2.txt").arg(i % 60).arg(i), QByteArray::number(i),
                                 i % 2 == 0 ? ZipMaker::Method::Stored : ZipMaker::Method::Deflated, i));
        }
        const QString zip = root.filePath(QStringLiteral("spread.zip"));
        QVERIFY(maker.write(zip));
        rlimit before{};
        QCOMPARE(::getrlimit(RLIMIT_NOFILE, &before), 0);
        rlimit low = before;
        low.rlim_cur = std::min<rlim_t>(before.rlim_max, 160);
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &low), 0);
        progress_delay_us = 100;
        const Outcome in_turn = extract_all(zip, root.filePath(QStringLiteral("in_turn/")), false, true, -1, {});
        const Outcome ahead = extract_all(zip, root.filePath(QStringLiteral("ahead/")), true, true, -1, {});
        progress_delay_us = 0;
        ::setrlimit(RLIMIT_NOFILE, &before);
        QVERIFY(std::all_of(ahead.codes.begin(), ahead.codes.end(), [](int code) { return code == 0; }));
        QCOMPARE(ahead.codes.size(), 1200);
        QCOMPARE(ahead.told, in_turn.told);
        QCOMPARE(ahead.tree, in_turn.tree);
    }
};

BRINDLE_TEST_MAIN(TestWriteAhead)
#include "test_write_ahead.moc"
