// FolderChooser: the modal folder chooser.
#include "ui/folder_chooser.h"

#include "app/app_settings.h"
#include "app/app_state.h"
#include "app/dialogs.h"
#include "app/previous_list.h"
#include "app/settings_store.h"
#include "ui/window_look.h"
#include "ui_folder_chooser.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSignalBlocker>

using brindle::app::add_to_previous_list;
using brindle::app::app_state;
using brindle::app::read_numbered_list;
using brindle::app::remove_from_previous_list;
using brindle::app::write_numbered_list;
using brindle::ui::apply_dialog_style;
using brindle::ui::available_drives;
using brindle::ui::drive_of;
using brindle::ui::init_ui_resources;
namespace dialogs = brindle::app::dialogs;

namespace {

// Runs the modal folder dialog and hands its result back through AppState: selected_folder is the
// answer, empty after Cancel, and last_folder is where the dialog opens next time. Drives,
// double-clicks, earlier folders and new folders all go through show_folder, which checks the
// folder, refills the tree and ends in set_path. m_open_folder is the folder the tree was filled
// for; m_current_folder is the highlighted one, which a single click changes without a refill.
// Earlier folders are read at opening and written back once on closing.
const QString previous_section = QStringLiteral("Previous Folders");
// Each tree item keeps its full path under this role, as its text is just the last part.
constexpr int path_role = Qt::UserRole;

QString with_slash(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// A name that makes exactly one new folder inside the folder shown.
bool is_plain_folder_name(const QString& name)
{
    // "." and ".." name folders that already exist, and a slash would reach into another level.
    // The caller has already turned away an empty name.
    return name != QLatin1String(".") && name != QLatin1String("..") && !name.contains(QLatin1Char('/'))
        && !name.contains(QChar(0));
}

const QString folder_not_available_text = QStringLiteral("The folder you have selected was not found on your system!\n"
                                                         "\n"
                                                         "This usually means you have deleted the folder or the\n"
                                                         "folder has been moved to another location.\n"
                                                         "\n"
                                                         "Please select another folder.\n");

} // namespace

FolderChooser::FolderChooser(QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::FolderChooser>())
{
    init_ui_resources();
    m_ui->setupUi(this);
    apply_dialog_style(*this, CloseBox::Shown);
    m_ui->Label1->setTextFormat(Qt::PlainText); // a folder's name is shown as it is, never as markup
    // Qt's own expanding is switched off because a double-click goes to show_folder, which
    // rebuilds the tree.
    m_ui->Dir1->setExpandsOnDoubleClick(false);
    m_ui->Dir1->setItemsExpandable(false);

    AppState& s = app_state();
    setWindowTitle(s.folder_caption);
    // Emptied at the start, so no answer from an earlier run remains while the dialog is open.
    s.selected_folder.clear();

    m_drives = available_drives();
    for (const Drive& drive : m_drives) {
        m_ui->Drive1->addItem(drive.label);
    }

    // Open at last_folder; when it cannot be shown, at the program's folder (and, should even
    // that fail, at the home folder or the root). Label1 shows the folder exactly as given.
    const QStringList candidates = { s.last_folder, QCoreApplication::applicationDirPath() + QLatin1Char('/'),
                                     QDir::homePath() + QLatin1Char('/'), QStringLiteral("/") };
    for (const QString& folder : candidates) {
        if (show_folder(folder)) {
            // show_folder has just stored the cleaned path through set_path; this and the next
            // line put back the spelling given.
            s.last_folder = folder;
            m_ui->Label1->setText(folder);
            break;
        }
    }

    // Connected after the drives are added, since the first addItem changes the current index and
    // would otherwise open that drive's folder.
    connect(m_ui->Drive1, &QComboBox::currentIndexChanged, this, &FolderChooser::drive_chosen);
    connect(m_ui->Dir1, &QTreeWidget::itemClicked, this, &FolderChooser::folder_clicked);
    connect(m_ui->Dir1, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        if (item != nullptr) {
            show_folder(item->data(0, path_role).toString()); // a folder that cannot be listed stays closed
        }
    });
    // activated: every pick, also of the folder the drop-down shows already (the user may have
    // browsed away from it since).
    connect(m_ui->Combo1, &QComboBox::activated, this, &FolderChooser::previous_folder_chosen);
    connect(m_ui->Command1, &QPushButton::clicked, this, &FolderChooser::ok_clicked);
    connect(m_ui->Command2, &QPushButton::clicked, this, &FolderChooser::cancel_clicked);
    connect(m_ui->Command3, &QPushButton::clicked, this, &FolderChooser::new_folder_clicked);

    load_previous();
    show_previous();
}

FolderChooser::~FolderChooser() = default;

// load_previous and save_previous must open the store under the same name, so both take it from
// here: the program file's name up to its last dot.
QString FolderChooser::previous_folders_application()
{
    const QString name = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    return name.isEmpty() ? QStringLiteral("brindle") : name;
}

void FolderChooser::set_path()
{
    m_ui->Label1->setText(m_current_folder);
    // The label shows the folder without an added slash, while last_folder gets one: "/data" and
    // "/data/".
    app_state().last_folder = with_slash(m_current_folder);
    QCoreApplication::processEvents();
}

bool FolderChooser::show_folder(const QString& folder)
{
    const QFileInfo info(folder);
    // A folder must be both readable, to list it, and executable, to enter it. A refusal comes
    // before anything is changed, so callers can simply show another folder.
    if (folder.isEmpty() || !info.isDir() || !info.isReadable() || !info.isExecutable()) {
        return false;
    }
    // From here on the work uses clean: folder may be a reference to last_folder itself, which
    // set_path rewrites before this method returns.
    const QString clean = QDir::cleanPath(info.absoluteFilePath());
    select_drive_of(clean);
    fill_folder_list(clean);
    folder_list_changed();
    return true;
}

void FolderChooser::select_drive_of(const QString& folder)
{
    // Only a drive the user picks opens that drive's folder; following a folder from code does not.
    const QSignalBlocker blocker(m_ui->Drive1);
    // When no drive holds the folder, drive_of gives -1, which leaves the drop-down with nothing
    // selected.
    m_ui->Drive1->setCurrentIndex(static_cast<int>(drive_of(m_drives, folder)));
}

void FolderChooser::fill_folder_list(const QString& folder)
{
    const QIcon open_icon(QStringLiteral(":/images/folder_open_16x16.png"));
    const QIcon closed_icon(QStringLiteral(":/images/folder_closed_16x16.png"));
    QTreeWidget* list = m_ui->Dir1;
    // This deletes the old items, so a handler must copy the path out of its item before calling
    // show_folder.
    list->clear();

    // The ancestors, from the root down to the open folder, each one level deeper.
    QTreeWidgetItem* parent = new QTreeWidgetItem(list, { QStringLiteral("/") });
    parent->setData(0, path_role, QStringLiteral("/"));
    parent->setIcon(0, open_icon);
    QString path;
    // "/usr/share" gives the items "/", "usr" with path "/usr", and "share" with path
    // "/usr/share". For "/" there are no parts and the root item is the open folder.
    for (const QString& part : folder.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        path += QLatin1Char('/') + part;
        parent->setExpanded(true);
        parent = new QTreeWidgetItem(parent, { part });
        parent->setData(0, path_role, path);
        parent->setIcon(0, open_icon);
    }
    parent->setExpanded(true);
    m_open_folder = folder;

    const QDir dir(folder);
    // Hidden folders are left out, because the filter does not ask for them.
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase)) {
        auto* child = new QTreeWidgetItem(parent, { name });
        child->setData(0, path_role, dir.filePath(name));
        child->setIcon(0, closed_icon);
    }
    list->setCurrentItem(parent);
    list->scrollToItem(parent);
}

void FolderChooser::drive_chosen(int index)
{
    if (index < 0 || index >= m_drives.size()) {
        return;
    }
    // A drive that cannot be read puts both lists back at last_folder, without a word.
    const QString before = app_state().last_folder;
    if (!show_folder(m_drives.at(index).folder)) {
        show_folder(before);
    }
}

void FolderChooser::folder_list_changed()
{
    m_current_folder = m_open_folder;
    set_path();
}

void FolderChooser::folder_clicked(QTreeWidgetItem* item)
{
    if (item == nullptr) {
        return;
    }
    // A click on an ancestor counts as well: its folder becomes what OK would return, while the
    // tree stays as it is.
    m_current_folder = item->data(0, path_role).toString();
    set_path();
}

bool FolderChooser::change_folder(const QString& folder)
{
    AppState& s = app_state();
    const QString before = s.last_folder;
    if (show_folder(folder)) {
        // Keeps the folder as the caller spelled it, in place of the cleaned form set_path stored.
        s.last_folder = folder;
        return true;
    }
    show_folder(before);
    return false;
}

void FolderChooser::previous_folder_chosen(int index)
{
    if (index < 1 || index > m_previous_folders.size()) {
        return; // the heading, or nothing selected
    }
    if (change_folder(m_previous_folders.at(index - 1))) {
        return;
    }
    dialogs::message(this, QMessageBox::NoIcon, QStringLiteral("Folder Not Available..."), folder_not_available_text,
                     QMessageBox::Ok, QMessageBox::Ok);
    // The drop-down index is passed on unchanged, so positions here count from 1 while the list
    // itself counts from 0.
    remove_from_previous(index);
    // The rebuild calls previous_folder_chosen again, but with 0, which returns at once, so the
    // two methods do not loop.
    show_previous();
}

void FolderChooser::show_previous()
{
    m_ui->Combo1->clear();
    m_ui->Combo1->addItem(QStringLiteral("Select A Previously Used Folder:"));
    m_ui->Combo1->addItems(m_previous_folders);
    m_ui->Combo1->setCurrentIndex(0);
    previous_folder_chosen(0); // a selection made from code is no pick: run its handler here
}

void FolderChooser::add_to_previous(const QString& folder)
{
    add_to_previous_list(m_previous_folders, folder, PreviousListKey::full_path);
}

void FolderChooser::remove_from_previous(qsizetype position)
{
    remove_from_previous_list(m_previous_folders, position);
}

void FolderChooser::load_previous()
{
    const SettingsStore store(previous_folders_application());
    m_previous_folders = read_numbered_list(store, previous_section, QStringLiteral("Total"), QStringLiteral("Folder"));
}

void FolderChooser::save_previous()
{
    SettingsStore store(previous_folders_application());
    write_numbered_list(store, previous_section, QStringLiteral("Total"), QStringLiteral("Folder"), m_previous_folders);
}

void FolderChooser::ok_clicked()
{
    // Brings last_folder in line with the highlighted folder before the answer is taken from it.
    set_path();
    AppState& s = app_state();
    s.selected_folder = with_slash(s.last_folder);
    // This must come before accept, which leads to done, where the list is saved.
    add_to_previous(s.selected_folder);
    accept();
}

void FolderChooser::cancel_clicked()
{
    // Cancel still records the highlighted folder in last_folder, so the next dialog starts there;
    // only the answer is emptied.
    set_path();
    app_state().selected_folder.clear();
    // The base class is named because reject is overridden to call this method; a plain reject()
    // would recurse without end.
    QDialog::reject();
}

// Escape and the close box arrive here and so act exactly like the Cancel button.
void FolderChooser::reject()
{
    cancel_clicked();
}

void FolderChooser::done(int result)
{
    // Both accept and QDialog::reject end in done, so a folder dropped from the list is saved even
    // after Cancel. The flag keeps a repeated call from saving twice.
    if (!m_closing) {
        m_closing = true;
        save_previous();
    }
    QDialog::done(result);
}

void FolderChooser::new_folder_clicked()
{
    const auto answer
        = dialogs::input_text(this, QStringLiteral("Create new folder"),
                              QStringLiteral("Please enter a name for the new folder:"), QStringLiteral("New Folder"));
    // A cancelled prompt and a name of spaces alone both become empty and end the command
    // silently.
    const QString name = answer ? answer->trimmed() : QString();
    if (name.isEmpty()) {
        return;
    }
    // The new folder goes into the folder shown, one level deep, and nowhere else.
    AppState& s = app_state();
    const QString parent = with_slash(s.last_folder);
    // A refused name never reaches mkdir, which creates a single level and fails if the name is
    // already there.
    bool made = is_plain_folder_name(name) && QDir(parent).mkdir(name);
    if (made) {
        s.last_folder = parent + name;
        // A folder that was made but cannot be opened is reported with the same message as one
        // that could not be made.
        made = show_folder(s.last_folder);
        QCoreApplication::processEvents();
    }
    if (!made) {
        // last_folder may already name the new folder, so it goes back to the parent.
        s.last_folder = parent;
        dialogs::message(this, QMessageBox::NoIcon, QStringLiteral("Folder Error!"),
                         QStringLiteral("Error trying to create folder!"), QMessageBox::Ok, QMessageBox::Ok);
    }
}
