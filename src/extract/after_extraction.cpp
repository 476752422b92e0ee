// The after-extraction action that both main windows perform when a run has ended.
#include "extract/after_extraction.h"

#include "app/app_state.h"
#include "app/dialogs.h"
#include "app/file_services.h"
#include "app/launcher.h"
#include "extract/no_installer_notice.h"

#include <QCoreApplication>
#include <QDir>

using brindle::app::app_state;
using brindle::app::is_nonempty_file;
using brindle::app::shell_execute;
namespace dialogs = brindle::app::dialogs;

namespace {

// The installer's path in the folder, or "" when there is none. Archives made on Windows spell
// the name in any letter case ("SETUP.EXE", "Setup.exe"), and Windows finds them all: so does this.
QString find_installer(const QString& folder, const QString& name)
{
    if (is_nonempty_file(folder + name)) {
        return folder + name;
    }
    const QStringList spellings
        = QDir(folder).entryList({ name }, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& spelling : spellings) {
        if (is_nonempty_file(folder + spelling)) {
            return folder + spelling;
        }
    }
    return {};
}

void browse_folder()
{
    shell_execute(app_state().unzip_to_folder);
}

// An installer found in an archive is downloaded code: it starts only when the user says Yes
// (No is the default). Either way the window then lets pending events run once.
void start_installer(QWidget* owner, const QString& installer)
{
    const QString text = QStringLiteral("Start the installer\n") + installer
        + QStringLiteral("\nfound in the archive\n") + app_state().current_zipfile
        + QStringLiteral("?\n\nOnly start programs from sources you trust.");
    const auto answer = dialogs::message(owner, QMessageBox::Question, QStringLiteral("Start Installer?"), text,
                                         QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer == QMessageBox::Yes) {
        shell_execute(installer);
    }
    QCoreApplication::processEvents();
}

} // namespace

namespace brindle::extract {

void run_after_extraction(QWidget* owner, AfterExtraction choice, const RunOutcome& outcome)
{
    Q_UNUSED(outcome);
    const QString folder = app_state().unzip_to_folder;
    if (choice == AfterExtraction::browse) {
        browse_folder();
    } else if (choice == AfterExtraction::install) {
        for (const char* name : { "setup.exe", "install.exe" }) {
            const QString installer = find_installer(folder, QString::fromLatin1(name));
            if (!installer.isEmpty()) {
                start_installer(owner, installer);
                return;
            }
        }
        NoInstallerNotice notice(owner);
        dialogs::exec_modal(notice);
        browse_folder();
    }
}

} // namespace brindle::extract
