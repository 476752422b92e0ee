// File-system services: folder deletion, file tests, path helpers and the busy pointer.
#pragma once

#include <QString>

namespace brindle::app {

// Deletes a folder and everything below it, permanently and without a dialog. A trailing "/"
// is ignored. Symlinks are removed as links, never followed, so nothing outside the tree is
// touched. Returns 0 on success, non-zero when the folder is missing or anything failed.
int delete_folder_tree(const QString& path);

// True when the path names a regular file (or a link to one) of more than 1 byte.
bool is_nonempty_file(const QString& path);

// The text after the last "/"; the whole text when there is none; empty when it ends in "/".
QString file_name_from_path(const QString& path);

// The per-user cache folder with a trailing "/" ("/" alone when none can be had); the temporary
// install folder is made inside it.
QString cache_folder();

// There are no short names here: "" for ""; a relative path is made absolute against the current
// folder; an existing path comes back absolute and clean (symlinks kept); a path that names
// nothing comes back unchanged. A trailing "/" is kept.
QString long_path_name(const QString& path);

} // namespace brindle::app
