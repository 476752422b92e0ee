// CliListing: what brindle-unzip prints about an archive without extracting it (-l, -v, -Z1, -z).
#pragma once

#include "archive/archive.h"
#include "archive/extraction.h"

#include <QByteArray>

#include <vector>

// The layouts are those of the common unzip command, which scripts read column by column.
class CliListing
{
public:
    // Entry names are listed in the case name_case gives them, as extraction would write them.
    CliListing(const Archive& archive, const QByteArray& archive_path,
               Extraction::NameCase name_case = Extraction::NameCase::as_stored);

    // "Archive:  path", then the archive's comment when it has one.
    void header() const;
    void comment() const;
    // One line per selected entry: size, date, time, name; with header and totals unless quiet.
    void short_list(const std::vector<bool>& selected, bool quiet) const;
    // Also the method, compressed size, ratio and CRC-32.
    void verbose_list(const std::vector<bool>& selected, bool quiet) const;
    void names(const std::vector<bool>& selected) const;

private:
    QByteArray date_time(qint64 index) const;
    QByteArray method(qint64 index) const;
    QByteArray name(qint64 index) const;

    const Archive& m_archive;
    QByteArray m_path;
    Extraction::NameCase m_name_case;
};
