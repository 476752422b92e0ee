// ExtractionDialog: the modal extraction window that runs one extraction with two progress bars.
#include "extract/extraction_dialog.h"

#include "app/app_state.h"
#include "app/dialogs.h"
#include "archive/data_size.h"
#include "archive/engine_error.h"
#include "archive/facade/catalogue.h"
#include "archive/facade/unzip_engine.h"
#include "extract/damage_summary.h"
#include "extract/dialog_style.h"
#include "extract/engine_message.h"
#include "extract/password_prompt.h"

#include "ui_extraction_dialog.h"

#include <QPushButton>
#include <QShowEvent>

#include <cmath>
#include <utility>

using brindle::app::app_state;
using brindle::archive::data_size_text;
using brindle::archive::reset_engine_for_extraction;
using brindle::extract::answer_engine_message;
using brindle::extract::apply_fixed_dialog_style;
namespace dialogs = brindle::app::dialogs;
namespace engine_error = brindle::archive::engine_error;

namespace {

ExtractionDialog* g_running = nullptr;

// i of count as a whole percentage, rounded to nearest with ties to even (1 of 8 gives 12).
int percent_of(qint32 i, qint32 count)
{
    return static_cast<int>(std::nearbyint(double(i) * 100.0 / double(count)));
}

// Results of an entry that can only mean that the archive itself could not be read (it went,
// or is no archive now), not that the entry could not be written: "Permission denied" may be
// either, and is told without the archive.
bool archive_unreadable(int result)
{
    switch (result) {
    case engine_error::archive_not_found:
    case engine_error::not_a_zip:
    case engine_error::read_error:
    case engine_error::multi_volume:
    case engine_error::not_a_regular_file:
        return true;
    default:
        return false;
    }
}

// The window shows the run's state and lets events through at most this often.
constexpr qint64 update_interval_ms = 50;

} // namespace

ExtractionDialog::ExtractionDialog(ExtractionJob job, QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::ExtractionDialog>())
    , m_job(std::move(job))
    , m_engine(new UnzipEngine(this))
{
    m_ui->setupUi(this);
    // No close box: Cancel stops the run (and so does a close request from the keyboard).
    apply_fixed_dialog_style(*this);
    // Entry names are shown as they are: a name that looks like markup is no markup.
    m_ui->ProgressBarText1->setTextFormat(Qt::PlainText);
    m_ui->ProgressBarText2->setTextFormat(Qt::PlainText);
    m_ui->ProgressBarText1->installEventFilter(this);
    m_ui->ProgressBarText2->installEventFilter(this);
    m_engine->setObjectName(QStringLiteral("engine"));
    connect(m_ui->Command1, &QPushButton::clicked, this, &ExtractionDialog::reject);

    // The engine raises its events inside the property write that started an action and reads
    // the replies when the handler returns: the connections must be direct.
    connect(m_engine, &UnzipEngine::progress_event, this, &ExtractionDialog::engine_progress, Qt::DirectConnection);
    connect(m_engine, &UnzipEngine::cancel_query_event, this, &ExtractionDialog::engine_cancel_query,
            Qt::DirectConnection);
    connect(m_engine, &UnzipEngine::message_event, this, &ExtractionDialog::engine_message, Qt::DirectConnection);
}

ExtractionDialog::~ExtractionDialog()
{
    if (g_running == this) {
        g_running = nullptr;
    }
}

ExtractionDialog* ExtractionDialog::running()
{
    return g_running;
}

void ExtractionDialog::reject()
{
    // Escape, the close box and Cancel all land here. The run sees the request at its next check
    // (between entries, and every megabyte inside one) and closes the window when it has ended.
    m_stop_requested = true;
}

void ExtractionDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_run_scheduled) {
        return; // shown again, e.g. after being minimised
    }
    m_run_scheduled = true;
    g_running = this;
    // The run starts from the window's own event loop once the show has been delivered, so the
    // window is painted first and the run never nests inside the show itself. No activation is
    // waited for: without a window manager there is none.
    QMetaObject::invokeMethod(this, &ExtractionDialog::run, Qt::QueuedConnection);
}

void ExtractionDialog::collect_all_entries()
{
    ExtractRequest& request = m_job.entries;
    request.clear();
    m_engine->set_name_charset(QString::fromLatin1(m_job.name_charset));
    m_engine->set_zip_file(m_job.archive);
    m_engine->set_action(UnzipEngine::action_count);
    m_listing_error = m_engine->error_code();
    const qint64 count = m_engine->item_count();
    request.entry_numbers.reserve(count);
    for (qint64 position = 0; position < count; ++position) {
        m_engine->set_item_index(position);
        m_engine->set_action(UnzipEngine::action_load);
        if (m_engine->error_code() == UnzipEngine::result_ok) {
            request.entry_numbers.append(static_cast<qint32>(m_engine->item_number()));
        }
    }
}

void ExtractionDialog::reset_engine_for_run()
{
    // The listing reset, except that stored folder names are kept only when the user wants them
    // and existing files are overwritten only when the user said so.
    const AppState& s = app_state();
    reset_engine_for_extraction(*m_engine, s.use_directory_paths, s.overwrite_existing_files);
}

void ExtractionDialog::run()
{
    // Listing every entry of a large archive takes a while: it is done once the window shows.
    if (m_job.scope == ExtractScope::all) {
        collect_all_entries();
    }
    const QList<qint32> entries = m_job.entries.entry_numbers;
    const qint32 count = static_cast<qint32>(entries.size());

    reset_engine_for_run();
    m_engine->set_property_value(UnzipEngine::extraction_marker_number, true);
    m_run_answers = RunAnswers{};
    m_engine->set_destination(m_job.destination);
    m_engine->set_name_charset(QString::fromLatin1(m_job.name_charset));
    m_engine->set_zip_file(m_job.archive);
    set_state(Bar::entry, 0, QStringLiteral("Extracting %1 item(s)").arg(count));
    update_window(true);

    if (m_listing_error != UnzipEngine::result_ok) {
        // An archive that could not be read at all is an error, not an empty archive.
        show_unzip_error(m_listing_error);
    } else if (!room_agreed(entries)) {
        m_stop_requested = true; // nothing written, and nothing follows
    } else {
        bool failed = false;
        m_engine->expect_items(entries);
        for (qint32 i = 1; i <= count && !m_stop_requested; ++i) {
            if (count > 1) {
                set_overall_item(i, count);
            }
            const int result = extract_entry(entries.at(i - 1));
            if (result == UnzipEngine::result_cancelled) {
                m_stop_requested = true; // Cancel in the window, or in an overwrite prompt
                break;
            }
            // The entry a cut download ends in is lost with the rest: the damage message says so.
            if (result != UnzipEngine::result_ok && result != UnzipEngine::result_skipped
                && result != UnzipEngine::result_entry_cut_off) {
                show_unzip_error(result);
                failed = true;
                break;
            }
        }
        m_engine->expect_items({}); // a run cut short leaves nothing written ahead
        // A recovered archive has its own line among the damage.
        if (!failed && !m_stop_requested && !m_engine->damage().isEmpty()) {
            show_damaged_archive();
        }
    }

    // The run is over before its last state is painted: a stop asked for meanwhile changes nothing.
    m_outcome.stopped = m_stop_requested;
    if (g_running == this) {
        g_running = nullptr;
    }
    update_window(true);
    clear_progress();
    if (m_outcome.stopped) {
        QDialog::reject();
    } else {
        accept();
    }
}

bool ExtractionDialog::room_agreed(const QList<qint32>& entries)
{
    const std::optional<Room> room = m_engine->room_for_items(entries);
    if (!room || room->fits()) {
        return true;
    }
    show_state();
    QString folder = m_job.destination;
    if (folder.size() > 1 && folder.endsWith(QLatin1Char('/'))) {
        folder.chop(1);
    }
    const QString text = QStringLiteral("There may not be enough room in %1: the files need %2, %3 is free.\n\n"
                                        "Unzip anyway?")
                             .arg(folder, data_size_text(double(room->needed)), data_size_text(double(room->free)));
    return dialogs::message(this, QMessageBox::Warning, QStringLiteral("Not Enough Room"), text,
                            QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        == QMessageBox::Yes;
}

int ExtractionDialog::extract_entry(qint32 entry_number)
{
    load_entry(entry_number);
    const QString entry_name = m_engine->item_name();
    set_state(Bar::entry, 0, entry_name);
    update_window();
    if (m_stop_requested) {
        return UnzipEngine::result_cancelled;
    }
    m_engine->set_item_index(m_engine->item_number());
    m_engine->set_decrypt_password(app_state().remembered_password);
    // The engine asks for a password by message while it works on the entry, and tries each
    // one given until it is right or the user skips the entry.
    m_run_answers.give_password = [this, entry_name](bool after_wrong) {
        if (m_stop_requested) {
            return PasswordPrompt::Choice::skip_file;
        }
        const PasswordPrompt::Choice choice = PasswordPrompt::ask(this, entry_name, after_wrong);
        if (choice == PasswordPrompt::Choice::password) {
            m_engine->set_decrypt_password(app_state().remembered_password);
        }
        return choice;
    };
    m_engine->set_action(UnzipEngine::action_extract);
    const int result = m_engine->error_code();
    if (result == UnzipEngine::result_ok && !m_engine->written_file().isEmpty()) {
        m_outcome.written_files.append(m_engine->written_file());
    }
    return result;
}

void ExtractionDialog::load_entry(qint32 entry_number)
{
    // The archive and the destination were named once for the run: naming them again would make
    // the engine check both anew for every entry.
    m_engine->set_item_index(entry_number);
    m_engine->set_action(UnzipEngine::action_load);
}

void ExtractionDialog::show_unzip_error(int result)
{
    show_state();
    const QStringList& texts = app_state().unzip_error_texts;
    QString text = QStringLiteral("UNZIP error: ")
        + (result >= 0 && result < texts.size() ? texts.at(result) : UnzipEngine::error_text(result));
    if (result == m_listing_error || archive_unreadable(result)) {
        text += QStringLiteral("\n\nThe archive could not be read:\n") + m_job.archive;
    }
    dialogs::message(this, QMessageBox::Warning, QStringLiteral("Error in Extract_Files DynaZip VBX Shell Alert"), text,
                     QMessageBox::Ok, QMessageBox::Ok);
}

void ExtractionDialog::show_damaged_archive()
{
    // What was found is extracted; the box says the archive is damaged, how, and that what was
    // written is sound.
    show_state();
    const qint64 recovered = m_engine->recovered_count();
    QString text = recovered >= 0
        ? QStringLiteral("UNZIP error: %1. %2 item(s) recovered and extracted; the rest is lost.")
              .arg(UnzipEngine::error_text(UnzipEngine::result_archive_damaged))
              .arg(recovered)
        : QStringLiteral("UNZIP warning: the archive is damaged. The %1 file(s) written passed their checks.")
              .arg(m_outcome.written_files.size());
    dialogs::message(this, QMessageBox::Warning, QStringLiteral("Error in Extract_Files DynaZip VBX Shell Alert"),
                     text + QStringLiteral("\n\n") + brindle::extract::damage_summary(m_engine->damage()),
                     QMessageBox::Ok, QMessageBox::Ok);
}

void ExtractionDialog::set_state(Bar which, int percent, const QString& text)
{
    BarState& state = which == Bar::overall ? m_overall : m_entry;
    state = BarState{ percent, text, true };
}

void ExtractionDialog::set_overall_item(qint32 item, qint32 count)
{
    m_overall = BarState{ percent_of(item, count), QString(), true, item, count };
}

void ExtractionDialog::update_window(bool force)
{
    if (!force && m_update_clock.isValid() && m_update_clock.elapsed() < update_interval_ms) {
        return;
    }
    show_state();
    // Everything is let through, user input included (the Cancel button; the main windows stay
    // blocked by this window's modality), and socket notifiers (a request to end the program).
    QCoreApplication::processEvents();
    m_update_clock.start();
}

void ExtractionDialog::show_state()
{
    if (bar_shows(Bar::overall, m_overall) && bar_shows(Bar::entry, m_entry)) {
        return;
    }
    // A progress bar repaints at once when its value changes; with updates held back, the
    // window is painted in one piece, all of it from the same moment.
    setUpdatesEnabled(false);
    show_bar(Bar::overall, m_overall);
    show_bar(Bar::entry, m_entry);
    setUpdatesEnabled(true);
}

bool ExtractionDialog::bar_shows(Bar which, const BarState& state) const
{
    const QProgressBar* bar = which == Bar::overall ? m_ui->ProgressBar1 : m_ui->ProgressBar2;
    const QLabel* label = which == Bar::overall ? m_ui->ProgressBarText1 : m_ui->ProgressBarText2;
    return bar->value() == (state.shown ? state.percent : 0) && label->toolTip() == label_text(state);
}

QString ExtractionDialog::label_text(const BarState& state)
{
    if (!state.shown) {
        return {};
    }
    const QString text
        = state.item_count > 0 ? QStringLiteral("Item %1 of %2").arg(state.item).arg(state.item_count) : state.text;
    return QString::number(state.percent) + QStringLiteral("%  ") + text;
}

void ExtractionDialog::show_bar(Bar which, const BarState& state)
{
    QProgressBar* bar = which == Bar::overall ? m_ui->ProgressBar1 : m_ui->ProgressBar2;
    QLabel* label = which == Bar::overall ? m_ui->ProgressBarText1 : m_ui->ProgressBarText2;
    bar->setValue(state.shown ? state.percent : 0);
    show_label_text(*label, label_text(state));
}

void ExtractionDialog::show_label_text(QLabel& label, const QString& text)
{
    label.setToolTip(text);
    label.setText(label.fontMetrics().elidedText(text, Qt::ElideMiddle, label.contentsRect().width()));
}

bool ExtractionDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize && (watched == m_ui->ProgressBarText1 || watched == m_ui->ProgressBarText2)) {
        auto* label = static_cast<QLabel*>(watched);
        show_label_text(*label, label->toolTip());
    }
    return QDialog::eventFilter(watched, event);
}

void ExtractionDialog::clear_progress()
{
    m_overall = BarState{};
    m_entry = BarState{};
    show_state();
}

void ExtractionDialog::engine_progress(const QString& entry_text, qint32 percent, qint32& reply)
{
    set_state(Bar::entry, percent, entry_text);
    reply = 0;
    update_window();
}

void ExtractionDialog::engine_cancel_query(qint32&, qint32&, qint32& reply)
{
    reply = m_stop_requested ? 1 : 0;
}

void ExtractionDialog::engine_message(qint32 kind, qint32 value1, qint32, qint32, const QString& text, QString& title,
                                      qint32& reply)
{
    show_state(); // the window behind a question shows the entry it is about
    answer_engine_message(this, m_run_answers, kind, value1, text, title, reply);
}
