// Notes the job of every extraction window shown.
#include "common/extraction_job_recorder.h"

#include "extract/extraction_dialog.h"

#include <QCoreApplication>
#include <QEvent>

namespace brindle::test {

// Watches show events through an event filter on the application object and stores the job of each
// extraction window; the application must exist before the recorder is built and until it is
// destroyed.
ExtractionJobRecorder::ExtractionJobRecorder()
{
    QCoreApplication::instance()->installEventFilter(this);
}

ExtractionJobRecorder::~ExtractionJobRecorder()
{
    QCoreApplication::instance()->removeEventFilter(this);
}

bool ExtractionJobRecorder::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show) {
        if (const auto* window = qobject_cast<const ExtractionDialog*>(watched)) {
            jobs.append(window->job());
        }
    }
    // False lets the event travel on, so the window is shown as usual.
    return false;
}

} // namespace brindle::test
