// Starting an extraction run, as both main windows do it.
#pragma once

#include "extract/extraction_job.h"

class QWidget;

namespace brindle::extract {

// Empties the temporary install folder before a run: remove_temp_folder, one pass of the event
// loop, make_temp_folder. Every run calls it first, whatever its destination.
void prepare_temp_folder();

// One run of the job: the extraction window made with it and shown modally until the run has
// ended, then run_after_extraction(owner, job, outcome) whatever the run's outcome. The job is
// all the run is told: its archive, names, folder and entries are read from it, not from
// AppState. For a caller that has already prepared the temporary folder and chosen the
// destination in between.
void run_extraction(QWidget* owner, const ExtractionJob& job);

// Asks the extraction run under way, if any, to stop as Cancel does; true when one was running.
bool cancel_running_extraction();

// prepare_temp_folder, then run_extraction.
void start_extraction(QWidget* owner, const ExtractionJob& job);

} // namespace brindle::extract
