// ExtractionEvents: how an extraction asks and tells its caller while it works.
#pragma once

#include <QString>

class ExtractionEvents
{
public:
    virtual ~ExtractionEvents() = default;

    // Asked now and then; true stops the entry (result: cancelled).
    virtual bool cancel_requested() = 0;
    // The current entry's progress.
    virtual void progress(const QString& entry_text, int percent) = 0;
    // A question or notice of the given message kind; returns the reply.
    virtual int message(int kind, const QString& text) = 0;
};
