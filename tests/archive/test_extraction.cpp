// The engine's typed interface: an Extraction asks its caller through typed prompts, and the
// password retry lives inside it.
#include "archive/archive.h"
#include "archive/extraction.h"
#include "common/test_files.h"
#include "common/test_main.h"
#include "common/zip_maker.h"

#include "common/raw_zip.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <deque>

#include <sys/stat.h>

using brindle::test::RawZip;
using brindle::test::read_file;
using brindle::test::write_file;
using brindle::test::ZipMaker;
namespace engine_error = brindle::archive::engine_error;

namespace {

// Answers from a script and records what was asked.
struct ScriptedPrompts final : ExtractionPrompts
{
    // Consumed from the front, one per question; a nullopt element is a scripted refusal, and an
    // exhausted script answers the same.
    std::deque<std::optional<QByteArray>> passwords;
    std::deque<Overwrite> overwrites;
    QList<bool> password_asked; // after_wrong of each question
    // Counts questions, not scripted answers, so a question beyond the end of the script still
    // shows up here.
    int overwrite_asked = 0;
    QStringList errors;
    QStringList warnings;

    // An exhausted script answers no, so an unexpected question leaves the existing file alone
    // instead of replacing it.
    Overwrite overwrite(const QString&) override
    {
        ++overwrite_asked;
        const Overwrite answer = overwrites.empty() ? Overwrite::no : overwrites.front();
        if (!overwrites.empty()) {
            overwrites.pop_front();
        }
        return answer;
    }
    // Records the question before looking for an answer, so password_asked also holds the
    // questions that end in nullopt. Its length is the number of questions, and its values tell
    // whether each followed a failed password.
    std::optional<QByteArray> password(const ArchiveEntry&, const QString&, bool after_wrong) override
    {
        password_asked << after_wrong;
        if (passwords.empty()) {
            return std::nullopt;
        }
        // Copied out before pop_front, which destroys the element at the front.
        std::optional<QByteArray> answer = passwords.front();
        passwords.pop_front();
        return answer;
    }
    // Percentages in the order they arrive; cancel_requested reads the last one, so recording
    // progress also drives the cancelling test.
    QList<int> progress_seen;
    // Once set it stays set, so one report from a wrong thread is enough to fail the check at the
    // end.
    bool progress_off_thread = false; // told on another thread than the test's
    bool cancel_after_first_piece = false;

    // Turns true only once a percentage above 0 has been told. The 0 told at the start of an entry
    // does not count, so the cancel falls in the middle of the data and not before it.
    bool cancel_requested() override
    {
        return cancel_after_first_piece && !progress_seen.isEmpty() && progress_seen.last() > 0;
    }
    void progress(const QString&, int percent) override
    {
        progress_seen << percent;
        progress_off_thread = progress_off_thread || QThread::currentThread() != qApp->thread();
    }
    void error(const QString& text) override { errors << text; }
    void warning(const QString& text) override { warnings << text; }
};

// Every file and folder name below folder, relative to it.
QStringList names_below(const QString& folder)
{
    // Used mainly to prove that nothing was left behind, so the listing must be as wide as
    // possible: Hidden brings in names starting with a dot, System brings in broken links and
    // special files. A folder without contents gives an empty list.
    QStringList names;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        names << QDir(folder).relativeFilePath(it.next());
    }
    // QDirIterator promises no order, so the names are sorted to be comparable with a fixed list.
    names.sort();
    return names;
}

// The mask can be read only by setting a new one, so it is set to 0 and put back at once. It
// belongs to the whole process: call this when no other thread is creating files, or these would
// get their modes unmasked.
mode_t current_umask()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

} // namespace

// Each test builds a ZIP in a temporary folder of its own, opens it as an Archive and compares
// result codes, files on disk and what ScriptedPrompts recorded. The extracting tests also open a
// Destination and pass both to an Extraction that holds the prompts. A slot ending in _data
// supplies rows for the slot of the same name, which runs once per row with fresh objects. Within
// a run one Extraction may serve several entries, and some tests depend on what it keeps between
// them.
class TestExtraction : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // first is the password set before extracting, answers the script for the prompts, and asked
    // the expected after_wrong flag of each question, in order.
    void password_retry_data()
    {
        QTest::addColumn<int>("encryption");
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QList<std::optional<QByteArray>>>("answers");
        QTest::addColumn<int>("code");
        QTest::addColumn<QList<bool>>("asked");

        const auto zipcrypto = int(ZipMaker::Encryption::ZipCrypto);
        const auto aes = int(ZipMaker::Encryption::Aes256);
        using Answers = QList<std::optional<QByteArray>>;
        // No password is set, so the first question comes with after_wrong false; "nope" fails, so
        // the second comes with true, and "right" ends in code 0.
        QTest::newRow("zipcrypto: none, wrong, right")
            << zipcrypto << QByteArray() << Answers{ "nope", "right" } << 0 << QList<bool>{ false, true };
        // The password given beforehand counts as a try: it fails, so the very first question
        // already has after_wrong true.
        QTest::newRow("aes: wrong given, right")
            << aes << QByteArray("nope") << Answers{ "right" } << 0 << QList<bool>{ true };
        // With an empty script a needless question would be answered nullopt, and the entry would
        // end as skipped instead of 0.
        QTest::newRow("aes: right given, nothing asked")
            << aes << QByteArray("right") << Answers{} << 0 << QList<bool>{};
        QTest::newRow("skipped") << zipcrypto << QByteArray() << Answers{ std::nullopt }
                                 << int(engine_error::result_number::skipped) << QList<bool>{ false };
    }

    // Both entries are locked with the same password, and the same Extraction unpacks them one
    // after the other. That shows the retry loop on the first entry and the remembered password on
    // the second.
    void password_retry()
    {
        QFETCH(int, encryption);
        QFETCH(QByteArray, first);
        QFETCH(QList<std::optional<QByteArray>>, answers);
        QFETCH(int, code);
        QFETCH(QList<bool>, asked);
        QTemporaryDir root;
        const QString zip = root.filePath(QStringLiteral("locked.zip"));
        QVERIFY(ZipMaker()
                    .encrypted(QStringLiteral("a.txt"), "secret a", "right", ZipMaker::Encryption(encryption))
                    .encrypted(QStringLiteral("b.txt"), "secret b", "right", ZipMaker::Encryption(encryption))
                    .write(zip));
        std::unique_ptr<Archive> archive = Archive::open(zip).take();
        QVERIFY(archive);
        std::unique_ptr<Destination> dest = Destination::open(root.filePath(QStringLiteral("out"))).take();
        QVERIFY(dest);

        ScriptedPrompts prompts;
        prompts.passwords.assign(answers.begin(), answers.end());
        Extraction extraction(prompts);
        // Two sets of rows pass an empty array here; it counts as no password given, since their
        // first question is expected with after_wrong false.
        extraction.set_password(first);
        QCOMPARE(extraction.extract(*archive, 0, *dest, {}).code(), code);
        QCOMPARE(prompts.password_asked, asked);
        // Neither a wrong password followed by a new question nor a refusal is reported as an
        // error.
        QVERIFY(prompts.errors.isEmpty());
        if (code != 0) {
            QVERIFY(!QFile::exists(root.filePath(QStringLiteral("out/a.txt"))));
            return;
        }
        QCOMPARE(read_file(root.filePath(QStringLiteral("out/a.txt"))), QByteArray("secret a"));
        // the password that worked serves the next entry without a question
        QCOMPARE(extraction.extract(*archive, 1, *dest, {}).code(), 0);
        QCOMPARE(prompts.password_asked, asked);
        QCOMPARE(read_file(root.filePath(QStringLiteral("out/b.txt"))), QByteArray("secret b"));
    }

    // The password passes and the data does not. The result must be a checksum error told once;
    // treating it as a wrong password would ask the user again for a password that was right.
    void damaged_aes_data_is_not_a_wrong_password()
    {
        QTemporaryDir root;
        const QString zip = root.filePath(QStringLiteral("damaged.zip"));
        QVERIFY(ZipMaker()
                    .encrypted(QStringLiteral("s.txt"), QByteArray(400, 's'), "right", ZipMaker::Encryption::Aes128,
                               ZipMaker::Method::Stored)
                    .write(zip));
        QByteArray bytes = read_file(zip);
        // One bit is flipped inside the encrypted data. The 400 stored bytes follow a 30-byte
        // local header, the 5-byte name, an extra field and the salt, so offset 200 falls well
        // within them and leaves the salt and the password check intact.
        bytes[200] = char(bytes[200] ^ 1);
        write_file(zip, bytes);
        std::unique_ptr<Archive> archive = Archive::open(zip).take();
        QVERIFY(archive);

        ScriptedPrompts prompts;
        // The second answer is a spare: a wrongful retry would consume it and leave a second item
        // in password_asked.
        prompts.passwords = { QByteArray("right"), QByteArray("right") };
        Extraction extraction(prompts);
        QCOMPARE(extraction.test(*archive, 0).code(), int(engine_error::crc_error));
        QCOMPARE(prompts.password_asked, QList<bool>{ false }); // asked once, never again
        QCOMPARE(prompts.errors.size(), 1);
    }

    void large_entries_decoded_while_written_data()
    {
        QTest::addColumn<int>("method");
        QTest::addColumn<bool>("damaged");
        QTest::addColumn<int>("code");
        // Enum values travel as int, which QTest columns can hold without registering a type; the
        // test casts them back.
        const auto stored = int(ZipMaker::Method::Stored);
        const auto bzip2 = int(ZipMaker::Method::Bzip2);
        QTest::newRow("stored") << stored << false << int(engine_error::ok);
        QTest::newRow("bzip2") << bzip2 << false << int(engine_error::ok);
        // A changed byte in stored data still decodes and is noticed only by the checksum, hence
        // crc_error. In the bzip2 row the decoder itself rejects the stream, hence data_error.
        QTest::newRow("stored, a byte changed") << stored << true << int(engine_error::crc_error);
        QTest::newRow("bzip2, a byte changed") << bzip2 << true << int(engine_error::data_error);
    }

    // An entry of several pieces is decoded on a second thread while its pieces are written: the
    // file is whole, progress is told in order on the caller's thread, and damage found at any
    // point leaves no file and no temporary.
    void large_entries_decoded_while_written()
    {
        QFETCH(int, method);
        QFETCH(bool, damaged);
        QFETCH(int, code);
        QTemporaryDir root;
        const QString zip = root.filePath(QStringLiteral("large.zip"));
        QByteArray data;
        // The counter is 64-bit on purpose: numbers of about five digits plus a separator take
        // close to 900000 rounds to fill 5 MiB, and 900000 * 7919 is about 7.1 billion, beyond a
        // 32-bit int.
        for (qint64 i = 0; data.size() < 5 * 1024 * 1024 + 77; ++i) {
            data += QByteArray::number(i * 7919 % 100003) + (i % 13 == 0 ? '\n' : ' ');
        }
        QVERIFY(ZipMaker().file(QStringLiteral("large.bin"), data, ZipMaker::Method(method)).write(zip));
        if (damaged) {
            QByteArray bytes = read_file(zip);
            // The first match of the name is in the local header, directly before the data; 9 is
            // the length of "large.bin". Adding a third of the file's size moves well into the
            // data, so for the stored entry, over 5 MiB long, the damage lies past the first
            // megabyte, when pieces have already been written.
            const qsizetype at = bytes.indexOf("large.bin") + 9 + bytes.size() / 3;
            bytes[at] = char(bytes[at] ^ 0x10);
            write_file(zip, bytes);
        }
        std::unique_ptr<Archive> archive = Archive::open(zip).take();
        const QString out = root.filePath(QStringLiteral("out/"));
        std::unique_ptr<Destination> dest = Destination::open(out).take();
        QVERIFY(archive && dest);
        ScriptedPrompts prompts;
        Extraction extraction(prompts);
        QCOMPARE(extraction.extract(*archive, 0, *dest, {}).code(), code);
        QVERIFY(!prompts.progress_off_thread);
        // Equal neighbours are allowed; only a percentage lower than the one before it fails.
        QVERIFY(std::is_sorted(prompts.progress_seen.begin(), prompts.progress_seen.end()));
        if (code == engine_error::ok) {
            QCOMPARE(read_file(out + QStringLiteral("large.bin")), data);
            // The data is five whole megabytes and a tail of at least 77 bytes, which makes 1 + 5
            // + 1 reports.
            QCOMPARE(prompts.progress_seen.size(), 7); // 0, every megabyte, 100
            QCOMPARE(prompts.progress_seen.last(), 100);
            // Counts unpacked bytes. This Extraction has handled one entry only, so the total is
            // that entry's size.
            QCOMPARE(extraction.bytes_done(), quint64(data.size()));
        } else {
            QCOMPARE(names_below(out), QStringList());
            QCOMPARE(prompts.errors.size(), 1);
        }
    }

    // Cancelling in the middle of a large entry stops its decoding thread and keeps nothing.
    void cancelling_a_large_entry()
    {
        QTemporaryDir root;
        const QString zip = root.filePath(QStringLiteral("large.zip"));
        // Nine megabytes are several pieces, so plenty of the entry is still to come when the
        // first percentage above 0 triggers the cancel.
        QVERIFY(ZipMaker()
                    .file(QStringLiteral("large.bin"), QByteArray(9 * 1024 * 1024, 'x'), ZipMaker::Method::Stored)
                    .write(zip));
        std::unique_ptr<Archive> archive = Archive::open(zip).take();
        const QString out = root.filePath(QStringLiteral("out/"));
        std::unique_ptr<Destination> dest = Destination::open(out).take();
        QVERIFY(archive && dest);
        ScriptedPrompts prompts;
        prompts.cancel_after_first_piece = true;
        Extraction extraction(prompts);
        QCOMPARE(extraction.extract(*archive, 0, *dest, {}).code(), engine_error::result_number::stopped);
        QCOMPARE(names_below(out), QStringList());
        // Proves that the stop came before the whole entry was through, and not merely that the
        // finished file was removed.
        QVERIFY(extraction.bytes_done() < quint64(9 * 1024 * 1024));
    }

    // left is the expected content of a.txt afterwards; it is empty for the folder, where there is
    // no file to read.
    void small_file_over_what_is_there_data()
    {
        QTest::addColumn<QString>("there"); // file, folder or link
        QTest::addColumn<bool>("overwrite");
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("left");
        const auto yes = int(ExtractionPrompts::Overwrite::yes);
        const auto no = int(ExtractionPrompts::Overwrite::no);
        // In the rows with overwrite set the scripted answer is no, so a question asked in spite
        // of the option would end as skipped and fail the row.
        QTest::newRow("file, overwrite") << "file" << true << no << int(engine_error::ok) << QByteArray("new");
        QTest::newRow("file, asked: yes") << "file" << false << yes << int(engine_error::ok) << QByteArray("new");
        QTest::newRow("file, asked: no") << "file" << false << no << int(engine_error::result_number::skipped)
                                         << QByteArray("old");
        QTest::newRow("link, overwrite: the link replaced, never followed")
            << "link" << true << no << int(engine_error::ok) << QByteArray("new");
        // Permission to overwrite covers files and links but not folders: this ends in an error,
        // and the folder stays.
        QTest::newRow("folder, overwrite")
            << "folder" << true << no << int(engine_error::folder_in_the_way) << QByteArray();
    }

    // A small file is made unnamed and given its name at the end: over a file, a link or a
    // folder already there it does as a named temporary would, and leaves no temporary behind.
    void small_file_over_what_is_there()
    {
        QFETCH(QString, there);
        QFETCH(bool, overwrite);
        QFETCH(int, answer);
        QFETCH(int, code);
        QFETCH(QByteArray, left);
        QTemporaryDir root;
        const QString zip = root.filePath(QStringLiteral("small.zip"));
        QVERIFY(ZipMaker().file(QStringLiteral("a.txt"), "new").write(zip));
        const QString out = root.filePath(QStringLiteral("out/"));
        const QString target = out + QStringLiteral("a.txt");
        const QString outside = root.filePath(QStringLiteral("outside.txt"));
        // The link in the "link" row points here. Writing through the link instead of replacing it
        // would change this file, which is checked after the extraction.
        write_file(outside, "outside");
        QVERIFY(QDir().mkpath(out));
        if (there == QLatin1String("file")) {
            write_file(target, "old");
        } else if (there == QLatin1String("link")) {
            QVERIFY(QFile::link(outside, target));
        } else {
            QVERIFY(QDir().mkpath(target));
        }
        std::unique_ptr<Archive> archive = Archive::open(zip).take();
        std::unique_ptr<Destination> dest = Destination::open(out).take();
        QVERIFY(archive && dest);
        ScriptedPrompts prompts;
        prompts.overwrites = { ExtractionPrompts::Overwrite(answer) };
        Extraction extraction(prompts);
        Extraction::Options options;
        options.overwrite = overwrite;
        QCOMPARE(extraction.extract(*archive, 0, *dest, options).code(), code);
        QCOMPARE(read_file(outside), QByteArray("outside"));
        // isDir follows links, but the link leads to a plain file, so only the folder row expects
        // true.
        QCOMPARE(QFileInfo(target).isDir(), there == QLatin1String("folder"));
        if (!left.isEmpty()) {
            // Wherever the new content was written, the target must be a file of its own and no
            // longer a link. Reading the content alone would not show this, as read_file could go
            // through the link.
            QVERIFY(!QFileInfo(target).isSymLink() || left == "old");
            QCOMPARE(read_file(target), left);
        }
        QCOMPARE(names_below(out), QStringList{ "a.txt" }); // and no temporary
    }

    // One Extraction is asked three times and gets no, cancel and yes. An answer holds for one
    // question only: after the cancel the same entry can be extracted again, asks again, and is
    // then written.
    void overwrite_answers()
    {
        QTemporaryDir root;
        const QString zip = root.filePath(QStringLiteral("plain.zip"));
        QVERIFY(ZipMaker().file(QStringLiteral("a.txt"), "new a").file(QStringLiteral("b.txt"), "new b").write(zip));
        const QString out = root.filePath(QStringLiteral("out/"));
        write_file(out + QStringLiteral("a.txt"), "old a");
        write_file(out + QStringLiteral("b.txt"), "old b");
        std::unique_ptr<Archive> archive = Archive::open(zip).take();
        std::unique_ptr<Destination> dest = Destination::open(out).take();
        QVERIFY(archive && dest);

        ScriptedPrompts prompts;
        prompts.overwrites = { ExtractionPrompts::Overwrite::no, ExtractionPrompts::Overwrite::cancel,
                               ExtractionPrompts::Overwrite::yes };
        Extraction extraction(prompts);
        QCOMPARE(extraction.extract(*archive, 0, *dest, {}).code(), engine_error::result_number::skipped);
        QCOMPARE(extraction.extract(*archive, 1, *dest, {}).code(), engine_error::result_number::stopped);
        QCOMPARE(read_file(out + QStringLiteral("a.txt")), QByteArray("old a"));
        QCOMPARE(read_file(out + QStringLiteral("b.txt")), QByteArray("old b"));
        QCOMPARE(extraction.extract(*archive, 1, *dest, {}).code(), int(engine_error::ok));
        QCOMPARE(read_file(out + QStringLiteral("b.txt")), QByteArray("new b"));
        // Names the file on disk that was just written, not the name stored in the archive.
        QCOMPARE(extraction.written_path(), out + QStringLiteral("b.txt"));
        // Three calls, three questions: no answer was remembered for the next call.
        QCOMPARE(prompts.overwrite_asked, 3);
    }

    // A control character in a stored name never reaches the name on disk; the windows are told
    // of the new name as the command line is.
    void control_characters_in_names()
    {
        QTemporaryDir root;
        const QString zip = root.filePath(QStringLiteral("control.zip"));
        // The length 8 keeps the NUL inside the name: three letters, NUL, three letters, tab.
        // Without a length the array would end at the NUL.
        QVERIFY(RawZip()
                    .file(QByteArray("new\nline.txt"), "n")
                    .file(QByteArray("esc\x1b[31m/bell\x07"), "b")
                    .file(QByteArray("del\x7f\r", 5), "d")
                    .file(QByteArray("nul\0tab\t", 8), "z")
                    .file(QByteArray("fine.txt"), "f")
                    .write(zip));
        std::unique_ptr<Archive> archive = Archive::open(zip).take();
        const QString out = root.filePath(QStringLiteral("out/"));
        std::unique_ptr<Destination> dest = Destination::open(out).take();
        QVERIFY(archive && dest);
        ScriptedPrompts prompts;
        Extraction extraction(prompts);
        for (qint64 i = 0; i < archive->count(); ++i) {
            QCOMPARE(extraction.extract(*archive, i, *dest, {}).code(), int(engine_error::ok));
        }
        // Each control character becomes one underscore, so "del" followed by two of them gives
        // "del__". The slash still separates, so five entries give six names, the folder
        // "esc_[31m" among them.
        QCOMPARE(names_below(out),
                 (QStringList{ "del__", "esc_[31m", "esc_[31m/bell_", "fine.txt", "new_line.txt", "nul_tab_" }));
        QCOMPARE(read_file(out + QStringLiteral("nul_tab_")), QByteArray("z"));
        // Four of the five names had to change; fine.txt is written without a warning.
        QCOMPARE(prompts.warnings.size(), 4);
        // The warning starts with the stored name as it is, line break included, and ends with the
        // name used on disk.
        QVERIFY2(prompts.warnings[0].startsWith(QStringLiteral("new\nline.txt: ")), qPrintable(prompts.warnings[0]));
        QVERIFY(prompts.warnings[0].endsWith(QStringLiteral("new_line.txt")));
        QVERIFY(prompts.errors.isEmpty());
    }

    void folder_attributes_after_contents_data()
    {
        QTest::addColumn<bool>("folder_times");
        QTest::newRow("times and modes") << true;
        QTest::newRow("modes only") << false;
    }

    // Folders made for folder entries get the archive's time and mode once their contents are
    // in (a time set earlier would be undone by the files written into the folder), with the
    // umask applied and never the set-user-ID, set-group-ID or sticky bit; a folder that was
    // there keeps its own.
    void folder_attributes_after_contents()
    {
        QFETCH(bool, folder_times);
        QTemporaryDir root;
        const QString zip = root.filePath(QStringLiteral("folders.zip"));
        RawZip raw;
        // Without the folder type bits these modes are 02500 (set-group-ID) and 01777 (sticky).
        // 0500 also denies the owner writing, so setting it at once would keep an ordinary user
        // from creating inner/ inside; it has to wait.
        raw.add({ .name = "locked/", .unix_mode = 042500 });
        raw.add({ .name = "locked/inner/", .unix_mode = 041777 });
        raw.file("locked/inner/f.txt", "inside");
        raw.add({ .name = "existing/", .unix_mode = 040700 });
        raw.file("existing/g.txt", "g");
        QVERIFY(raw.write(zip));
        const QString out = root.filePath(QStringLiteral("out/"));
        QVERIFY(QDir().mkpath(out + QStringLiteral("existing")));
        // An explicit chmod makes the starting mode independent of the umask, and 0755 differs
        // from the archive's 0700, so a mode wrongly applied would show.
        QCOMPARE(::chmod(QFile::encodeName(out + QStringLiteral("existing")).constData(), 0755), 0);
        std::unique_ptr<Archive> archive = Archive::open(zip).take();
        std::unique_ptr<Destination> dest = Destination::open(out).take();
        QVERIFY(archive && dest);
        ScriptedPrompts prompts;
        Extraction extraction(prompts);
        Extraction::Options options;
        options.folder_times = folder_times;
        for (qint64 i = 0; i < archive->count(); ++i) {
            QCOMPARE(extraction.extract(*archive, i, *dest, options).code(), int(engine_error::ok));
        }
        // The folders are looked at only after the Destination is gone, when nothing more can be
        // written into them or set on them.
        dest.reset();

        // No entry above is given a time of its own, so the first entry's time serves for both new
        // folders.
        const qint64 stored_time = archive->entry(0).mtime;
        // The struct starts zeroed, so a stat that fails gives mode 0 and time 0 and not leftover
        // memory.
        const auto stat_of = [&](const QString& name) {
            struct stat st
            {
            };
            ::stat(QFile::encodeName(out + name).constData(), &st);
            return st;
        };
        const mode_t mask = current_umask();
        // Masking with 07777 keeps the three special bits in the comparison, so a surviving
        // set-group-ID or sticky bit fails it. With a umask of 022 the expected modes are 0500 and
        // 0755.
        QCOMPARE(stat_of(QStringLiteral("locked")).st_mode & 07777, 0500 & ~mask);
        QCOMPARE(stat_of(QStringLiteral("locked/inner")).st_mode & 07777, 0777 & ~mask);
        QCOMPARE(stat_of(QStringLiteral("existing")).st_mode & 07777, mode_t(0755));
        for (const QString& folder : { QStringLiteral("locked"), QStringLiteral("locked/inner") }) {
            // Compares two truths: with folder_times the time must match the archive's, and
            // without it the time must differ, which shows that the option really holds it back.
            QCOMPARE(qint64(stat_of(folder).st_mtim.tv_sec) == stored_time, folder_times);
        }
        QVERIFY(qint64(stat_of(QStringLiteral("existing")).st_mtim.tv_sec) != stored_time);
        QCOMPARE(read_file(out + QStringLiteral("locked/inner/f.txt")), QByteArray("inside"));
    }

    // Testing tells of every way an entry's records disagree, even when its data is intact.
    void test_warns_of_disagreeing_records()
    {
        QTemporaryDir root;
        const QString zip = root.filePath(QStringLiteral("disagreeing.zip"));
        // The field is the id "UT", a little-endian size of 28 00, which is 40, and then only five
        // bytes. The literal is split after \x01 because a hex escape takes every hex digit that
        // follows and would swallow "abcd".
        const QByteArray overrun = QByteArray("UT\x28\x00", 4)
            + QByteArray("\x01"
                         "abcd"); // 40 stated, 5 there
        RawZip raw;
        raw.add({ .name = "local-extra.txt", .data = "a", .local_extra = overrun });
        raw.add({ .name = "local-name.txt", .data = "b", .local_name = QByteArray("LOCAL-NAME.txt") });
        raw.add({ .name = "both-extras.txt", .data = "c", .extra = overrun });
        raw.add({ .name = "local-method.txt", .data = "d", .method = 0 });
        raw.file("clean.txt", "e");
        // Taken as bytes so that one header can be patched. The name first appears in the local
        // header, right after its 30 fixed bytes, and the method sits at offset 8 of those; hence
        // minus 30 plus 8. The directory, further back, keeps its 0.
        QByteArray bytes = raw.bytes();
        // the local header of local-method.txt says Deflate where the directory says Stored
        bytes[bytes.indexOf("local-method.txt") - 30 + 8] = 8;
        write_file(zip, bytes);
        std::unique_ptr<Archive> archive = Archive::open(zip).take();
        QVERIFY(archive);
        ScriptedPrompts prompts;
        Extraction extraction(prompts);
        QList<int> warnings_per_entry;
        for (qint64 i = 0; i < archive->count(); ++i) {
            // The warnings pile up over all entries, so the count before each test marks where
            // this entry's own begin.
            const qsizetype before = prompts.warnings.size();
            // Each entry still tests as ok: a disagreement is a warning and does not make the
            // entry fail.
            QCOMPARE(extraction.test(*archive, i).code(), int(engine_error::ok));
            warnings_per_entry << int(prompts.warnings.size() - before);
            for (qsizetype w = before; w < prompts.warnings.size(); ++w) {
                QVERIFY2(prompts.warnings[w].startsWith(archive->entry(i).name + QStringLiteral(": ")),
                         qPrintable(prompts.warnings[w]));
            }
        }
        QCOMPARE(warnings_per_entry, (QList<int>{ 1, 1, 2, 1, 0 }));
        QVERIFY(prompts.warnings[0].contains(QStringLiteral("extra field in the local header")));
        QVERIFY(prompts.warnings[1].contains(QStringLiteral("another name")));
        // The counts 1, 1, 2, 1 place the third entry's warnings at 2 and 3, so index 4 is the one
        // for local-method.txt.
        QVERIFY(prompts.warnings[4].contains(QStringLiteral("disagrees")));
        QVERIFY(prompts.errors.isEmpty());
    }

    // host is the system the entry claims to come from, 0 for MS-DOS and 3 for Unix. dos and other
    // are the code pages given by the caller, of which dos serves host 0 and other serves host 3.
    void names_in_a_code_page_data()
    {
        QTest::addColumn<int>("host");
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<int>("flags");
        QTest::addColumn<QByteArray>("dos");
        QTest::addColumn<QByteArray>("other");
        QTest::addColumn<QString>("name");
        // The same Russian word in two code pages, so that rows of different hosts can expect one
        // and the same name.
        const QByteArray cp866("\x8f\xe0\xa8\xa2\xa5\xe2");
        const QByteArray cp1251("\xcf\xf0\xe8\xe2\xe5\xf2");
        const QString russian = QStringLiteral("\u041f\u0440\u0438\u0432\u0435\u0442");
        // What the CP866 bytes give when read as CP437: 0x8f becomes U+00C5, 0xe0 becomes U+03B1,
        // and so on.
        const QString cp437_reading = QStringLiteral("\u00c5\u03b1\u00bf\u00f3\u00d1\u0393");
        QTest::newRow("ms-dos, its code page given")
            << 0 << cp866 << 0 << QByteArray("CP866") << QByteArray() << russian;
        QTest::newRow("ms-dos, none given: judged") << 0 << cp866 << 0 << QByteArray() << QByteArray() << russian;
        QTest::newRow("unix, its code page given")
            << 3 << cp1251 << 0 << QByteArray() << QByteArray("CP1251") << russian;
        // A code page meant for MS-DOS entries must not be applied to a Unix one; the name is then
        // judged from its bytes, as if none had been given.
        QTest::newRow("unix, only the dos one given: judged")
            << 3 << cp1251 << 0 << QByteArray("CP866") << QByteArray() << russian;
        // Flag 0x800 marks the name as UTF-8, so the given code page is ignored.
        QTest::newRow("utf-8 flag wins") << 0 << russian.toUtf8() << 0x800 << QByteArray("CP866") << QByteArray()
                                         << russian;
        // ASCII has no bytes above 0x7f, so the conversion fails. The fallback is then CP437 and
        // not the judging used when no code page is given, which would have found the Russian
        // word.
        QTest::newRow("not valid in the code page")
            << 0 << cp866 << 0 << QByteArray("ASCII") << QByteArray() << cp437_reading;
        QTest::newRow("unknown code page")
            << 0 << cp866 << 0 << QByteArray("NO-SUCH-SET") << QByteArray() << cp437_reading;
    }

    void names_in_a_code_page()
    {
        QFETCH(int, host);
        QFETCH(QByteArray, stored);
        QFETCH(int, flags);
        QFETCH(QByteArray, dos);
        QFETCH(QByteArray, other);
        QFETCH(QString, name);
        QTemporaryDir root;
        const QString zip = root.filePath(QStringLiteral("names.zip"));
        QVERIFY(RawZip().add({ .name = stored, .data = "x", .host = host, .flags = flags }).write(zip));
        // The code pages are handed over on opening, and the name is read from the entry list
        // without extracting anything.
        std::unique_ptr<Archive> archive = Archive::open(QFile::encodeName(zip), { dos, other }).take();
        QVERIFY(archive);
        QCOMPARE(archive->entry(0).name, name);
    }
};

BRINDLE_TEST_MAIN(TestExtraction)
#include "test_extraction.moc"
