// DecodeAhead: an entry decoded on a second thread while its caller writes what is ready.
#include "archive/read/decode_ahead.h"

#include "archive/read/entry_reader.h"

#include <libdeflate.h>

#include <system_error>
#include <utility>

namespace engine_error = brindle::archive::engine_error;

std::unique_ptr<DecodeAhead> DecodeAhead::start(EntryReader& reader, DecodeWorkspace& workspace, quint64 declared_size,
                                                std::optional<quint32> crc)
{
    std::unique_ptr<DecodeAhead> ahead(new DecodeAhead(reader, workspace, declared_size, crc));
    try {
        ahead->m_worker = std::thread([raw = ahead.get()] { raw->run(); });
    } catch (const std::system_error&) {
        return nullptr; // no thread to be had: the caller decodes by itself
    }
    return ahead;
}

DecodeAhead::DecodeAhead(EntryReader& reader, DecodeWorkspace& workspace, quint64 declared_size,
                         std::optional<quint32> crc)
    : m_reader(reader)
    , m_workspace(workspace)
    , m_declared_size(declared_size)
    , m_crc(crc)
{
    for (size_t i = 0; i < m_slots.size(); ++i) {
        m_slots[i].buffer.swap(m_workspace.spares[i]);
    }
}

DecodeAhead::~DecodeAhead()
{
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        m_stop = true;
    }
    m_changed.notify_all();
    if (m_worker.joinable()) {
        m_worker.join();
    }
    // The buffers go back to the workspace for the next large entry (which ones came back as
    // the output buffer does not matter: all are alike).
    for (size_t i = 0; i < m_slots.size(); ++i) {
        m_slots[i].buffer.swap(m_workspace.spares[i]);
    }
}

void DecodeAhead::end(engine_error::Code code)
{
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        m_error = code;
        m_ended = true;
    }
    m_changed.notify_all();
}

void DecodeAhead::run()
{
    quint64 done = 0;
    quint32 crc = 0;
    for (;;) {
        quint64 slot = 0;
        {
            std::unique_lock<std::mutex> hold(m_lock);
            m_changed.wait(hold, [this] { return m_stop || m_made - m_given_back < quint64(slot_count); });
            if (m_stop) {
                return;
            }
            slot = m_made;
        }
        const char* data = nullptr;
        const qint64 n = m_reader.next(data);
        if (n < 0) {
            end(m_reader.error());
            return;
        }
        if (n == 0) {
            end(done != m_declared_size || (m_crc && crc != *m_crc) ? engine_error::crc_error : engine_error::ok);
            return;
        }
        if (done + quint64(n) > m_declared_size) {
            end(engine_error::crc_error); // more data than declared: damaged, and never written
            return;
        }
        if (m_crc) {
            crc = quint32(libdeflate_crc32(crc, data, size_t(n)));
        }
        done += quint64(n);
        // The piece leaves with the buffer it is in; the reader gets a free one instead. The
        // caller touches this slot only once it is counted as made.
        Slot& s = m_slots[size_t(slot % slot_count)];
        s.buffer.swap(m_workspace.output);
        s.data = data;
        s.size = n;
        {
            const std::lock_guard<std::mutex> hold(m_lock);
            ++m_made;
        }
        m_changed.notify_all();
    }
}

qint64 DecodeAhead::next(const char*& data)
{
    std::unique_lock<std::mutex> hold(m_lock);
    if (m_taken > m_given_back) {
        ++m_given_back; // the piece handed out last time is written
        m_changed.notify_all();
    }
    m_changed.wait(hold, [this] { return m_made > m_taken || m_ended; });
    if (m_ended && m_error != engine_error::ok) {
        return -1; // the pieces still waiting belong to a damaged entry: no use writing them
    }
    if (m_made == m_taken) {
        return 0;
    }
    const Slot& s = m_slots[size_t(m_taken % slot_count)];
    ++m_taken;
    data = s.data;
    return s.size;
}

engine_error::Code DecodeAhead::error() const
{
    const std::lock_guard<std::mutex> hold(m_lock);
    return m_error;
}
