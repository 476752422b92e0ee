// Engine reset, catalogue read and selected-entry collection on a window's engine instance.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

class UnzipEngine;
struct ExtractRequest;

// One archive entry as the catalogue read found it. The table's cell texts are made from these
// values when shown, so large archives cost little memory.
struct CatalogueEntry
{
    QString name; // stored name, "/" between folders
    qsizetype split = 0; // "Filename" is name.mid(split), "Path" is name.left(split)
    qint64 size = 0;
    QDateTime date; // invalid when the entry carries no valid date
    int method = 0;
    bool encrypted = false;
    qint64 number = 0; // the entry's item_number; the "Index" column

    QString file_name() const { return name.mid(split); }
    QString path() const { return name.left(split); }
};

namespace brindle::archive {

// Puts the engine into a known state before a listing: every property the listing relies on,
// written in one fixed order (the extraction reset below writes the same sequence).
void reset_engine(UnzipEngine& engine);

// The reset of an extraction run: the listing reset with the extraction marker on, stored folder names kept
// when use_directory_paths is on, and overwrite_flag from overwrite_existing_files.
void reset_engine_for_extraction(UnzipEngine& engine, bool use_directory_paths, bool overwrite_existing_files);

// Reads the directory of `zip_file` into `rows` (emptied first): reset, list with "*.*" and
// folder names dropped, then action 4 for each entry, at least once. False when an action 4
// reported an error; the rows read before it stay.
bool read_catalogue(UnzipEngine& engine, const QString& zip_file, QList<CatalogueEntry>& rows);

// Where the name splits into "Path" (before) and "Filename" (from there on): after the last "/"
// when item_path_flag is non-zero, else 0 (the whole name is the file name).
qsizetype catalogue_name_split(const QString& name, int item_path_flag);

// Fills the request from the "Index" texts of the selected rows, in the order the table shows
// them: each is loaded with action 7 on the engine (still in its listing settings) and dropped
// silently when that fails.
void build_selected_entries(UnzipEngine& engine, const QString& zip_file, const QStringList& selected_index_texts,
                            ExtractRequest& request);

} // namespace brindle::archive
