// AppState: the one process-wide record of paths, options, history and the current archive.
#pragma once

#include <QString>
#include <QStringList>

struct AppState
{
    // Paths. Folders always end in "/".
    QString app_path;
    QString last_folder;
    QString temp_unzip_folder;
    QString copyright_notice;

    // Archive history: entry n (1-based) is previous_zipfiles[n - 1].
    QStringList previous_zipfiles;
    qint32 previous_zips() const { return static_cast<qint32>(previous_zipfiles.size()); }

    // Mode window to open: 0 simple, 1 advanced. A stored value that is no number, or any other
    // number, is kept as read (-1 for no number) so start-up can refuse to open a window.
    int form_style = 0;

    bool use_directory_paths = false;
    bool overwrite_existing_files = false;
    bool select_folder_to_extract_to = false;
    int after_unzipped = 0; // simple window: 0 install, 1 browse, 2 nothing
    int after_unzipped2 = 0; // advanced window: 1 browse, 2 nothing (0 only during Install Application)
    int hide_password = 0; // 1: the password prompt masks the typed text
    QString remembered_password; // the last archive password entered; never logged or shown

    QString current_zipfile;
    QString carried_zipfile;
    QString unzip_to_folder;
    QString extract_scope; // "ALL" or "SOME"
    QString current_extracting_filename;
    QString selected_folder;
    QString folder_caption;
    bool welcome_check_done = false;
    QString my_version;

    // Used only during an extraction run and by its prompts.
    bool password_requested = false;
    bool password_skipped = false;
    int overwrite_answer = 0;
    QStringList unzip_error_texts; // indexed by engine result code 0 to 51
};

namespace brindle::app {

// The single instance, alive for the whole process.
AppState& app_state();

} // namespace brindle::app
