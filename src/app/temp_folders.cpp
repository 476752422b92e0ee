// The default unzip folder and the temporary install folders, one per running instance.
#include "app/temp_folders.h"

#include "app/app_state.h"
#include "app/file_services.h"
#include "app/folder_lock.h"
#include "app/product_info.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

using brindle::app::app_state;
using brindle::app::cache_folder;
using brindle::app::delete_folder_tree;
using brindle::app::file_name_from_path;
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

QString usual_name()
{
    return product_info::product_name + QStringLiteral("_tempunzip");
}

const QRegularExpression& folder_name_pattern()
{
    static const QRegularExpression pattern(QStringLiteral("^brindle_tempunzip(-[0-9]+){0,2}$"),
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

// Deletes the folder when it is a real folder named like ours; the lock is the caller's business.
void delete_if_ours(const QString& folder)
{
    const QString entry = without_slash(folder);
    if (entry.isEmpty() || !is_real_folder(entry)
        || !folder_name_pattern().match(file_name_from_path(entry)).hasMatch()) {
        return;
    }
    delete_folder_tree(entry);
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
            delete_if_ours(folder); // a gone instance's leftover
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
        delete_if_ours(folder);
        if (!is_real_folder(without_slash(folder))) {
            lock->remove_and_release(); // a link or file of that name is no folder of ours: left alone
        }
    }
}

void make_temp_folder()
{
    const QString folder = app_state().temp_unzip_folder;
    if (!folder.isEmpty()) {
        QDir().mkdir(folder);
    }
}

void remove_temp_folder()
{
    const QString folder = app_state().temp_unzip_folder;
    if (folder.isEmpty() || is_kept(folder)) {
        return;
    }
    delete_if_ours(folder);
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
