// ExtractionJob: what one extraction run is to do, from which archive into which folder, and what follows.
#pragma once

#include "app/app_state.h"
#include "app/extract_request.h"

#include <QByteArray>
#include <QString>

// Which entries a run extracts: every entry of the archive, or those in the job's entries.
enum class ExtractScope { all, some };

// A main window fills one in and hands it to run_extraction; the extraction window and the
// after-extraction action read the run's archive, folder, entries and follow-up from it and from
// nowhere else. What the user set for every run (keep folder names, overwrite, the remembered
// password) stays in AppState.
struct ExtractionJob
{
    QString archive; // the archive's path
    // The character set (iconv's name) of the names stored without the UTF-8 flag; "" judges it
    // from the names. The user's File Name Encoding choice for this archive, if any.
    QByteArray name_charset;
    QString destination; // the folder the entries go into; ends in "/"
    ExtractScope scope = ExtractScope::all;
    // With scope some, the entries to extract, in that order. With scope all the extraction window
    // replaces them with every entry of the archive when its run starts.
    ExtractRequest entries;
    AfterExtraction after = AfterExtraction::nothing; // what follows a run that was not stopped
};
