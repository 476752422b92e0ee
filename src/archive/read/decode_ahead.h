// DecodeAhead: an entry decoded on a second thread while its caller writes what is ready.
#pragma once

#include "archive/engine_error.h"
#include "archive/read/decode_workspace.h"

#include <QByteArray>

#include <array>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class EntryReader;

// A large entry keeps both cores busy: a worker thread reads, decrypts, decodes and checksums
// its pieces a few ahead while the caller's thread writes the ones that are ready. Everything
// the caller sees (its writes, progress and questions) still happens on its own thread and in
// order; the worker only ever touches the reader and the buffers it lends. Dropping the object
// stops the worker and waits for it.
class DecodeAhead
{
public:
    // Starts decoding the reader's entry, which must come to declared_size bytes with this CRC-32
    // (when known). The reader decodes into its workspace's output buffer; the worker trades that
    // buffer for one of the workspace's spares after each piece, so a piece stays put until it is
    // written. The workspace is the reader's, and only the worker touches it until the end.
    static std::unique_ptr<DecodeAhead> start(EntryReader& reader, DecodeWorkspace& workspace, quint64 declared_size,
                                              std::optional<quint32> crc);
    ~DecodeAhead();
    DecodeAhead(const DecodeAhead&) = delete;
    DecodeAhead& operator=(const DecodeAhead&) = delete;

    // The next decoded piece, valid until the next call: its size; 0 at the end, once the size
    // and the CRC-32 proved right; -1 on failure (see error()).
    qint64 next(const char*& data);
    brindle::archive::engine_error::Code error() const;

    // Pieces decoded ahead of the one being written, at most.
    static constexpr int slot_count = DecodeWorkspace::spare_count;

private:
    DecodeAhead(EntryReader& reader, DecodeWorkspace& workspace, quint64 declared_size, std::optional<quint32> crc);
    void run();
    void end(brindle::archive::engine_error::Code code);

    struct Slot
    {
        QByteArray buffer;
        const char* data = nullptr;
        qint64 size = 0;
    };

    EntryReader& m_reader;
    DecodeWorkspace& m_workspace;
    const quint64 m_declared_size;
    const std::optional<quint32> m_crc;
    std::array<Slot, slot_count> m_slots;
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    // Pieces made by the worker, taken by the caller, and given back by it (written).
    quint64 m_made = 0;
    quint64 m_taken = 0;
    quint64 m_given_back = 0;
    bool m_ended = false; // the worker is done: m_error says how
    bool m_stop = false; // the caller wants no more
    brindle::archive::engine_error::Code m_error = brindle::archive::engine_error::ok;
    std::thread m_worker;
};
