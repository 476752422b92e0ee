// ExtractionPrompts: what an extraction asks and tells its caller while it works, with typed answers.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

struct ArchiveEntry;

class ExtractionPrompts
{
public:
    enum class Overwrite { yes, no, yes_to_all, cancel };

    virtual ~ExtractionPrompts() = default;

    // May the existing file be replaced? question names it and compares the two files.
    virtual Overwrite overwrite(const QString& question) = 0;
    // A password for the entry, which needs one (after_wrong: the last one tried was wrong);
    // nothing skips the entry. question says which of the two it is.
    virtual std::optional<QByteArray> password(const ArchiveEntry& entry, const QString& question, bool after_wrong)
        = 0;
    // Asked now and then; true stops the run (the entry's outcome: stopped).
    virtual bool cancel_requested() = 0;
    // The current entry's progress.
    virtual void progress(const QString& entry_name, int percent) = 0;
    // Why an entry failed, naming it.
    virtual void error(const QString& text) = 0;
    // Something done otherwise than asked, e.g. a name changed to stay inside.
    virtual void warning(const QString& text) = 0;
    // A way in which the entry's records are damaged or disagree, naming it; the entry was still
    // read as the central directory says. A warning unless the caller gathers them.
    virtual void damage(const QString& text) { warning(text); }
};
