// frm_unzip: the modal extraction window that runs one extraction with two progress bars.
#include "extract/frm_unzip.h"

#include "app/app_state.h"
#include "app/dialogs.h"
#include "app/extract_request.h"
#include "archive/atxsimpl.h"
#include "archive/unzip_engine.h"
#include "extract/dialog_style.h"
#include "extract/frm_password.h"
#include "extract/unzip_message.h"

#include "ui_frm_unzip.h"

#include <QEvent>

#include <cmath>
#include <utility>

int frm_unzip::activation_count = 0;

namespace {

// i of count as a whole percentage, rounded to nearest with ties to even (1 of 8 gives 12).
int percent_of(qint32 i, qint32 count)
{
    return static_cast<int>(std::nearbyint(double(i) * 100.0 / double(count)));
}

// The window is repainted during a long entry at most this often.
constexpr qint64 repaint_interval_ms = 50;

} // namespace

frm_unzip::frm_unzip(QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::frm_unzip>())
    , unzipctrl2(new UnzipEngine(this))
{
    m_ui->setupUi(this);
    apply_fixed_dialog_style(*this);
    unzipctrl2->setObjectName(QStringLiteral("unzipctrl2"));

    // The engine raises its events inside the property write that started an action and reads
    // the replies when the handler returns: the connections must be direct.
    connect(unzipctrl2, &UnzipEngine::progress_event, this, &frm_unzip::unzipctrl2_progress_event,
            Qt::DirectConnection);
    connect(unzipctrl2, &UnzipEngine::cancel_query_event, this, &frm_unzip::unzipctrl2_cancel_query_event,
            Qt::DirectConnection);
    connect(unzipctrl2, &UnzipEngine::message_event, this, &frm_unzip::unzipctrl2_message_event, Qt::DirectConnection);
    Form_Load();
}

frm_unzip::~frm_unzip() = default;

void frm_unzip::reject()
{
    // A run cannot be stopped: Escape and closing from the window manager do nothing. The run
    // itself closes the window with accept().
}

bool frm_unzip::event(QEvent* event)
{
    const bool handled = QDialog::event(event);
    if (event->type() == QEvent::WindowActivate) {
        Form_Activate();
    }
    return handled;
}

void frm_unzip::Form_Load()
{
    if (app_state().extract_scope == QLatin1String("ALL")) {
        Get_All_Files();
    }
}

void frm_unzip::Form_Activate()
{
    ++activation_count;
    if (activation_count > 1) {
        return; // a prompt closed on top of the running window
    }
    // The run starts once the activation has been delivered, from the window's own event loop,
    // so the window is painted first and the run never nests inside the activation itself.
    QMetaObject::invokeMethod(this, &frm_unzip::Extract_Files, Qt::QueuedConnection);
}

void frm_unzip::Get_All_Files()
{
    ExtractRequest& request = extract_request();
    request.clear();
    unzipctrl2->set_zip_file(app_state().current_zipfile);
    unzipctrl2->set_action(UnzipEngine::action_count);
    m_listing_error = unzipctrl2->error_code();
    const qint64 count = unzipctrl2->item_count();
    request.entry_numbers.reserve(count);
    for (qint64 position = 0; position < count; ++position) {
        unzipctrl2->set_item_index(position);
        unzipctrl2->set_action(UnzipEngine::action_load);
        if (unzipctrl2->error_code() == UnzipEngine::result_ok) {
            request.entry_numbers.append(static_cast<qint32>(unzipctrl2->item_number()));
        }
    }
}

void frm_unzip::initUNZIP()
{
    // The listing reset, except that stored folder names are kept only when the user wants them
    // and existing files are overwritten only when the user said so.
    const AppState& s = app_state();
    reset_engine_for_extraction(*unzipctrl2, s.use_directory_paths, s.overwrite_existing_files);
}

void frm_unzip::Extract_Files()
{
    AppState& s = app_state();
    const QList<qint32> entries = extract_request().entry_numbers;
    const qint32 count = static_cast<qint32>(entries.size());

    initUNZIP();
    unzipctrl2->set_property_value(22, true);
    s.overwrite_answer = -1;
    unzipctrl2->set_destination(s.unzip_to_folder);
    unzipctrl2->set_zip_file(s.current_zipfile);
    SetStatus(2, 0, QStringLiteral("Extracting %1 item(s)").arg(count));
    m_repaint_clock.start();

    if (m_listing_error != UnzipEngine::result_ok) {
        // An archive that could not be read at all is an error, not an empty archive.
        show_unzip_error(m_listing_error);
    } else {
        for (qint32 i = 1; i <= count; ++i) {
            if (count > 1) {
                SetStatus(1, percent_of(i, count), QStringLiteral("Item %1 of %2").arg(i).arg(count));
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

    SetStatus(1, 100, m_ui->ProgressBarText1->text());
    restoreStatusBars();
    activation_count = 0;
    accept();
}

int frm_unzip::extract_entry(qint32 entry_number)
{
    AppState& s = app_state();
    load_entry(entry_number);
    QCoreApplication::processEvents();
    unzipctrl2->set_item_index(unzipctrl2->item_number());
    s.password_requested = false;
    s.password_skipped = false;
    unzipctrl2->set_decrypt_password(s.memorybank);
    unzipctrl2->set_action(UnzipEngine::action_extract);
    int result = unzipctrl2->error_code();
    s.current_extracting_filename = unzipctrl2->item_name();

    // The engine asks for a password by message (kind 9) and reports the entry as not extracted;
    // ask the user and extract again until the engine takes the password or the user skips it.
    // The entry is judged by its last extract action: after the right password, damaged data
    // must still end the run with its error.
    while (s.password_requested && !s.password_skipped) {
        frm_password prompt(this);
        dialogs::exec_modal(prompt);
        if (s.password_skipped) {
            break;
        }
        unzipctrl2->set_decrypt_password(s.memorybank);
        load_entry(entry_number);
        unzipctrl2->set_item_index(unzipctrl2->item_number());
        s.password_requested = false;
        unzipctrl2->set_action(UnzipEngine::action_extract);
        result = unzipctrl2->error_code();
    }
    return result;
}

void frm_unzip::load_entry(qint32 entry_number)
{
    const AppState& s = app_state();
    unzipctrl2->set_destination(s.unzip_to_folder);
    unzipctrl2->set_zip_file(s.current_zipfile);
    unzipctrl2->set_item_index(entry_number);
    unzipctrl2->set_action(UnzipEngine::action_load);
}

void frm_unzip::show_unzip_error(int result)
{
    const QStringList& texts = app_state().unzip_error_texts;
    const QString text = result >= 0 && result < texts.size() ? texts.at(result) : UnzipEngine::error_text(result);
    dialogs::message(this, QMessageBox::Warning, QStringLiteral("Error in Extract_Files DynaZip VBX Shell Alert"),
                     QStringLiteral("UNZIP error: ") + text, QMessageBox::Ok, QMessageBox::Ok);
}

void frm_unzip::SetStatus(int stat, int statvalue, const QString& szText)
{
    QProgressBar* bar = stat == 1 ? m_ui->ProgressBar1 : m_ui->ProgressBar2;
    QLabel* label = stat == 1 ? m_ui->ProgressBarText1 : m_ui->ProgressBarText2;
    if (bar->value() != statvalue) {
        bar->setValue(statvalue);
    }
    const QString text = QString::number(statvalue) + QStringLiteral("%  ") + szText;
    if (label->text() != text) {
        label->setText(text);
    }
}

void frm_unzip::restoreStatusBars()
{
    m_ui->ProgressBar1->setValue(0);
    m_ui->ProgressBar2->setValue(0);
    m_ui->ProgressBarText1->clear();
    m_ui->ProgressBarText2->clear();
}

void frm_unzip::unzipctrl2_progress_event(const QString& entry_text, qint32 percent, qint32& reply)
{
    SetStatus(2, percent, entry_text);
    reply = 0;
    // Keep the window painted during a long entry; the user's input waits for the run.
    if (m_repaint_clock.hasExpired(repaint_interval_ms)) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        m_repaint_clock.restart();
    }
}

void frm_unzip::unzipctrl2_cancel_query_event(qint32&, qint32&, qint32& reply)
{
    reply = 0;
}

void frm_unzip::unzipctrl2_message_event(qint32 kind, qint32, qint32, qint32, const QString& text, QString& title,
                                         qint32& reply)
{
    answer_unzip_message(this, kind, text, title, reply);
}
