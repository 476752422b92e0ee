// WriteAhead: entries decoded, checked and written into files without a name, ahead of their turn.
#include "archive/disk/write_ahead.h"

#include "archive/archive_entry.h"
#include "archive/disk/entry_writer.h"
#include "archive/read/entry_reader.h"

#include <algorithm>
#include <limits>
#include <system_error>
#include <utility>

namespace engine_error = brindle::archive::engine_error;

namespace {

// Progress is reported every this many bytes of a large job, as the caller's own writing does.
constexpr quint64 progress_step = quint64{ 1024 } * 1024;
// How long the caller checks for a small job to be done before it sleeps: about a hundred
// microseconds, as the worker is usually that close, and a sleep and a wake-up cost more.
constexpr int spin_rounds = 2000;

// On x86 the pause instruction eases a spin loop without giving up the core; elsewhere the thread
// yields its time slice between two looks at m_finished.
void pause_briefly()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

} // namespace

WriteAhead::WriteAhead(Locate locate)
    : m_locate(std::move(locate))
{
}

WriteAhead::~WriteAhead()
{
    // With the mark at its maximum, the number of a running job lies below it, so the progress
    // callback in prepare() returns false and the job ends there. m_stop alone is read between
    // jobs and would let a large one run to its end first.
    m_abandon_below.store(std::numeric_limits<quint64>::max());
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        // Set under the lock, so that the worker cannot test its wait condition, miss the change
        // and then sleep through the notify.
        m_stop = true;
    }
    m_worker_wakes.notify_one();
    // Without a successful add() there is no thread to join.
    if (m_worker.joinable()) {
        m_worker.join();
    }
}

WriteAhead::Turn::Turn(std::unique_ptr<EntryWriter> small_file, quint64 large_job, WriteAhead* owner)
    : m_small_file(std::move(small_file))
    , m_large_job(large_job)
    , m_owner(owner)
{
}

// Zeroing the other turn's number keeps its destructor from abandoning the job that this turn now
// holds.
WriteAhead::Turn::Turn(Turn&& other) noexcept
    : m_small_file(std::move(other.m_small_file))
    , m_large_job(std::exchange(other.m_large_job, 0))
    , m_owner(other.m_owner)
{
}

WriteAhead::Turn::~Turn()
{
    if (m_large_job != 0 && m_owner != nullptr) {
        m_owner->abandon(m_large_job);
    }
}

bool WriteAhead::suits(const ArchiveEntry& entry)
{
    return !entry.is_directory && !entry.is_symlink && !entry.is_encrypted()
        && (entry.method == CompressionMethod::stored || entry.method == CompressionMethod::deflate);
}

bool WriteAhead::is_small(const ArchiveEntry& entry)
{
    constexpr quint64 limit = DecodeWorkspace::whole_entry_limit;
    // Stored data is as long as its content, so one size decides; for Deflate both the packed and
    // the unpacked size must fit the limit.
    if (entry.method == CompressionMethod::stored) {
        return entry.size <= limit;
    }
    return entry.method == CompressionMethod::deflate && entry.size <= limit && entry.compressed_size <= limit;
}

bool WriteAhead::add(Job job)
{
    if (m_failed_to_start) {
        return false;
    }
    // The thread starts with the first job, so an object that gets none costs no thread. A failed
    // start is remembered and not tried again.
    if (!m_worker.joinable()) {
        try {
            m_worker = std::thread([this] { run(); });
        } catch (const std::system_error&) {
            m_failed_to_start = true;
            return false;
        }
    }
    // Counting starts at 1, which leaves 0 free to mean no job in m_current and in a turn.
    Queued queued{ std::move(job), ++m_added };
    // The caller keeps its own copy, which take_turn() searches without the lock, while the job
    // itself moves on to the worker.
    m_queued.push_back(queued);
    bool wake = false;
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        m_jobs.push_back(std::move(queued));
        // Read under the lock: a worker that is not waiting tests m_jobs again before it sleeps,
        // so it needs no notify.
        wake = m_worker_waiting;
    }
    if (wake) {
        m_worker_wakes.notify_one();
    }
    return true;
}

// Relies on done being in ascending order of number. With 3, 5 and 6 held, asking for 5 drops 3,
// hands out 5 and leaves 6; asking for 4 drops 3 and returns false.
bool WriteAhead::pick(std::deque<Done>& done, quint64 number, Done& result)
{
    while (!done.empty() && done.front().number < number) {
        done.pop_front(); // passed over by the caller: its file goes
    }
    if (done.empty() || done.front().number != number) {
        return false;
    }
    result = std::move(done.front());
    done.pop_front();
    return true;
}

std::optional<WriteAhead::Queued> WriteAhead::next_job()
{
    const std::lock_guard<std::mutex> hold(m_lock);
    if (m_jobs.empty()) {
        return std::nullopt;
    }
    Queued next = std::move(m_jobs.front());
    m_jobs.pop_front();
    return next;
}

// Runs on the caller's thread, so it needs a workspace other than m_workspace, which the worker
// may be using. The progress points are kept because the job's own turn comes later, when
// follow_large_job() replays them. A failed job is kept too, with its outcome and no writer.
void WriteAhead::help(const Queued& queued, DecodeWorkspace& own_workspace, const std::function<void()>& at_progress)
{
    Done done;
    done.number = queued.number;
    done.outcome = prepare(queued, own_workspace, done.writer, [&](quint64 at) {
        done.reports.push_back(at);
        if (at_progress) {
            at_progress();
        }
    });
    m_helped.push_back(std::move(done));
}

WriteAhead::Turn WriteAhead::take_turn(qint64 index, const DestinationFolder::Handle& folder, const QString& leaf,
                                       DecodeWorkspace& own_workspace)
{
    const auto found = std::find_if(m_queued.begin(), m_queued.end(),
                                    [index](const Queued& queued) { return queued.job.index == index; });
    if (found == m_queued.end()) {
        return {}; // the caller does this one itself; the queue stays
    }
    // Copied first, as the erase below drops the element along with those before it.
    const Queued wanted = *found;
    m_queued.erase(m_queued.begin(), found + 1);
    if (wanted.number > 1) {
        // For number 5 this raises the mark to 5: jobs up to 4 stop and 5 itself runs on.
        abandon(wanted.number - 1); // a large job passed over stops
    }
    if (wanted.job.folder != folder || wanted.job.leaf != leaf) {
        abandon(wanted.number); // the entry goes elsewhere now
        return {};
    }
    const bool small = wanted.job.small;
    Done done;
    for (;;) {
        // A large job done here meanwhile is handed out by follow_large_job(), with its progress points.
        if (small && pick(m_helped, wanted.number, done)) {
            return { std::move(done.writer), 0, this };
        }
        std::optional<Queued> next;
        {
            const std::lock_guard<std::mutex> hold(m_lock);
            while (!m_jobs.empty() && m_jobs.front().number < wanted.number) {
                m_jobs.pop_front(); // passed over
            }
            // Jobs leave the queue from the front, in order. Once the lower numbers are gone, a
            // front other than the wanted one means that the worker or an earlier help() has
            // already taken it.
            const bool started = m_jobs.empty() || m_jobs.front().number != wanted.number;
            if (!small) {
                if (!started) {
                    m_jobs.pop_front(); // taken back: the caller writes it in its turn
                    return {};
                }
                return { nullptr, wanted.number, this };
            }
            // m_done is shared with the worker and needs the lock; m_helped above belongs to the
            // caller alone. A job that failed is found here as well, with a null writer, so the
            // turn reports no small file.
            if (pick(m_done, wanted.number, done)) {
                return { std::move(done.writer), 0, this };
            }
            // Not started yet: done here. Else the worker is on it, and the next small job not
            // started is done here meanwhile.
            if (!m_jobs.empty() && m_jobs.front().job.small) {
                next = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
        }
        if (!next) {
            // Nothing small is left to do meanwhile. Once the wait ends, the next round finds the
            // result in m_done.
            wait_for(wanted.number);
        } else if (next->number == wanted.number) {
            std::unique_ptr<EntryWriter> writer;
            // The outcome is not looked at: on failure writer stays null, which tells the caller
            // to do the entry itself.
            prepare(*next, own_workspace, writer, nullptr);
            return { std::move(writer), 0, this };
        } else {
            help(*next, own_workspace, nullptr);
        }
    }
}

engine_error::Outcome WriteAhead::follow_large_job(Turn& turn, const Report& report,
                                                   std::unique_ptr<EntryWriter>& writer, DecodeWorkspace& own_workspace)
{
    // Cleared at once, so that the turn's destructor does not abandon a job that is being
    // followed.
    const quint64 number = std::exchange(turn.m_large_job, 0);
    size_t told = 0; // progress points handed to report
    bool finished = false;
    Done done;
    // Hands report the job's progress points made since; false when report cancels.
    const auto hand_on = [&]() {
        std::vector<quint64> fresh;
        {
            const std::lock_guard<std::mutex> hold(m_lock);
            if (!finished) {
                // The job may have been done by help() while an earlier large job was followed, so
                // both lists are searched. The result leaves its list here, hence the flag that
                // stops a second search.
                finished = pick(m_done, number, done) || pick(m_helped, number, done);
            }
            const std::vector<quint64>& points = finished ? done.reports
                : m_current == number                     ? m_current_reports
                                                          : fresh;
            if (points.size() > told) {
                // The new points are copied, so that report runs without the lock and the worker
                // can go on adding. With told at 3 and five points made, the last two are copied.
                // The count stays valid when the job ends, as run() moves the same list into the
                // result.
                fresh.assign(points.begin() + qsizetype(told), points.end());
            }
        }
        for (const quint64 done_bytes : fresh) {
            ++told;
            if (!report(done_bytes)) {
                abandon(number);
                return false;
            }
        }
        return true;
    };
    for (;;) {
        const size_t told_before = told;
        if (!hand_on()) {
            return engine_error::Outcome::stopped();
        }
        // Tested after hand_on(), so the last progress points reach report before the outcome is
        // returned.
        if (finished) {
            writer = std::move(done.writer);
            return done.outcome;
        }
        if (told > told_before) {
            // More points may have come while report ran, so they are looked for before other work
            // or sleep.
            continue;
        }
        // The worker is on this one: the next job not started, small or large, is done here
        // meanwhile, with this one's progress handed on at each of its own progress points.
        if (std::optional<Queued> next = next_job()) {
            bool cancelled = false;
            help(*next, own_workspace, [&] {
                if (!cancelled && !hand_on()) {
                    cancelled = true;
                    // hand_on() has abandoned the followed job; this raises the mark past the one
                    // being done here, whose progress callback reads it right after this call and
                    // stops. The flag keeps report from being called again once it has cancelled.
                    abandon(next->number);
                }
            });
            if (cancelled) {
                return engine_error::Outcome::stopped();
            }
            continue;
        }
        std::unique_lock<std::mutex> hold(m_lock);
        m_caller_waiting = true;
        m_caller_wakes.wait(hold, [&] {
            return m_finished.load(std::memory_order_relaxed) >= number
                || (m_current == number && m_current_reports.size() > told);
        });
        m_caller_waiting = false;
    }
}

// The mark only goes up, and stops all lower numbers too. From 8, abandon(4) changes nothing and
// abandon(9) makes it 10. A failed exchange reloads below, so a higher mark set meanwhile is kept.
void WriteAhead::abandon(quint64 number)
{
    quint64 below = m_abandon_below.load();
    while (below <= number && !m_abandon_below.compare_exchange_weak(below, number + 1)) { }
}

void WriteAhead::wait_for(quint64 number)
{
    for (int i = 0; i < spin_rounds && m_finished.load(std::memory_order_acquire) < number; ++i) {
        pause_briefly();
    }
    if (m_finished.load(std::memory_order_acquire) >= number) {
        return;
    }
    std::unique_lock<std::mutex> hold(m_lock);
    m_caller_waiting = true;
    // The worker stores m_finished while holding this same lock, so a relaxed load is enough here;
    // the spin above has no lock and needs acquire.
    m_caller_wakes.wait(hold, [&] { return m_finished.load(std::memory_order_relaxed) >= number; });
    m_caller_waiting = false;
}

void WriteAhead::run()
{
    const auto report = [this](quint64 done) {
        bool wake = false;
        {
            const std::lock_guard<std::mutex> hold(m_lock);
            m_current_reports.push_back(done);
            wake = m_caller_waiting;
        }
        if (wake) {
            m_caller_wakes.notify_one();
        }
    };
    for (;;) {
        Queued queued;
        {
            std::unique_lock<std::mutex> hold(m_lock);
            m_worker_waiting = true;
            m_worker_wakes.wait(hold, [this] { return m_stop || !m_jobs.empty(); });
            m_worker_waiting = false;
            // Stop comes before waiting jobs, so those still queued are not started.
            if (m_stop) {
                return;
            }
            queued = std::move(m_jobs.front());
            m_jobs.pop_front();
            // Set in the same hold of the lock that removes the job, so the caller cannot see it
            // as neither queued nor current.
            m_current = queued.number;
            m_current_reports.clear();
        }
        Done done;
        done.number = queued.number;
        done.outcome = prepare(queued, m_workspace, done.writer, report);
        bool wake = false;
        {
            const std::lock_guard<std::mutex> hold(m_lock);
            // The points, the result and the finished number change in one hold of the lock, so
            // hand_on() finds the points in one place or the other, neither lost nor told twice.
            done.reports.swap(m_current_reports);
            m_current = 0;
            m_done.push_back(std::move(done));
            m_finished.store(queued.number, std::memory_order_release);
            wake = m_caller_waiting;
        }
        if (wake) {
            m_caller_wakes.notify_one();
        }
    }
}

// Used by both threads, each with its own workspace. The writer is handed over only on success; on
// any earlier return the local file object is destroyed.
engine_error::Outcome WriteAhead::prepare(const Queued& queued, DecodeWorkspace& workspace,
                                          std::unique_ptr<EntryWriter>& writer,
                                          const std::function<void(quint64)>& report) const
{
    using namespace engine_error;
    const Job& job = queued.job;
    EntryData data;
    if (const Code located = m_locate(job.index, data); located != ok) {
        return located;
    }
    const ArchiveEntry& entry = *data.entry;
    const Made<EntryReader> reader = EntryReader::open(data, {}, workspace);
    if (!reader) {
        return reader.code();
    }
    auto file = std::make_unique<EntryWriter>(job.folder, job.leaf);
    if (const Code created = file->create_file(job.permissions, true); created != ok) {
        return created;
    }
    // The file has no name yet: what is written of an entry found damaged vanishes with it.
    quint64 next_report = progress_step;
    const Outcome outcome = reader->read_all(
        entry, [&file](const char* bytes, size_t size) { return file->write(bytes, size); },
        [&](quint64 done) {
            if (report && done >= next_report) {
                // Counted from the bytes actually done, not from the last mark: a first report at
                // 1,100,000 puts the next at 2,148,576 or later.
                next_report = done + progress_step;
                report(done);
            }
            // True lets reading go on. A mark seen late only delays the stop to a later progress
            // call, so relaxed order will do.
            return queued.number >= m_abandon_below.load(std::memory_order_relaxed);
        });
    if (!outcome.done()) {
        return outcome;
    }
    file->set_modified(job.mtime);
    writer = std::move(file);
    return ok;
}
