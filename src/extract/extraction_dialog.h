// ExtractionDialog: the modal extraction window that runs one extraction with two progress bars.
#pragma once

#include "extract/after_extraction.h"
#include "extract/engine_message.h"
#include "extract/extraction_job.h"

#include <QDialog>
#include <QElapsedTimer>

#include <memory>

class QLabel;
class UnzipEngine;

namespace Ui {
class ExtractionDialog;
}

// Runs the job it is made with: extracts the job's entries from the job's archive, its names read
// in the job's character set, into the job's destination folder. Construct it and exec() it: its
// first show starts the run (with scope all, the job's entries first become every entry of the
// archive, so the window is up before a large archive is listed), and the window closes itself when the run has ended,
// however it ended. From AppState it takes only what the user set for every run: keep folder names, overwrite, the
// remembered password and the error texts. Cancel, Escape and a close request (close box,
// Alt+F4) all stop the run; it ends after the current entry's next check, with nothing of that
// entry left behind. Before the first entry it compares the room the entries take with the space
// free at the destination; when they may not fit it asks, and "No" ends the run as a stop does.
//
// The window shows the run's state, and lets events through, at most every 50 ms: painting after
// every entry would cost far more than extracting small files does.
class ExtractionDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ExtractionDialog(ExtractionJob job, QWidget* parent = nullptr);
    ~ExtractionDialog() override;

    // The window whose run is under way (from its first show until its run has ended), if any.
    static ExtractionDialog* running();

    // The job as the window runs it: as given, its entries filled in when the scope is all (once
    // the run has started).
    const ExtractionJob& job() const { return m_job; }

    // How the run ended; complete once the window has closed.
    const RunOutcome& outcome() const { return m_outcome; }

public Q_SLOTS:
    // Asks the run to stop, as Cancel does; the window closes once the run has ended.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    // Shortens a bar label's text again when the label's width changes.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void collect_all_entries();
    void reset_engine_for_run();
    void run();
    // Whether the run may go on as far as room goes: it fits into the free space at the
    // destination, the free space cannot be read, or the user said to go on anyway.
    bool room_agreed(const QList<qint32>& entries);
    // The two bars: the whole run (top) and the entry being extracted (bottom).
    enum class Bar { overall, entry };
    // What a bar and its label show: percent on the bar, "<percent>%  <text>" on the label.
    struct BarState
    {
        int percent = 0;
        QString text;
        bool shown = false; // false: the label is empty and the bar at 0
        // When item_count > 0 the text is "Item <item> of <item_count>", made only when shown.
        qint32 item = 0;
        qint32 item_count = 0;
    };
    void set_state(Bar which, int percent, const QString& text);
    void set_overall_item(qint32 item, qint32 count);
    // Shows the current state and lets events through (painting, the Cancel button, close
    // requests, socket notifiers) once 50 ms have passed since the last time, or now when forced.
    void update_window(bool force = false);
    // Puts the current state on the widgets, painted in one piece once events are let through.
    void show_state();
    void show_bar(Bar which, const BarState& state);
    // Puts text on a bar's label, shortened in the middle with "…" to the label's width (a deep
    // path keeps its start and its file name); the whole text is the label's tooltip.
    static void show_label_text(QLabel& label, const QString& text);
    bool bar_shows(Bar which, const BarState& state) const;
    static QString label_text(const BarState& state);
    int extract_entry(qint32 entry_number);
    void load_entry(qint32 entry_number);
    void show_damaged_archive();
    // "UNZIP error: " and the result's text; when the archive itself could not be read (listed,
    // opened), the box names it.
    void show_unzip_error(int result);
    void clear_progress();

    void engine_progress(const QString& entry_text, qint32 percent, qint32& reply);
    void engine_cancel_query(qint32& value1, qint32& value2, qint32& reply);
    void engine_message(qint32 kind, qint32 value1, qint32 value2, qint32 value3, const QString& text, QString& title,
                        qint32& reply);

    std::unique_ptr<Ui::ExtractionDialog> m_ui;
    ExtractionJob m_job;
    UnzipEngine* m_engine; // child of the window: a new engine for every run
    int m_listing_error = 0; // result of counting the archive's entries in collect_all_entries
    BarState m_overall; // the current state, shown by update_window
    BarState m_entry;
    QElapsedTimer m_update_clock;
    bool m_run_scheduled = false; // the first show has queued the run
    bool m_stop_requested = false;
    RunAnswers m_run_answers; // the overwrite and password answers of the run under way
    RunOutcome m_outcome;
};
