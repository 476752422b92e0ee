// CliRun: one run of brindle-unzip over the archive engine (list, test or extract).
#pragma once

#include "archive/archive.h"
#include "archive/destination.h"
#include "archive/extraction.h"
#include "archive/extraction_prompts.h"
#include "archive/name_pattern.h"
#include "cli/cli_options.h"
#include "cli/progress_line.h"

#include <QString>

#include <memory>
#include <vector>

// Opens the archive and extracts through the engine's typed interface; the questions an
// extraction asks are put to the person at the terminal, or answered for scripts. The exit
// statuses are those of the common unzip command, so scripts read them alike.
class CliRun final : ExtractionPrompts
{
public:
    enum ExitStatus {
        all_well = 0,
        warning_status = 1, // entries skipped or renamed, a damaged archive's entries recovered, records disagreeing
        format_error = 2, // an entry damaged or not written, the destination not made
        severe_error = 3, // the archive cannot be read
        out_of_memory = 5,
        archive_not_found = 9, // or not an archive
        usage_error = 10,
        no_match = 11, // a name given matched no entry
        disk_full = 50,
        archive_ended_early = 51,
        stopped = 80, // a stop signal, or cancel at a prompt
        unsupported = 81, // compression method or encryption
        no_password = 82, // no correct password, and nothing else was extracted
    };

    explicit CliRun(const CliOptions& options);
    ~CliRun() override;
    int run();

private:
    // An entry pattern from the command line: text when its bytes are UTF-8, else matched as bytes.
    struct Pattern
    {
        QByteArray given;
        NamePattern pattern;
        bool bytes = false;
        bool used = false;
    };

    Overwrite overwrite(const QString& question) override;
    std::optional<QByteArray> password(const ArchiveEntry& entry, const QString& question, bool after_wrong) override;
    bool cancel_requested() override;
    void progress(const QString& entry_name, int percent) override;
    void error(const QString& text) override;
    void warning(const QString& text) override;

    int open_archive();
    std::vector<Pattern> patterns(const QList<QByteArray>& given) const;
    bool matches(Pattern& pattern, qint64 index) const;
    // One flag per entry: whether the patterns (all entries when none are given) less the
    // excluded ones take it. Tells of the patterns that matched nothing.
    std::vector<bool> selected_entries();
    int set_archive_time();
    int work(const std::vector<bool>& selected);
    // Whether the entries in order fit into the free space at the destination (or it cannot be
    // read); when not, says so in one line, and the run ends before anything is written.
    bool room_enough(const std::vector<qint64>& order);
    bool open_destination();
    // The status for one entry; stopped ends the run, and so does a destination that cannot be
    // written (told here).
    int handle_entry(qint64 index);
    bool destination_failed(qint64 index, brindle::archive::engine_error::Code code);
    void note(int status);
    void err(const QByteArray& line);
    static int status_for(brindle::archive::engine_error::Code code);

    const CliOptions& m_options;
    Extraction::Options m_extract_options;
    std::unique_ptr<Archive> m_archive;
    QByteArray m_archive_path;
    std::unique_ptr<Destination> m_destination;
    Extraction m_extraction;
    ProgressLine m_progress;
    int m_status = all_well;
    bool m_end_run = false;
    bool m_overwrite_all = false;
    // What happened during the current entry: the engine's error text, kept until the result
    // says whether it is the one to print.
    QString m_entry_error;
    bool m_password_told = false;
    // Entries done and entries left out for want of a password, over the run.
    qint64 m_entries_done = 0;
    qint64 m_password_failures = 0;
};
