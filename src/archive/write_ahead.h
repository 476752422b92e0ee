// WriteAhead: small entries decoded, checked and written into files without a name, ahead of their turn.
#pragma once

#include "archive/decode_workspace.h"
#include "archive/destination_folder.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

class Archive;
class EntryWriter;

// An archive of many small files keeps both cores busy: while the caller's thread names the
// files in turn (and asks, warns and reports as ever, in entry order), a worker thread decodes
// the entries that come next, checks their size and CRC-32, and writes each into a new file in
// its folder that has no name yet (or a hidden temporary name). Nothing the worker does shows
// under an entry's name: only the caller's commit does that. A job the worker cannot finish
// cleanly is simply not handed out, and the caller does that entry itself, as it would have
// anyway, reporting what is wrong in its own words. Dropping the object stops the worker; the
// files it made and nobody took vanish with it.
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
    };

    // For the entries of archive, which must outlive this object and stay unchanged: the
    // worker reads the archive's entries and data at the same time as its caller.
    explicit WriteAhead(const Archive& archive);
    ~WriteAhead();
    WriteAhead(const WriteAhead&) = delete;
    WriteAhead& operator=(const WriteAhead&) = delete;

    // Whether the worker can do the entry at all: a file of at most a few megabytes, not
    // encrypted, stored or Deflate (decoded in one piece), so that no job keeps the caller long.
    static bool suits(const Archive& archive, qint64 index);

    // Queues a job (index suits) for the worker, which starts on the first. False when no
    // thread can be had: the caller then does every entry itself.
    bool add(Job job);
    // Jobs queued and not yet taken (done or not).
    qsizetype queued() const { return qsizetype(m_queued.size()); }
    // The declared sizes of those jobs, added up.
    quint64 queued_bytes() const { return m_queued_bytes; }

    // The writer of the file made for index, folder and leaf: created, written, with its time set,
    // ready to be committed. nullptr when no such job is queued or it failed (the caller does the
    // entry itself). Jobs queued before it and not taken are dropped. When the job is not done
    // yet, the caller lends a hand: it does the worker's next jobs itself, with its own
    // workspace, until the worker is through with this one; a job not started is taken back.
    std::unique_ptr<EntryWriter> take(qint64 index, const DestinationFolder::Handle& folder, const QString& leaf,
                                      DecodeWorkspace& own_workspace);

private:
    struct Queued
    {
        Job job;
        quint64 number = 0; // in the order of add()
    };
    struct Done
    {
        quint64 number = 0;
        std::unique_ptr<EntryWriter> writer; // nullptr when the job failed
    };

    void run();
    std::unique_ptr<EntryWriter> prepare(const Job& job, DecodeWorkspace& workspace) const;
    // Waits until the worker is through with the job of this number.
    void wait_for(quint64 number);
    // Takes the result of the job of this number out of done into writer (nullptr: it failed),
    // dropping those before it; false when done does not hold it.
    static bool pick(std::deque<Done>& done, quint64 number, std::unique_ptr<EntryWriter>& writer);

    const Archive& m_archive;
    DecodeWorkspace m_workspace; // the worker's own
    std::mutex m_lock;
    std::condition_variable m_worker_wakes;
    std::condition_variable m_caller_wakes;
    std::deque<Queued> m_jobs; // waiting for the worker
    std::deque<Done> m_done; // made by the worker, waiting for the caller
    std::atomic<quint64> m_finished{ 0 }; // the number after the last job the worker is through with
    bool m_worker_waiting = false;
    bool m_caller_waiting = false;
    bool m_stop = false;
    // The caller's side only:
    std::deque<Queued> m_queued; // the jobs not yet taken, in order
    std::deque<Done> m_helped; // jobs the caller did itself, waiting for their turn
    quint64 m_added = 0;
    quint64 m_queued_bytes = 0;
    bool m_failed_to_start = false;
    std::thread m_worker;
};
