// ExtractionDialog: the modal extraction window that runs one extraction with two progress bars.
#include "extract/extraction_dialog.h"

#include "app/app_state.h"
#include "app/dialogs.h"
#include "app/extract_request.h"
#include "archive/catalogue.h"
#include "archive/unzip_engine.h"
#include "extract/dialog_style.h"
#include "extract/engine_message.h"
#include "extract/password_prompt.h"

#include "ui_extraction_dialog.h"

#include <QEvent>

#include <cmath>
#include <utility>

using brindle::app::app_state;
using brindle::app::extract_request;
using brindle::archive::reset_engine_for_extraction;
using brindle::extract::answer_engine_message;
using brindle::extract::apply_fixed_dialog_style;
namespace dialogs = brindle::app::dialogs;

int ExtractionDialog::activation_count = 0;

namespace {

// i of count as a whole percentage, rounded to nearest with ties to even (1 of 8 gives 12).
int percent_of(qint32 i, qint32 count)
{
    return static_cast<int>(std::nearbyint(double(i) * 100.0 / double(count)));
}

// The window is repainted during a long entry at most this often.
constexpr qint64 repaint_interval_ms = 50;

} // namespace

ExtractionDialog::ExtractionDialog(QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::ExtractionDialog>())
    , m_engine(new UnzipEngine(this))
{
    m_ui->setupUi(this);
    apply_fixed_dialog_style(*this);
    m_engine->setObjectName(QStringLiteral("engine"));

    // The engine raises its events inside the property write that started an action and reads
    // the replies when the handler returns: the connections must be direct.
    connect(m_engine, &UnzipEngine::progress_event, this, &ExtractionDialog::engine_progress, Qt::DirectConnection);
    connect(m_engine, &UnzipEngine::cancel_query_event, this, &ExtractionDialog::engine_cancel_query,
            Qt::DirectConnection);
    connect(m_engine, &UnzipEngine::message_event, this, &ExtractionDialog::engine_message, Qt::DirectConnection);
    if (app_state().extract_scope == ExtractScope::all) {
        collect_all_entries();
    }
}

ExtractionDialog::~ExtractionDialog() = default;

void ExtractionDialog::reject()
{
    // A run cannot be stopped: Escape and closing from the window manager do nothing. The run
    // itself closes the window with accept().
}

bool ExtractionDialog::event(QEvent* event)
{
    const bool handled = QDialog::event(event);
    if (event->type() == QEvent::WindowActivate) {
        start_on_first_activation();
    }
    return handled;
}

void ExtractionDialog::start_on_first_activation()
{
    ++activation_count;
    if (activation_count > 1) {
        return; // a prompt closed on top of the running window
    }
    // The run starts once the activation has been delivered, from the window's own event loop,
    // so the window is painted first and the run never nests inside the activation itself.
    QMetaObject::invokeMethod(this, &ExtractionDialog::run, Qt::QueuedConnection);
}

void ExtractionDialog::collect_all_entries()
{
    ExtractRequest& request = extract_request();
    request.clear();
    m_engine->set_zip_file(app_state().current_zipfile);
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
    AppState& s = app_state();
    const QList<qint32> entries = extract_request().entry_numbers;
    const qint32 count = static_cast<qint32>(entries.size());

    reset_engine_for_run();
    m_engine->set_property_value(22, true);
    m_run_answers = RunAnswers{};
    m_engine->set_destination(s.unzip_to_folder);
    m_engine->set_zip_file(s.current_zipfile);
    set_progress(Bar::entry, 0, QStringLiteral("Extracting %1 item(s)").arg(count));
    m_repaint_clock.start();

    if (m_listing_error != UnzipEngine::result_ok) {
        // An archive that could not be read at all is an error, not an empty archive.
        show_unzip_error(m_listing_error);
    } else {
        for (qint32 i = 1; i <= count; ++i) {
            if (count > 1) {
                set_progress(Bar::overall, percent_of(i, count), QStringLiteral("Item %1 of %2").arg(i).arg(count));
            }
            const int result = extract_entry(entries.at(i - 1));
            if (result == UnzipEngine::result_cancelled) {
                break;
            }
            if (result != UnzipEngine::result_ok && result != UnzipEngine::result_skipped) {
                show_unzip_error(result);
                break;
            }
        }
    }

    set_progress(Bar::overall, 100, m_ui->ProgressBarText1->text());
    clear_progress();
    activation_count = 0;
    accept();
}

int ExtractionDialog::extract_entry(qint32 entry_number)
{
    load_entry(entry_number);
    QCoreApplication::processEvents();
    m_engine->set_item_index(m_engine->item_number());
    m_run_answers.password_requested = false;
    m_engine->set_decrypt_password(app_state().remembered_password);
    m_engine->set_action(UnzipEngine::action_extract);
    int result = m_engine->error_code();
    const QString entry_name = m_engine->item_name();

    // The engine asks for a password by message and reports the entry as not extracted; ask the
    // user and extract again until the engine takes the password or the user skips the entry.
    // The entry is judged by its last extract action: after the right password, damaged data
    // must still end the run with its error.
    bool after_wrong_password = false;
    while (m_run_answers.password_requested) {
        const std::optional<QString> password = PasswordPrompt::ask(this, entry_name, after_wrong_password);
        if (!password) {
            break;
        }
        m_engine->set_decrypt_password(*password);
        load_entry(entry_number);
        m_engine->set_item_index(m_engine->item_number());
        m_run_answers.password_requested = false;
        m_engine->set_action(UnzipEngine::action_extract);
        result = m_engine->error_code();
        after_wrong_password = true;
    }
    if (result == UnzipEngine::result_ok && !m_engine->written_file().isEmpty()) {
        m_outcome.written_files.append(m_engine->written_file());
    }
    return result;
}

void ExtractionDialog::load_entry(qint32 entry_number)
{
    const AppState& s = app_state();
    m_engine->set_destination(s.unzip_to_folder);
    m_engine->set_zip_file(s.current_zipfile);
    m_engine->set_item_index(entry_number);
    m_engine->set_action(UnzipEngine::action_load);
}

void ExtractionDialog::show_unzip_error(int result)
{
    const QStringList& texts = app_state().unzip_error_texts;
    const QString text = result >= 0 && result < texts.size() ? texts.at(result) : UnzipEngine::error_text(result);
    dialogs::message(this, QMessageBox::Warning, QStringLiteral("Error in Extract_Files DynaZip VBX Shell Alert"),
                     QStringLiteral("UNZIP error: ") + text, QMessageBox::Ok, QMessageBox::Ok);
}

void ExtractionDialog::set_progress(Bar which, int percent, const QString& text)
{
    QProgressBar* bar = which == Bar::overall ? m_ui->ProgressBar1 : m_ui->ProgressBar2;
    QLabel* label = which == Bar::overall ? m_ui->ProgressBarText1 : m_ui->ProgressBarText2;
    if (bar->value() != percent) {
        bar->setValue(percent);
    }
    const QString shown = QString::number(percent) + QStringLiteral("%  ") + text;
    if (label->text() != shown) {
        label->setText(shown);
    }
}

void ExtractionDialog::clear_progress()
{
    m_ui->ProgressBar1->setValue(0);
    m_ui->ProgressBar2->setValue(0);
    m_ui->ProgressBarText1->clear();
    m_ui->ProgressBarText2->clear();
}

void ExtractionDialog::engine_progress(const QString& entry_text, qint32 percent, qint32& reply)
{
    set_progress(Bar::entry, percent, entry_text);
    reply = 0;
    // Keep the window painted during a long entry; the user's input waits for the run.
    if (m_repaint_clock.hasExpired(repaint_interval_ms)) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        m_repaint_clock.restart();
    }
}

void ExtractionDialog::engine_cancel_query(qint32&, qint32&, qint32& reply)
{
    reply = 0;
}

void ExtractionDialog::engine_message(qint32 kind, qint32, qint32, qint32, const QString& text, QString& title,
                                      qint32& reply)
{
    answer_engine_message(this, m_run_answers, kind, text, title, reply);
}
