// AppState: the one process-wide record of paths, options, history and the current archive.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// The two mode windows, by their stored numbers.
enum class FormStyle { simple = 0, advanced = 1 };

// What follows an extraction, by the stored numbers of after_unzipped and after_unzipped2.
enum class AfterExtraction { install = 0, browse = 1, nothing = 2 };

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

    // Mode window to open, as its stored number: 0 simple, 1 advanced. A stored value that is no
    // number, or any other number, is kept as read (-1 for no number) so start-up can refuse to
    // open a window and nothing is written over it.
    int form_style = 0;
    // The window form_style names; nothing for a number that names none.
    std::optional<FormStyle> form_style_window() const;
    void set_form_style(FormStyle style) { form_style = static_cast<int>(style); }

    bool use_directory_paths = false;
    bool overwrite_existing_files = false;
    bool select_folder_to_extract_to = false;
    AfterExtraction after_unzipped = AfterExtraction::install; // the simple window's choice
    AfterExtraction after_unzipped2 = AfterExtraction::install; // the advanced window's: browse or nothing once loaded
    int hide_password = 0; // 1: the password prompt masks the typed text
    QString remembered_password; // the last archive password entered; never logged or shown

    // The archive both windows show and a mode switch carries over; the window that starts a run
    // hands the run its own copy of the path.
    QString current_zipfile;
    // The File Name Encoding the user chose (iconv's name for it) and the archive it was chosen
    // for; empty: each archive's names are judged by themselves. Both windows' menus show it and
    // the advanced window's table follows it; a run is handed the choice with its archive.
    QByteArray name_charset;
    QString name_charset_archive;
    // The chosen encoding while current_zipfile is the archive it was chosen for; once another
    // archive is current the choice is dropped and this is "" (judged from the names).
    QByteArray current_name_charset();
    QString carried_zipfile;
    QString selected_folder;
    QString folder_caption;
    bool welcome_check_done = false;
    QString version;

    QStringList unzip_error_texts; // indexed by engine result code 0 to 51
};

namespace brindle::app {

// The single instance, alive for the whole process.
AppState& app_state();

} // namespace brindle::app
