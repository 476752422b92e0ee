// The after-extraction action that both main windows perform when a run has ended.
#pragma once

#include "extract/extraction_job.h"

#include <QStringList>

class QWidget;

// How an extraction run ended, for what follows it.
struct RunOutcome
{
    // The run was stopped (Cancel, or the program was asked to end) before it had finished.
    bool stopped = false;
    // Every file this run wrote, by its full path.
    QStringList written_files;
};

namespace brindle::extract {

// The job's after-extraction choice, on the job's destination folder (which ends in "/"), after a
// run of that job that ended as outcome tells; a stopped run is followed by nothing at all.
// install: offer the installer this run wrote directly into the folder (see find_installer: a
//   file that was there before, or that the user chose to keep, is not the archive's). It starts
//   once the user confirmed it (the question names the file, the job's archive and what will
//   start it); one started from the temporary install folder inherits that folder's lock, and a
//   start that succeeded keeps the folder for the installer's sake. A start that failed says what
//   failed, naming the file. With no installer, the NoInstallerNotice notice, then the folder is
//   opened;
// browse: open the folder in the desktop's file manager;
// nothing: nothing.
// Launches go through the launcher seam; a folder that cannot be opened shows "Shell Execute Error.".
void run_after_extraction(QWidget* owner, const ExtractionJob& job, const RunOutcome& outcome);

} // namespace brindle::extract
