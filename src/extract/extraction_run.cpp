// Starting an extraction run, as both main windows do it.
#include "extract/extraction_run.h"

#include "app/temp_folders.h"
#include "extract/after_extraction.h"
#include "extract/extraction_dialog.h"

#include <QApplication>

using brindle::app::app_state;
using brindle::app::make_temp_folder;
using brindle::app::note_temp_folder_written;
using brindle::app::remove_temp_folder;
using brindle::extract::run_after_extraction;

namespace brindle::extract {

void prepare_temp_folder()
{
    remove_temp_folder();
    QCoreApplication::processEvents();
    make_temp_folder();
}

void run_extraction(QWidget* owner, const ExtractionJob& job)
{
    RunOutcome outcome;
    {
        // The extraction window is no question to the user: it runs in a real modal loop and
        // closes itself, and its engine goes with it.
        ExtractionDialog window(job, owner);
        window.exec();
        outcome = window.outcome();
    }
    if (job.destination.startsWith(app_state().temp_unzip_folder)) {
        note_temp_folder_written(); // what changes there from now on is the user's
    }
    brindle::app::tell_kept_folders();
    run_after_extraction(owner, job, outcome);
}

bool cancel_running_extraction()
{
    ExtractionDialog* window = ExtractionDialog::running();
    if (window == nullptr) {
        return false;
    }
    // A question open over the window (an overwrite or password prompt, an error box) is closed
    // as its Escape would close it: the run cannot see the request while the question waits.
    QWidget* modal = QApplication::activeModalWidget();
    for (QWidget* up = modal; up != nullptr && modal != window; up = up->parentWidget()) {
        if (up == window) {
            if (auto* question = qobject_cast<QDialog*>(modal)) {
                question->reject();
            }
            break;
        }
    }
    window->reject();
    return true;
}

void start_extraction(QWidget* owner, const ExtractionJob& job)
{
    prepare_temp_folder();
    run_extraction(owner, job);
}

} // namespace brindle::extract
