// The worker that deletes folders handed over, or moves them aside when they hold the user's files.
#include "app/folder_disposal.h"

#include "app/file_services.h"

#include <QCoreApplication>
#include <QFile>
#include <QMetaObject>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <ftw.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

using brindle::app::delete_folder_tree;

namespace {

// The worker's state; the thread runs while the queue has work and ends when it is empty.
struct Worker
{
    std::mutex mutex;
    std::condition_variable idle_changed;
    std::deque<brindle::app::Disposal> queue;
    bool running = false;
    std::thread thread;
    QStringList kept;
    std::function<void()> kept_listener; // set from the main thread before any work

    ~Worker()
    {
        // A process that ends without waiting lets the last folder go unfinished (the next start
        // sweeps what is left) but never ends with a running thread object.
        if (thread.joinable()) {
            thread.join();
        }
    }
};

Worker& worker()
{
    static Worker w;
    return w;
}

bool is_later(const timespec& a, const timespec& b)
{
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

thread_local timespec t_changed_after{};
// The depth of the outermost folder around the entry seen that was made or moved in after the
// moment, -1 when none.
thread_local int t_new_folder_level = -1;

// Folders alone hold nothing worth keeping: what counts is a file (or link, or other entry) that
// changed after the moment or lies in a folder that did. The walk goes through each folder before
// what it holds, so an entry deeper than the new folder last seen lies inside it.
int stop_at_changed(const char* /*path*/, const struct stat* st, int type, struct FTW* where)
{
    if (where->level == 0) {
        return 0; // the folder itself changes whenever anything inside it is removed
    }
    if (t_new_folder_level >= where->level) {
        t_new_folder_level = -1; // out of it again
    }
    if (type == FTW_NS) {
        return 1; // an entry that cannot even be looked at is not known to be the program's
    }
    const bool changed = t_new_folder_level >= 0 || is_later(st->st_ctim, t_changed_after);
    if (type == FTW_D) {
        // A new folder, or a folder of the run's that lost an entry.
        if (changed && t_new_folder_level < 0) {
            t_new_folder_level = where->level;
        }
        return 0;
    }
    return changed ? 1 : 0; // a folder that cannot be read counts as holding what changed
}

// Whether anything below the folder changed after the moment (see stop_at_changed). A walk that
// fails counts as a change, so nothing unseen is deleted.
bool holds_changes_after(const QString& folder, const timespec& moment)
{
    t_changed_after = moment;
    t_new_folder_level = -1;
    constexpr int open_folders = 16;
    return ::nftw(QFile::encodeName(folder).constData(), stop_at_changed, open_folders, FTW_PHYS) != 0;
}

// Moves the folder to a new name keep_name (then "keep_name (2)"...) in the first of the parents
// that takes it; where it is now, or nothing. The name is made first as an empty folder, which
// the rename then replaces, so nothing already there is ever replaced.
std::optional<QString> move_into_new_folder(const QString& folder, const QStringList& parents, const QString& name)
{
    const QByteArray from = QFile::encodeName(folder);
    for (const QString& parent : parents) {
        ::mkdir(QFile::encodeName(parent).constData(), 0700); // the unzip folder may be gone: made again
        for (int n = 1; n <= 100; ++n) {
            const QString target = parent + name + (n == 1 ? QString() : QStringLiteral(" (%1)").arg(n));
            const QByteArray to = QFile::encodeName(target);
            if (::mkdir(to.constData(), 0700) != 0) {
                if (errno == EEXIST) {
                    continue;
                }
                break; // this parent cannot take it
            }
            if (::rename(from.constData(), to.constData()) == 0) {
                return target;
            }
            ::rmdir(to.constData());
            break; // another file system, most likely: the next parent
        }
    }
    return std::nullopt;
}

void dispose(brindle::app::Disposal& job)
{
    if (job.keep_if_changed_after && holds_changes_after(job.folder, *job.keep_if_changed_after)) {
        const std::optional<QString> kept = move_into_new_folder(job.folder, job.keep_in, job.keep_name);
        if (!kept) {
            job.lock.reset(); // left where it is: never deleted with the user's files in it
            return;
        }
        if (job.lock) {
            job.lock->remove_and_release();
        }
        Worker& w = worker();
        std::function<void()> listener;
        {
            const std::lock_guard<std::mutex> hold(w.mutex);
            w.kept.append(*kept);
            listener = w.kept_listener;
        }
        if (listener && QCoreApplication::instance() != nullptr) {
            QMetaObject::invokeMethod(QCoreApplication::instance(), listener, Qt::QueuedConnection);
        }
        return;
    }
    const int failure = delete_folder_tree(job.folder);
    if (job.lock && (failure == 0 || failure == ENOENT)) {
        job.lock->remove_and_release(); // the folder is gone; a lock file left would name nothing
    }
}

void work()
{
    Worker& w = worker();
    std::unique_lock<std::mutex> hold(w.mutex);
    while (!w.queue.empty()) {
        {
            brindle::app::Disposal job = std::move(w.queue.front());
            w.queue.pop_front();
            hold.unlock();
            dispose(job);
        } // its lock goes before the worker may report itself idle
        hold.lock();
    }
    w.running = false;
    w.idle_changed.notify_all();
}

} // namespace

namespace brindle::app {

void dispose_in_background(Disposal disposal)
{
    Worker& w = worker();
    std::unique_lock<std::mutex> hold(w.mutex);
    w.queue.push_back(std::move(disposal));
    if (w.running) {
        return;
    }
    std::thread finished = std::move(w.thread);
    w.running = true;
    w.thread = std::thread(work);
    hold.unlock();
    if (finished.joinable()) {
        finished.join(); // it has reported itself idle: only its return is left
    }
}

void finish_disposals()
{
    Worker& w = worker();
    std::unique_lock<std::mutex> hold(w.mutex);
    w.idle_changed.wait(hold, [&w] { return !w.running; });
    std::thread finished = std::move(w.thread);
    hold.unlock();
    if (finished.joinable()) {
        finished.join();
    }
}

QStringList take_kept_folders()
{
    Worker& w = worker();
    const std::lock_guard<std::mutex> hold(w.mutex);
    return std::exchange(w.kept, {});
}

void set_kept_folder_listener(std::function<void()> listener)
{
    Worker& w = worker();
    const std::lock_guard<std::mutex> hold(w.mutex);
    w.kept_listener = std::move(listener);
}

} // namespace brindle::app
