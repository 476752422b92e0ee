// Start-up and the mode swap.
#include "startup/startup.h"

#include "app/app_settings.h"
#include "app/app_state.h"
#include "app/dialogs.h"
#include "app/folder_disposal.h"
#include "app/product_info.h"
#include "app/temp_folders.h"
#include "archive/facade/unzip_engine.h"
#include "startup/signal_stop.h"
#include "ui/advanced_window.h"
#include "ui/simple_window.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QPointer>

using brindle::app::app_state;
using brindle::app::claim_temp_folder;
using brindle::app::default_unzip_folder;
using brindle::app::finish_disposals;
using brindle::app::load_settings;
using brindle::app::make_unzip_folder;
using brindle::app::remove_leftover_temp_folders;
using brindle::app::remove_temp_folder;
using brindle::app::save_settings;
using brindle::app::SettingsWriteFailure;
namespace dialogs = brindle::app::dialogs;
using brindle::app::tell_kept_folders;
namespace product_info = brindle::app::product_info;

namespace {

// Once, at start: the settings changed in this run will be lost, and the user may put it right.
void report_unwritable_settings(const SettingsWriteFailure& failure)
{
    QString text = QStringLiteral("The settings file cannot be written:\n") + failure.file + QStringLiteral("\n\n");
    // Without a reason the message still reads well: the blank line after the file name already
    // parts it from the closing sentence.
    if (!failure.reason.isEmpty()) {
        text += failure.reason + QStringLiteral("\n\n");
    }
    text += QStringLiteral("Brindle goes on with its settings in memory; what you change now is lost when it ends.");
    dialogs::message(nullptr, QMessageBox::Warning, product_info::product_name, text, QMessageBox::Ok, QMessageBox::Ok);
}

} // namespace

namespace brindle::startup {

void make_copyright_notice()
{
    app_state().copyright_notice = QStringLiteral("Copyright (C) ") + QString::number(QDate::currentDate().year())
        + QLatin1Char(' ') + product_info::company;
}

ModeWindow* open_mode_window(const QScreen* screen)
{
    const std::optional<FormStyle> style = app_state().form_style_window();
    if (!style) {
        return nullptr;
    }
    ModeWindow* window = nullptr;
    if (*style == FormStyle::simple) {
        window = new SimpleWindow;
    } else {
        window = new AdvancedWindow;
    }
    // The window is both sender and context of the connection, so the connection ends with the
    // window and the captured pointer is not used after that.
    QObject::connect(window, &ModeWindow::switch_requested, window, [window] { switch_mode(window); });
    window->centre_on(screen);
    window->show();
    return window;
}

ModeWindow* start_up()
{
    AppState& s = app_state();
    // Needs the application object, without which stop_on_signals returns having installed
    // nothing. It comes first so that a signal during the rest of start-up is already caught; it
    // is acted on once an event loop runs.
    stop_on_signals();
    make_copyright_notice();

    s.app_path = QCoreApplication::applicationDirPath();
    // Code that appends a file name can rely on exactly one slash at the end: "/opt/x" becomes
    // "/opt/x/", while the root folder "/" already ends in one and stays.
    if (!s.app_path.endsWith(QLatin1Char('/'))) {
        s.app_path += QLatin1Char('/');
    }
    s.last_folder = default_unzip_folder();
    make_unzip_folder();
    // A failure here is reported and start-up goes on. The box has no owner because no window
    // exists yet.
    if (const std::optional<SettingsWriteFailure> failure = load_settings()) {
        report_unwritable_settings(*failure);
    }
    claim_temp_folder();
    remove_leftover_temp_folders();
    s.unzip_error_texts = UnzipEngine::error_texts();

    // Comes last: the window's constructor already reads AppState, for instance last_folder for
    // the destination box of the advanced window.
    return open_mode_window();
}

void shut_down()
{
    // The windows are gone; the temporary folder they emptied may still be going.
    finish_disposals();
    tell_kept_folders();
}

ModeWindow* switch_mode(ModeWindow* from)
{
    AppState& s = app_state();
    // The target comes from the type of the window being left, not from the stored form_style. It
    // has to be set before open_mode_window, which picks the window by it.
    s.set_form_style(qobject_cast<SimpleWindow*>(from) != nullptr ? FormStyle::advanced : FormStyle::simple);
    save_settings();
    remove_temp_folder();
    // The new window lets pending events run while it reads its archive; the old one is closed
    // only if nothing closed it meanwhile.
    const QPointer<ModeWindow> old_window(from);
    // Opened before the old window closes, so that there is a visible window throughout; closing
    // the last one would end the event loop.
    ModeWindow* to = open_mode_window(from->screen());
    if (old_window) {
        old_window->close();
    }
    return to;
}

} // namespace brindle::startup
