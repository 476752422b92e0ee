// ArchiveHistory: the history drop-down of a mode window and the ways an archive becomes current.
#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QComboBox;
class QLabel;
class QWidget;

struct AppState;

namespace brindle::ui {

// Where the archive picker starts: the folder of the archive shown now, else of the archive
// picked last (app_path, once it names one), when that folder is there; else the user's
// Downloads folder (XDG user folders), when it is there; else the home folder.
QString archive_picker_folder(const AppState& state);

} // namespace brindle::ui

// One implementation of the archive history that both mode windows use on the shared list in
// AppState: the drop-down (`Combo1`, item 0 the heading), the selected-archive label, the archive
// named on the command line, and the archive carried over from the other mode.
class ArchiveHistory : public QObject
{
    Q_OBJECT

public:
    struct Hooks
    {
        std::function<void()> update_commands; // the window's enabling rules
        std::function<void()> clear_table; // advanced window: empty the entry table (may be null)
        std::function<void()> load_entry_table; // advanced window: read the current archive (may be null)
    };

    ArchiveHistory(QWidget* window, QComboBox* combo, QLabel* label, Hooks hooks);

    void add_to_previous(const QString& path);
    void remove_from_previous(int position);
    void fill_history_list();
    void take_carried_archive();
    void take_command_line_archive();

    // The load sequence's history part: loading on, fill_history_list, then `between` (the
    // advanced window fills its folder field there), take_command_line_archive, take_carried_archive,
    // update_commands, loading off.
    void run_load_sequence(const std::function<void()>& between = {});

    // The file dialog of both windows: "Please Select A .ZIP File!" starting in
    // archive_picker_folder(), showing files ending in ".zip" in any letter case; a chosen file
    // goes to take_picked_archive. Cancel is silent.
    void choose_archive();
    // An archive the user picked (in the file dialog, or dropped on the window) becomes current,
    // the start folder of the next file dialog and the first of the history; the advanced window
    // reads it into its table.
    void take_picked_archive(const QString& path);

    bool loading() const { return m_loading; }

private:
    void previous_archive_chosen(int index);
    void set_current(const QString& path); // current_zipfile and the label
    void made_current(); // load_entry_table where there is one, else update_commands

    QWidget* m_window;
    QComboBox* m_combo;
    QLabel* m_label;
    Hooks m_hooks;
    bool m_loading = false;
};
