// WriteAhead: entries decoded, checked and written into files without a name, ahead of their turn.
#pragma once

#include "archive/disk/destination_folder.h"
#include "archive/engine_error.h"
#include "archive/read/decode_workspace.h"
#include "archive/read/entry_data.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

struct ArchiveEntry;
class EntryWriter;

// Keeps both cores busy on archives of many files: while the caller's thread names the files in
// turn (and asks, warns and reports as ever, in entry order), a worker thread decodes the
// entries that come next, checks their size and CRC-32, and writes each into a new file in its
// folder that has no name yet (or a hidden temporary name). Nothing the worker does shows under
// an entry's name: only the caller's commit does that.
//
// A small job (a few megabytes at most) the caller takes whole when its turn comes; one the
// worker could not finish cleanly is not handed out, and the caller does that entry itself,
// as it would have anyway, reporting what is wrong in its own words. A large job the worker is
// on when its turn comes is finished by the worker while the caller hands on its progress as
// the worker reports it (the same reports, at the same points, as the caller's own writing
// would give) and may abandon it; meanwhile the caller does the next job not started, large or
// small, so that two large files are written at once. A large job not started when its turn
// comes the caller takes back and does itself.
// Dropping the object stops the worker; the files it made and nobody took vanish with it.
class WriteAhead
{
public:
    struct Job
    {
        qint64 index = -1;
        DestinationFolder::Handle folder;
        QString leaf;
        quint32 permissions = 0; // of the new file, before the umask
        qint64 mtime = -1; // the file's modification time; -1 leaves it
        bool small = false; // is_small(the entry)
    };
    // What take_turn() found for the entry whose turn came: a small file written ahead, a large
    // file the worker is on, or neither (the caller then does the entry itself).
    class Turn
    {
    public:
        Turn() = default;
        Turn(Turn&& other) noexcept;
        Turn& operator=(Turn&&) = delete;
        // Abandons a large job that nobody followed.
        ~Turn();

        bool has_small_file() const { return m_small_file != nullptr; }
        // The small file, written and checked: only its name is missing.
        std::unique_ptr<EntryWriter> take_small_file() { return std::move(m_small_file); }
        // Whether the worker is on the entry (or through with it) as a large job, which
        // follow_large_job() sees through.
        bool has_large_job() const { return m_large_job != 0; }

    private:
        friend class WriteAhead;
        Turn(std::unique_ptr<EntryWriter> small_file, quint64 large_job, WriteAhead* owner);

        std::unique_ptr<EntryWriter> m_small_file;
        quint64 m_large_job = 0;
        WriteAhead* m_owner = nullptr;
    };
    // Called on the caller's thread with the bytes done at each progress point; false cancels.
    using Report = std::function<bool(quint64 done)>;

    // Finds an entry's data by its index (see Archive::locate_data); called on both threads.
    using Locate = std::function<brindle::archive::engine_error::Code(qint64 index, EntryData& data)>;

    // For the entries locate finds, whose archive must outlive this object and stay unchanged:
    // the worker reads the archive's entries and data at the same time as its caller.
    explicit WriteAhead(Locate locate);
    ~WriteAhead();
    WriteAhead(const WriteAhead&) = delete;
    WriteAhead& operator=(const WriteAhead&) = delete;

    // Whether the worker can do the entry at all: a file, not encrypted, stored or Deflate (the
    // methods nearly every archive uses, whose decoders need little memory).
    static bool suits(const ArchiveEntry& entry);
    // Whether the entry makes a small job: stored, or Deflate decoded in one piece, of a few
    // megabytes at most, so that it never keeps the caller long.
    static bool is_small(const ArchiveEntry& entry);

    // Queues a job (index suits) for the worker, which starts on the first. False when no
    // thread can be had: the caller then does every entry itself.
    bool add(Job job);
    // Jobs queued and not yet taken (done or not).
    qsizetype queued() const { return qsizetype(m_queued.size()); }

    // The job for index, folder and leaf; nothing when there is none, it failed (a small one),
    // or it was not started (a large one): the caller does the entry itself. Jobs queued before
    // it and not taken are dropped. When a small job is not done yet, the caller lends a hand:
    // it does the worker's next small jobs itself, with its own workspace, until the worker is
    // through with this one (or does this one, when not started).
    Turn take_turn(qint64 index, const DestinationFolder::Handle& folder, const QString& leaf,
                   DecodeWorkspace& own_workspace);
    // Sees the turn's large job through: waits for it, handing each of its progress points to
    // report, and does the jobs after it meanwhile. Done with writer set to the file, written and
    // checked; stopped when report said so (the job is abandoned); or what went wrong.
    brindle::archive::engine_error::Outcome follow_large_job(Turn& turn, const Report& report,
                                                             std::unique_ptr<EntryWriter>& writer,
                                                             DecodeWorkspace& own_workspace);
    // Stops the large job of this number, whose entry is not written after all.
    void abandon(quint64 number);

private:
    struct Queued
    {
        Job job;
        quint64 number = 0; // from 1, in the order of add()
    };
    struct Done
    {
        quint64 number = 0;
        brindle::archive::engine_error::Outcome outcome = brindle::archive::engine_error::ok;
        std::unique_ptr<EntryWriter> writer; // when done
        std::vector<quint64> reports; // its progress points
    };

    void run();
    brindle::archive::engine_error::Outcome prepare(const Queued& queued, DecodeWorkspace& workspace,
                                                    std::unique_ptr<EntryWriter>& writer,
                                                    const std::function<void(quint64)>& report) const;
    // The next job not started, taken from the worker's queue.
    std::optional<Queued> next_job();
    // Does a job here and keeps its result, with its progress points, for its turn; at_progress
    // (if any) is called at each of them.
    void help(const Queued& queued, DecodeWorkspace& own_workspace, const std::function<void()>& at_progress);
    // Waits until the worker is through with the job of this number.
    void wait_for(quint64 number);
    // Takes the result of the job of this number out of done, dropping those before it; false
    // when done does not hold it.
    static bool pick(std::deque<Done>& done, quint64 number, Done& result);

    const Locate m_locate;
    DecodeWorkspace m_workspace; // the worker's own
    std::mutex m_lock;
    std::condition_variable m_worker_wakes;
    std::condition_variable m_caller_wakes;
    std::deque<Queued> m_jobs; // waiting for the worker
    std::deque<Done> m_done; // made by the worker, waiting for the caller
    quint64 m_current = 0; // the job the worker is on (0: none)
    std::vector<quint64> m_current_reports; // its progress points so far
    std::atomic<quint64> m_finished{ 0 }; // the number of the last job the worker is through with
    std::atomic<quint64> m_abandon_below{ 0 }; // the worker stops any job numbered lower
    bool m_worker_waiting = false;
    bool m_caller_waiting = false;
    bool m_stop = false;
    // The caller's side only:
    std::deque<Queued> m_queued; // the jobs not yet taken, in order
    std::deque<Done> m_helped; // jobs the caller did itself, waiting for their turn
    quint64 m_added = 0;
    bool m_failed_to_start = false;
    std::thread m_worker;
};
