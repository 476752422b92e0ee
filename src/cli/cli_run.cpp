// CliRun: one run of brindle-unzip over the archive engine (list, test or extract).
#include "cli/cli_run.h"

#include "archive/data_size.h"
#include "archive/room_check.h"
#include "cli/cli_listing.h"
#include "cli/cli_output.h"
#include "cli/safe_text.h"
#include "cli/stop_signals.h"
#include "cli/terminal.h"

#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace engine_error = brindle::archive::engine_error;
using brindle::archive::data_size_text;

namespace {

QByteArray utf8(const QString& text)
{
    return text.toUtf8();
}

// The system's words for an errno value.
QByteArray system_reason(int error_number)
{
    return QByteArray(std::strerror(error_number));
}

} // namespace

CliRun::CliRun(const CliOptions& options)
    : m_options(options)
    , m_extraction(*this)
    // Data on the terminal itself leaves no line to draw progress on.
    , m_progress(
          options.quiet == 0
          && !((options.mode == CliOptions::Mode::to_stdout || options.mode == CliOptions::Mode::to_stdout_with_names)
               && ::isatty(STDOUT_FILENO) == 1))
{
    m_extraction.set_password(options.password);
    Extraction::Options& o = m_extract_options;
    o.overwrite = options.existing == CliOptions::Existing::overwrite;
    o.junk_folders = options.junk_folders;
    o.only_newer = options.update || options.freshen;
    o.only_existing = options.freshen;
    o.name_case = options.lower_case == 0 ? Extraction::NameCase::as_stored
        : options.lower_case == 1         ? Extraction::NameCase::lower_from_upper_case_hosts
                                          : Extraction::NameCase::lower;
    o.folder_times = options.no_times == 0;
    o.file_times = options.no_times < 2;
    o.restore_owner = options.restore_owner;
    o.keep_special_bits = options.keep_special_bits;
}

CliRun::~CliRun() = default;

void CliRun::err(const QByteArray& line)
{
    m_progress.clear();
    CliOutput::err(line);
}

void CliRun::note(int status)
{
    if (m_status != stopped) {
        m_status = std::max(m_status, status);
    }
}

ExtractionPrompts::Overwrite CliRun::overwrite(const QString& question)
{
    if (m_options.existing == CliOptions::Existing::never) {
        return Overwrite::no;
    }
    if (!Terminal::available()) {
        note(warning_status); // nobody to ask: the file is kept, and the run says it skipped one
        return Overwrite::no;
    }
    if (m_overwrite_all) {
        return Overwrite::yes_to_all;
    }
    m_progress.clear();
    switch (Terminal::ask_overwrite(question)) {
    case Terminal::Answer::yes:
        return Overwrite::yes;
    case Terminal::Answer::no:
        break;
    case Terminal::Answer::all:
        m_overwrite_all = true;
        return Overwrite::yes_to_all;
    case Terminal::Answer::cancel:
        return Overwrite::cancel;
    }
    return Overwrite::no;
}

std::optional<QByteArray> CliRun::password(const ArchiveEntry& entry, const QString&, bool after_wrong)
{
    m_password_told = true;
    if (m_options.password_given || !Terminal::available()) {
        err(SafeText::shown(entry.name) + (after_wrong ? ": wrong password" : ": needs a password"));
        return std::nullopt;
    }
    m_progress.clear();
    std::optional<QByteArray> typed = Terminal::ask_password(entry.name);
    if (!typed && !StopSignals::requested()) {
        err(SafeText::shown(entry.name) + ": skipped, no password given");
    }
    return typed;
}

bool CliRun::cancel_requested()
{
    return StopSignals::requested();
}

void CliRun::progress(const QString&, int)
{
    m_progress.update(m_extraction.bytes_done());
}

void CliRun::error(const QString& text)
{
    if (m_entry_error.isEmpty()) {
        m_entry_error = text;
    }
}

void CliRun::warning(const QString& text)
{
    note(warning_status);
    err("warning: " + SafeText::shown(text));
}

int CliRun::run()
{
    for (const QByteArray& charset : { m_options.dos_charset, m_options.other_charset }) {
        if (!charset.isEmpty() && !Archive::knows_charset(charset)) {
            err("unknown character set " + SafeText::shown(charset) + "; see --help");
            return usage_error;
        }
    }
    if (const int opened = open_archive(); opened != all_well) {
        return opened;
    }
    const CliListing listing(*m_archive, m_archive_path, m_extract_options.name_case);
    const bool quiet = m_options.quiet > 0;
    switch (m_options.mode) {
    case CliOptions::Mode::comment:
        listing.header();
        return m_status;
    case CliOptions::Mode::archive_time:
        return set_archive_time();
    case CliOptions::Mode::list:
    case CliOptions::Mode::verbose_list:
    case CliOptions::Mode::names_only: {
        const std::vector<bool> selected = selected_entries();
        if (m_options.mode == CliOptions::Mode::list) {
            listing.short_list(selected, quiet);
        } else if (m_options.mode == CliOptions::Mode::verbose_list) {
            listing.verbose_list(selected, quiet);
        } else {
            listing.names(selected);
        }
        // A listing, as unzip's, only fails to match when it lists nothing at all.
        if (!m_options.entries.isEmpty() && std::find(selected.begin(), selected.end(), true) == selected.end()) {
            note(no_match);
        }
        return m_status;
    }
    default:
        return work(selected_entries());
    }
}

int CliRun::open_archive()
{
    m_archive_path = m_options.archive;
    const Archive::NameCharsets charsets{ m_options.dos_charset, m_options.other_charset };
    engine_error::Made<Archive> opened = Archive::open(m_archive_path, charsets);
    // As unzip, "name" also finds "name.zip" and "name.ZIP".
    for (const char* suffix : { ".zip", ".ZIP" }) {
        if (opened || opened.code() != engine_error::archive_not_found) {
            break;
        }
        engine_error::Made<Archive> other = Archive::open(m_options.archive + suffix, charsets);
        if (other || other.code() != engine_error::archive_not_found) {
            m_archive_path = m_options.archive + suffix;
            opened = std::move(other);
        }
    }
    const engine_error::Code code = opened.code();
    m_archive = opened.take();
    if (!m_archive) {
        const QByteArray path = SafeText::shown(m_archive_path);
        switch (code) {
        case engine_error::archive_not_found:
            err("cannot find or open " + path + ", " + path + ".zip or " + path + ".ZIP");
            return archive_not_found;
        case engine_error::out_of_memory:
            err("cannot read " + path + ": " + utf8(engine_error::text(code)));
            return out_of_memory;
        default:
            err("cannot read " + path + ": " + utf8(engine_error::text(code)));
            // As unzip: a file that is no archive, or cannot be one, is "not found or not an archive".
            return code == engine_error::not_a_zip || code == engine_error::permission_denied
                    || code == engine_error::not_a_regular_file
                ? archive_not_found
                : severe_error;
        }
    }
    // Each kind of damage the reader worked around, once: the run then ends with a warning status.
    for (const QString& text : m_archive->damage()) {
        note(warning_status);
        err("warning: " + SafeText::shown(m_archive_path) + ": " + SafeText::shown(text));
    }
    return all_well;
}

std::vector<CliRun::Pattern> CliRun::patterns(const QList<QByteArray>& given) const
{
    const Qt::CaseSensitivity cs = m_options.case_insensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    std::vector<Pattern> made;
    made.reserve(size_t(given.size()));
    for (const QByteArray& bytes : given) {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = decoder.decode(bytes);
        if (decoder.hasError()) {
            // Not UTF-8: compared byte for byte with the stored name and the name on disk.
            made.push_back({ bytes, NamePattern(QString::fromLatin1(bytes), cs), true });
        } else {
            made.push_back({ bytes, NamePattern(text, cs), false });
        }
    }
    return made;
}

bool CliRun::matches(Pattern& pattern, qint64 index) const
{
    const QString& name = m_archive->entry(index).name;
    bool found = false;
    if (!pattern.bytes) {
        found = pattern.pattern.matches(name);
    } else {
        const QByteArray stored = m_archive->stored_name(index);
        found = pattern.pattern.matches(QString::fromLatin1(stored))
            || pattern.pattern.matches(QString::fromLatin1(name.toUtf8()));
    }
    pattern.used = pattern.used || found;
    return found;
}

std::vector<bool> CliRun::selected_entries()
{
    std::vector<Pattern> included = patterns(m_options.entries);
    std::vector<Pattern> excluded = patterns(m_options.excluded);
    const qint64 count = m_archive->count();
    std::vector<bool> selected(size_t(count), included.empty());
    for (qint64 i = 0; i < count; ++i) {
        for (Pattern& p : included) {
            if (matches(p, i)) {
                selected[size_t(i)] = true;
            }
        }
        if (selected[size_t(i)]) {
            for (Pattern& p : excluded) {
                if (matches(p, i)) {
                    selected[size_t(i)] = false;
                }
            }
        }
    }
    const bool listing = m_options.mode == CliOptions::Mode::list || m_options.mode == CliOptions::Mode::verbose_list
        || m_options.mode == CliOptions::Mode::names_only;
    for (const Pattern& p : included) {
        if (!p.used) {
            err("caution: filename not matched:  " + SafeText::shown(p.given));
            if (!listing) {
                note(no_match);
            }
        }
    }
    for (const Pattern& p : excluded) {
        if (!p.used) {
            err("caution: excluded filename not matched:  " + SafeText::shown(p.given));
        }
    }
    return selected;
}

int CliRun::set_archive_time()
{
    qint64 newest = -1;
    for (qint64 i = 0; i < m_archive->count(); ++i) {
        newest = std::max(newest, m_archive->entry(i).mtime);
    }
    if (newest < 0) {
        err("no entry of " + SafeText::shown(m_archive_path) + " has a time");
        return warning_status;
    }
    const struct timespec times[2] = { { 0, UTIME_OMIT }, { time_t(newest), 0 } };
    if (::utimensat(AT_FDCWD, m_archive_path.constData(), times, 0) != 0) {
        err("cannot set the time of " + SafeText::shown(m_archive_path) + ": " + system_reason(errno));
        return format_error;
    }
    if (m_options.quiet == 0) {
        CliOutput::out("Updated time stamp for " + SafeText::shown(m_archive_path) + ".\n");
    }
    return m_status;
}

bool CliRun::open_destination()
{
    const QByteArray& path = m_options.destination;
    struct stat st
    {
    };
    int reason = 0;
    engine_error::Code code = engine_error::ok;
    if (::stat(path.constData(), &st) == 0 && !S_ISDIR(st.st_mode)) {
        reason = ENOTDIR;
    } else {
        engine_error::Made<Destination> opened = Destination::open(path);
        code = opened.code();
        m_destination = opened.take();
        if (!m_destination) {
            reason = errno;
        }
    }
    if (reason != 0) {
        // One line for the run, not one for each entry that cannot go there.
        err("cannot create extraction directory: " + SafeText::shown(path) + ": " + system_reason(reason));
        note(code == engine_error::disk_full ? disk_full : format_error);
        return false;
    }
    return true;
}

bool CliRun::room_enough(const std::vector<qint64>& order)
{
    // Existing files are kept with -n, and without -o where nobody can be asked.
    const bool existing_kept = m_options.existing == CliOptions::Existing::never
        || (m_options.existing == CliOptions::Existing::ask && !Terminal::available());
    const std::optional<Room> room
        = brindle::archive::room_for_run(*m_archive, order, m_options.destination, m_extract_options, existing_kept);
    if (!room || room->fits()) {
        return true;
    }
    err("not enough room in " + SafeText::shown(m_options.destination) + ": the files need "
        + QByteArray::number(room->needed) + " bytes (" + utf8(data_size_text(double(room->needed))) + "), "
        + utf8(data_size_text(double(room->free))) + " is free");
    note(disk_full);
    return false;
}

int CliRun::work(const std::vector<bool>& selected)
{
    const bool extracting = m_options.mode == CliOptions::Mode::extract;
    std::vector<qint64> order;
    for (qint64 index = 0; index < m_archive->count(); ++index) {
        if (selected[size_t(index)]) {
            order.push_back(index);
        }
    }
    if (extracting && !order.empty() && (!room_enough(order) || !open_destination())) {
        return m_status;
    }
    if (m_options.quiet == 0 && m_options.mode != CliOptions::Mode::to_stdout) {
        CliListing(*m_archive, m_archive_path).header();
    }
    if (extracting) {
        m_extraction.expect(std::move(order));
    }
    for (qint64 index = 0; index < m_archive->count() && !m_end_run; ++index) {
        if (!selected[size_t(index)]) {
            continue;
        }
        if (handle_entry(index) == stopped) {
            err("stopped");
            m_status = stopped;
            break;
        }
    }
    m_extraction.expect({}); // a run cut short leaves nothing written ahead
    if (m_destination) {
        m_destination->finish();
        m_destination.reset();
    }
    if (m_password_failures > 0) {
        note(m_entries_done > 0 ? warning_status : no_password);
    }
    std::fflush(stdout);
    if (m_options.mode == CliOptions::Mode::test && m_options.quiet == 0 && m_status != stopped) {
        const QByteArray path = SafeText::shown(m_archive_path);
        if (m_status == all_well) {
            CliOutput::out("No errors detected in compressed data of " + path + ".\n");
        } else if (m_status == warning_status) {
            CliOutput::out("At least one warning was detected in " + path + ".\n");
        } else {
            CliOutput::out("At least one error was detected in " + path + ".\n");
        }
    }
    return m_status;
}

int CliRun::handle_entry(qint64 index)
{
    const ArchiveEntry& entry = m_archive->entry(index);
    const bool quiet = m_options.quiet > 0;
    // Named as it is written (-L lower-cases it), as unzip names it.
    const QByteArray name = SafeText::shown(Extraction::cased_name(entry, m_extract_options.name_case));
    m_entry_error.clear();
    m_password_told = false;
    m_progress.start(entry.name, entry.size);
    Extraction::Outcome outcome = engine_error::ok;
    switch (m_options.mode) {
    case CliOptions::Mode::test:
        outcome = m_extraction.test(*m_archive, index);
        break;
    case CliOptions::Mode::to_stdout:
        outcome = m_extraction.write_to(*m_archive, index, stdout);
        break;
    case CliOptions::Mode::to_stdout_with_names:
        if (!quiet && !entry.is_directory) {
            CliOutput::out(" extracting: " + name + '\n');
        }
        outcome = m_extraction.write_to(*m_archive, index, stdout);
        break;
    default:
        outcome = m_extraction.extract(*m_archive, index, *m_destination, m_extract_options);
        break;
    }
    m_progress.clear();
    if (outcome.kind() == Extraction::Outcome::Kind::stopped || StopSignals::requested()) {
        return stopped;
    }
    if (outcome.done()) {
        ++m_entries_done;
        if (!quiet && m_options.mode == CliOptions::Mode::extract) {
            CliOutput::out("  extracted: " + name + '\n');
        } else if (!quiet && m_options.mode == CliOptions::Mode::test) {
            CliOutput::out("    testing: " + name.leftJustified(24) + " OK\n");
        }
        return all_well;
    }
    if (outcome.kind() == Extraction::Outcome::Kind::skipped) {
        switch (m_extraction.last_skip()) {
        case Extraction::Skip::kept_existing:
            if (!quiet) {
                CliOutput::out("    skipped: " + name + " (exists)\n");
            }
            break;
        case Extraction::Skip::no_password:
            ++m_password_failures;
            break;
        default:
            break; // left out by -u or -f: nothing to say
        }
        return all_well;
    }
    const engine_error::Code code = outcome.fault();
    if (m_options.mode == CliOptions::Mode::extract && destination_failed(index, code)) {
        m_end_run = true;
        return m_status;
    }
    err(m_entry_error.isEmpty() ? name + ": " + utf8(engine_error::text(code)) : SafeText::shown(m_entry_error));
    const int status = status_for(code);
    note(status);
    return status;
}

bool CliRun::destination_failed(qint64 index, engine_error::Code code)
{
    if (code != engine_error::disk_full && code != engine_error::permission_denied && code != engine_error::write_error
        && code != engine_error::too_many_open_files) {
        return false;
    }
    // Named as the command line named the destination, with the folders below it.
    QByteArray folder = m_options.destination;
    for (const QString& part : Extraction::target_folders(m_archive->entry(index), m_extract_options)) {
        folder += '/' + part.toUtf8();
    }
    err("cannot write into " + SafeText::shown(folder) + ": " + utf8(engine_error::text(code)));
    note(code == engine_error::disk_full ? disk_full : format_error);
    return true;
}

int CliRun::status_for(engine_error::Code code)
{
    using namespace engine_error;
    switch (code) {
    case ok:
        return all_well;
    case unsupported_method:
    case unsupported_shrink:
    case unsupported_reduce:
    case unsupported_implode:
    case unsupported_tokenize:
    case unsupported_deflate64:
    case unsupported_dcl_implode:
    case unsupported_ppmd:
    case unsupported_encryption:
        return unsupported;
    case unsafe_path:
    case unsafe_link:
    case unusable_name:
        return warning_status; // refused and skipped, as unzip skips what it will not write
    case read_error:
        return archive_ended_early;
    case engine_error::out_of_memory: // not this class's out_of_memory status, which is 5
        return CliRun::out_of_memory;
    case engine_error::disk_full:
        return CliRun::disk_full;
    default:
        return format_error;
    }
}
