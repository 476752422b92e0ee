// CliListing: what brindle-unzip prints about an archive without extracting it (-l, -v, -Z1, -z).
#include "cli/cli_listing.h"

#include "cli/cli_output.h"
#include "cli/safe_text.h"

#include <cmath>

namespace {

// The space saved, in percent of the size, rounded; negative when the data grew.
int ratio(quint64 size, quint64 compressed)
{
    if (size == 0) {
        return 0;
    }
    return int(std::lround((double(size) - double(compressed)) * 100.0 / double(size)));
}

QByteArray files_text(qint64 count)
{
    return QByteArray::number(count) + (count == 1 ? " file" : " files");
}

} // namespace

CliListing::CliListing(const Archive& archive, const QByteArray& archive_path, Extraction::NameCase name_case)
    : m_archive(archive)
    , m_path(archive_path)
    , m_name_case(name_case)
{
}

void CliListing::header() const
{
    CliOutput::out("Archive:  " + SafeText::shown(m_path) + '\n');
    if (!m_archive.comment().isEmpty()) {
        comment();
    }
}

void CliListing::comment() const
{
    // Stored comments often end their lines in CR LF; only the line breaks are kept as they are.
    QString text = m_archive.comment_text();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QStringList lines = text.split(QLatin1Char('\n'));
    QByteArray shown;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            shown += '\n';
        }
        shown += SafeText::shown(lines[i]);
    }
    CliOutput::out(shown + '\n');
}

QByteArray CliListing::date_time(qint64 index) const
{
    const QString date = m_archive.entry(index).mtime_text();
    if (date.isEmpty()) {
        return QByteArray(16, ' ');
    }
    return (date.left(10) + QLatin1Char(' ') + date.mid(11, 5)).toLatin1();
}

QByteArray CliListing::method(qint64 index) const
{
    return m_archive.entry(index).short_method_name();
}

QByteArray CliListing::name(qint64 index) const
{
    return SafeText::shown(Extraction::cased_name(m_archive.entry(index), m_name_case));
}

void CliListing::short_list(const std::vector<bool>& selected, bool quiet) const
{
    if (!quiet) {
        header();
        CliOutput::out("  Length      Date    Time    Name\n---------  ---------- -----   ----\n");
    }
    quint64 total = 0;
    qint64 listed = 0;
    for (qint64 index = 0; index < m_archive.count(); ++index) {
        if (!selected[size_t(index)]) {
            continue;
        }
        ++listed;
        const ArchiveEntry& entry = m_archive.entry(index);
        CliOutput::out(QByteArray::number(entry.size).rightJustified(9) + "  " + date_time(index) + "   " + name(index)
                       + '\n');
        total += entry.size;
    }
    if (!quiet) {
        CliOutput::out("---------                     -------\n" + QByteArray::number(total).rightJustified(9)
                       + "                     " + files_text(listed) + '\n');
    }
}

void CliListing::verbose_list(const std::vector<bool>& selected, bool quiet) const
{
    if (!quiet) {
        header();
        CliOutput::out(" Length   Method    Size  Cmpr    Date    Time   CRC-32   Name\n"
                       "--------  ------  ------- ---- ---------- ----- --------  ----\n");
    }
    quint64 total = 0;
    quint64 total_compressed = 0;
    qint64 listed = 0;
    for (qint64 index = 0; index < m_archive.count(); ++index) {
        if (!selected[size_t(index)]) {
            continue;
        }
        ++listed;
        const ArchiveEntry& entry = m_archive.entry(index);
        CliOutput::out(QByteArray::number(entry.size).rightJustified(8) + "  " + method(index).leftJustified(6) + ' '
                       + QByteArray::number(entry.compressed_size).rightJustified(8) + ' '
                       + QByteArray::number(ratio(entry.size, entry.compressed_size)).rightJustified(3) + "% "
                       + date_time(index) + ' ' + QByteArray::number(entry.crc, 16).rightJustified(8, '0') + "  "
                       + name(index) + '\n');
        total += entry.size;
        total_compressed += entry.compressed_size;
    }
    if (!quiet) {
        CliOutput::out("--------          -------  ---                            -------\n"
                       + QByteArray::number(total).rightJustified(8)
                       + QByteArray::number(total_compressed).rightJustified(17) + ' '
                       + QByteArray::number(ratio(total, total_compressed)).rightJustified(3)
                       + "%                            " + files_text(listed) + '\n');
    }
}

void CliListing::names(const std::vector<bool>& selected) const
{
    for (qint64 index = 0; index < m_archive.count(); ++index) {
        if (selected[size_t(index)]) {
            CliOutput::out(name(index) + '\n');
        }
    }
}
