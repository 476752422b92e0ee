// CliRun: one run of brindle-unzip over the engine (list, test or extract).
#include "cli/cli_run.h"

#include "cli/terminal.h"

#include "archive/name_pattern.h"

#include <cstdio>

namespace {

void out(const QString& text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

void err(const QString& text)
{
    std::fflush(stdout);
    std::fprintf(stderr, "brindle-unzip: %s\n", text.toLocal8Bit().constData());
}

} // namespace

CliRun::CliRun(const CliOptions& options)
    : m_options(options)
    , m_password(options.password)
{
    QObject::connect(&m_engine, &UnzipEngine::message_event,
                     [this](qint32 kind, qint32, qint32, qint32, const QString& text, QString&, qint32& reply) {
                         reply = answer(kind, text);
                     });
}

int CliRun::answer(int kind, const QString& text)
{
    switch (kind) {
    case UnzipEngine::message_file_exists:
        if (m_options.existing == CliOptions::Existing::never || !Terminal::available()) {
            return ExtractionEvents::reply_no;
        }
        if (m_overwrite_all) {
            return ExtractionEvents::reply_yes_to_all;
        }
        switch (Terminal::ask_overwrite(text)) {
        case Terminal::Answer::yes:
            return ExtractionEvents::reply_yes;
        case Terminal::Answer::no:
            return ExtractionEvents::reply_no;
        case Terminal::Answer::all:
            m_overwrite_all = true;
            return ExtractionEvents::reply_yes_to_all;
        case Terminal::Answer::cancel:
            return ExtractionEvents::reply_cancel;
        }
        return ExtractionEvents::reply_no;
    case UnzipEngine::message_password_needed:
        m_password_needed = true; // asked for once the action has returned
        return 1;
    case UnzipEngine::message_warning:
        m_renamed = true;
        err(text);
        return -1;
    default:
        m_problem_told = true;
        err(text);
        return -1;
    }
}

int CliRun::run()
{
    if (!open_archive()) {
        return archive_unreadable;
    }
    switch (m_options.mode) {
    case CliOptions::Mode::list:
        return list();
    case CliOptions::Mode::test:
        return test_or_extract(false);
    default:
        return test_or_extract(true);
    }
}

bool CliRun::open_archive()
{
    m_engine.set_zip_file(m_options.archive);
    m_engine.set_file_spec(QStringLiteral("*.*"));
    m_engine.set_action(UnzipEngine::action_count);
    if (m_engine.error_code() != 0) {
        err(QStringLiteral("cannot read %1: %2")
                .arg(m_options.archive, UnzipEngine::error_text(m_engine.error_code())));
        return false;
    }
    return true;
}

std::vector<qint64> CliRun::selected_entries()
{
    std::vector<qint64> selected;
    const qint64 count = m_engine.item_count();
    if (m_options.entries.isEmpty()) {
        selected.reserve(size_t(count));
        for (qint64 i = 0; i < count; ++i) {
            selected.push_back(i);
        }
        return selected;
    }
    std::vector<NamePattern> patterns;
    std::vector<bool> used(size_t(m_options.entries.size()), false);
    for (const QString& p : m_options.entries) {
        patterns.emplace_back(p);
    }
    m_engine.set_action(UnzipEngine::action_list);
    for (qint64 i = 0; i < count; ++i) {
        m_engine.set_action(UnzipEngine::action_list_next);
        const QString name = m_engine.item_name();
        for (size_t k = 0; k < patterns.size(); ++k) {
            if (patterns[k].matches(name)) {
                used[k] = true;
                selected.push_back(m_engine.item_number());
                break;
            }
        }
    }
    for (size_t k = 0; k < used.size(); ++k) {
        if (!used[k]) {
            print_failure(QStringLiteral("%1: no such entry in the archive").arg(m_options.entries[qsizetype(k)]));
        }
    }
    return selected;
}

void CliRun::print_failure(const QString& text)
{
    m_problem_told = true;
    err(text);
}

int CliRun::list()
{
    const std::vector<qint64> entries = selected_entries();
    int result = m_problem_told ? entry_failed : all_well;
    if (!m_options.quiet) {
        out(QStringLiteral("  Length      Date    Time    Name\n---------  ---------- -----   ----\n"));
    }
    quint64 total = 0;
    for (const qint64 index : entries) {
        m_engine.set_item_index(index);
        m_engine.set_action(UnzipEngine::action_load);
        const QString date = m_engine.item_date();
        const QString when
            = date.isEmpty() ? QStringLiteral("                ") : date.left(10) + QLatin1Char(' ') + date.mid(11, 5);
        out(QStringLiteral("%1  %2   %3\n").arg(m_engine.item_size(), 9).arg(when, m_engine.item_name()));
        total += quint64(m_engine.item_size());
    }
    if (!m_options.quiet) {
        out(QStringLiteral("---------                     -------\n%1                     %2 file%3\n")
                .arg(total, 9)
                .arg(entries.size())
                .arg(entries.size() == 1 ? QString() : QStringLiteral("s")));
    }
    return result;
}

int CliRun::handle_entry(qint64 index, bool extracting)
{
    m_password_needed = false;
    m_problem_told = false;
    m_engine.set_item_index(index);
    m_engine.set_decrypt_password(m_password);
    m_engine.set_action(extracting ? UnzipEngine::action_extract : UnzipEngine::action_test);
    int code = m_engine.error_code();
    const QString name = m_engine.item_name();
    while (m_password_needed) {
        if (m_options.password_given || !Terminal::available()) {
            print_failure(QStringLiteral("%1: %2").arg(
                name, m_password.isEmpty() ? QStringLiteral("needs a password") : QStringLiteral("wrong password")));
            return entry_failed;
        }
        const std::optional<QString> typed = Terminal::ask_password(name);
        if (!typed) {
            print_failure(QStringLiteral("%1: skipped, no password given").arg(name));
            return entry_failed;
        }
        m_password = *typed;
        m_password_needed = false;
        m_engine.set_decrypt_password(m_password);
        m_engine.set_action(extracting ? UnzipEngine::action_extract : UnzipEngine::action_test);
        code = m_engine.error_code();
    }
    switch (code) {
    case UnzipEngine::result_ok:
        if (!m_options.quiet) {
            out(QStringLiteral("%1 %2\n").arg(
                extracting ? QStringLiteral("  extracted:") : QStringLiteral("    tested:"), name));
        }
        return all_well;
    case UnzipEngine::result_skipped:
        if (!m_options.quiet) {
            out(QStringLiteral("    skipped: %1 (exists)\n").arg(name));
        }
        return all_well;
    case UnzipEngine::result_cancelled:
        return stopped;
    default:
        if (!m_problem_told) {
            print_failure(QStringLiteral("%1: %2").arg(name, UnzipEngine::error_text(code)));
        }
        return entry_failed;
    }
}

int CliRun::test_or_extract(bool extracting)
{
    const std::vector<qint64> entries = selected_entries();
    bool failed = m_problem_told;
    m_engine.set_destination(m_options.destination);
    m_engine.set_overwrite_flag(m_options.existing == CliOptions::Existing::overwrite);
    m_engine.set_no_directory_names_flag(m_options.junk_folders);
    for (const qint64 index : entries) {
        const int result = handle_entry(index, extracting);
        if (result == stopped) {
            err(QStringLiteral("stopped"));
            return stopped;
        }
        failed = failed || result == entry_failed;
    }
    if (!extracting && !failed && !m_options.quiet) {
        out(QStringLiteral("No errors detected in %1.\n").arg(m_options.archive));
    }
    if (failed) {
        return entry_failed;
    }
    return m_renamed ? renamed : all_well;
}
