// The default unzip folder and the temporary install folders, one per running instance.
#include "app/temp_folders.h"

#include "app/app_state.h"
#include "app/dialogs.h"
#include "app/file_descriptor.h"
#include "app/file_services.h"
#include "app/folder_disposal.h"
#include "app/folder_lock.h"
#include "app/product_info.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>

#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

using brindle::app::app_state;
using brindle::app::cache_folder;
using brindle::app::Disposal;
using brindle::app::dispose_in_background;
using brindle::app::file_name_from_path;
using brindle::app::finish_disposals;
namespace product_info = brindle::app::product_info;

namespace {

// A temporary install folder this process holds: the folder (ending in "/") and, when one could
// be made, the lock beside it.
struct HeldFolder
{
    QString folder;
    std::optional<FolderLock> lock;

    // Still ours: the lock file was not removed behind our back (or, unguarded, the folder is
    // still there).
    bool is_valid() const { return lock ? lock->still_at_path() : QFileInfo::exists(folder); }
};

std::optional<HeldFolder> g_current; // the folder of the runs to come
std::vector<HeldFolder> g_kept; // folders an installer was started from

// When the program last wrote into the current folder, by the file system's own clock: what
// changed there after this is the user's.
struct WrittenUntil
{
    QString folder;
    timespec moment{};
};
std::optional<WrittenUntil> g_written;

QString usual_name()
{
    return product_info::product_name + QStringLiteral("_tempunzip");
}

// The folder names: the usual one, with the process id and a counter, and a folder set aside
// while it is deleted (".old-<n>" after one of those).
const QRegularExpression& folder_name_pattern()
{
    static const QRegularExpression pattern(QStringLiteral("^brindle_tempunzip(-[0-9]+){0,2}(\\.old-[0-9]+)?$"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

QString without_slash(QString folder)
{
    if (folder.endsWith(QLatin1Char('/')) && folder.size() > 1) {
        folder.chop(1);
    }
    return folder;
}

std::string lock_path_of(const QString& folder)
{
    return QFile::encodeName(without_slash(folder) + QStringLiteral(".lock")).toStdString();
}

bool is_real_folder(const QString& path)
{
    struct stat st
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_kept(const QString& folder)
{
    const QString wanted = without_slash(folder);
    for (const HeldFolder& kept : g_kept) {
        if (without_slash(kept.folder) == wanted && kept.is_valid()) {
            return true;
        }
    }
    return false;
}

// The names tried in turn: the usual one, then the process id added, then a counter after it.
QStringList candidate_names()
{
    const QString with_pid = usual_name() + QLatin1Char('-') + QString::number(::getpid());
    QStringList names{ usual_name(), with_pid };
    for (int n = 2; n <= 64; ++n) {
        names.append(with_pid + QLatin1Char('-') + QString::number(n));
    }
    return names;
}

bool is_our_folder(const QString& entry)
{
    return !entry.isEmpty() && is_real_folder(entry)
        && folder_name_pattern().match(file_name_from_path(entry)).hasMatch();
}

// Hands a folder to the background worker. The first hand-over also tells the worker whom to
// wake when it has moved a folder with the user's files.
void dispose(Disposal disposal)
{
    static const bool listening = [] {
        brindle::app::set_kept_folder_listener(brindle::app::tell_kept_folders);
        return true;
    }();
    (void)listening;
    dispose_in_background(std::move(disposal));
}

// Takes a folder of ours out of the way at once, by renaming it to "<name>.old-<n>" beside it
// under a lock of its own, and has it deleted (or, with changed_after, kept when the user changed
// anything in it) in the background. Where it cannot be renamed, it is dealt with in place and
// waited for.
void set_aside(const QString& folder, std::optional<timespec> changed_after)
{
    const QString entry = without_slash(folder);
    if (!is_our_folder(entry)) {
        return;
    }
    Disposal disposal{ entry,
                       std::nullopt,
                       changed_after,
                       { brindle::app::default_unzip_folder(), QDir::homePath() + QLatin1Char('/'),
                         brindle::app::cache_folder() },
                       QStringLiteral("Files kept from the temporary folder") };
    for (int n = 1; n <= 1000; ++n) {
        const QString aside = entry + QStringLiteral(".old-") + QString::number(n);
        std::optional<FolderLock> lock = FolderLock::try_take(lock_path_of(aside));
        if (!lock) {
            continue; // being deleted by this or another instance
        }
        if (QFileInfo::exists(aside) || QFileInfo(aside).isSymLink()) {
            if (is_our_folder(aside)) { // a gone instance's, half deleted: it goes too
                dispose({ aside, std::move(lock), std::nullopt, {}, {} });
            }
            continue;
        }
        if (::rename(QFile::encodeName(entry).constData(), QFile::encodeName(aside).constData()) == 0) {
            disposal.folder = aside;
            disposal.lock = std::move(lock);
            dispose(std::move(disposal));
            return;
        }
        lock->remove_and_release();
        break;
    }
    dispose(std::move(disposal));
    finish_disposals();
}

} // namespace

namespace brindle::app {

void make_unzip_folder()
{
    const QString folder = app_state().last_folder;
    if (!folder.isEmpty()) {
        QDir().mkdir(folder);
    }
}

void claim_temp_folder()
{
    const QString cache = cache_folder();
    if (g_current && g_current->is_valid() && g_current->folder.startsWith(cache)) {
        app_state().temp_unzip_folder = g_current->folder;
        return;
    }
    g_current.reset();
    if (cache != QLatin1String("/")) {
        QDir().mkpath(cache);
    }
    std::optional<QString> unguarded;
    for (const QString& name : candidate_names()) {
        const QString folder = cache + name + QLatin1Char('/');
        if (is_kept(folder)) {
            continue;
        }
        if (!unguarded) {
            unguarded = folder;
        }
        if (auto lock = FolderLock::try_take(lock_path_of(folder))) {
            g_current = HeldFolder{ folder, std::move(lock) };
            set_aside(folder, std::nullopt); // a gone instance's leftover
            app_state().temp_unzip_folder = folder;
            return;
        }
        if (!QFileInfo::exists(without_slash(folder) + QStringLiteral(".lock"))) {
            break; // no lock file can be made here at all
        }
    }
    if (unguarded) {
        g_current = HeldFolder{ *unguarded, std::nullopt };
        app_state().temp_unzip_folder = *unguarded;
    }
}

void remove_leftover_temp_folders()
{
    const QString cache = cache_folder();
    const QString lock_suffix = QStringLiteral(".lock");
    QSet<QString> names;
    const QStringList entries
        = QDir(cache).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (QString name : entries) {
        if (name.endsWith(lock_suffix)) {
            name.chop(lock_suffix.size());
        }
        if (folder_name_pattern().match(name).hasMatch()) {
            names.insert(name);
        }
    }
    for (const QString& name : names) {
        const QString folder = cache + name + QLatin1Char('/');
        if ((g_current && g_current->folder == folder) || is_kept(folder)) {
            continue;
        }
        std::optional<FolderLock> lock = FolderLock::try_take(lock_path_of(folder));
        if (!lock) {
            continue; // a live instance holds it
        }
        if (is_our_folder(without_slash(folder))) {
            dispose({ without_slash(folder), std::move(lock), std::nullopt, {}, {} });
        } else {
            lock->remove_and_release(); // a link or file of that name is no folder of ours: left alone
        }
    }
}

QString default_unzip_folder()
{
    return QDir::homePath() + QLatin1Char('/') + product_info::product_name + QStringLiteral("_unzipfolder/");
}

void make_temp_folder()
{
    const QString folder = app_state().temp_unzip_folder;
    if (!folder.isEmpty()) {
        QDir().mkdir(folder);
        note_temp_folder_written();
    }
}

void note_temp_folder_written()
{
    const QString folder = app_state().temp_unzip_folder;
    // Touching the folder itself reads the clock its file system stamps entries with; the folder's
    // own times are of no account.
    timespec now{};
    const FileDescriptor fd(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat st
    {
    };
    if (fd && ::futimens(fd.get(), nullptr) == 0 && ::fstat(fd.get(), &st) == 0) {
        now = st.st_ctim;
    } else {
        ::clock_gettime(CLOCK_REALTIME, &now);
    }
    g_written = WrittenUntil{ folder, now };
}

void remove_temp_folder()
{
    const QString folder = app_state().temp_unzip_folder;
    if (folder.isEmpty() || is_kept(folder)) {
        return;
    }
    // Without a record of the program's last write, everything in the folder counts as the user's.
    const timespec changed_after = g_written && g_written->folder == folder ? g_written->moment : timespec{};
    g_written.reset();
    set_aside(folder, changed_after);
}

void tell_kept_folders()
{
    if (QApplication::activeModalWidget() != nullptr) {
        // Not over a running extraction or an open question: once it has closed.
        QTimer::singleShot(1000, QCoreApplication::instance(), tell_kept_folders);
        return;
    }
    for (const QString& folder : take_kept_folders()) {
        dialogs::message(QApplication::activeWindow(), QMessageBox::Information, product_info::product_name,
                         QStringLiteral("The temporary folder held files that were added or changed after "
                                        "unzipping. They were not deleted: the folder was moved to\n\n%1")
                             .arg(folder),
                         QMessageBox::Ok, QMessageBox::Ok);
    }
}

int temp_folder_lock_descriptor()
{
    const QString folder = app_state().temp_unzip_folder;
    if (g_current && g_current->folder == folder && g_current->lock && g_current->is_valid()) {
        return g_current->lock->descriptor();
    }
    return -1;
}

void keep_temp_folder()
{
    const QString folder = app_state().temp_unzip_folder;
    if (folder.isEmpty() || is_kept(folder)) {
        return;
    }
    if (g_current && g_current->folder == folder && g_current->is_valid()) {
        g_kept.push_back(std::move(*g_current));
    } else {
        // Not claimed through claim_temp_folder: hold it now if nobody else does.
        g_kept.push_back(HeldFolder{ folder, FolderLock::try_take(lock_path_of(folder)) });
    }
    g_current.reset();
    claim_temp_folder();
}

} // namespace brindle::app
