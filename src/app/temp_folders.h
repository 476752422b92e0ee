// The folders the program makes: the default unzip folder and the temporary install folder.
#pragma once

#include <QString>

namespace brindle::app {

// Creates AppState.last_folder; every failure is ignored.
void make_unzip_folder();
// The default unzip folder, "<home>/Brindle_unzipfolder/".
QString default_unzip_folder();

// Chooses this instance's temporary install folder and holds it for the life of the process
// through a lock file beside it ("<folder>.lock" in the cache folder): AppState.temp_unzip_folder
// := cache_folder() + "Brindle_tempunzip/", or, when another live instance holds that one,
// "Brindle_tempunzip-<pid>/" (then "-<pid>-2/" and on, should those be taken too). Whatever a gone
// instance left in the chosen folder is set aside and removed in the background. Called again while the folder is still
// held, it keeps it. When no lock file can be made the usual folder is used unguarded.
void claim_temp_folder();
// Removes, in the background, the temporary install folders in the cache folder that no live
// instance holds and this one has not kept, with their lock files: only real folders (never
// links) whose name is "Brindle_tempunzip", optionally followed by "-<number>" once or twice,
// then optionally by ".old-<number>" (a folder set aside while it was being deleted).
void remove_leftover_temp_folders();

// Creates AppState.temp_unzip_folder (every failure is ignored) and notes the moment as the
// program's last write there.
void make_temp_folder();
// Notes now as the moment the program last wrote into AppState.temp_unzip_folder: a run that
// wrote there calls it when it ends. What changes in the folder after it is the user's.
void note_temp_folder_written();
// Empties AppState.temp_unzip_folder, but only when it is a real folder (not a symlink) named
// like a temporary install folder (see remove_leftover_temp_folders, any letter case) and not
// kept. The folder is renamed aside at once and deleted in the background; when anything in it
// changed after the program's last write there (a file the user added, changed or moved in), it
// is not deleted but moved whole into a new folder "Files kept from the temporary folder" in the
// default unzip folder (else the home folder, else the cache folder), and the user is told where
// (tell_kept_folders) once. Without a noted write everything in it counts as the user's.
void remove_temp_folder();
// Tells the user, one message each, where the folders kept by remove_temp_folder went. While a
// modal window is open (a running extraction, a question) it tries again a second later.
void tell_kept_folders();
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
