// Extraction: extracts (or tests) the entries of an archive, safely, asking its caller through typed prompts.
#pragma once

#include "archive/archive.h"
#include "archive/destination.h"
#include "archive/engine_error.h"
#include "archive/extraction_prompts.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class DecodeWorkspace;
class DestinationFolder;
class EntryReader;
class EntryWriter;
class WriteAhead;
struct SafePath;

// Lives as long as its caller's run, so the decoding buffers serve every entry in turn. An
// encrypted entry is tried with the current password first; when that is missing or wrong
// the prompts are asked for another until one works or the entry is skipped. The password
// that worked stays for the next entries.
class Extraction
{
public:
    using Outcome = brindle::archive::engine_error::Outcome;

    enum class NameCase {
        as_stored,
        lower_from_upper_case_hosts, // names from MS-DOS and other upper-case-only systems in lower case
        lower, // every name in lower case
    };
    struct Options
    {
        bool overwrite = false; // replace existing files without asking
        bool junk_folders = false; // drop the stored folder names
        // Extract an entry only when the file already there is older; with only_existing, never
        // one with no file there.
        bool only_newer = false;
        bool only_existing = false;
        NameCase name_case = NameCase::as_stored;
        bool file_times = true; // give files the archive's modification time
        bool folder_times = true; // give folders made for folder entries the archive's time
        bool restore_owner = false; // the owner the archive records (when run as root)
        bool keep_special_bits = false; // set-user-ID, set-group-ID and sticky bits
    };
    // Why the last extract() was skipped.
    enum class Skip {
        none,
        kept_existing, // the user (or the options) kept the file already there
        not_newer, // only_newer, and the file there is as new
        not_there, // only_existing, and there is no file
        no_password, // no (right) password was given
    };

    explicit Extraction(ExtractionPrompts& prompts);
    ~Extraction();

    // The entries the caller is about to extract, in the order it will ask for them. Small
    // ones are then decoded and written ahead of their turn on a second thread, each shown
    // under its name only when extract() reaches it; an empty list (or none) does each entry
    // in its turn. The archive and the destination of those calls must stay the same until the
    // next call.
    void expect(std::vector<qint64> order);

    const QByteArray& password() const { return m_password; }
    void set_password(const QByteArray& password) { m_password = password; }

    // Extracts the entry into destination: done, skipped (the user said no, or gave no password:
    // nothing was written), stopped, or failed; faults are also told through prompts.error()
    // naming the entry, and ways its records disagree through prompts.damage().
    Outcome extract(Archive& archive, qint64 index, Destination& destination, const Options& options);
    // The full path of the file the last extract() wrote; "" when it wrote none (a folder, an
    // error, a skip, or an existing file kept because the user said no).
    const QString& written_path() const { return m_written_path; }
    Skip last_skip() const { return m_skip; }
    // Decodes the entry and checks it as extraction would, writing nothing. As extract() does,
    // tells every way in which the entry's records disagree with each other or are malformed
    // through prompts.damage(), even when the data is intact.
    Outcome test(Archive& archive, qint64 index);
    // Decodes the entry into out as it goes (a stream: what was written stays when the entry
    // turns out damaged); a folder writes nothing.
    Outcome write_to(Archive& archive, qint64 index, std::FILE* out);
    // Decoded bytes of the current entry so far; the progress prompt may read it.
    quint64 bytes_done() const { return m_bytes_done; }

    // The entry's name in the case name_case gives it, as extract() names it on disk (before the
    // name is made safe); as stored when the case stays.
    static QString cased_name(const ArchiveEntry& entry, NameCase name_case);
    // The folders below the destination that extract() puts the entry in, and its path there
    // ("docs/a.txt"); empty when its name cannot be used.
    static QStringList target_folders(const ArchiveEntry& entry, const Options& options);
    static QString target_relative_path(const ArchiveEntry& entry, const Options& options);
    // Whether only_newer or only_existing leave the entry out, and why, given the modification time
    // of what is at its path already (nothing: nothing is there).
    static Skip left_out_by_date(const ArchiveEntry& entry, const Options& options, std::optional<qint64> mtime_there);

private:
    using Code = brindle::archive::engine_error::Code;
    // Takes each decoded piece; anything but ok stops the reading with that fault.
    using Sink = std::function<Code(const char* data, size_t size)>;
    // One try with the current password: an outcome, or the want of a (right) password.
    struct Try
    {
        Outcome outcome = brindle::archive::engine_error::ok;
        bool wants_password = false;

        // Whether the try ends here: a password is wanted, or the entry is not done.
        bool ends() const { return wants_password || !outcome.done(); }
    };
    // Where a file entry goes, once its folder is open and the user agreed to any replacing.
    struct Place;

    static SafePath target_path(const ArchiveEntry& entry, const Options& options);
    // Hands the worker the expected entries after index, as far as it is allowed to run ahead,
    // making their folders.
    void queue_ahead(Archive& archive, qint64 index, DestinationFolder& destination, const Options& options);
    // Whether an entry not yet extracted, before those queued, is to be a file or link at this
    // folder's path or above it: then the folder must wait for its turn.
    bool name_ahead_in_the_way(const QString& folder) const;
    // One try at each kind of entry, with the current password.
    Try extract_once(Archive& archive, qint64 index, DestinationFolder& destination, const Options& options);
    Outcome extract_folder(const ArchiveEntry& entry, const SafePath& path, DestinationFolder& destination,
                           const Options& options);
    // A file or link the caller writes itself: decoded, checked, written under no name yet.
    Try write_entry(EntryReader& reader, const ArchiveEntry& entry, const SafePath& path,
                    DestinationFolder& destination, EntryWriter& writer);
    Outcome write_link(EntryReader& reader, const ArchiveEntry& entry, const SafePath& path,
                       DestinationFolder& destination, EntryWriter& writer);
    Outcome write_file(EntryReader& reader, const ArchiveEntry& entry, DestinationFolder& destination,
                       EntryWriter& writer);
    // Whether code says the process ran out of descriptors while the worker holds some: then the
    // entry is not reported but done again, in turn (m_short_of_files).
    bool short_of_files(Code code);
    // Opens the file's folder, shows its progress, and asks before replacing an existing file.
    Outcome find_place(const ArchiveEntry& entry, const SafePath& path, DestinationFolder& destination,
                       const Options& options, Place& place);
    // Gives the written file its owner, mode and time and its name.
    Outcome commit(Archive& archive, qint64 index, const Options& options, const Place& place, EntryWriter& writer,
                   bool made_ahead);
    // Whether only_newer or only_existing leaves the entry out; m_skip says why.
    bool left_out_here(DestinationFolder& destination, const ArchiveEntry& entry, const SafePath& path,
                       const Options& options);
    // Runs attempt until it no longer wants a password, asking the prompts for one each time.
    template <typename Attempt> Outcome with_password(const ArchiveEntry& entry, Attempt attempt);
    Try check_entry(Archive& archive, qint64 index);
    // Tells the prompts every way in which the entry's records disagree or are malformed.
    void tell_damage(const Archive& archive, qint64 index);
    brindle::archive::engine_error::Made<EntryReader> open_reader(const Archive& archive, qint64 index);
    // Reads the entry to its end, checking size and CRC-32, handing each piece to sink (if any).
    Outcome copy_data(EntryReader& reader, const ArchiveEntry& entry, const Sink& sink);
    // The same, with the entry decoded on a second thread while sink takes the pieces here.
    Outcome copy_data_ahead(EntryReader& reader, const ArchiveEntry& entry, const Sink& sink);
    // For a file written ahead: the progress (and cancel questions) copy_data would have given
    // it, as its turn comes.
    Outcome replay_progress(const ArchiveEntry& entry);
    // Hands progress on every progress_step bytes and asks about cancelling; false to cancel.
    bool report_progress(const ArchiveEntry& entry, quint64 done, quint64& next_report);
    // One try at decoding the entry's data into sink (none: only checked), for test() and write_to().
    Try read_once(Archive& archive, qint64 index, const Sink& sink);
    Outcome read_link_target(EntryReader& reader, const ArchiveEntry& entry, QByteArray& target);
    Outcome ask_overwrite(const ArchiveEntry& entry, const QString& path, quint64 size, qint64 mtime);
    Outcome fail(const ArchiveEntry& entry, Code code);
    // The outcome of reading an entry as the caller sees it: a fault told through an error, a
    // password failure as the want of a password (asked for again by the caller).
    Try judge(const ArchiveEntry& entry, Outcome outcome);

    ExtractionPrompts& m_prompts;
    std::unique_ptr<DecodeWorkspace> m_workspace;
    QByteArray m_password;
    QString m_written_path;
    Skip m_skip = Skip::none;
    quint64 m_bytes_done = 0;
    std::vector<qint64> m_expected;
    size_t m_expected_at = 0; // in m_expected: the entry after the one extracted last
    size_t m_queued_to = 0; // in m_expected: the first entry not yet considered for the worker
    qsizetype m_ahead_limit = 0; // how many entries the worker may be ahead
    // The targets of the files and links considered, not yet extracted: place in m_expected, path.
    std::deque<std::pair<size_t, QString>> m_names_ahead;
    std::unique_ptr<WriteAhead> m_ahead;
    bool m_short_of_files = false; // the current entry ran out of descriptors while m_ahead held some
};
