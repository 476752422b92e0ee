// Every archive of the shared corpus lists and extracts as its manifest says, or fails the way
// it expects. The expectations come from manifest.json; the few places where this engine
// deliberately answers otherwise are listed in `deviations` with the reason.
#include "archive/engine_probe.h"
#include "archive/facade/unzip_engine.h"
#include "archive/zip/compression_methods.h"
#include "common/raw_zip.h"
#include "common/test_files.h"
#include "common/test_main.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <unistd.h>

using brindle::test::EngineProbe;

using brindle::test::read_file;
using brindle::test::write_file;

namespace {

constexpr int any_error = -2; // some failure, which one does not matter
constexpr int unreadable = -3; // the archive cannot be listed at all
constexpr int recovered = -4; // no usable directory: the entries its local headers delimit are recovered

struct Deviation
{
    const char* archive;
    const char* entry; // nullptr: the whole archive (code unreadable, or every entry's code)
    int code;
    const char* reason;
};

// Where the engine's answer differs from what the manifest's own facts and expectation imply.
const Deviation deviations[] = {
    { "long-name.zip", "*", 27, "a name longer than the file system allows" },
    { "filename_empty.zip", "", 26, "an empty name cannot be created" },
    { "dupdir.zip", "a/b/", 33, "the file a/b extracted just before is in the way" },
    { "dupdir.zip", "a/b/c", 33, "the file a/b extracted before is in the way" },
    { "test_symlink_dotdot.zip", "traildot", 25, "backs out of a folder that is not there" },
    { "incons-local-crc.zip", "a", 0, "local header differs, data and CRC-32 are intact" },
    { "incons-local-filename-missing.zip", "a", 0, "local header differs, data and CRC-32 are intact" },
    { "test_t_bad.zip", "*", 0, "local headers differ, data and CRC-32 are intact" },
    { "comment-truncated.zip", nullptr, 0, "the comment length is wrong; read with a warning" },
    { "incons-file-count-high.zip", nullptr, 0, "the end record's entry count is wrong; read with a warning" },
    { "test_read_format_zip_encryption_header.zip", nullptr, recovered,
      "encrypted directory: entries from local headers" },
    { "test_read_format_zip_extra_padding.zip", nullptr, recovered, "no end record: entry from its local header" },
    { "test_read_format_zip_zipx_lzma_oom.zipx", nullptr, recovered, "no directory: entry from its local header" },
    { "invalid_offset.zip", nullptr, recovered, "directory offset wrong: entries from local headers" },
    { "incons-cdoffset.zip", nullptr, recovered, "directory offset wrong: entry from its local header" },
    { "COMPRESS-647_test.zip", nullptr, recovered, "no end record: entry from its local header" },
    { "testfile-truncated.zip", nullptr, recovered, "a download cut short: entry from its local header" },
    { "incons-eocd-magic-bad.zip", nullptr, recovered, "end record damaged: entry from its local header" },
    { "incons-central-magic-bad.zip", nullptr, recovered, "directory damaged: entry from its local header" },
};

// Archives whose manifest entries are not what the archive holds: its parser stopped early or
// took the archive stored inside the comment. Names compare up to their first NUL, where the
// manifest cuts them.
const QHash<QString, QStringList> listing_deviations{
    { QStringLiteral("zip-in-archive-comment.zip"), { QStringLiteral("test") } },
    { QStringLiteral("test-baddirsz.zip"), { QStringLiteral("test.txt"), QStringLiteral("gophercolor16x16.png") } },
    { QStringLiteral("test-badbase.zip"), { QStringLiteral("test.txt"), QStringLiteral("gophercolor16x16.png") } },
    { QStringLiteral("zip64_magic_in_filename_1.zip"), { QStringLiteral("PK\x06\x06") } },
    { QStringLiteral("zip64_magic_in_filename_2.zip"), { QStringLiteral("PK\x06\x06PK\x06\x07") } },
    { QStringLiteral("zip64_magic_in_filename_3.zip"), { QString(), QString() } },
    { QStringLiteral("zip64_magic_in_filename_4.zip"), { QStringLiteral("PK\x06\x06"), QStringLiteral("PK\x06\x07") } },
    { QStringLiteral("zip64_magic_in_filename_5.zip"),
      { QStringLiteral("PK\x06\x06"), QString(), QString(), QString(), QString(), QString() } },
};

QStringList cut_at_nul(QStringList names)
{
    for (QString& name : names) {
        name.truncate(name.indexOf(QChar(0)) < 0 ? name.size() : name.indexOf(QChar(0)));
    }
    return names;
}

const Deviation* deviation_for(const QString& archive, const QString& entry)
{
    for (const Deviation& d : deviations) {
        if (archive == QLatin1String(d.archive)
            && (d.entry == nullptr || entry == QLatin1String(d.entry) || QLatin1String(d.entry) == "*")) {
            return &d;
        }
    }
    return nullptr;
}

bool archive_unreadable(const QJsonObject& a)
{
    if (const Deviation* d = deviation_for(a["file"].toString(), QString()); d != nullptr && d->entry == nullptr) {
        return d->code == unreadable;
    }
    if (a["entries"].toArray().isEmpty() && a["central_directory_parse"].toString() != QLatin1String("ok")) {
        return true;
    }
    const QString expect = a["expect_error"].toString();
    for (const char* word :
         { "open must fail", "open fails", "not a valid zip", "Multi-disk", "multi-volume", "Possibly truncated",
           "cannot be listed", "must fail cleanly", "not a zip", "not a standalone" }) {
        if (expect.contains(QLatin1String(word), Qt::CaseInsensitive)) {
            return true;
        }
    }
    return false;
}

int method_id(const QJsonObject& e)
{
    const QJsonObject aes = e["aes"].toObject();
    if (aes.isEmpty()) {
        return e["method_id"].toInt();
    }
    static const QHash<QString, int> ids{ { "stored", 0 }, { "deflate", 8 }, { "bzip2", 12 }, { "lzma", 14 },
                                          { "zstd", 93 },  { "xz", 95 },     { "ppmd", 98 } };
    return ids.value(aes["actual_method"].toString(), -1);
}

// A link target that leaves the destination by itself: absolute, or climbing above it.
bool link_escapes(const QString& entry_name, const QString& target)
{
    if (target.startsWith(QLatin1Char('/'))) {
        return true;
    }
    qsizetype depth = entry_name.count(QLatin1Char('/'));
    for (const QString& part : target.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("..")) {
            if (--depth < 0) {
                return true;
            }
        } else if (part != QLatin1String(".")) {
            ++depth;
        }
    }
    return false;
}

// The result the engine must give for one entry.
int expected_code(const QJsonObject& a, const QJsonObject& e)
{
    const QString archive = a["file"].toString();
    const QString name = e["name"].toString();
    if (const Deviation* d = deviation_for(archive, name); d != nullptr) {
        return d->code;
    }
    if (e["is_dir"].toBool()) {
        return 0;
    }
    if (!brindle::archive::zip::can_decode(CompressionMethod(method_id(e)))) {
        return any_error; // one of the "unsupported compression method" codes, checked by the caller
    }
    const QString expect = a["expect_error"].toString();
    if (e["encrypted"].toBool()) {
        if (expect.contains(QLatin1String("strong"), Qt::CaseInsensitive)
            && (expect.startsWith(QLatin1String("strong")) || expect.startsWith(name + QLatin1Char(':')))) {
            return 16;
        }
        if (a["password"].isNull()) {
            return 49;
        }
        if (expect.contains(QLatin1String("HMAC"))) {
            return 17; // the password was right: the data is damaged
        }
    }
    if (e["is_symlink"].toBool() && link_escapes(name, e["symlink_target"].toString())) {
        return 25;
    }
    // An expectation that names an entry ("entry x: ..." or "x: ...") concerns that entry only.
    const bool named = expect.startsWith(name + QLatin1Char(':')) || expect.startsWith("entry " + name + ':');
    const bool names_other = expect.contains(QLatin1Char(':')) && !named
        && !expect.startsWith(QLatin1String("data corrupted")) && !expect.startsWith(QLatin1String("entry data"));
    if (expect.isEmpty() || names_other) {
        return 0;
    }
    if (expect.contains(QLatin1String("CRC")) || expect.contains(QLatin1String("declared"))) {
        return 17;
    }
    if (expect.contains(QLatin1String("data invalid"))) {
        return 18;
    }
    if (expect.contains(QLatin1String("read of the entry must fail"))) {
        return any_error; // how it fails depends on which damage the decoder meets first
    }
    return 0;
}

// Names the manifest shows only read as CP437, where the archive's own names make their code page
// plain; the engine judges that page from the names together.
struct JudgedName
{
    const char* archive;
    const char* raw_hex;
    const char* name;
    const char* reason;
};

const JudgedName judged_names[] = {
    { "test_read_format_zip_filename_utf8_ru2.zip", "f0f2e9f7e5f4", "ПРИВЕТ",
      "KOI8-R beside the same word flagged UTF-8" },
    { "non_utf8.zip", "d6d0cec4", "中文", "GBK; the archive mixes GBK and Shift-JIS names" },
    { "non_utf8.zip", "93fa95b6", "擔暥",
      "Shift-JIS for 日文, but one page reads the archive and GBK reads both names" },
};

// The code page the engine must judge an archive's unflagged names to be in: the one its source
// test states, or the one the names above are in; "" when the manifest says nothing of it.
QString expected_page(const QJsonObject& a)
{
    static const QHash<QString, QString> stated{ { "cp866", "CP866" }, { "koi8_r", "KOI8-R" }, { "cp932", "CP932" } };
    for (const QJsonValue& e : a["entries"].toArray()) {
        const QString encoding = e["name_encoding"].toString();
        if (const qsizetype at = encoding.indexOf(QLatin1String("source test says ")); at >= 0) {
            return stated.value(encoding.mid(at + 17));
        }
    }
    if (a["file"].toString() == QLatin1String("non_utf8.zip")) {
        return QStringLiteral("CP936");
    }
    return {};
}

// The name the engine must list: the manifest's, read as UTF-8 when its bytes are UTF-8 though
// not flagged so, or as judged above.
QString expected_name(const QJsonObject& a, const QJsonObject& e)
{
    QString name = e["name"].toString(); // the source test's own reading when it states a code page
    const QString raw_hex = e["name_raw_hex"].toString();
    const QByteArray raw = QByteArray::fromHex(raw_hex.toLatin1());
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString as_utf8 = utf8.decode(raw);
    if (!raw.isEmpty() && !utf8.hasError()) {
        name = as_utf8; // unflagged, but valid UTF-8: read as UTF-8 (the manifest shows CP437)
    }
    for (const JudgedName& judged : judged_names) {
        if (a["file"].toString() == QLatin1String(judged.archive) && raw_hex == QLatin1String(judged.raw_hex)) {
            name = QString::fromUtf8(judged.name);
        }
    }
    const int host = e["host_os"].toInt(3);
    if (host != 3 && host != 19) {
        name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    }
    return name;
}

QByteArray link_target_of(const QString& path)
{
    char buffer[4096];
    const ssize_t n = ::readlink(QFile::encodeName(path).constData(), buffer, sizeof buffer);
    return n < 0 ? QByteArray() : QByteArray(buffer, n);
}

} // namespace

class TestCorpus : public QObject
{
    Q_OBJECT

private:
    QJsonArray m_archives;

private Q_SLOTS:
    void initTestCase()
    {
        BRINDLE_SKIP_WITHOUT_CORPUS();
        QFile manifest(brindle::test::corpus_file(QStringLiteral("manifest.json")));
        QVERIFY(manifest.open(QIODevice::ReadOnly));
        m_archives = QJsonDocument::fromJson(manifest.readAll()).object()["archives"].toArray();
        QVERIFY(m_archives.size() > 200);
    }

    void archive_data()
    {
        QTest::addColumn<QJsonObject>("archive");
        for (const QJsonValue& a : std::as_const(m_archives)) {
            QTest::newRow(qPrintable(a["file"].toString())) << a.toObject();
        }
    }

    void archive()
    {
        QFETCH(QJsonObject, archive);
        const QString path = brindle::test::corpus_file(archive["file"].toString());
        const QJsonArray entries = archive["entries"].toArray();
        UnzipEngine engine;
        EngineProbe probe(engine);
        const QStringList names = probe.list(path);

        if (const auto listed = listing_deviations.constFind(archive["file"].toString());
            listed != listing_deviations.constEnd()) {
            QCOMPARE(cut_at_nul(names), listed.value());
            return;
        }
        if (archive["expect_error"].toString().contains(QLatin1String("or give an empty archive")) && names.isEmpty()) {
            return;
        }
        if (const Deviation* d = deviation_for(archive["file"].toString(), QString());
            d != nullptr && d->code == recovered) {
            // Listed from the local headers and reported as damaged; each entry is extracted
            // or refused on its own (CRC-32 checked), never the archive as a whole.
            // The entry a cut download ends in, the last, fails by itself.
            engine.set_action(UnzipEngine::action_count);
            QVERIFY(!names.isEmpty());
            QTemporaryDir out;
            engine.set_destination(out.path());
            qint64 cut = 0;
            for (qsizetype i = 0; i < names.size(); ++i) {
                const int code = probe.extract(i, archive["password"].toString());
                QVERIFY2(code != 48, qPrintable(names[i]));
                if (code == UnzipEngine::result_entry_cut_off) {
                    QCOMPARE(i, names.size() - 1);
                    ++cut;
                }
            }
            QCOMPARE(engine.recovered_count(), qint64(names.size()) - cut);
            return;
        }
        if (archive_unreadable(archive)) {
            engine.set_action(UnzipEngine::action_list_next);
            QVERIFY2(engine.error_code() >= 1 && engine.error_code() <= 4,
                     qPrintable(QString::number(engine.error_code())));
            QVERIFY(names.isEmpty());
            return;
        }

        // the listing: names and facts in directory order
        QCOMPARE(names.size(), entries.size());
        if (const QString page = expected_page(archive); !page.isEmpty()) {
            QCOMPARE(engine.names_read_as(), page);
        }
        for (qsizetype i = 0; i < entries.size(); ++i) {
            const QJsonObject e = entries[i].toObject();
            QCOMPARE(names[i], expected_name(archive, e));
            engine.set_item_index(i);
            engine.set_action(UnzipEngine::action_load);
            QCOMPARE(engine.error_code(), 0);
            QCOMPARE(engine.item_size(), qint64(e["size"].toDouble()));
            QCOMPARE(engine.item_method(), method_id(e));
            QCOMPARE(engine.item_flags() & 1, e["encrypted"].toBool() ? 1 : 0);
        }

        // extraction, entry by entry, checked right away (names may repeat)
        QTemporaryDir out;
        engine.set_destination(out.path());
        engine.set_overwrite_flag(true);
        const QString password = archive["password"].toString();
        for (qsizetype i = 0; i < entries.size(); ++i) {
            const QJsonObject e = entries[i].toObject();
            const int expected = expected_code(archive, e);
            const int passwords_asked = probe.count_of(UnzipEngine::message_password_needed);
            const int code = probe.extract(i, password);
            const QString where = names[i] + QStringLiteral(": code ") + QString::number(code)
                + QStringLiteral(" expected ") + QString::number(expected);
            if (expected == any_error) {
                QVERIFY2(code != 0 && code != 48 && code != 49, qPrintable(where));
                if (!brindle::archive::zip::can_decode(CompressionMethod(method_id(e)))) {
                    QVERIFY2(UnzipEngine::error_text(code).startsWith(QLatin1String("Unsupported compression method")),
                             qPrintable(where));
                }
                continue;
            }
            QVERIFY2(code == expected, qPrintable(where));
            if (code == 49) {
                QCOMPARE(probe.count_of(UnzipEngine::message_password_needed), passwords_asked + 1);
            }
            if (code != 0) {
                continue;
            }
            QString on_disk = names[i]; // control characters become "_" in names on disk
            for (QChar& c : on_disk) {
                c = c.unicode() < 0x20 || c.unicode() == 0x7f ? QLatin1Char('_') : c;
            }
            const QString file = out.filePath(on_disk);
            if (e["is_dir"].toBool()) {
                QVERIFY2(QFileInfo(file).isDir(), qPrintable(where));
            } else if (e["is_symlink"].toBool()) {
                const QByteArray target = link_target_of(file);
                if (e["symlink_target"].isNull()) {
                    // The manifest's maker could not decode the target; its CRC-32 is known.
                    QCOMPARE(QString::number(brindle::test::crc32_of(target), 16).rightJustified(8, QLatin1Char('0')),
                             e["crc32"].toString());
                } else {
                    QCOMPARE(target, e["symlink_target"].toString().toUtf8());
                }
            } else {
                const QByteArray data = read_file(file);
                QCOMPARE(qint64(data.size()), qint64(e["size"].toDouble()));
                const bool crc_stored = !(e.contains("aes") && e["crc32"].toString() == QLatin1String("00000000"));
                if (crc_stored) {
                    QCOMPARE(QString::number(brindle::test::crc32_of(data), 16).rightJustified(8, QLatin1Char('0')),
                             e["crc32"].toString());
                }
                if (e.contains("content")) {
                    QCOMPARE(data, e["content"].toString().toUtf8());
                }
                const QString mode = e["unix_mode"].toString();
                if (mode.startsWith(QLatin1String("0o100")) && (mode.right(3).toInt(nullptr, 8) & 0100) != 0) {
                    QVERIFY2(QFileInfo(file).isExecutable(), qPrintable(where));
                }
            }
        }
        // nothing half-written stays behind
        for (const QString& left : QDir(out.path()).entryList(QDir::Hidden | QDir::Files)) {
            QVERIFY2(!left.contains(QLatin1String(".brindle-")), qPrintable(left));
        }
    }
};

BRINDLE_TEST_MAIN(TestCorpus)
#include "test_corpus.moc"
