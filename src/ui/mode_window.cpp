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
#include "ui/archive_history.h"
#include "ui/command_scope.h"
#include "ui/welcome_dialog.h"
#include "ui/window_look.h"

#include <QAbstractButton>
#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QScreen>

#include <algorithm>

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

// Sets up what both mode windows rely on before their own constructors run. The show, close and
// drag handlers below then work for either window, sharing the welcome flag and the current
// archive through AppState.
ModeWindow::ModeWindow(QWidget* parent)
    : QMainWindow(parent)
{
    // An accepted close deletes the window, so it must be made with new and not used after
    // closing.
    setAttribute(Qt::WA_DeleteOnClose);
    init_ui_resources(); // before the derived window builds a form that shows images
}

ModeWindow::~ModeWindow() = default;

QString ModeWindow::title_for(const QString& suffix)
{
    return product_info::product_name + QStringLiteral(" V") + product_info::version_text() + suffix;
}

// Call after setupUi, because sizeHint comes from the finished layout, and before the first show,
// because setWindowFlags hides a visible window.
void ModeWindow::apply_window_style()
{
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setWindowIcon(program_icon());
    adjustSize();
    setFixedSize(sizeHint());
}

void ModeWindow::centre_on(const QScreen* screen)
{
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen == nullptr) {
        // No screen at all: the window stays where it is.
        return;
    }
    // The native window is made now so that the frame is counted where the platform knows it
    // before the first show; where it does not, the window lands lower by half its title bar.
    create();
    const QRect area = screen->availableGeometry();
    const QSize outer = frameGeometry().size();
    // move() places the frame, not the contents, so the outer size is used. An 800 wide window in
    // an area 1920 wide starting at 0 gets x = 560.
    const int x = area.x() + (area.width() - outer.width()) / 2;
    const int y = area.y() + (area.height() - outer.height()) / 2;
    // For a window 1200 wide in an area 1024 wide, x would be -88; max brings it back to the left
    // edge, so the title bar's start stays in reach.
    move(std::max(x, area.left()), std::max(y, area.top()));
}

QString ModeWindow::dropped_archive(const QMimeData* data)
{
    if (data == nullptr || !data->hasUrls() || data->urls().size() != 1) {
        return {};
    }
    const QUrl url = data->urls().constFirst();
    if (!url.isLocalFile()) {
        return {};
    }
    const QFileInfo file(url.toLocalFile());
    // isFile refuses a folder named like an archive. suffix() is the part after the last dot, so
    // "a.b.ZIP" passes.
    if (!file.isFile() || file.suffix().compare(QLatin1String("zip"), Qt::CaseInsensitive) != 0) {
        return {};
    }
    return file.absoluteFilePath();
}

// A button and its menu item share one guarded function, so both ways to a command follow the same
// rule about commands under way.
void ModeWindow::connect_shared_commands(const SharedCommands& commands)
{
    const auto switch_command = CommandScope::guarded([this] { Q_EMIT switch_requested(); });
    const auto exit_command = CommandScope::guarded([this] { close(); });
    connect(commands.switch_button, &QAbstractButton::clicked, this, switch_command);
    connect(commands.switch_item, &QAction::triggered, this, switch_command);
    connect(commands.exit_button, &QAbstractButton::clicked, this, exit_command);
    connect(commands.exit_item, &QAction::triggered, this, exit_command);
    connect(commands.call_help, &QAction::triggered, this, CommandScope::guarded([this] { call_help_click(); }));
    connect(commands.about, &QAction::triggered, this, CommandScope::guarded([this] { about_click(); }));
    connect(commands.downloads, &QAction::triggered, this, CommandScope::guarded([this] { downloads_click(); }));
}

void ModeWindow::style_selected_archive_label(QLabel* label)
{
    // Only the Window role changes in this copy of the palette. The colour is read once, at this
    // call.
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::HighlightedText));
    label->setPalette(palette);
    label->setTextFormat(Qt::PlainText);
}

// The history is not owned here and must stay alive while drops are accepted. Null turns drops off
// again.
void ModeWindow::accept_archive_drops(ArchiveHistory* history)
{
    m_history = history;
    setAcceptDrops(history != nullptr);
}

// Reads AppState at the time of the call, so the archive and its encoding must be settled before
// the job is made.
ExtractionJob ModeWindow::current_archive_job(const QString& destination, ExtractScope scope, AfterExtraction after)
{
    AppState& s = app_state();
    return ExtractionJob{ .archive = s.current_zipfile,
                          .name_charset = s.current_name_charset(),
                          .destination = destination,
                          .scope = scope,
                          .entries = {},
                          .after = after };
}

// Entering is judged by the same test as moving, so the two cannot disagree about what may be
// dropped.
void ModeWindow::dragEnterEvent(QDragEnterEvent* event)
{
    dragMoveEvent(event);
}

void ModeWindow::dragMoveEvent(QDragMoveEvent* event)
{
    if (m_history != nullptr && !dropped_archive(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void ModeWindow::dropEvent(QDropEvent* event)
{
    // The file is looked up again, as it may have gone since the last move event.
    const QString archive = dropped_archive(event->mimeData());
    if (m_history == nullptr || archive.isEmpty()) {
        event->ignore();
        return;
    }
    // The scope lives to the end of the function, so the mark is held while the history takes the
    // archive. If the mark was not free, the drop is refused before anything changes.
    const CommandScope scope;
    if (!scope.took_mark()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    m_history->take_picked_archive(archive);
}

void ModeWindow::closeEvent(QCloseEvent* event)
{
    // Spontaneous events come from the window system. The refusal stands before the unload steps,
    // so a refused close neither saves the settings nor removes the temporary folder.
    if (event->spontaneous() && CommandScope::command_under_way()) {
        event->ignore();
        return;
    }
    if (!m_unloaded) {
        // Set before the steps run, so a further close event skips them and is simply accepted.
        m_unloaded = true;
        save_settings();
        remove_temp_folder();
    }
    event->accept();
}

void ModeWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // The first window shown in a run claims the welcome check. The check itself waits until the
    // show has been handled, so its modal loop does not run inside Qt's own show code; should
    // the window go before that (a switch at once), no other window takes the check over.
    AppState& s = app_state();
    if (!s.welcome_check_done) {
        // Claimed now, not when the queued call runs, so a second show event in between cannot
        // queue another welcome screen.
        s.welcome_check_done = true;
        QMetaObject::invokeMethod(this, &ModeWindow::show_welcome_screen, Qt::QueuedConnection);
    }
}

// Shares its flag with showEvent, so whichever comes first has the screen. After a first show this
// returns at once, even if the queued screen has not appeared yet.
void ModeWindow::welcome_check()
{
    AppState& s = app_state();
    if (s.welcome_check_done) {
        return;
    }
    s.welcome_check_done = true;
    show_welcome_screen();
}

void ModeWindow::show_welcome_screen()
{
    const auto show_help = read_number(get_setting(product_info::settings_application, QStringLiteral("data"),
                                                   QStringLiteral("show_help"), QStringLiteral("1")));
    if (show_help == 1) {
        // Paints the window at once, so it is drawn before the modal dialog opens over it.
        repaint();
        WelcomeDialog welcome(this);
        dialogs::exec_modal(welcome);
    }
}

QString ModeWindow::help_file(const QString& program_folder)
{
    const QString folder
        = program_folder.endsWith(QLatin1Char('/')) ? program_folder : program_folder + QLatin1Char('/');
    QString beside = folder + QStringLiteral("help.html");
    // With the program in /usr/bin this gives /usr/share/brindle/help.html. The page beside the
    // program wins when both exist.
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
