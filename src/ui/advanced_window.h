// AdvancedWindow: the advanced mode window: the archive's entry table, a destination folder in view,
// and Unzip All, Unzip Selected and Install Application.
#pragma once

#include "ui/mode_window.h"

#include <memory>

namespace Ui {
class AdvancedWindow;
}

class ArchiveHistory;
class CatalogueModel;
class NameEncodingMenu;
class UnzipEngine;

class AdvancedWindow : public ModeWindow
{
    Q_OBJECT

public:
    explicit AdvancedWindow(QWidget* parent = nullptr);
    ~AdvancedWindow() override;

    // Reads the current archive into the table: busy pointer, read, selection hidden until the
    // next click in the table, no row selected, enabling rules. An archive that cannot be listed
    // (missing, damaged, not a ZIP) leaves the table empty and the extraction commands disabled,
    // and the engine's error text is shown in a warning box.
    void load_entry_table();
    // Clears the selected state of every row.
    void clear_entry_table();
    void update_commands();
    // "Unzip Se&lected" and its menu item are enabled exactly while a row is selected.
    void update_unzip_selected();

    void select_folder_click();
    void unzip_all_click();
    void unzip_selected_click();
    void install_app_click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void header_clicked(int column);
    // True when a destination is shown, after asking for one if the field was empty.
    bool destination_ready();
    void hide_inactive_selection(bool hide);
    int selected_row_count() const;

    std::unique_ptr<Ui::AdvancedWindow> m_ui;
    std::unique_ptr<UnzipEngine> m_engine; // the window's own engine, for listing and checking
    CatalogueModel* m_catalogue = nullptr;
    ArchiveHistory* m_history = nullptr;
    NameEncodingMenu* m_name_encoding = nullptr;
    int m_sort_column = -1; // the column the user sorted by; -1 while unsorted
    QString m_damage_told_for; // the archive whose damage the user was told of
    bool m_archive_readable = true; // false after a read that could not list the archive: no extraction
};
