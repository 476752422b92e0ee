// ExtractionDialog: the modal extraction window that runs one extraction with two progress bars.
#pragma once

#include "extract/after_extraction.h"
#include "extract/engine_message.h"

#include <QDialog>
#include <QElapsedTimer>

#include <memory>

class UnzipEngine;

namespace Ui {
class ExtractionDialog;
}

// Extracts the entries of the ExtractRequest from AppState.current_zipfile into
// AppState.unzip_to_folder. Construct it (that loads it: with extract_scope all the request is
// filled with every entry of the archive) and exec() it: the first activation starts the run,
// and the window closes itself when the run has ended, however it ended. It offers no way to
// stop a run: no close box, no cancel button, and Escape does nothing.
class ExtractionDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ExtractionDialog(QWidget* parent = nullptr);
    ~ExtractionDialog() override;

    // Activations of the extraction window; only the first one of a run starts it. The count
    // outlives the window and goes back to 0 when a run ends.
    static int activation_count;

    // How the run ended; complete once the window has closed.
    const RunOutcome& outcome() const { return m_outcome; }

public Q_SLOTS:
    void reject() override;

protected:
    bool event(QEvent* event) override;

private:
    void start_on_first_activation();
    void collect_all_entries();
    void reset_engine_for_run();
    void run();
    // The two bars: the whole run (top) and the entry being extracted (bottom).
    enum class Bar { overall, entry };
    // Shows percent on the bar and "<percent>%  <text>" on its label, touching only what changed.
    void set_progress(Bar which, int percent, const QString& text);
    int extract_entry(qint32 entry_number);
    void load_entry(qint32 entry_number);
    void show_unzip_error(int result);
    void clear_progress();

    void engine_progress(const QString& entry_text, qint32 percent, qint32& reply);
    void engine_cancel_query(qint32& value1, qint32& value2, qint32& reply);
    void engine_message(qint32 kind, qint32 value1, qint32 value2, qint32 value3, const QString& text, QString& title,
                        qint32& reply);

    std::unique_ptr<Ui::ExtractionDialog> m_ui;
    UnzipEngine* m_engine; // child of the window: a new engine for every run
    int m_listing_error = 0; // result of counting the archive's entries in collect_all_entries
    QElapsedTimer m_repaint_clock;
    RunAnswers m_run_answers; // the overwrite and password answers of the run under way
    RunOutcome m_outcome;
};
