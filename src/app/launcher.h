// The launcher of outside programs: documents, folders, web pages and installers.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

class QWidget;

// A program to start: by name (looked up on PATH) or by path, with its arguments as a list (no
// shell ever reads them), in a working folder. inherited_descriptor, when not -1, is an open
// descriptor of this process that the program receives and keeps open for as long as it runs
// (a lock held on its folder, say); every other descriptor of the program's stays closed to it.
struct ProgramStart
{
    QString program;
    QStringList arguments;
    QString working_folder;
    int inherited_descriptor = -1;
};

// How a launch went: started, or the reason it was not, in words for the user.
struct LaunchResult
{
    bool started = true;
    QString reason; // why it was not started ("No such file or directory"); "" when it was

    static LaunchResult failed(const QString& reason) { return LaunchResult{ false, reason }; }
};

// The one seam through which the program opens anything outside itself. The Linux
// implementation hands URLs to the desktop (QDesktopServices::openUrl) and starts programs
// detached (QProcess::startDetached); tests install a recorder so no real browser, file manager
// or program is ever started.
class Launcher
{
public:
    virtual ~Launcher() = default;
    // Opens the URL with the desktop's default handler; not started when that failed (no
    // program for it).
    virtual LaunchResult open_url(const QUrl& url) = 0;
    // Opens the local file with the desktop's default handler, which (and whatever the handler
    // starts in turn by plain fork and exec) inherits the descriptor as ProgramStart describes.
    virtual LaunchResult open_file_passing(const QString& path, int inherited_descriptor) = 0;
    // Starts the program without waiting for it; not started, with the system's reason, when it
    // could not be.
    virtual LaunchResult start_program(const ProgramStart& start) = 0;
};

namespace brindle::app {

// The launcher in use.
Launcher& launcher();
// The desktop's launcher, whatever is in use: for tests that start real programs.
Launcher& desktop_launcher();
// Replaces the launcher (nullptr restores the desktop one). The caller keeps ownership.
void set_launcher(Launcher* replacement);

// Opens a document, folder or web address: "http(s)://" and "mailto:" targets as web URLs,
// anything else as a local path, which must exist ("The file does not exist." when it does not;
// "The folder ..." for a path ending in "/").
LaunchResult shell_execute(const QString& target);

// The mode windows' shell: opens the target, lets pending events run once, and on failure shows
// "Shell Execute Error." titled "Brindle" with only an OK button; the lines below it name the
// target and say why it failed.
void shell(QWidget* owner, const QString& target);

// The about box's shell: on failure "Error Shelling Out To System!" titled "Shell Error!", with
// the target and the reason below.
void about_shell(QWidget* owner, const QString& target);

} // namespace brindle::app
