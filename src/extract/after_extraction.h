// The after-extraction action that both main windows perform when a run has ended.
#pragma once

#include "app/app_state.h"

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

// The action on AppState.unzip_to_folder (which ends in "/") chosen by the caller's option:
// install: start "setup.exe", else "install.exe" (any letter case, files of more than 1 byte,
//   directly in the folder, not below it) once the user confirmed it; with neither, the
//   NoInstallerNotice notice, then the folder is opened;
// browse: open the folder in the desktop's file manager;
// nothing: nothing.
// Launches go through the launcher seam; one that fails is not reported.
void run_after_extraction(QWidget* owner, AfterExtraction choice, const RunOutcome& outcome);

} // namespace brindle::extract
