// The after-extraction action that both main windows perform when a run has ended.
#include "extract/after_extraction.h"

#include "app/app_state.h"
#include "app/dialogs.h"
#include "app/file_services.h"
#include "app/launcher.h"
#include "app/temp_folders.h"
#include "extract/no_installer_notice.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

using brindle::app::app_state;
using brindle::app::is_nonempty_file;
using brindle::app::keep_temp_folder;
using brindle::app::shell;
namespace dialogs = brindle::app::dialogs;

namespace {

bool same_folder(const QString& a, const QString& b)
{
    return !a.isEmpty() && !b.isEmpty() && QDir::cleanPath(a) == QDir::cleanPath(b);
}

// The installer of that name that this run wrote directly into the folder, or "" when it wrote
// none. Archives made on Windows spell the name in any letter case ("SETUP.EXE", "Setup.exe"),
// and Windows finds them all: so does this, the exact spelling first.
QString find_written_installer(const QString& folder, const QString& name, const QStringList& written_files)
{
    QString found;
    for (const QString& written : written_files) {
        const QFileInfo file(written);
        if (file.fileName().compare(name, Qt::CaseInsensitive) != 0 || !same_folder(file.path(), folder)
            || !is_nonempty_file(written)) {
            continue;
        }
        if (file.fileName() == name) {
            return written;
        }
        if (found.isEmpty()) {
            found = written;
        }
    }
    return found;
}

// An installer found in an archive is downloaded code: it starts only when the user says Yes
// (No is the default). Either way the window then lets pending events run once.
void start_installer(QWidget* owner, const QString& installer, const QString& archive)
{
    const QString text = QStringLiteral("Start the installer\n") + installer
        + QStringLiteral("\nfound in the archive\n") + archive
        + QStringLiteral("?\n\nOnly start programs from sources you trust.");
    const auto answer = dialogs::message(owner, QMessageBox::Question, QStringLiteral("Start Installer?"), text,
                                         QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer == QMessageBox::Yes) {
        // The installer may go on reading files beside it long after this run has ended.
        if (same_folder(QFileInfo(installer).path(), app_state().temp_unzip_folder)) {
            keep_temp_folder();
        }
        shell(owner, installer);
    }
    QCoreApplication::processEvents();
}

} // namespace

namespace brindle::extract {

void run_after_extraction(QWidget* owner, const ExtractionJob& job, const RunOutcome& outcome)
{
    if (outcome.stopped) {
        return;
    }
    const QString& folder = job.destination;
    if (job.after == AfterExtraction::browse) {
        shell(owner, folder);
    } else if (job.after == AfterExtraction::install) {
        for (const char* name : { "setup.exe", "install.exe" }) {
            const QString installer = find_written_installer(folder, QString::fromLatin1(name), outcome.written_files);
            if (!installer.isEmpty()) {
                start_installer(owner, installer, job.archive);
                return;
            }
        }
        NoInstallerNotice notice(owner);
        dialogs::exec_modal(notice);
        shell(owner, folder);
    }
}

} // namespace brindle::extract
