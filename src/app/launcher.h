// The launcher of outside programs: documents, folders, web pages and installers.
#pragma once

#include <QString>
#include <QUrl>

class QWidget;

// The one seam through which the program opens anything outside itself. The Linux
// implementation hands the URL to the desktop (QDesktopServices::openUrl); tests install a
// recorder so no real browser, file manager or program is ever started.
class Launcher
{
public:
    virtual ~Launcher() = default;
    // Opens the URL with the desktop's default handler; false when that failed.
    virtual bool open_url(const QUrl& url) = 0;
};

namespace brindle::app {

// The launcher in use.
Launcher& launcher();
// Replaces the launcher (nullptr restores the desktop one). The caller keeps ownership.
void set_launcher(Launcher* replacement);

// Opens a document, folder or web address: "http(s)://" and "mailto:" targets as web URLs,
// anything else as a local path, which must exist. True when the launch succeeded.
bool shell_execute(const QString& target);

// The mode windows' shell: opens the target, lets pending events run once, and on failure shows
// "Shell Execute Error." titled "Brindle" with only an OK button.
void shell(QWidget* owner, const QString& target);

// The about box's shell: on failure "Error Shelling Out To System!" titled "Shell Error!".
void about_shell(QWidget* owner, const QString& target);

} // namespace brindle::app
