// Extraction: extracts (or tests) the entries of an archive, safely, asking its caller through typed prompts.
#include "archive/extraction.h"

#include "archive/disk/destination_folder.h"
#include "archive/disk/entry_writer.h"
#include "archive/disk/errno_fault.h"
#include "archive/disk/link_target.h"
#include "archive/disk/open_file_limit.h"
#include "archive/disk/safe_path.h"
#include "archive/disk/write_ahead.h"
#include "archive/read/decode_ahead.h"
#include "archive/read/decode_workspace.h"
#include "archive/read/entry_reader.h"
#include "archive/zip/compression_methods.h"

#include <QDateTime>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace engine_error = brindle::archive::engine_error;
namespace link_target = brindle::archive::link_target;
using engine_error::Made;
using engine_error::Outcome;

namespace {

constexpr qint64 max_link_target = 4096;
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
    QString text = size == 1 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(size);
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

// Where a file entry goes, once its folder is open and the user agreed to any replacing.
struct Extraction::Place
{
    DestinationFolder::Folder folder;
    QString leaf;
    QString shown_path; // the full path, as messages name it
    bool replace = false; // an existing file there may be replaced
};

Extraction::Extraction(ExtractionPrompts& prompts)
    : m_prompts(prompts)
    , m_workspace(std::make_unique<DecodeWorkspace>())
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
        m_ahead = std::make_unique<WriteAhead>(
            [&archive](qint64 entry, EntryData& data) { return archive.locate_data(entry, data); });
    }
    if (m_ahead->queued() > m_ahead_limit / 2) {
        return;
    }
    while (m_queued_to < m_expected.size() && m_ahead->queued() < m_ahead_limit) {
        const qint64 next = m_expected[m_queued_to];
        const ArchiveEntry& entry = archive.entry(next);
        const SafePath path = target_path(entry, options);
        if (WriteAhead::suits(entry) && !archive.overlaps(next) && path.error == engine_error::ok) {
            DestinationFolder::Handle folder = destination.kept_folder(path.folders);
            if (!folder) {
                // Its folder is made now, unless an entry before it takes that name (or a folder's
                // above it): then it is made, or refused, in its turn.
                if (name_ahead_in_the_way(path.folders.join(QLatin1Char('/')))) {
                    break;
                }
                engine_error::Code made = engine_error::ok;
                folder = destination.folder_ahead(path.folders, made).handle;
                if (made != engine_error::ok) {
                    break; // told in its turn
                }
            }
            const qint64 mtime = options.file_times ? entry.mtime : -1;
            if (!m_ahead->add({ next, std::move(folder), path.leaf, permissions_for(entry), mtime,
                                WriteAhead::is_small(entry) })) {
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

Outcome Extraction::fail(const ArchiveEntry& entry, Code code)
{
    QString reason = engine_error::text(code);
    if (code >= engine_error::unsupported_method && code <= engine_error::unsupported_ppmd) {
        reason = QStringLiteral("unsupported compression method ") + entry.method_name();
    }
    m_prompts.error(entry.name + QStringLiteral(": ") + reason);
    return code;
}

Outcome Extraction::ask_overwrite(const ArchiveEntry& entry, const QString& path, quint64 size, qint64 mtime)
{
    const QString text = QStringLiteral("%1 already exists.\n\nExisting file: %2\nFile in the archive: %3\n\n"
                                        "Replace the existing file?")
                             .arg(path, describe(size, mtime), describe(entry.size, entry.mtime));
    switch (m_prompts.overwrite(text)) {
    case ExtractionPrompts::Overwrite::yes:
    case ExtractionPrompts::Overwrite::yes_to_all:
        return engine_error::ok;
    case ExtractionPrompts::Overwrite::cancel:
        return Outcome::stopped();
    case ExtractionPrompts::Overwrite::no:
        break;
    }
    m_skip = Skip::kept_existing;
    return Outcome::skipped();
}

Extraction::Try Extraction::check_entry(Archive& archive, qint64 index)
{
    const ArchiveEntry& entry = archive.entry(index);
    if (archive.overlaps(index)) {
        return { fail(entry, engine_error::overlapping_entries) };
    }
    if (!entry.is_directory && !entry.method_supported()) {
        return { fail(entry, brindle::archive::zip::unsupported_code(entry.method)) };
    }
    if (entry.is_encrypted() && !entry.is_directory) {
        if (entry.encryption == ArchiveEntry::Encryption::unsupported) {
            return { fail(entry, engine_error::unsupported_encryption) };
        }
        if (m_password.isEmpty()) {
            return { engine_error::ok, true };
        }
    }
    return {};
}

Made<EntryReader> Extraction::open_reader(const Archive& archive, qint64 index)
{
    EntryData data;
    if (const Code located = archive.locate_data(index, data); located != engine_error::ok) {
        return located;
    }
    return EntryReader::open(data, m_password, *m_workspace);
}

Extraction::Try Extraction::judge(const ArchiveEntry& entry, Outcome outcome)
{
    using namespace engine_error;
    if (!outcome.failed()) {
        return { outcome };
    }
    // With ZipCrypto about one wrong password in 256 passes the header check: damaged data in such
    // an entry means a wrong password. WinZip AES checks the password apart from the data, so
    // there damaged data is damage.
    const Code code = outcome.fault();
    const bool zipcrypto = entry.encryption == ArchiveEntry::Encryption::zipcrypto;
    if (code == wrong_password || (zipcrypto && (code == crc_error || code == data_error))) {
        return { ok, true };
    }
    return { fail(entry, code) };
}

Outcome Extraction::copy_data(EntryReader& reader, const ArchiveEntry& entry, const Sink& sink)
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

Outcome Extraction::replay_progress(const ArchiveEntry& entry)
{
    // Stored data comes in pieces, Deflate data decoded in one.
    const quint64 piece = entry.method == CompressionMethod::stored ? quint64(DecodeWorkspace::piece_size) : entry.size;
    quint64 next_report = progress_step;
    quint64 done = 0;
    while (done < entry.size) {
        done = std::min(entry.size, done + piece);
        m_bytes_done = done;
        if (!report_progress(entry, done, next_report)) {
            return Outcome::stopped();
        }
    }
    return engine_error::ok;
}

Outcome Extraction::copy_data_ahead(EntryReader& reader, const ArchiveEntry& entry, const Sink& sink)
{
    using namespace engine_error;
    const std::unique_ptr<DecodeAhead> ahead = DecodeAhead::start(
        reader, *m_workspace, entry.size, entry.crc_known ? std::optional<quint32>(entry.crc) : std::nullopt);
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
            return Outcome::stopped();
        }
    }
}

Outcome Extraction::read_link_target(EntryReader& reader, const ArchiveEntry& entry, QByteArray& target)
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

template <typename Attempt> Outcome Extraction::with_password(const ArchiveEntry& entry, Attempt attempt)
{
    Try tried = attempt();
    while (tried.wants_password) {
        const bool after_wrong = !m_password.isEmpty();
        const QString question = after_wrong ? QStringLiteral("The password for %1 is wrong.").arg(entry.name)
                                             : QStringLiteral("%1 is encrypted: it needs a password.").arg(entry.name);
        const std::optional<QByteArray> given = m_prompts.password(entry, question, after_wrong);
        if (!given) {
            m_skip = Skip::no_password;
            return Outcome::skipped();
        }
        m_password = *given;
        tried = attempt();
    }
    return tried.outcome;
}

Outcome Extraction::extract(Archive& archive, qint64 index, Destination& destination, const Options& options)
{
    m_written_path.clear();
    m_skip = Skip::none;
    DestinationFolder& folder = *destination.m_folder;
    queue_ahead(archive, index, folder, options);
    tell_damage(archive, index);
    const Outcome outcome = with_password(archive.entry(index), [&] {
        const Try tried = extract_once(archive, index, folder, options);
        if (!m_short_of_files) {
            return tried;
        }
        // The process ran out of descriptors while the worker held some: from here on every
        // entry is done in its turn, this one again, with what the worker held let go.
        m_short_of_files = false;
        expect({});
        folder.let_go_of_unused();
        return extract_once(archive, index, folder, options);
    });
    if (outcome.kind() == Outcome::Kind::stopped) {
        // What was written ahead goes, and the folders made for the entries never reached.
        expect({});
        folder.remove_folders_made_ahead();
    }
    return outcome;
}

Outcome Extraction::test(Archive& archive, qint64 index)
{
    m_skip = Skip::none;
    const ArchiveEntry& entry = archive.entry(index);
    tell_damage(archive, index);
    return with_password(entry, [&] { return read_once(archive, index, nullptr); });
}

Outcome Extraction::write_to(Archive& archive, qint64 index, std::FILE* out)
{
    m_skip = Skip::none;
    const Sink to_out = [out](const char* data, size_t size) {
        return std::fwrite(data, 1, size, out) == size
            ? engine_error::ok
            : brindle::archive::fault_from_errno(errno, engine_error::write_error);
    };
    return with_password(archive.entry(index), [&] { return read_once(archive, index, to_out); });
}

void Extraction::tell_damage(const Archive& archive, qint64 index)
{
    const ArchiveEntry& entry = archive.entry(index);
    for (const QString& text : archive.inconsistencies(index)) {
        m_prompts.damage(entry.name + QStringLiteral(": ") + text);
    }
}

QString Extraction::cased_name(const ArchiveEntry& entry, NameCase name_case)
{
    const bool lower = name_case == NameCase::lower
        || (name_case == NameCase::lower_from_upper_case_hosts && upper_case_only_host(entry.host_system)
            && entry.name == entry.name.toUpper());
    return lower ? entry.name.toLower() : entry.name;
}

SafePath Extraction::target_path(const ArchiveEntry& entry, const Options& options)
{
    return SafePath::from_entry_name(cased_name(entry, options.name_case), entry.is_directory, options.junk_folders);
}

QStringList Extraction::target_folders(const ArchiveEntry& entry, const Options& options)
{
    const SafePath path = target_path(entry, options);
    return path.error == engine_error::ok ? path.folders : QStringList();
}

QString Extraction::target_relative_path(const ArchiveEntry& entry, const Options& options)
{
    const SafePath path = target_path(entry, options);
    return path.error == engine_error::ok ? path.relative() : QString();
}

Extraction::Skip Extraction::left_out_by_date(const ArchiveEntry& entry, const Options& options,
                                              std::optional<qint64> mtime_there)
{
    if (!options.only_newer && !options.only_existing) {
        return Skip::none;
    }
    if (!mtime_there) {
        return options.only_existing ? Skip::not_there : Skip::none;
    }
    // An entry of unknown age is taken as newer: there is no telling.
    return entry.mtime >= 0 && entry.mtime <= *mtime_there ? Skip::not_newer : Skip::none;
}

bool Extraction::left_out_here(DestinationFolder& destination, const ArchiveEntry& entry, const SafePath& path,
                               const Options& options)
{
    const std::optional<DestinationFolder::Existing> there = destination.existing(path.folders, path.leaf);
    m_skip = left_out_by_date(entry, options, there ? std::optional<qint64>(there->mtime) : std::nullopt);
    return m_skip != Skip::none;
}

Outcome Extraction::extract_folder(const ArchiveEntry& entry, const SafePath& path, DestinationFolder& destination,
                                   const Options& options)
{
    if (options.only_existing) {
        m_skip = Skip::not_there; // freshening makes nothing new
        return Outcome::skipped();
    }
    if (path.renamed) {
        m_prompts.warning(QStringLiteral("%1: extracted as %2").arg(entry.name, path.relative()));
    }
    Code code = engine_error::ok;
    destination.folder(path.folders, code);
    if (code != engine_error::ok) {
        return fail(entry, code);
    }
    destination.set_attributes_later(path.folders, options.folder_times ? entry.mtime : -1,
                                     entry.permissions != 0 ? std::optional<quint32>(entry.permissions) : std::nullopt);
    return engine_error::ok;
}

Outcome Extraction::find_place(const ArchiveEntry& entry, const SafePath& path, DestinationFolder& destination,
                               const Options& options, Place& place)
{
    using namespace engine_error;
    if (path.renamed) {
        m_prompts.warning(QStringLiteral("%1: extracted as %2").arg(entry.name, path.relative()));
    }
    m_prompts.progress(entry.name, 0);
    if (m_prompts.cancel_requested()) {
        return Outcome::stopped();
    }
    Code code = ok;
    place.folder = destination.folder(path.folders, code);
    if (code != ok) {
        return short_of_files(code) ? Outcome(code) : fail(entry, code);
    }
    place.leaf = path.leaf;
    place.shown_path = destination.path() + path.relative();
    place.replace = options.overwrite;
    if (!place.replace && !place.folder.fresh) {
        if (const std::optional<DestinationFolder::Existing> there
            = DestinationFolder::existing_in(place.folder, place.leaf)) {
            if (there->is_folder) {
                return fail(entry, folder_in_the_way);
            }
            if (const Outcome asked = ask_overwrite(entry, place.shown_path, there->size, there->mtime);
                !asked.done()) {
                return asked;
            }
            place.replace = true;
        }
    }
    return ok;
}

Outcome Extraction::write_link(EntryReader& reader, const ArchiveEntry& entry, const SafePath& path,
                               DestinationFolder& destination, EntryWriter& writer)
{
    QByteArray target;
    if (const Outcome read = read_link_target(reader, entry, target); !read.done()) {
        return read;
    }
    if (!link_target::stays_inside(path.folders, target,
                                   [&](const QStringList& parts) { return destination.has_folder(parts); })) {
        return engine_error::unsafe_link;
    }
    return writer.create_symlink(target);
}

bool Extraction::short_of_files(Code code)
{
    m_short_of_files = code == engine_error::too_many_open_files && m_ahead != nullptr;
    return m_short_of_files;
}

Outcome Extraction::write_file(EntryReader& reader, const ArchiveEntry& entry, DestinationFolder& destination,
                               EntryWriter& writer)
{
    using namespace engine_error;
    // Short of descriptors, the file is tried once more after the destination let go of the
    // folder handles it keeps for speed.
    const auto create = [&](bool anonymous) {
        const Code created = writer.create_file(permissions_for(entry), anonymous);
        return created == too_many_open_files && destination.let_go_of_unused()
            ? writer.create_file(permissions_for(entry), anonymous)
            : created;
    };
    if (reader.in_one_piece()) {
        // Decoded and checked before the file is made: a damaged entry makes no file at all,
        // and a good one is written in one call.
        const char* whole = nullptr;
        size_t whole_size = 0;
        const Outcome read = copy_data(reader, entry, [&](const char* data, size_t size) {
            if (whole != nullptr) {
                return data_error; // a second piece of an entry promised in one
            }
            whole = data;
            whole_size = size;
            return ok;
        });
        if (!read.done()) {
            return read;
        }
        if (const Code created = create(true); created != ok) {
            return created;
        }
        return whole_size > 0 ? writer.write(whole, whole_size) : ok;
    }
    if (const Code created = create(false); created != ok) {
        return created;
    }
    const Sink to_file = [&writer](const char* data, size_t size) { return writer.write(data, size); };
    // Decoding on the second thread pays where there is decoding to do; stored data is only
    // copied, and handing its pieces between threads costs more than it saves.
    return entry.method == CompressionMethod::stored ? copy_data(reader, entry, to_file)
                                                     : copy_data_ahead(reader, entry, to_file);
}

Extraction::Try Extraction::write_entry(EntryReader& reader, const ArchiveEntry& entry, const SafePath& path,
                                        DestinationFolder& destination, EntryWriter& writer)
{
    const Outcome written = entry.is_symlink ? write_link(reader, entry, path, destination, writer)
                                             : write_file(reader, entry, destination, writer);
    if (short_of_files(written.fault())) {
        return { written }; // tried again in its turn, with the worker's files let go
    }
    return judge(entry, written);
}

Outcome Extraction::commit(Archive& archive, qint64 index, const Options& options, const Place& place,
                           EntryWriter& writer, bool made_ahead)
{
    using namespace engine_error;
    const ArchiveEntry& entry = archive.entry(index);
    if (options.restore_owner) {
        if (const std::optional<std::pair<quint32, quint32>> owner = archive.owner(index)) {
            writer.set_owner(owner->first, owner->second);
        }
    }
    if (options.keep_special_bits && !entry.is_symlink) {
        writer.keep_special_bits(entry.permissions);
    }
    // A file made ahead has its time already.
    const qint64 mtime = options.file_times && !made_ahead ? entry.mtime : -1;
    bool exists = false;
    Code code = writer.commit(mtime, place.replace, exists);
    if (code == ok && exists) {
        // The name appeared meanwhile (or the archive holds it twice).
        const std::optional<DestinationFolder::Existing> there
            = DestinationFolder::existing_in(place.folder, place.leaf);
        if (const Outcome asked
            = ask_overwrite(entry, place.shown_path, there ? there->size : 0, there ? there->mtime : 0);
            !asked.done()) {
            return asked;
        }
        code = writer.commit(mtime, true, exists);
    }
    if (code != ok) {
        return fail(entry, code);
    }
    m_written_path = place.shown_path;
    m_prompts.progress(entry.name, 100);
    return ok;
}

Extraction::Try Extraction::extract_once(Archive& archive, qint64 index, DestinationFolder& destination,
                                         const Options& options)
{
    using namespace engine_error;
    const ArchiveEntry& entry = archive.entry(index);
    m_bytes_done = 0;
    const SafePath path = target_path(entry, options);
    if (path.error != ok) {
        return { fail(entry, path.error) };
    }
    if (entry.is_directory) {
        return { extract_folder(entry, path, destination, options) };
    }
    if ((options.only_newer || options.only_existing) && left_out_here(destination, entry, path, options)) {
        return { Outcome::skipped() };
    }
    if (const Try checked = check_entry(archive, index); checked.ends()) {
        return checked;
    }
    // A file written ahead is decoded and checked already; it only lacks its name. A large one
    // may still be being written; it is given up unless this turn comes to follow it.
    WriteAhead::Turn turn = m_ahead
        ? m_ahead->take_turn(index, destination.kept_folder(path.folders), path.leaf, *m_workspace)
        : WriteAhead::Turn{};
    // The password is checked before anything is asked or made, so a retry with another one
    // asks nothing twice.
    Made<EntryReader> reader = engine_error::ok;
    if (!turn.has_small_file()) {
        reader = open_reader(archive, index);
        if (!reader) {
            return judge(entry, reader.code());
        }
    }
    Place place;
    if (const Outcome found = find_place(entry, path, destination, options, place); !found.done()) {
        return { found };
    }
    std::unique_ptr<EntryWriter> writer;
    bool made_ahead = false; // its data written and its time set by the worker
    if (turn.has_small_file()) {
        writer = turn.take_small_file();
        made_ahead = true;
        if (const Outcome replayed = replay_progress(entry); !replayed.done()) {
            return { replayed };
        }
    } else if (turn.has_large_job()) {
        // The worker writes it: its progress is handed on as it goes, the file taken when done.
        made_ahead = true;
        const Outcome followed = m_ahead->follow_large_job(
            turn,
            [&](quint64 done) {
                m_bytes_done = done;
                quint64 due = done; // the worker chose the points
                return report_progress(entry, done, due);
            },
            writer, *m_workspace);
        if (const Try seen = judge(entry, followed); seen.ends()) {
            return seen;
        }
    } else {
        writer = std::make_unique<EntryWriter>(place.folder.handle, path.leaf);
        if (const Try written = write_entry(*reader, entry, path, destination, *writer); written.ends()) {
            return written;
        }
    }
    return { commit(archive, index, options, place, *writer, made_ahead) };
}

Extraction::Try Extraction::read_once(Archive& archive, qint64 index, const Sink& sink)
{
    const ArchiveEntry& entry = archive.entry(index);
    m_bytes_done = 0;
    if (entry.is_directory) {
        return {};
    }
    if (const Try checked = check_entry(archive, index); checked.ends()) {
        return checked;
    }
    Made<EntryReader> reader = open_reader(archive, index);
    return judge(entry, reader ? copy_data(*reader, entry, sink) : Outcome(reader.code()));
}
