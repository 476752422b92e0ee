// libFuzzer harness: the engine lists the input as an archive and extracts every entry into a folder.
#include "archive/facade/unzip_engine.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

namespace {

// Entries past this many are listed but not extracted, so one input cannot run long.
constexpr qint64 max_extracted = 64;

QString base_folder; // holds run/ for the current input, and nothing else
UnzipEngine* engine = nullptr;

[[noreturn]] void escaped(const QString& what)
{
    std::fprintf(stderr, "extraction escaped its folder: %s\n", qPrintable(what));
    std::abort();
}

// Resolves path inside root the way the system would, one component at a time, following
// symbolic links (relative to the folder holding them) and keeping what does not exist as
// written. Returns the absolute, clean result; "" when links go round in circles.
QString resolve(const QString& path)
{
    QStringList pending = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    std::reverse(pending.begin(), pending.end());
    QStringList done;
    int hops = 0;
    while (!pending.isEmpty()) {
        const QString part = pending.takeLast();
        if (part == QLatin1String(".")) {
            continue;
        }
        if (part == QLatin1String("..")) {
            if (!done.isEmpty()) {
                done.removeLast();
            }
            continue;
        }
        const QString here = QLatin1Char('/') + (done + QStringList{ part }).join(QLatin1Char('/'));
        char buffer[4096];
        const ssize_t n = readlink(QFile::encodeName(here).constData(), buffer, sizeof buffer);
        if (n <= 0) { // not a link (or not there): kept as written
            done << part;
            continue;
        }
        if (++hops > 40) {
            return {};
        }
        const QString link = QFile::decodeName(QByteArray(buffer, n));
        if (link.startsWith(QLatin1Char('/'))) {
            done.clear();
        }
        QStringList link_parts = link.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        std::reverse(link_parts.begin(), link_parts.end());
        pending += link_parts;
    }
    return QLatin1Char('/') + done.join(QLatin1Char('/'));
}

bool inside(const QString& path, const QString& root)
{
    return path == root || path.startsWith(root + QLatin1Char('/'));
}

// Every symbolic link under folder must resolve inside root.
void check_links(const QString& folder, const QString& root)
{
    const QFileInfoList children
        = QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& child : children) {
        const QString path = child.absoluteFilePath();
        if (child.isSymLink()) {
            const QString resolved = resolve(path);
            if (!resolved.isEmpty() && !inside(resolved, root)) {
                escaped(path + QStringLiteral(" -> ") + resolved);
            }
        } else if (child.isDir()) {
            check_links(path, root);
        }
    }
}

// Removes folder and everything in it, making folders writable first: an archive may give its
// folders modes that forbid removing what is inside.
void remove_all(const QString& folder)
{
    // Each pass opens up one more level of folders that could not be read.
    for (int pass = 0; pass < 32; ++pass) {
        if (QDir(folder).removeRecursively()) {
            return;
        }
        QDirIterator it(folder, QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (!it.fileInfo().isSymLink()) {
                QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            }
        }
    }
    std::fprintf(stderr, "cannot remove %s\n", qPrintable(folder));
    std::abort();
}

QStringList names_in(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    QByteArray folder = QDir::tempPath().toLocal8Bit() + "/brindle-fuzz-engine-XXXXXX";
    if (mkdtemp(folder.data()) == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    // Resolved once, so the checks compare real paths whatever links lead to the temporary folder.
    base_folder = QFileInfo(QString::fromLocal8Bit(folder)).canonicalFilePath();
    static QCoreApplication app(*argc, *argv);
    static UnzipEngine the_engine;
    engine = &the_engine;
    QObject::connect(engine, &UnzipEngine::message_event,
                     [](qint32 kind, qint32, qint32, qint32, const QString&, QString&, qint32& reply) {
                         reply = kind == UnzipEngine::message_file_exists ? 5 : 1; // yes to all
                     });
    static const struct Remover
    {
        ~Remover() { QDir(base_folder).removeRecursively(); }
    } remover;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A new name for every input: the engine keeps an archive open while its file looks unchanged,
    // and a rewritten file of the same size could pass for the last one.
    static quint64 inputs = 0;
    const QString archive_name = QStringLiteral("archive-%1.zip").arg(++inputs);
    const QString run = base_folder + QStringLiteral("/run");
    const QString archive = run + QLatin1Char('/') + archive_name;
    const QString destination = run + QStringLiteral("/out");
    if (!QDir().mkpath(destination)) {
        std::abort();
    }
    {
        QFile file(archive);
        if (!file.open(QIODevice::WriteOnly) || file.write(reinterpret_cast<const char*>(data), qint64(size)) < 0) {
            std::abort();
        }
    }
    engine->set_property_value(UnzipEngine::zip_file_number, archive);
    engine->set_property_value(UnzipEngine::file_spec_number, QStringLiteral("*.*"));
    engine->set_property_value(UnzipEngine::action_number, UnzipEngine::action_count);
    engine->set_property_value(UnzipEngine::action_number, UnzipEngine::action_list);
    const qint64 count = engine->item_count();
    for (qint64 i = 0; i < count; ++i) {
        engine->set_property_value(UnzipEngine::action_number, UnzipEngine::action_list_next);
        if (engine->error_code() != UnzipEngine::result_ok) {
            break;
        }
        (void)engine->item_name();
    }
    engine->set_property_value(UnzipEngine::destination_number, destination);
    engine->set_property_value(UnzipEngine::overwrite_flag_number, true);
    engine->set_property_value(UnzipEngine::decrypt_password_number, QStringLiteral("secret"));
    QList<qint32> items;
    for (qint64 i = 0; i < std::min(count, max_extracted); ++i) {
        engine->set_property_value(UnzipEngine::item_index_number, i);
        engine->set_property_value(UnzipEngine::action_number, UnzipEngine::action_load);
        if (engine->error_code() == UnzipEngine::result_ok) {
            items << qint32(engine->item_number());
        }
    }
    // Told ahead, as the extraction window does: small entries are written ahead on a second thread.
    engine->expect_items(items);
    for (const qint32 item : std::as_const(items)) {
        engine->set_property_value(UnzipEngine::item_index_number, item);
        engine->set_property_value(UnzipEngine::action_number, UnzipEngine::action_extract);
    }
    engine->expect_items({});
    const QStringList beside = names_in(run);
    if (beside != QStringList{ archive_name, QStringLiteral("out") }) {
        escaped(QStringLiteral("beside the destination: ") + beside.join(QStringLiteral(", ")));
    }
    if (names_in(base_folder) != QStringList{ QStringLiteral("run") }) {
        escaped(QStringLiteral("in the temporary folder: ") + names_in(base_folder).join(QStringLiteral(", ")));
    }
    check_links(destination, destination);
    remove_all(run);
    return 0;
}
