// ModeWindow: what the simple and the advanced window do alike (title, switch request, unload,
// the welcome check and the Help, About and downloads commands).
#pragma once

#include <QMainWindow>

class QAbstractButton;
class QAction;
class QLabel;

class ModeWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit ModeWindow(QWidget* parent = nullptr);
    ~ModeWindow() override;

    // "Brindle V3.0.0" + suffix; the suffix has four blanks before the mode's name.
    static QString title_for(const QString& suffix);

    // Shows the welcome screen once per run, over the first mode window to become active, while
    // the stored show_help reads as the number 1 (absent reads as 1). Runs by itself when the
    // window is activated; a window opened later, e.g. by a mode switch, never shows it.
    void welcome_check();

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
    // Switch, exit, Help, About and downloads, wired alike in both windows.
    void connect_shared_commands(const SharedCommands& commands);
    // The selected-archive label: its background in the system's highlight-text colour.
    static void style_selected_archive_label(QLabel* label);

    // Fixed single border, minimise button, no maximise button; the size the form was laid out at.
    void apply_window_style();
    // Unload steps, run once whatever closes the window: save the settings, remove the temporary
    // install folder.
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    bool m_unloaded = false;
    bool m_welcome_queued = false;
};
