// ExtractionEvents: how an extraction asks and tells its caller while it works.
#pragma once

#include <QString>

class ExtractionEvents
{
public:
    // Message kinds.
    static constexpr int kind_error = 2; // why an entry failed, naming it
    static constexpr int kind_file_exists = 8; // may the existing file be replaced?
    static constexpr int kind_password_needed = 9; // the entry needs a (different) password
    static constexpr int kind_warning = 12; // e.g. a name changed to stay inside
    // Replies to kind_file_exists (the message-box results); anything else keeps the file.
    static constexpr int reply_yes = 6;
    static constexpr int reply_no = 7;
    static constexpr int reply_yes_to_all = 5;
    static constexpr int reply_cancel = 2;

    virtual ~ExtractionEvents() = default;

    // Asked now and then; true stops the entry (result: cancelled).
    virtual bool cancel_requested() = 0;
    // The current entry's progress.
    virtual void progress(const QString& entry_text, int percent) = 0;
    // A question or notice of the given message kind; returns the reply.
    virtual int message(int kind, const QString& text) = 0;
};
