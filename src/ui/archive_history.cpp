// ArchiveHistory: the shared archive history of the mode windows.
#include "ui/archive_history.h"

#include "app/app_state.h"
#include "app/command_line.h"
#include "app/dialogs.h"
#include "app/file_services.h"
#include "app/previous_list.h"
#include "app/product_info.h"
#include "ui/command_scope.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QSignalBlocker>
#include <QStandardPaths>

using brindle::app::add_to_previous_list;
using brindle::app::app_state;
using brindle::app::command_line_text;
using brindle::app::file_name_from_path;
using brindle::app::is_nonempty_file;
using brindle::app::long_path_name;
using brindle::app::remove_from_previous_list;
using brindle::ui::archive_picker_folder;
namespace dialogs = brindle::app::dialogs;

namespace {

// Keeps the list of earlier archives, its drop-down, the label and AppState::current_zipfile in
// step for a mode window. An archive arrives by a pick in the drop-down, from the file picker,
// from the command line or carried over in AppState, and each way goes through set_current and,
// where there is one, the load hook. Refilling the drop-down selects the heading and so blanks the
// current archive, which is why callers set the path again after fill_history_list. The heading
// takes index 0, so drop-down index n stands for list entry n - 1.
const QString heading = QStringLiteral("Previously Selected ZIP's");

// Each line ends with a carriage return, shown as a line break.
const QString missing_archive_text = QStringLiteral("The zipfile you selected was not found on your system!\n"
                                                    "\n"
                                                    "This usually means you have deleted the file or the selected\n"
                                                    "file has been moved to another location.\n"
                                                    "\n"
                                                    "Would you like to remove this file from this list?\n");

// ".zip" in any letter case, also in desktop dialogs that match names exactly.
const QString archive_name_filter = QStringLiteral(".ZIP Files (*.[zZ][iI][pP])");

} // namespace

namespace brindle::ui {

QString archive_picker_folder(const AppState& state)
{
    // The archive shown now, else the one picked last (app_path holds the program's folder,
    // ending in "/", until an archive is picked).
    for (const QString& archive : { state.current_zipfile, state.app_path }) {
        if (!archive.isEmpty() && !archive.endsWith(QLatin1Char('/'))) {
            // absolutePath gives the containing folder, so "/data/a.zip" starts the picker in
            // "/data". If that folder is gone, the loop goes on to the next candidate.
            const QFileInfo folder(QFileInfo(archive).absolutePath());
            if (folder.isDir()) {
                return folder.filePath();
            }
        }
    }
    // From the user's folder settings (user-dirs.dirs); $HOME/Downloads when it names none.
    QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (!downloads.isEmpty() && QFileInfo(downloads).isDir()) {
        return downloads;
    }
    return QDir::homePath();
}

} // namespace brindle::ui

// The object is a child of the window, so Qt deletes it along with the window.
// Hooks::update_commands is called without a null test and must be set; the other two hooks may be
// null.
ArchiveHistory::ArchiveHistory(QWidget* window, QComboBox* combo, QLabel* label, Hooks hooks)
    : QObject(window)
    , m_window(window)
    , m_combo(combo)
    , m_label(label)
    , m_hooks(std::move(hooks))
{
    // activated: the user picked a line, even the one already shown. Selections made from code
    // call previous_archive_chosen themselves. A pick is a command: it may ask about a missing
    // archive or read one into the table.
    connect(m_combo, &QComboBox::activated, this, [this](int index) {
        const CommandScope scope;
        if (scope.took_mark()) {
            previous_archive_chosen(index);
        }
    });
}

void ArchiveHistory::add_to_previous(const QString& path)
{
    add_to_previous_list(app_state().previous_zipfiles, path, PreviousListKey::file_name);
}

void ArchiveHistory::remove_from_previous(int position)
{
    remove_from_previous_list(app_state().previous_zipfiles, position);
}

void ArchiveHistory::fill_history_list()
{
    {
        const QSignalBlocker block(m_combo);
        m_combo->clear();
        m_combo->addItem(heading);
        for (const QString& entry : std::as_const(app_state().previous_zipfiles)) {
            m_combo->addItem(file_name_from_path(entry));
        }
        m_combo->setCurrentIndex(0);
    }
    previous_archive_chosen(0); // selecting the heading runs its handler, as a user's pick would
}

void ArchiveHistory::previous_archive_chosen(int index)
{
    AppState& s = app_state();
    if (index <= 0) {
        if (m_hooks.clear_table) {
            m_hooks.clear_table();
        }
        set_current(QString());
        // A refill during the load sequence must leave the carried archive alone, because
        // take_carried_archive still has to read it.
        if (!m_loading) {
            s.carried_zipfile.clear();
        }
        m_hooks.update_commands();
        QCoreApplication::processEvents();
        return;
    }
    if (index > s.previous_zips()) {
        return;
    }
    const QString path = s.previous_zipfiles.at(index - 1);
    if (!is_nonempty_file(path)) {
        const auto answer = dialogs::message(m_window, QMessageBox::Critical, QStringLiteral("Remove file from list?"),
                                             missing_archive_text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        // After No, the current archive and the label stay as they were, although the drop-down
        // shows the line just picked.
        if (answer == QMessageBox::Yes) {
            remove_from_previous(index);
            fill_history_list();
            m_hooks.update_commands();
        }
        return;
    }
    set_current(path);
    s.carried_zipfile = path;
    made_current();
}

void ArchiveHistory::take_carried_archive()
{
    AppState& s = app_state();
    if (s.carried_zipfile.isEmpty()) {
        return;
    }
    // A copy is needed: outside the load sequence, fill_history_list clears carried_zipfile, and
    // the path is used again after it.
    const QString carried = s.carried_zipfile;
    s.current_zipfile = carried;
    add_to_previous(carried);
    fill_history_list();
    set_current(carried);
    if (m_hooks.load_entry_table) {
        m_hooks.load_entry_table();
    }
}

void ArchiveHistory::take_command_line_archive()
{
    AppState& s = app_state();
    const QString text = command_line_text();
    // Text under four characters counts as no archive. A carried archive wins over the command
    // line.
    if (text.size() < 4 || !s.carried_zipfile.isEmpty()) {
        return;
    }
    s.current_zipfile = long_path_name(text);
    if (s.current_zipfile.isEmpty()) {
        return;
    }
    add_to_previous(s.current_zipfile);
    fill_history_list();
    // The refill has just emptied current_zipfile, so the path is worked out again from the text.
    set_current(long_path_name(text));
    if (m_hooks.load_entry_table) {
        // Painting and running pending events here puts the path on screen before the read begins.
        m_window->repaint();
        QCoreApplication::processEvents();
        m_hooks.load_entry_table();
    }
}

void ArchiveHistory::run_load_sequence(const std::function<void()>& between)
{
    // Set before the first refill and cleared last, since both take_ methods may refill the
    // drop-down again.
    m_loading = true;
    fill_history_list();
    if (between) {
        between();
    }
    take_command_line_archive();
    take_carried_archive();
    m_hooks.update_commands();
    m_loading = false;
}

void ArchiveHistory::choose_archive()
{
    const auto chosen = dialogs::open_file(m_window, QStringLiteral("Please Select A .ZIP File!"),
                                           archive_picker_folder(app_state()), archive_name_filter);
    if (chosen) {
        take_picked_archive(*chosen);
        return;
    }
    m_hooks.update_commands();
}

void ArchiveHistory::take_picked_archive(const QString& path)
{
    AppState& s = app_state();
    // A path of four characters or fewer is ignored: ".zip" is dropped, "a.zip" goes through. The
    // enabling rules run either way.
    if (path.size() > 4) {
        s.current_zipfile = path;
        // With the archive's path here, archive_picker_folder can still find its folder after the
        // heading has blanked current_zipfile.
        s.app_path = path;
        add_to_previous(s.current_zipfile);
        fill_history_list();
        set_current(path);
        // This has to follow fill_history_list, which clears carried_zipfile when no load sequence
        // is running.
        s.carried_zipfile = path;
        if (m_hooks.load_entry_table) {
            m_hooks.load_entry_table();
        }
    }
    m_hooks.update_commands();
}

void ArchiveHistory::set_current(const QString& path)
{
    app_state().current_zipfile = path;
    m_label->setText(path);
}

void ArchiveHistory::made_current()
{
    if (m_hooks.load_entry_table) {
        m_hooks.load_entry_table();
    } else {
        m_hooks.update_commands();
    }
}
