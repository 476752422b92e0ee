// WriteAhead: small entries decoded, checked and written into files without a name, ahead of their turn.
#include "archive/write_ahead.h"

#include "archive/archive.h"
#include "archive/entry_reader.h"
#include "archive/entry_writer.h"

#include <libdeflate.h>

#include <algorithm>
#include <optional>
#include <system_error>
#include <utility>

namespace engine_error = brindle::archive::engine_error;

namespace {

constexpr int method_stored = 0;
constexpr int method_deflate = 8;
// How long the caller checks for a job to be done before it sleeps: about a hundred
// microseconds, as the worker is usually that close, and a sleep and a wake-up cost more.
constexpr int spin_rounds = 2000;

// Tells the processor that this is a spin loop, or gives up the time slice where that instruction
// does not exist.
void pause_briefly()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

} // namespace

// Only the reference is kept, so the archive has to outlive this object. The thread starts with
// the first add().
WriteAhead::WriteAhead(const Archive& archive)
    : m_archive(archive)
{
}

WriteAhead::~WriteAhead()
{
    {
        // Set under the lock so that the worker cannot miss it between testing its condition and
        // going to sleep. A job already begun is finished before join() returns; those still
        // queued are not started.
        const std::lock_guard<std::mutex> hold(m_lock);
        m_stop = true;
    }
    m_worker_wakes.notify_one();
    if (m_worker.joinable()) {
        m_worker.join();
    }
}

// Entries that can be prepared with no password and no questions, and that are small by their
// stated sizes. Deflated data can be larger than its content, so both sizes are limited there.
bool WriteAhead::suits(const Archive& archive, qint64 index)
{
    const ArchiveEntry& entry = archive.entry(index);
    if (entry.is_directory || entry.is_symlink || entry.is_encrypted()) {
        return false;
    }
    switch (entry.method) {
    case method_stored:
        return entry.size <= quint64(DecodeWorkspace::whole_entry_limit);
    case method_deflate:
        return entry.size <= quint64(DecodeWorkspace::whole_entry_limit)
            && entry.compressed_size <= quint64(DecodeWorkspace::whole_entry_limit);
    default:
        return false;
    }
}

// Queues a job under the next number; the numbers give take() its order. False means that no
// thread could be started, now or earlier, and that the job was not queued. m_queued and
// m_queued_bytes belong to the calling thread and need no lock, while m_jobs is shared with the
// worker.
bool WriteAhead::add(Job job)
{
    if (m_failed_to_start) {
        return false;
    }
    if (!m_worker.joinable()) {
        try {
            m_worker = std::thread([this] { run(); });
        } catch (const std::system_error&) {
            m_failed_to_start = true;
            return false;
        }
    }
    m_queued_bytes += m_archive.entry(job.index).size;
    Queued queued{ std::move(job), m_added++ };
    m_queued.push_back(queued);
    bool wake = false;
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        m_jobs.push_back(std::move(queued));
        // Read under the lock, so a worker about to sleep is seen, and a busy one is spared the
        // notification: it finds the job by itself.
        wake = m_worker_waiting;
    }
    if (wake) {
        m_worker_wakes.notify_one();
    }
    return true;
}

// Looks for a job's result at the front of a list sorted by number. Wanting 7 drops 5 and 6 first.
// True with a null writer means that the job was done but failed.
bool WriteAhead::pick(std::deque<Done>& done, quint64 number, std::unique_ptr<EntryWriter>& writer)
{
    while (!done.empty() && done.front().number < number) {
        done.pop_front(); // passed over by the caller: its file goes
    }
    if (done.empty() || done.front().number != number) {
        return false;
    }
    writer = std::move(done.front().writer);
    done.pop_front();
    return true;
}

// Hands over the file prepared for this entry. Null means that the caller has to extract it in the
// ordinary way: it was not queued, its place changed or its preparation failed. Entries are
// expected in the order they were added; asking for one gives up all those queued before it.
std::unique_ptr<EntryWriter> WriteAhead::take(qint64 index, const DestinationFolder::Handle& folder,
                                              const QString& leaf, DecodeWorkspace& own_workspace)
{
    const auto found = std::find_if(m_queued.begin(), m_queued.end(),
                                    [index](const Queued& queued) { return queued.job.index == index; });
    if (found == m_queued.end()) {
        return nullptr; // the caller does this one itself; the queue stays
    }
    const Queued wanted = *found;
    for (auto passed = m_queued.begin(); passed != found + 1; ++passed) {
        m_queued_bytes -= m_archive.entry(passed->job.index).size;
    }
    m_queued.erase(m_queued.begin(), found + 1);
    if (wanted.job.folder != folder || wanted.job.leaf != leaf) {
        return nullptr; // the entry goes elsewhere now: what was made for it is dropped in time
    }
    std::unique_ptr<EntryWriter> writer;
    for (;;) {
        if (pick(m_helped, wanted.number, writer)) {
            return writer;
        }
        std::optional<Queued> next;
        {
            const std::lock_guard<std::mutex> hold(m_lock);
            if (pick(m_done, wanted.number, writer)) {
                return writer;
            }
            // Not started yet: done here. Else the worker is on it, and the next job not started
            // is done here meanwhile.
            while (!m_jobs.empty() && m_jobs.front().number < wanted.number) {
                m_jobs.pop_front(); // passed over
            }
            // The front is now the wanted job or a later one. If the worker is on 4 and 4 is
            // wanted, the caller does 5, keeps it in m_helped and looks again for 4.
            if (!m_jobs.empty()) {
                next = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
        }
        // Nothing is left to help with, so the wanted job is in the worker's hands and will be
        // finished there.
        if (!next) {
            wait_for(wanted.number);
            continue;
        }
        writer = prepare(next->job, own_workspace);
        if (next->number == wanted.number) {
            return writer;
        }
        m_helped.push_back({ next->number, std::move(writer) });
    }
}

// m_finished is one more than the number of the worker's last finished job, so waiting for 4 ends
// when it reaches 5.
void WriteAhead::wait_for(quint64 number)
{
    for (int i = 0; i < spin_rounds && m_finished.load(std::memory_order_acquire) <= number; ++i) {
        pause_briefly();
    }
    if (m_finished.load(std::memory_order_acquire) > number) {
        return;
    }
    std::unique_lock<std::mutex> hold(m_lock);
    m_caller_waiting = true;
    // The flag is set and the number tested under the lock that the worker holds while storing it.
    // Either the worker sees the flag and notifies, or the number is already there and no sleep
    // follows; the lock also makes the relaxed load enough.
    m_caller_wakes.wait(hold, [&] { return m_finished.load(std::memory_order_relaxed) > number; });
    m_caller_waiting = false;
}

// The worker's loop. Jobs are taken from the front, so m_done stays sorted as pick() needs it, and
// the lock is not held while an entry is decoded and written.
void WriteAhead::run()
{
    for (;;) {
        Queued queued;
        {
            std::unique_lock<std::mutex> hold(m_lock);
            m_worker_waiting = true;
            m_worker_wakes.wait(hold, [this] { return m_stop || !m_jobs.empty(); });
            m_worker_waiting = false;
            if (m_stop) {
                return;
            }
            queued = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        std::unique_ptr<EntryWriter> writer = prepare(queued.job, m_workspace);
        bool wake = false;
        {
            const std::lock_guard<std::mutex> hold(m_lock);
            // Failed jobs are added too, with a null writer, so that take() gets an answer for
            // them. The result goes in before m_finished moves on, as the caller looks for it once
            // the number has passed.
            m_done.push_back({ queued.number, std::move(writer) });
            m_finished.store(queued.number + 1, std::memory_order_release);
            wake = m_caller_waiting;
        }
        if (wake) {
            m_caller_wakes.notify_one();
        }
    }
}

// Runs on the worker and on the calling thread, possibly at once, so each passes a workspace of
// its own. Every failure gives null without a reason; the ordinary extraction that follows reports
// it.
std::unique_ptr<EntryWriter> WriteAhead::prepare(const Job& job, DecodeWorkspace& workspace) const
{
    using namespace engine_error;
    const ArchiveEntry& entry = m_archive.entry(job.index);
    Code code = ok;
    const std::unique_ptr<EntryReader> reader = EntryReader::open(m_archive, job.index, {}, workspace, code);
    if (!reader) {
        return nullptr;
    }
    auto writer = std::make_unique<EntryWriter>(job.folder, job.leaf);
    if (writer->create_file(job.permissions, true) != ok) {
        return nullptr;
    }
    // The file has no name yet: what is written of an entry found damaged vanishes with it.
    quint32 crc = 0;
    quint64 done = 0;
    for (;;) {
        const char* data = nullptr;
        const qint64 n = reader->next(data);
        if (n == 0) {
            break;
        }
        // Tested before writing, so an entry that decodes to more than its stated size never puts
        // the excess on disk.
        if (n < 0 || done + quint64(n) > entry.size) {
            return nullptr; // damaged: the caller's own run tells
        }
        crc = quint32(libdeflate_crc32(crc, data, size_t(n)));
        if (writer->write(data, size_t(n)) != ok) {
            return nullptr;
        }
        done += quint64(n);
    }
    // Catches data that ended early, and a wrong checksum where the entry has one to compare with.
    if (done != entry.size || (entry.crc_known && crc != entry.crc)) {
        return nullptr;
    }
    // Comes after the last write, since writing would change the modification time again.
    writer->set_modified(job.mtime);
    return writer;
}
