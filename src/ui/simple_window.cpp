// SimpleWindow: the simple mode window.
#include "ui/simple_window.h"

#include "app/app_state.h"
#include "app/dialogs.h"
#include "extract/extraction_run.h"
#include "ui/archive_history.h"
#include "ui/command_scope.h"
#include "ui/folder_chooser.h"
#include "ui/instant_access_keys.h"
#include "ui/name_encoding_menu.h"
#include "ui_simple_window.h"

#include <QPalette>

using brindle::app::app_state;
using brindle::extract::prepare_temp_folder;
using brindle::extract::run_extraction;
namespace dialogs = brindle::app::dialogs;

// Ties the form's buttons, check boxes, radio buttons and menu items to the one AppState, so that
// a control and its menu twin show the same value. A handler for an option writes the state first
// and then calls update_commands(), which copies the state back into the widgets. Unzipping reads
// the same state to pick a destination and build the job for run_extraction().
SimpleWindow::SimpleWindow(QWidget* parent)
    : ModeWindow(parent)
    , m_ui(std::make_unique<Ui::SimpleWindow>())
{
    m_ui->setupUi(this);
    setWindowTitle(title_for(QStringLiteral("    Simple Mode")));
    brindle::ui::make_access_keys_instant(*this);
    m_ui->Picture1->setPixmap(QPixmap(QStringLiteral(":/images/logo.png")));
    m_ui->Command1->setIcon(QIcon(QStringLiteral(":/images/folder_open_16x16.png")));
    style_selected_archive_label(m_ui->Label3);
    apply_window_style();

    // The handlers below use s long after this constructor has returned. That works because s
    // refers to the object app_state() hands out, not to a local copy.
    AppState& s = app_state();
    m_history
        = new ArchiveHistory(this, m_ui->Combo1, m_ui->Label3, { [this] { update_commands(); }, nullptr, nullptr });

    const auto choose_command = CommandScope::guarded([this] { m_history->choose_archive(); });
    const auto unzip_command = CommandScope::guarded([this] { unzip_click(); });
    connect(m_ui->Command1, &QPushButton::clicked, this, choose_command);
    connect(m_ui->select_zipfile, &QAction::triggered, this, choose_command);
    connect(m_ui->Command2, &QPushButton::clicked, this, unzip_command);
    connect(m_ui->unzip_all, &QAction::triggered, this, unzip_command);
    connect_shared_commands({ m_ui->Command3, m_ui->switch_advanced, m_ui->Command8, m_ui->exit, m_ui->call_help,
                              m_ui->about, m_ui->downloads });
    connect(m_ui->Command4, &QPushButton::clicked, this, CommandScope::guarded([this] { about_click(); }));
    accept_archive_drops(m_history);

    connect(m_ui->Check1, &QCheckBox::toggled, this,
            [this, &s](bool on) { option_changed(&s.use_directory_paths, on); });
    connect(m_ui->Check2, &QCheckBox::toggled, this,
            [this, &s](bool on) { option_changed(&s.overwrite_existing_files, on); });
    connect(m_ui->Check3, &QCheckBox::toggled, this,
            [this, &s](bool on) { option_changed(&s.select_folder_to_extract_to, on); });
    // Menu items are connected to triggered, which setChecked() does not emit, so
    // update_commands() can tick them without flipping the option again. The check boxes use
    // toggled and store the value it reports, which is harmless to repeat.
    connect(m_ui->use_paths, &QAction::triggered, this, [this, &s] { option_toggled(&s.use_directory_paths); });
    connect(m_ui->overwirte_files, &QAction::triggered, this,
            [this, &s] { option_toggled(&s.overwrite_existing_files); });
    connect(m_ui->select_folder, &QAction::triggered, this,
            [this, &s] { option_toggled(&s.select_folder_to_extract_to); });

    connect(m_ui->Option1_0, &QRadioButton::toggled, this,
            [this](bool on) { after_choice_clicked(AfterExtraction::install, on); });
    connect(m_ui->Option1_1, &QRadioButton::toggled, this,
            [this](bool on) { after_choice_clicked(AfterExtraction::browse, on); });
    connect(m_ui->Option1_2, &QRadioButton::toggled, this,
            [this](bool on) { after_choice_clicked(AfterExtraction::nothing, on); });
    // The menu items tick their choice on, or off again to "nothing".
    connect(m_ui->install_app, &QAction::triggered, this, [this, &s] {
        s.after_unzipped
            = s.after_unzipped == AfterExtraction::install ? AfterExtraction::nothing : AfterExtraction::install;
        update_commands();
    });
    connect(m_ui->browse_files, &QAction::triggered, this, [this, &s] {
        s.after_unzipped
            = s.after_unzipped == AfterExtraction::browse ? AfterExtraction::nothing : AfterExtraction::browse;
        update_commands();
    });

    // The choice goes into each run's job; nothing here shows the names.
    m_name_encoding = new NameEncodingMenu(m_ui->menu_file_name_encoding, nullptr);

    // Comes last, so that a refresh during loading finds the connections made and the encoding
    // menu in place.
    m_history->run_load_sequence();
}

// Defined here because the header only declares Ui::SimpleWindow, and unique_ptr needs the
// complete type to delete it.
SimpleWindow::~SimpleWindow() = default;

void SimpleWindow::option_changed(bool* option, bool checked)
{
    *option = checked;
    update_commands();
}

void SimpleWindow::option_toggled(bool* option)
{
    *option = !*option;
    update_commands();
}

void SimpleWindow::after_choice_clicked(AfterExtraction choice, bool checked)
{
    // Changing the choice makes two radio buttons report. Going from install to browse, Option1_0
    // sends false, which is ignored, and Option1_1 sends true, which stores browse.
    if (checked) {
        app_state().after_unzipped = choice;
        update_commands();
    }
}

void SimpleWindow::update_commands()
{
    const AppState& s = app_state();
    // The label's text, not AppState, decides whether there is an archive to unzip.
    const bool archive_shown = !m_ui->Label3->text().isEmpty();
    m_ui->unzip_all->setEnabled(archive_shown);
    m_ui->Command2->setEnabled(archive_shown);

    m_ui->use_paths->setChecked(s.use_directory_paths);
    // If the menu has just turned this option on, setChecked(true) emits toggled, option_changed()
    // stores true once more and update_commands() runs nested. There the box already matches,
    // nothing is emitted, and the recursion ends.
    m_ui->Check1->setChecked(s.use_directory_paths);
    m_ui->overwirte_files->setChecked(s.overwrite_existing_files);
    m_ui->Check2->setChecked(s.overwrite_existing_files);
    m_ui->select_folder->setChecked(s.select_folder_to_extract_to);
    m_ui->Check3->setChecked(s.select_folder_to_extract_to);

    switch (s.after_unzipped) {
    case AfterExtraction::install:
        m_ui->Option1_0->setChecked(true);
        break;
    case AfterExtraction::browse:
        m_ui->Option1_1->setChecked(true);
        break;
    case AfterExtraction::nothing:
        m_ui->Option1_2->setChecked(true);
        break;
    }
    m_ui->install_app->setChecked(s.after_unzipped == AfterExtraction::install);
    m_ui->browse_files->setChecked(s.after_unzipped == AfterExtraction::browse);
    // The history receives its callback to this method before the constructor creates the encoding
    // menu, so the pointer may still be null.
    if (m_name_encoding != nullptr) {
        m_name_encoding->update();
    }
}

void SimpleWindow::unzip_click()
{
    AppState& s = app_state();
    prepare_temp_folder();
    QString destination = s.temp_unzip_folder;
    if (s.select_folder_to_extract_to) {
        s.folder_caption = QStringLiteral("Select folder to extract .ZIP file to...");
        FolderChooser chooser(this);
        dialogs::exec_modal(chooser);
        // Without a chosen folder the command ends here and no extraction starts; the temporary
        // folder is not used as a substitute.
        if (s.selected_folder.isEmpty()) {
            return;
        }
        destination = s.selected_folder;
    }
    run_extraction(this, current_archive_job(destination, ExtractScope::all, s.after_unzipped));
}
