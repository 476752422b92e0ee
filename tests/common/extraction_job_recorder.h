// ExtractionJobRecorder: notes the job of every extraction window shown, as the window was given it.
#pragma once

#include "extract/extraction_job.h"

#include <QList>
#include <QObject>

namespace brindle::test {

// Watches the whole application for its lifetime: each time an ExtractionDialog is shown (its
// first show starts its run), that window's job is appended to jobs.
class ExtractionJobRecorder final : public QObject
{
public:
    ExtractionJobRecorder();
    ~ExtractionJobRecorder() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

    QList<ExtractionJob> jobs; // in the order the windows were shown
};

} // namespace brindle::test
