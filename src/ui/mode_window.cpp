// ModeWindow: title rule, window style, unload steps and the commands shared by both mode windows.
#include "ui/mode_window.h"

#include "app/app_settings.h"
#include "app/app_state.h"
#include "app/dialogs.h"
#include "app/launcher.h"
#include "app/product_info.h"
#include "app/settings_store.h"
#include "app/temp_folders.h"
#include "ui/about_dialog.h"
#include "ui/welcome_dialog.h"
#include "ui/window_look.h"

#include <QAbstractButton>
#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>

using brindle::app::app_state;
using brindle::app::get_setting;
using brindle::app::read_number;
using brindle::app::remove_temp_folder;
using brindle::app::save_settings;
using brindle::app::shell;
using brindle::ui::init_ui_resources;
using brindle::ui::program_icon;
namespace dialogs = brindle::app::dialogs;
namespace product_info = brindle::app::product_info;

ModeWindow::ModeWindow(QWidget* parent)
    : QMainWindow(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    init_ui_resources(); // before the derived window builds a form that shows images
}

ModeWindow::~ModeWindow() = default;

QString ModeWindow::title_for(const QString& suffix)
{
    return product_info::product_name + QStringLiteral(" V") + product_info::version_text() + suffix;
}

void ModeWindow::apply_window_style()
{
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setWindowIcon(program_icon());
    adjustSize();
    setFixedSize(sizeHint());
}

void ModeWindow::connect_shared_commands(const SharedCommands& commands)
{
    connect(commands.switch_button, &QAbstractButton::clicked, this, &ModeWindow::switch_requested);
    connect(commands.switch_item, &QAction::triggered, this, &ModeWindow::switch_requested);
    connect(commands.exit_button, &QAbstractButton::clicked, this, &QWidget::close);
    connect(commands.exit_item, &QAction::triggered, this, &QWidget::close);
    connect(commands.call_help, &QAction::triggered, this, &ModeWindow::call_help_click);
    connect(commands.about, &QAction::triggered, this, &ModeWindow::about_click);
    connect(commands.downloads, &QAction::triggered, this, &ModeWindow::downloads_click);
}

void ModeWindow::style_selected_archive_label(QLabel* label)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::HighlightedText));
    label->setPalette(palette);
}

void ModeWindow::closeEvent(QCloseEvent* event)
{
    if (!m_unloaded) {
        m_unloaded = true;
        save_settings();
        remove_temp_folder();
    }
    event->accept();
}

bool ModeWindow::event(QEvent* event)
{
    // The welcome screen waits until the activation has been handled, so its modal loop does not
    // run inside Qt's own activation code.
    if (event->type() == QEvent::WindowActivate && !app_state().welcome_check_done && !m_welcome_queued) {
        m_welcome_queued = true;
        QMetaObject::invokeMethod(this, &ModeWindow::welcome_check, Qt::QueuedConnection);
    }
    return QMainWindow::event(event);
}

void ModeWindow::welcome_check()
{
    AppState& s = app_state();
    if (s.welcome_check_done) {
        return;
    }
    const auto show_help = read_number(get_setting(product_info::settings_application, QStringLiteral("data"),
                                                   QStringLiteral("show_help"), QStringLiteral("1")));
    if (show_help == 1) {
        repaint();
        WelcomeDialog welcome(this);
        dialogs::exec_modal(welcome);
    }
    s.welcome_check_done = true;
}

QString ModeWindow::help_file(const QString& program_folder)
{
    const QString folder
        = program_folder.endsWith(QLatin1Char('/')) ? program_folder : program_folder + QLatin1Char('/');
    QString beside = folder + QStringLiteral("help.html");
    QString installed = QDir::cleanPath(folder + QStringLiteral("../share/brindle/help.html"));
    if (!QFileInfo::exists(beside) && QFileInfo::exists(installed)) {
        return installed;
    }
    return beside;
}

void ModeWindow::call_help_click()
{
    shell(this, help_file(QCoreApplication::applicationDirPath()));
}

void ModeWindow::about_click()
{
    AboutDialog about(this);
    dialogs::exec_modal(about);
}

void ModeWindow::downloads_click()
{
    shell(this, product_info::downloads_url);
}
