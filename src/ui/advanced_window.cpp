// AdvancedWindow: the advanced mode window.
#include "ui/advanced_window.h"

#include "app/app_state.h"
#include "app/dialogs.h"
#include "app/file_services.h"
#include "archive/engine_error.h"
#include "archive/facade/catalogue.h"
#include "archive/facade/unzip_engine.h"
#include "extract/damage_summary.h"
#include "extract/extraction_run.h"
#include "ui/archive_history.h"
#include "ui/busy_cursor.h"
#include "ui/catalogue_model.h"
#include "ui/command_scope.h"
#include "ui/folder_chooser.h"
#include "ui/instant_access_keys.h"
#include "ui/name_encoding_menu.h"
#include "ui_advanced_window.h"

#include <QHeaderView>
#include <QMouseEvent>

using brindle::app::app_state;
using brindle::archive::build_selected_entries;
using brindle::archive::read_catalogue;
using brindle::extract::start_extraction;
namespace dialogs = brindle::app::dialogs;
namespace engine_error = brindle::archive::engine_error;

namespace {

// Column widths in pixels, at the 96 DPI the window is laid out for.
constexpr int column_widths[] = { 100, 80, 118, 80, 66, 150, 53 };

} // namespace

// Builds in dependency order: widgets, table model, history, commands, encoding menu, and the load
// sequence at the very end. The engine lives as long as the window, so load_entry_table and
// unzip_selected_click work on the same one.
AdvancedWindow::AdvancedWindow(QWidget* parent)
    : ModeWindow(parent)
    , m_ui(std::make_unique<Ui::AdvancedWindow>())
    , m_engine(std::make_unique<UnzipEngine>())
{
    m_ui->setupUi(this);
    setWindowTitle(title_for(QStringLiteral("    Advanced Mode")));
    brindle::ui::make_access_keys_instant(*this);
    m_ui->Command6->setIcon(QIcon(QStringLiteral(":/images/folder_open_16x16.png")));
    m_ui->Command4->setIcon(QIcon(QStringLiteral(":/images/folder_open_16x15.png")));
    style_selected_archive_label(m_ui->Label5);

    m_catalogue = new CatalogueModel(this);
    QTableView* table = m_ui->ListView1;
    table->setModel(m_catalogue);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // One fixed height for all rows, taken from the font: a font 15 pixels high gives rows of 19.
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 4);
    table->horizontalHeader()->setSectionsClickable(true);
    table->horizontalHeader()->setHighlightSections(false);
    // column_widths must have at least column_count values, or this loop reads past its end. The
    // model has to be set by now, since the widths belong to its columns.
    for (int column = 0; column < CatalogueModel::column_count; ++column) {
        table->setColumnWidth(column, column_widths[column]);
    }
    // Mouse presses in a table go to its viewport and not to the view itself, so the filter has to
    // sit there.
    table->viewport()->installEventFilter(this);
    apply_window_style();

    AppState& s = app_state();
    // The history drives this window through three callbacks: refresh the commands, empty the
    // table, read the current archive. It must exist before the drop handling below is given it.
    m_history = new ArchiveHistory(
        this, m_ui->Combo1, m_ui->Label5,
        { [this] { update_commands(); }, [this] { m_catalogue->clear(); }, [this] { load_entry_table(); } });

    // Each command from its button and from its menu item.
    const auto connect_command = [this](QAbstractButton* button, QAction* item, std::function<void()> body) {
        // Button and menu item share one wrapped body, so both ways into a command behave the
        // same.
        const auto command = CommandScope::guarded(std::move(body));
        connect(button, &QAbstractButton::clicked, this, command);
        connect(item, &QAction::triggered, this, command);
    };
    connect_command(m_ui->Command6, m_ui->select_zipfile, [this] { m_history->choose_archive(); });
    connect_command(m_ui->Command4, m_ui->select_folder, [this] { select_folder_click(); });
    connect_command(m_ui->Command1, m_ui->unzip_all, [this] { unzip_all_click(); });
    connect_command(m_ui->Command5, m_ui->unzip_selected, [this] { unzip_selected_click(); });
    connect_command(m_ui->Command3, m_ui->install_app, [this] { install_app_click(); });
    connect_shared_commands({ m_ui->Command2, m_ui->switch_simple, m_ui->Command8, m_ui->exit, m_ui->call_help,
                              m_ui->about, m_ui->downloads });
    accept_archive_drops(m_history);

    // Capturing s by reference binds to the state object itself and not to the local name, so the
    // handlers can go on using it after the constructor has returned.
    connect(m_ui->Check1, &QCheckBox::toggled, this, [this, &s](bool on) {
        s.use_directory_paths = on;
        update_commands();
    });
    connect(m_ui->Check2, &QCheckBox::toggled, this, [this, &s](bool on) {
        s.overwrite_existing_files = on;
        update_commands();
    });
    // The menu item flips the stored value and does not read its own tick; update_commands then
    // sets tick and check box from the state. It listens to triggered, which setChecked does not
    // emit, so that refresh does not flip the value back.
    connect(m_ui->use_directory_paths2, &QAction::triggered, this, [this, &s] {
        s.use_directory_paths = !s.use_directory_paths;
        update_commands();
    });
    connect(m_ui->overwrite_existing_files2, &QAction::triggered, this, [this, &s] {
        s.overwrite_existing_files = !s.overwrite_existing_files;
        update_commands();
    });
    // A change of choice makes both radio buttons emit toggled, one with false and one with true.
    // Only the one switched on writes the state.
    connect(m_ui->Option1_1, &QRadioButton::toggled, this, [this, &s](bool on) {
        if (on) {
            s.after_unzipped2 = AfterExtraction::browse;
            update_commands();
        }
    });
    connect(m_ui->Option1_2, &QRadioButton::toggled, this, [this, &s](bool on) {
        if (on) {
            s.after_unzipped2 = AfterExtraction::nothing;
            update_commands();
        }
    });
    connect(m_ui->browse_files, &QAction::triggered, this, [this, &s] {
        // Any value other than nothing turns into nothing, and nothing turns into browse.
        s.after_unzipped2
            = s.after_unzipped2 == AfterExtraction::nothing ? AfterExtraction::browse : AfterExtraction::nothing;
        update_commands();
    });

    // Must follow setModel, which gives the view a new selection model; a connection made earlier
    // would stay on the old one.
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &AdvancedWindow::update_unzip_selected);
    connect(table->horizontalHeader(), &QHeaderView::sectionClicked, this, &AdvancedWindow::header_clicked);

    // A choice reads the table again, its names in the chosen page.
    m_name_encoding
        = new NameEncodingMenu(m_ui->menu_file_name_encoding, CommandScope::guarded([this] { load_entry_table(); }));

    // Last, because loading can call back into the model, the commands and the encoding menu. The
    // destination text is read from AppState when the callback runs, not now.
    m_history->run_load_sequence([this] { m_ui->Text2->setText(app_state().last_folder); });
}

AdvancedWindow::~AdvancedWindow() = default;

bool AdvancedWindow::eventFilter(QObject* watched, QEvent* event)
{
    // A click anywhere in the table: from now on the selection shows also without the focus.
    if (watched == m_ui->ListView1->viewport() && event->type() == QEvent::MouseButtonPress) {
        hide_inactive_selection(false);
        // The filter sees the press before the table does, so the selection is still the old one
        // here. The queued call runs after the table has handled the press.
        QMetaObject::invokeMethod(this, &AdvancedWindow::update_unzip_selected, Qt::QueuedConnection);
    }
    return ModeWindow::eventFilter(watched, event);
}

// Hides the selection by giving its inactive colours the values of ordinary cells; the rows stay
// selected and the active colours are untouched. Showing it again takes the colours from the
// style's standard palette, so no earlier palette has to be kept.
void AdvancedWindow::hide_inactive_selection(bool hide)
{
    QTableView* table = m_ui->ListView1;
    QPalette palette = table->palette();
    const QPalette normal = table->style()->standardPalette();
    palette.setColor(QPalette::Inactive, QPalette::Highlight,
                     hide ? palette.color(QPalette::Inactive, QPalette::Base)
                          : normal.color(QPalette::Inactive, QPalette::Highlight));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     hide ? palette.color(QPalette::Inactive, QPalette::Text)
                          : normal.color(QPalette::Inactive, QPalette::HighlightedText));
    table->setPalette(palette);
}

// selectedRows counts a row only when all its columns are selected, so single selected cells do
// not add to the number.
int AdvancedWindow::selected_row_count() const
{
    return int(m_ui->ListView1->selectionModel()->selectedRows().size());
}

// Reads the current archive into the table; used for a newly chosen archive and again when another
// name encoding is picked. A failed reading still replaces the rows, so the table does not go on
// showing the previous archive as if it were this one.
void AdvancedWindow::load_entry_table()
{
    int error = engine_error::ok;
    {
        // The inner block ends before the message boxes below, so they do not open under the busy
        // cursor.
        const BusyCursor busy;
        QList<CatalogueEntry> rows;
        // Has to be set before the catalogue is read, since the names are decoded during that
        // reading.
        m_engine->set_name_charset(QString::fromLatin1(app_state().current_name_charset()));
        if (!read_catalogue(*m_engine, app_state().current_zipfile, rows)) {
            error = m_engine->error_code();
        }
        m_catalogue->set_rows(std::move(rows));
        // m_sort_column is negative until a header has been clicked; until then the rows keep the
        // order in which they were read.
        if (m_sort_column >= 0) {
            m_catalogue->sort(m_sort_column); // sorting stays switched on across reads
        }
        hide_inactive_selection(true);
        clear_entry_table();
    }
    // The listing of an archive without entries ends at once: that archive is read, and empty.
    m_archive_readable = error == engine_error::ok || error == engine_error::result_number::end_of_listing;
    // Uses the m_archive_readable set just above, and runs before the message boxes so that the
    // buttons are already right while a box is open.
    update_commands();
    if (!m_archive_readable) {
        dialogs::message(this, QMessageBox::Warning, title_for(QString()),
                         QStringLiteral("The archive could not be read:\n") + app_state().current_zipfile
                             + QStringLiteral("\n\n") + UnzipEngine::error_text(error),
                         QMessageBox::Ok, QMessageBox::Ok);
    } else if (!m_engine->damage().isEmpty() && m_damage_told_for != app_state().current_zipfile) {
        // Once per archive, not at every reading of the same one (another character set).
        m_damage_told_for = app_state().current_zipfile;
        // Only the last path told about is kept: going from damaged archive A to damaged B and
        // back to A tells about A a second time.
        dialogs::message(this, QMessageBox::Warning, title_for(QString()),
                         QStringLiteral("The archive is damaged; what can be read of it is listed.\n\n")
                             + brindle::extract::damage_summary(m_engine->damage()),
                         QMessageBox::Ok, QMessageBox::Ok);
    }
}

// Drops only the selection; the rows stay. They are replaced by set_rows, or removed through the
// history's callback.
void AdvancedWindow::clear_entry_table()
{
    m_ui->ListView1->clearSelection();
}

// Brings buttons, menu items and check marks in line with AppState; handlers change the state
// first and then call this. setChecked on a check box can call a handler, which calls back here,
// but the nesting ends: with use_directory_paths just turned on, Check1 emits toggled once, the
// handler stores the same value, and the inner call finds Check1 already checked and emits
// nothing.
void AdvancedWindow::update_commands()
{
    const AppState& s = app_state();
    // Both tests are needed: an empty Label5 means that no archive is chosen, and a chosen one may
    // still have failed to read.
    const bool archive_usable = !m_ui->Label5->text().isEmpty() && m_archive_readable;
    m_ui->unzip_all->setEnabled(archive_usable);
    m_ui->install_app->setEnabled(archive_usable);
    m_ui->Command1->setEnabled(archive_usable);
    m_ui->Command3->setEnabled(archive_usable);
    update_unzip_selected();
    m_ui->browse_files->setChecked(s.after_unzipped2 != AfterExtraction::nothing);
    m_ui->use_directory_paths2->setChecked(s.use_directory_paths);
    m_ui->overwrite_existing_files2->setChecked(s.overwrite_existing_files);
    // Any other value leaves both radio buttons as they are, though browse_files above is ticked
    // for it.
    if (s.after_unzipped2 == AfterExtraction::browse) {
        m_ui->Option1_1->setChecked(true);
    } else if (s.after_unzipped2 == AfterExtraction::nothing) {
        m_ui->Option1_2->setChecked(true);
    }
    m_ui->Check1->setChecked(s.use_directory_paths);
    m_ui->Check2->setChecked(s.overwrite_existing_files);
    // The history gets this method as a callback before the constructor makes the menu, so a call
    // may come while there is none.
    if (m_name_encoding != nullptr) {
        m_name_encoding->update();
    }
}

// Kept apart from update_commands because a selection change affects nothing else. The archive has
// to be readable too, since a failed reading may leave rows to select.
void AdvancedWindow::update_unzip_selected()
{
    const bool any = m_archive_readable && selected_row_count() > 0;
    m_ui->Command5->setEnabled(any);
    m_ui->unzip_selected->setEnabled(any);
}

void AdvancedWindow::header_clicked(int column)
{
    // The size column is not sorted by. Returning here keeps m_sort_column, so the next reading
    // still sorts by the column chosen before.
    if (column == CatalogueModel::size_column) {
        return;
    }
    m_sort_column = column;
    // No direction is passed and the indicator is set to ascending each time, so a second click on
    // the same header does not reverse the order.
    m_catalogue->sort(column);
    m_ui->ListView1->horizontalHeader()->setSortIndicator(column, Qt::AscendingOrder);
    m_ui->ListView1->horizontalHeader()->setSortIndicatorShown(true);
}

void AdvancedWindow::select_folder_click()
{
    AppState& s = app_state();
    // Set before the chooser is made, which is given only its parent and no caption.
    s.folder_caption = QStringLiteral("Select folder to extract .ZIP file to...");
    FolderChooser chooser(this);
    dialogs::exec_modal(chooser);
    // The answer comes back in AppState.selected_folder and not as a result of exec_modal; an
    // empty one leaves the destination as it was.
    if (!s.selected_folder.isEmpty()) {
        m_ui->Text2->setText(s.selected_folder);
    }
}

// Asks for a folder at most once, and only when the box is empty. False means there is still none,
// and the callers then give up without a message.
bool AdvancedWindow::destination_ready()
{
    if (m_ui->Text2->text().isEmpty()) {
        select_folder_click();
    }
    return !m_ui->Text2->text().isEmpty();
}

void AdvancedWindow::unzip_all_click()
{
    if (!destination_ready()) {
        return;
    }
    start_extraction(this, current_archive_job(m_ui->Text2->text(), ExtractScope::all, app_state().after_unzipped2));
}

void AdvancedWindow::unzip_selected_click()
{
    if (!destination_ready()) {
        return;
    }
    // The selected rows in the order the table shows them, by their "Index" column.
    QModelIndexList selected = m_ui->ListView1->selectionModel()->selectedRows(CatalogueModel::index_column);
    // selectedRows promises no order, so rows picked as 7, 2, 5 are put back to 2, 5, 7.
    std::sort(selected.begin(), selected.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QStringList index_texts;
    index_texts.reserve(selected.size());
    for (const QModelIndex& index : std::as_const(selected)) {
        // A row number is only a place in the table and changes with sorting, so the entry is
        // named by its Index cell: after a sort by name, row 0 may hold the entry whose Index
        // reads 12.
        index_texts.append(m_catalogue->cell_text(m_catalogue->row(index.row()), CatalogueModel::index_column));
    }
    ExtractionJob job = current_archive_job(m_ui->Text2->text(), ExtractScope::some, app_state().after_unzipped2);
    // The job is made first, because this call takes the archive from it and fills in its entries;
    // the extraction may start only after that.
    build_selected_entries(*m_engine, job.archive, index_texts, job.entries);
    start_extraction(this, job);
}

// Does not call destination_ready: the folder in Text2 plays no part here, so an empty box does
// not hold up an install.
void AdvancedWindow::install_app_click()
{
    // Always the temporary folder and always the install action; the user's after-extraction
    // choice is left as it is.
    start_extraction(this,
                     current_archive_job(app_state().temp_unzip_folder, ExtractScope::all, AfterExtraction::install));
}
