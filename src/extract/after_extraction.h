// The after-extraction action that both main windows perform when a run has ended.
#pragma once

class QWidget;

namespace brindle::extract {

// The action on AppState.unzip_to_folder (which ends in "/") chosen by the caller's option:
// 0 install: start "setup.exe", else "install.exe" (any letter case, files of more than 1 byte,
//   directly in the folder, not below it) once the user confirmed it; with neither, the
//   NoInstallerNotice notice, then the folder is opened;
// 1 browse: open the folder in the desktop's file manager;
// any other value: nothing.
// Launches go through the launcher seam; one that fails is not reported.
void run_after_extraction(QWidget* owner, int choice);

} // namespace brindle::extract
