// The folders the program makes: the default unzip folder and the temporary install folder.
#pragma once

namespace brindle::app {

// Creates AppState.last_folder; every failure is ignored.
void make_unzip_folder();

// Chooses this instance's temporary install folder and holds it for the life of the process
// through a lock file beside it ("<folder>.lock" in the cache folder): AppState.temp_unzip_folder
// := cache_folder() + "Brindle_tempunzip/", or, when another live instance holds that one,
// "Brindle_tempunzip-<pid>/" (then "-<pid>-2/" and on, should those be taken too). Whatever a gone
// instance left in the chosen folder is removed. Called again while the folder is still held, it
// keeps it. When no lock file can be made the usual folder is used unguarded.
void claim_temp_folder();
// Removes the temporary install folders in the cache folder that no live instance holds and this
// one has not kept, with their lock files: only real folders (never links) whose name is
// "Brindle_tempunzip", optionally followed by "-<number>" once or twice.
void remove_leftover_temp_folders();

// Creates AppState.temp_unzip_folder; every failure is ignored.
void make_temp_folder();
// Deletes AppState.temp_unzip_folder with everything in it, but only when it is a real folder
// (not a symlink) named like a temporary install folder (see remove_leftover_temp_folders, any
// letter case) and not kept. Nothing is reported.
void remove_temp_folder();
// The descriptor of the lock that holds AppState.temp_unzip_folder, -1 when it is held by none.
// An installer started from the folder inherits it, so the folder is held as long as the
// installer runs, even after this instance has ended.
int temp_folder_lock_descriptor();
// An installer was started from the temporary install folder: this instance never removes it
// again and keeps it held while it runs; the next start removes it once no live instance holds
// it. AppState.temp_unzip_folder moves at once to a fresh folder (as claim_temp_folder picks
// one) for the runs to come.
void keep_temp_folder();

} // namespace brindle::app
