// CliRun: one run of brindle-unzip over the engine (list, test or extract).
#pragma once

#include "archive/unzip_engine.h"
#include "cli/cli_options.h"

#include <QString>

#include <vector>

class CliRun
{
public:
    enum ExitCode {
        all_well = 0,
        renamed = 1,
        entry_failed = 2,
        archive_unreadable = 3,
        usage_error = 10,
        stopped = 80,
    };

    explicit CliRun(const CliOptions& options);
    int run();

private:
    int answer(int kind, const QString& text);
    bool open_archive();
    std::vector<qint64> selected_entries();
    int list();
    int test_or_extract(bool extracting);
    int handle_entry(qint64 index, bool extracting);
    void print_failure(const QString& text);

    const CliOptions& m_options;
    UnzipEngine m_engine;
    QString m_password;
    bool m_overwrite_all = false;
    // What the engine said during the current action.
    bool m_password_needed = false;
    bool m_problem_told = false;
    bool m_renamed = false;
};
