// FolderChooser: the modal folder chooser that asks where an archive is extracted to.
#pragma once

#include "ui/drive_list.h"

#include <QDialog>
#include <QStringList>

#include <memory>

namespace Ui {
class FolderChooser;
}

class QTreeWidgetItem;

// The caller sets AppState.folder_caption, shows the dialog with dialogs::exec_modal and reads
// AppState.selected_folder: "" when the user cancelled, else the chosen folder ending in "/".
// AppState.last_folder follows the user's browsing whichever button closes the dialog.
class FolderChooser : public QDialog
{
    Q_OBJECT

public:
    explicit FolderChooser(QWidget* parent = nullptr);
    ~FolderChooser() override;

    // Opens the folder (both lists follow it); on failure the lists return to last_folder as it
    // was before the call. Returns whether the folder could be opened.
    bool change_folder(const QString& folder);
    void load_previous();
    void save_previous();
    void add_to_previous(const QString& folder);
    void remove_from_previous(qsizetype position); // 1-based
    void show_previous();
    // Label1 and last_folder follow the current folder.
    void set_path();

    const QStringList& previous_folders() const { return m_previous_folders; }
    // The application name the list of previous folders is stored under: the program file's
    // base name.
    static QString previous_folders_application();

    // Escape and a rejection from outside act as Cancel.
    void reject() override;
    // Closing, by whatever button: the list of previous folders is saved.
    void done(int result) override;

private:
    void drive_chosen(int index);
    void folder_list_changed();
    void folder_clicked(QTreeWidgetItem* item);
    void previous_folder_chosen(int index);
    void ok_clicked();
    void cancel_clicked();
    void new_folder_clicked();

    // Shows a folder: the drive list selects its drive and the folder list opens it, which makes
    // it the current folder. False, with nothing changed, when the folder cannot be listed.
    bool show_folder(const QString& folder);
    // Fills the folder list with the ancestors of the open folder and its subfolders.
    void fill_folder_list(const QString& folder);
    void select_drive_of(const QString& folder);

    std::unique_ptr<Ui::FolderChooser> m_ui;
    QList<Drive> m_drives;
    QStringList m_previous_folders;
    QString m_open_folder; // the folder the folder list has open
    QString m_current_folder; // the folder Ok returns and Label1 shows, without a trailing "/"
    bool m_closing = false;
};
