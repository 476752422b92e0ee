// Starting an extraction run, as both main windows do it.
#pragma once

#include "app/app_state.h"

#include <QString>

class QWidget;

namespace brindle::extract {

// Empties the temporary install folder before a run: remove_temp_folder, one pass of the event
// loop, make_temp_folder. Every run calls it first, whatever its destination.
void prepare_temp_folder();

// One run: AppState.unzip_to_folder := destination (ending in "/"), extract_scope := scope
// (all: every entry of current_zipfile; some: the entries already in the ExtractRequest), the
// extraction window shown modally until the run has ended, then run_after_extraction(owner,
// after_choice) whatever the run's outcome. For a caller that has already prepared the temporary
// folder and chosen the destination in between.
void run_extraction(QWidget* owner, const QString& destination, ExtractScope scope, AfterExtraction after_choice);

// Asks the extraction run under way, if any, to stop as Cancel does; true when one was running.
bool cancel_running_extraction();

// prepare_temp_folder, then run_extraction.
void start_extraction(QWidget* owner, const QString& destination, ExtractScope scope, AfterExtraction after_choice);

} // namespace brindle::extract
