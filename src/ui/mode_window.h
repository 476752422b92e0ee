// ModeWindow: what the simple and the advanced window do alike (title, switch request, unload,
// placement, dropped archives, the welcome check and the Help, About and downloads commands).
#pragma once

#include "extract/extraction_job.h"

#include <QMainWindow>

class ArchiveHistory;
class QAbstractButton;
class QAction;
class QLabel;
class QMimeData;
class QScreen;

class ModeWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit ModeWindow(QWidget* parent = nullptr);
    ~ModeWindow() override;

    // "Brindle V3.0.0" + suffix; the suffix has four blanks before the mode's name.
    static QString title_for(const QString& suffix);

    // Shows the welcome screen once per run, over the first mode window shown, while the stored
    // show_help reads as the number 1 (absent reads as 1). Runs by itself, queued, after the
    // first window's first show; a window opened later, e.g. by a mode switch, never shows it.
    void welcome_check();

    // Moves the window to the middle of the screen's available area (the primary screen when
    // none is given); a window bigger than that area keeps its top left corner inside it.
    void centre_on(const QScreen* screen);

    // The one local .zip file a drag carries, or "" when it carries anything else: other files,
    // several files, folders, or addresses that are not local files.
    static QString dropped_archive(const QMimeData* data);

    // The Help command: opens the help page with the desktop's viewer, or shows
    // "Shell Execute Error." when there is none.
    void call_help_click();
    // The about box, shown modally and made afresh each time.
    void about_click();
    // The downloads page in the user's web browser.
    void downloads_click();

    // Where the help page is looked for: beside the program, then in ../share/brindle/ (the
    // installed layout). The first place when it is in neither.
    static QString help_file(const QString& program_folder);

Q_SIGNALS:
    // The user asked for the other mode; start-up performs the swap.
    void switch_requested();

protected:
    // The controls both windows have under their own objectNames.
    struct SharedCommands
    {
        QAbstractButton* switch_button;
        QAction* switch_item;
        QAbstractButton* exit_button;
        QAction* exit_item;
        QAction* call_help;
        QAction* about;
        QAction* downloads;
    };
    // Switch, exit, Help, About and downloads, wired alike in both windows, each a command
    // (see CommandScope).
    void connect_shared_commands(const SharedCommands& commands);
    // The selected-archive label: its background in the system's highlight-text colour, and the
    // archive's path shown as it is, never read as markup.
    static void style_selected_archive_label(QLabel* label);
    // A .zip file dropped on the window becomes current as if picked in the file dialog.
    void accept_archive_drops(ArchiveHistory* history);
    // The job of a run over the current archive, its names read in the File Name Encoding the
    // user chose for it (judged when none), into destination (ending in "/"). With scope some the
    // caller fills in the entries.
    static ExtractionJob current_archive_job(const QString& destination, ExtractScope scope, AfterExtraction after);

    // Fixed single border, minimise button, no maximise button; the size the form was laid out at.
    void apply_window_style();
    // Unload steps, run once whatever closes the window: save the settings, remove the temporary
    // install folder. The window manager's close box is refused while a command is under way: the
    // command still runs inside this window.
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void show_welcome_screen();

    ArchiveHistory* m_history = nullptr; // takes dropped archives; null: drops refused
    bool m_unloaded = false;
};
