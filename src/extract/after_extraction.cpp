// The after-extraction action that both main windows perform when a run has ended.
#include "extract/after_extraction.h"

#include "app/app_state.h"
#include "app/dialogs.h"
#include "app/file_services.h"
#include "app/launcher.h"
#include "app/product_info.h"
#include "app/temp_folders.h"
#include "extract/installer.h"
#include "extract/no_installer_notice.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

using brindle::app::app_state;
using brindle::app::keep_temp_folder;
using brindle::app::shell;
using brindle::app::temp_folder_lock_descriptor;
using brindle::extract::find_installer;
using brindle::extract::how_it_starts;
using brindle::extract::start_installer;
using brindle::extract::terminal_program;
namespace dialogs = brindle::app::dialogs;
namespace product_info = brindle::app::product_info;

namespace {

bool same_folder(const QString& a, const QString& b)
{
    return !a.isEmpty() && !b.isEmpty() && QDir::cleanPath(a) == QDir::cleanPath(b);
}

// An installer found in an archive is downloaded code: it starts only when the user says Yes
// (No is the default). Either way the window then lets pending events run once.
void offer_installer(QWidget* owner, const Installer& installer, const QString& archive)
{
    const QString terminal = installer.kind == InstallerKind::script ? terminal_program() : QString();
    const QString text = QStringLiteral("Start the installer\n") + installer.path
        + QStringLiteral("\nfound in the archive\n") + archive + QStringLiteral("?\n\n")
        + how_it_starts(installer, terminal) + QStringLiteral("\n\nOnly start programs from sources you trust.");
    const auto answer = dialogs::message(owner, QMessageBox::Question, QStringLiteral("Start Installer?"), text,
                                         QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer == QMessageBox::Yes) {
        // The installer may go on reading files beside it long after this run, and this
        // instance, have ended: started from the temporary install folder, it inherits the
        // folder's lock, and this instance keeps the folder. A start that failed keeps nothing.
        const bool from_temp_folder = same_folder(QFileInfo(installer.path).path(), app_state().temp_unzip_folder);
        const QString failure
            = start_installer(installer, terminal, from_temp_folder ? temp_folder_lock_descriptor() : -1);
        QCoreApplication::processEvents();
        if (!failure.isEmpty()) {
            dialogs::message(owner, QMessageBox::Warning, product_info::product_name, failure, QMessageBox::Ok,
                             QMessageBox::Ok);
        } else if (from_temp_folder) {
            keep_temp_folder();
        }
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
        if (const std::optional<Installer> installer = find_installer(folder, outcome.written_files)) {
            offer_installer(owner, *installer, job.archive);
            return;
        }
        NoInstallerNotice notice(owner);
        dialogs::exec_modal(notice);
        shell(owner, folder);
    }
}

} // namespace brindle::extract
