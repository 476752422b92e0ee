// Extraction: extracts (or tests) the entries of an archive, safely, asking its caller through typed prompts.
#include "archive/extraction.h"

#include "archive/read/decode_ahead.h"
#include "archive/read/entry_reader.h"
#include "archive/disk/entry_writer.h"
#include "archive/disk/link_target.h"
#include "archive/disk/open_file_limit.h"
#include "archive/disk/write_ahead.h"
#include "archive/zip/local_header.h"

#include <QDateTime>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace engine_error = brindle::archive::engine_error;
namespace link_target = brindle::archive::link_target;
using brindle::archive::zip::read_local_extra;

namespace {

constexpr qint64 max_link_target = 4096;
constexpr int method_stored = 0;
// Entries at least this big report their progress as they go, and are asked about cancelling.
constexpr quint64 progress_step = quint64{ 1024 } * 1024;
// How far the worker may run ahead of the caller, in entries: far enough that the caller, while
// a large file is being written, finds work in the small ones after it. Jobs are handed over when
// it is half way through, so that it seldom has to be woken.
constexpr qsizetype ahead_entries = 256;
// Each entry ahead may keep two files open (its own, and its folder, which the destination keeps
// open beyond its usual number while it is held); these are left for the destination's folders
// and the rest of the program.
constexpr qsizetype open_files_kept_back = 112;

// How far the worker may run ahead of the caller within the process's limit on open files.
qsizetype ahead_limit()
{
    const qsizetype limit = brindle::archive::open_file_limit();
    return std::clamp((limit - limit / 8 - open_files_kept_back) / 2, qsizetype{ 0 }, ahead_entries);
}

QString describe(quint64 size, qint64 mtime)
{
    QString text = QStringLiteral("%1 bytes").arg(size);
    if (mtime >= 0) {
        text += QStringLiteral(", modified ")
            + QDateTime::fromSecsSinceEpoch(mtime).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    return text;
}

// Systems whose file names are upper case only: MS-DOS (FAT), VMS, VM/CMS and CP/M.
bool upper_case_only_host(int host_system)
{
    return host_system == 0 || host_system == 2 || host_system == 4 || host_system == 9;
}

quint32 permissions_for(const ArchiveEntry& entry)
{
    if (entry.permissions != 0) {
        return entry.permissions & 0777; // never set-user-ID, set-group-ID or sticky
    }
    return entry.read_only ? 0444 : 0666;
}

} // namespace

Extraction::Extraction(ExtractionPrompts& prompts)
    : m_prompts(prompts)
{
}

Extraction::~Extraction() = default;

void Extraction::expect(std::vector<qint64> order)
{
    m_ahead.reset();
    m_expected = std::move(order);
    m_ahead_limit = ahead_limit();
    if (m_ahead_limit == 0) {
        m_expected.clear(); // too few files may be open: every entry in its turn
    }
    m_expected_at = 0;
    m_queued_to = 0;
    m_names_ahead.clear();
}

bool Extraction::name_ahead_in_the_way(const QString& folder) const
{
    return std::any_of(m_names_ahead.begin(), m_names_ahead.end(), [&folder](const auto& ahead) {
        const QString& name = ahead.second;
        return folder.startsWith(name) && (folder.size() == name.size() || folder.at(name.size()) == QLatin1Char('/'));
    });
}

void Extraction::queue_ahead(Archive& archive, qint64 index, DestinationFolder& destination, const Options& options)
{
    // Entries left out by date are found out only in their turn: no use writing them ahead.
    if (m_expected.empty() || options.only_newer || options.only_existing) {
        return;
    }
    if (m_expected_at < m_expected.size() && m_expected[m_expected_at] != index) {
        const auto found = std::find(m_expected.begin() + qsizetype(m_expected_at), m_expected.end(), index);
        if (found == m_expected.end()) {
            return; // not one of those expected: nothing to go by
        }
        m_expected_at = size_t(found - m_expected.begin());
    }
    const size_t current = m_expected_at++;
    while (!m_names_ahead.empty() && m_names_ahead.front().first < current) {
        m_names_ahead.pop_front();
    }
    if (m_queued_to <= current) {
        // Not looked at yet: its name counts for the folders of the entries after it all the same.
        const ArchiveEntry& entry = archive.entry(index);
        const SafePath path = target_path(entry, options);
        if (path.error == engine_error::ok && !entry.is_directory) {
            m_names_ahead.emplace_back(current, path.relative());
        }
        m_queued_to = current + 1;
    }
    if (!m_ahead) {
        m_ahead = std::make_unique<WriteAhead>(archive);
    }
    if (m_ahead->queued() > m_ahead_limit / 2) {
        return;
    }
    while (m_queued_to < m_expected.size() && m_ahead->queued() < m_ahead_limit) {
        const qint64 next = m_expected[m_queued_to];
        const ArchiveEntry& entry = archive.entry(next);
        const SafePath path = target_path(entry, options);
        if (WriteAhead::suits(archive, next) && !archive.overlaps(next) && path.error == engine_error::ok) {
            DestinationFolder::Handle folder = destination.kept_folder(path.folders);
            if (!folder) {
                // Its folder is made now, unless an entry before it takes that name (or a folder's
                // above it): then it is made, or refused, in its turn.
                if (name_ahead_in_the_way(path.folders.join(QLatin1Char('/')))) {
                    break;
                }
                engine_error::Code made = engine_error::ok;
                folder = destination.folder(path.folders, made).handle;
                if (made != engine_error::ok) {
                    break; // told in its turn
                }
            }
            const qint64 mtime = options.file_times ? entry.mtime : -1;
            if (!m_ahead->add({ next, std::move(folder), path.leaf, permissions_for(entry), mtime })) {
                m_expected.clear(); // no second thread: every entry in its turn
                return;
            }
        }
        if (path.error == engine_error::ok && !entry.is_directory) {
            m_names_ahead.emplace_back(m_queued_to, path.relative());
        }
        ++m_queued_to;
    }
}

engine_error::Code Extraction::fail(const ArchiveEntry& entry, engine_error::Code code)
{
    QString reason = engine_error::text(code);
    if (code >= engine_error::unsupported_method && code <= engine_error::unsupported_ppmd) {
        reason = QStringLiteral("unsupported compression method ") + engine_error::method_name(entry.method);
    }
    m_prompts.error(entry.name + QStringLiteral(": ") + reason);
    return code;
}

engine_error::Code Extraction::ask_overwrite(const ArchiveEntry& entry, const QString& path, int folder_fd,
                                             const QString& leaf)
{
    struct stat st
    {
    };
    ::fstatat(folder_fd, QFile::encodeName(leaf).constData(), &st, AT_SYMLINK_NOFOLLOW);
    const QString text
        = QStringLiteral("%1 already exists.\n\nExisting file: %2\nFile in the archive: %3\n\n"
                         "Replace the existing file?")
              .arg(path, describe(quint64(st.st_size), qint64(st.st_mtim.tv_sec)), describe(entry.size, entry.mtime));
    switch (m_prompts.overwrite(text)) {
    case ExtractionPrompts::Overwrite::yes:
    case ExtractionPrompts::Overwrite::yes_to_all:
        return engine_error::ok;
    case ExtractionPrompts::Overwrite::cancel:
        return engine_error::cancelled;
    case ExtractionPrompts::Overwrite::no:
        break;
    }
    m_skip = Skip::kept_existing;
    return engine_error::skipped;
}

engine_error::Code Extraction::check_entry(Archive& archive, qint64 index)
{
    const ArchiveEntry& entry = archive.entry(index);
    if (archive.overlaps(index)) {
        return fail(entry, engine_error::overlapping_entries);
    }
    if (!entry.is_directory && !EntryReader::can_decode(entry.method)) {
        return fail(entry, engine_error::unsupported_method_code(entry.method));
    }
    if (entry.is_encrypted() && !entry.is_directory) {
        if (entry.encryption == ArchiveEntry::Encryption::unsupported) {
            return fail(entry, engine_error::unsupported_encryption);
        }
        if (m_password.isEmpty()) {
            return engine_error::wrong_password;
        }
    }
    return engine_error::ok;
}

engine_error::Code Extraction::judge(const ArchiveEntry& entry, engine_error::Code code)
{
    using namespace engine_error;
    if (code == ok || code == cancelled || code == skipped) {
        return code;
    }
    // With ZipCrypto about one wrong password in 256 passes the header check: damaged data in such
    // an entry means a wrong password. WinZip AES checks the password apart from the data, so
    // there damaged data is damage.
    const bool zipcrypto = entry.encryption == ArchiveEntry::Encryption::zipcrypto;
    if (code == wrong_password || (zipcrypto && (code == crc_error || code == data_error))) {
        return wrong_password;
    }
    return fail(entry, code);
}

engine_error::Code Extraction::copy_data(EntryReader& reader, const ArchiveEntry& entry, const Sink& sink)
{
    quint64 next_report = progress_step;
    m_bytes_done = 0;
    return reader.read_all(entry, sink, [&](quint64 done) {
        m_bytes_done = done;
        return report_progress(entry, done, next_report);
    });
}

bool Extraction::report_progress(const ArchiveEntry& entry, quint64 done, quint64& next_report)
{
    if (done < next_report) {
        return true;
    }
    next_report = done + progress_step;
    m_prompts.progress(entry.name, int(done * 100 / entry.size));
    return !m_prompts.cancel_requested();
}

engine_error::Code Extraction::replay_progress(const ArchiveEntry& entry)
{
    // Stored data comes in pieces, Deflate data decoded in one.
    const quint64 piece = entry.method == method_stored ? quint64(DecodeWorkspace::piece_size) : entry.size;
    quint64 next_report = progress_step;
    quint64 done = 0;
    while (done < entry.size) {
        done = std::min(entry.size, done + piece);
        m_bytes_done = done;
        if (!report_progress(entry, done, next_report)) {
            return engine_error::cancelled;
        }
    }
    return engine_error::ok;
}

engine_error::Code Extraction::copy_data_ahead(EntryReader& reader, const ArchiveEntry& entry, const Sink& sink)
{
    using namespace engine_error;
    const std::unique_ptr<DecodeAhead> ahead = DecodeAhead::start(
        reader, m_workspace, entry.size, entry.crc_known ? std::optional<quint32>(entry.crc) : std::nullopt);
    if (!ahead) {
        return copy_data(reader, entry, sink);
    }
    quint64 done = 0;
    quint64 next_report = progress_step;
    m_bytes_done = 0;
    for (;;) {
        const char* data = nullptr;
        const qint64 n = ahead->next(data);
        if (n < 0) {
            return ahead->error();
        }
        if (n == 0) {
            return ok; // size and CRC-32 checked by the worker
        }
        if (const Code taken = sink(data, size_t(n)); taken != ok) {
            return taken;
        }
        done += quint64(n);
        m_bytes_done = done;
        if (!report_progress(entry, done, next_report)) {
            return cancelled;
        }
    }
}

engine_error::Code Extraction::read_link_target(EntryReader& reader, const ArchiveEntry& entry, QByteArray& target)
{
    if (entry.size > quint64(max_link_target)) {
        return engine_error::unsafe_link;
    }
    target.clear();
    return copy_data(reader, entry, [&](const char* data, size_t size) {
        target.append(data, qsizetype(size));
        return engine_error::ok;
    });
}

template <typename Attempt> engine_error::Code Extraction::with_password(const ArchiveEntry& entry, Attempt attempt)
{
    engine_error::Code code = attempt();
    while (code == engine_error::wrong_password) {
        const bool after_wrong = !m_password.isEmpty();
        const QString question = after_wrong ? QStringLiteral("The password for %1 is wrong.").arg(entry.name)
                                             : QStringLiteral("%1 is encrypted: it needs a password.").arg(entry.name);
        const std::optional<QByteArray> given = m_prompts.password(entry, question, after_wrong);
        if (!given) {
            m_skip = Skip::no_password;
            return engine_error::skipped;
        }
        m_password = *given;
        code = attempt();
    }
    return code;
}

engine_error::Code Extraction::extract(Archive& archive, qint64 index, DestinationFolder& destination,
                                       const Options& options)
{
    m_written_path.clear();
    m_skip = Skip::none;
    queue_ahead(archive, index, destination, options);
    const engine_error::Code code
        = with_password(archive.entry(index), [&] { return extract_once(archive, index, destination, options); });
    if (code == engine_error::cancelled) {
        expect({}); // what was written ahead goes
    }
    return code;
}

engine_error::Code Extraction::test(Archive& archive, qint64 index)
{
    m_skip = Skip::none;
    warn_inconsistencies(archive, index);
    return with_password(archive.entry(index), [&] { return read_once(archive, index, nullptr); });
}

engine_error::Code Extraction::write_to(Archive& archive, qint64 index, std::FILE* out)
{
    m_skip = Skip::none;
    const Sink to_out = [out](const char* data, size_t size) {
        return std::fwrite(data, 1, size, out) == size ? engine_error::ok
                                                       : engine_error::from_errno(errno, engine_error::write_error);
    };
    return with_password(archive.entry(index), [&] { return read_once(archive, index, to_out); });
}

void Extraction::warn_inconsistencies(Archive& archive, qint64 index)
{
    const ArchiveEntry& entry = archive.entry(index);
    const ZipEntry record = archive.record(index);
    QStringList found;
    if (record.malformed_extra) {
        found << QStringLiteral("bad extra field in the central directory (a field overruns its block)");
    }
    if (record.unicode_path_ignored) {
        found << QStringLiteral("its Unicode Path field does not belong to its stored name");
    }
    ZipLocalHeader local;
    if (archive.locate_data(index, local) == engine_error::ok) {
        if (local.name_differs) {
            found << QStringLiteral("its local header gives another name");
        }
        if (local.fields_differ) {
            found << QStringLiteral("its local header disagrees with the central directory");
        }
        const std::optional<ZipExtraFields> extra = read_local_extra(archive.source(), local);
        if (extra && extra->malformed) {
            found << QStringLiteral("bad extra field in the local header (a field overruns its block)");
        }
    }
    for (const QString& text : std::as_const(found)) {
        m_prompts.warning(entry.name + QStringLiteral(": ") + text);
    }
}

SafePath Extraction::target_path(const ArchiveEntry& entry, const Options& options)
{
    const bool lower = options.name_case == NameCase::lower
        || (options.name_case == NameCase::lower_from_upper_case_hosts && upper_case_only_host(entry.host_system)
            && entry.name == entry.name.toUpper());
    return SafePath::from_entry_name(lower ? entry.name.toLower() : entry.name, entry.is_directory,
                                     options.junk_folders);
}

bool Extraction::left_out_by_date(DestinationFolder& destination, const ArchiveEntry& entry, const SafePath& path,
                                  const Options& options)
{
    struct stat st
    {
    };
    if (!destination.stat_leaf(path.folders, path.leaf, st)) {
        if (options.only_existing) {
            m_skip = Skip::not_there;
            return true;
        }
        return false;
    }
    // An entry of unknown age is taken as newer: there is no telling.
    if (entry.mtime >= 0 && entry.mtime <= qint64(st.st_mtim.tv_sec)) {
        m_skip = Skip::not_newer;
        return true;
    }
    return false;
}

engine_error::Code Extraction::extract_once(Archive& archive, qint64 index, DestinationFolder& destination,
                                            const Options& options)
{
    using namespace engine_error;
    const ArchiveEntry& entry = archive.entry(index);
    m_bytes_done = 0;
    const SafePath path = target_path(entry, options);
    if (path.error != ok) {
        return fail(entry, path.error);
    }
    Code code = ok;
    if (entry.is_directory) {
        if (options.only_existing) {
            m_skip = Skip::not_there; // freshening makes nothing new
            return skipped;
        }
        if (path.renamed) {
            m_prompts.warning(QStringLiteral("%1: extracted as %2").arg(entry.name, path.relative()));
        }
        destination.folder(path.folders, code);
        if (code != ok) {
            return fail(entry, code);
        }
        destination.set_attributes_later(path.folders, options.folder_times ? entry.mtime : -1,
                                         entry.permissions != 0 ? std::optional<quint32>(entry.permissions)
                                                                : std::nullopt);
        return ok;
    }
    if ((options.only_newer || options.only_existing) && left_out_by_date(destination, entry, path, options)) {
        return skipped;
    }
    if (code = check_entry(archive, index); code != ok) {
        return code;
    }
    // A file written ahead is decoded and checked already; it only lacks its name. A large one
    // may still be being written; it is given up unless this turn comes to finish it.
    WriteAhead::Claim claim = m_ahead
        ? m_ahead->take(index, destination.kept_folder(path.folders), path.leaf, m_workspace)
        : WriteAhead::Claim{};
    const bool was_written_ahead = claim.writer != nullptr;
    bool made_ahead = was_written_ahead; // its data, its time set
    // The password is checked before anything is asked or made, so a retry with another one
    // asks nothing twice.
    std::unique_ptr<EntryReader> reader;
    if (!was_written_ahead) {
        reader = EntryReader::open(archive, index, m_password, m_workspace, code);
        if (!reader) {
            return judge(entry, code);
        }
    }
    if (path.renamed) {
        m_prompts.warning(QStringLiteral("%1: extracted as %2").arg(entry.name, path.relative()));
    }
    m_prompts.progress(entry.name, 0);
    if (m_prompts.cancel_requested()) {
        return cancelled;
    }
    const DestinationFolder::Folder folder = destination.folder(path.folders, code);
    if (code != ok) {
        return fail(entry, code);
    }
    const QString shown_path = destination.path() + path.relative();
    bool replace = options.overwrite;
    if (!replace && !folder.fresh) {
        struct stat st
        {
        };
        if (::fstatat(folder.fd(), QFile::encodeName(path.leaf).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISDIR(st.st_mode)) {
                return fail(entry, folder_in_the_way);
            }
            if (code = ask_overwrite(entry, shown_path, folder.fd(), path.leaf); code != ok) {
                return code;
            }
            replace = true;
        }
    }

    std::unique_ptr<EntryWriter> writer = was_written_ahead ? std::move(claim.writer)
        : claim.being_written != 0                          ? nullptr
                                                            : std::make_unique<EntryWriter>(folder.handle, path.leaf);
    if (entry.is_symlink) {
        QByteArray target;
        code = read_link_target(*reader, entry, target);
        if (code == ok && !link_target::stays_inside(path.folders, target, [&](const QStringList& parts) {
                return destination.has_folder(parts);
            })) {
            code = unsafe_link;
        }
        if (code == ok) {
            code = writer->create_symlink(target);
        }
    } else if (was_written_ahead) {
        code = replay_progress(entry);
    } else if (claim.being_written != 0) {
        const quint64 number = std::exchange(claim.being_written, 0);
        made_ahead = true;
        code = m_ahead->finish(
            number,
            [&](quint64 done) {
                m_bytes_done = done;
                quint64 due = done; // the worker chose the points
                return report_progress(entry, done, due);
            },
            writer, m_workspace);
    } else {
        if (reader->in_one_piece()) {
            // Decoded and checked before the file is made: a damaged entry makes no file at all,
            // and a good one is written in one call.
            const char* whole = nullptr;
            size_t whole_size = 0;
            code = copy_data(*reader, entry, [&](const char* data, size_t size) {
                if (whole != nullptr) {
                    return data_error; // a second piece of an entry promised in one
                }
                whole = data;
                whole_size = size;
                return ok;
            });
            if (code == ok) {
                code = writer->create_file(permissions_for(entry), true);
            }
            if (code == ok && whole_size > 0) {
                code = writer->write(whole, whole_size);
            }
        } else {
            code = writer->create_file(permissions_for(entry));
            const Sink to_file = [&writer](const char* data, size_t size) { return writer->write(data, size); };
            // Decoding on the second thread pays where there is decoding to do; stored data is
            // only copied, and handing its pieces between threads costs more than it saves.
            if (code == ok) {
                code = entry.method == method_stored ? copy_data(*reader, entry, to_file)
                                                     : copy_data_ahead(*reader, entry, to_file);
            }
        }
    }
    if (code != ok) {
        return judge(entry, code);
    }
    if (options.restore_owner && ::geteuid() == 0) {
        ZipLocalHeader local;
        if (archive.locate_data(index, local) == ok) {
            const std::optional<ZipExtraFields> extra = read_local_extra(archive.source(), local);
            if (extra && extra->uid && extra->gid) {
                writer->set_owner(*extra->uid, *extra->gid);
            }
        }
    }
    if (options.keep_special_bits && !entry.is_symlink) {
        writer->keep_special_bits(entry.permissions);
    }
    // A file made ahead has its time already.
    const qint64 mtime = options.file_times && !made_ahead ? entry.mtime : -1;
    bool exists = false;
    code = writer->commit(mtime, replace, exists);
    if (code == ok && exists) {
        // The name appeared meanwhile (or the archive holds it twice).
        if (code = ask_overwrite(entry, shown_path, folder.fd(), path.leaf); code != ok) {
            return code;
        }
        code = writer->commit(mtime, true, exists);
    }
    if (code != ok) {
        return fail(entry, code);
    }
    m_written_path = shown_path;
    m_prompts.progress(entry.name, 100);
    return ok;
}

engine_error::Code Extraction::read_once(Archive& archive, qint64 index, const Sink& sink)
{
    using namespace engine_error;
    const ArchiveEntry& entry = archive.entry(index);
    m_bytes_done = 0;
    if (entry.is_directory) {
        return ok;
    }
    Code code = check_entry(archive, index);
    if (code != ok) {
        return code;
    }
    std::unique_ptr<EntryReader> reader = EntryReader::open(archive, index, m_password, m_workspace, code);
    return judge(entry, reader ? copy_data(*reader, entry, sink) : code);
}
