// The folders the program makes: the default unzip folder and the temporary install folder.
#pragma once

namespace brindle::app {

// Creates AppState.last_folder; every failure is ignored.
void make_unzip_folder();
// Creates AppState.temp_unzip_folder; every failure is ignored.
void make_temp_folder();
// Deletes AppState.temp_unzip_folder with everything in it, but only when it is a real folder
// (not a symlink) whose name is "Brindle_tempunzip" in any letter case. Nothing is reported.
void remove_temp_folder();
// An installer was started from the temporary install folder: it is left for the next start to
// remove, whatever this run does later.
void keep_temp_folder();

} // namespace brindle::app
