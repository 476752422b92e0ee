// Bytes of an archive read from an open file descriptor, for the ZIP reader.
#pragma once

#include "archive/zip/byte_source.h"

#include <memory>
#include <mutex>

// Reads with pread, so positions never depend on the descriptor's offset and several readers
// may share it. The descriptor stays the caller's; its size is taken once, on construction.
// Small reads (records, headers, small entries' data) are served from a window of the file read
// ahead in one call: entries lie one after the other, so one read serves the headers and data of
// many neighbours instead of two calls for each. Large reads go straight to the caller's buffer.
// The read-ahead adapts: it grows while the windows are used up and shrinks while they are not
// (a header between large entries, whose data is read directly), so no call reads much unused.
class ZipFileSource final : public brindle::archive::zip::ByteSource
{
public:
    explicit ZipFileSource(int fd);
    ~ZipFileSource() override;
    quint64 size() const override { return m_size; }
    bool read_into(quint64 offset, std::size_t length, uchar* out) const override;

    // Reads at most this long go through the window, which is this many times as large.
    static constexpr std::size_t small_read = 32 << 10;
    static constexpr std::size_t window_size = 8 * small_read;
    static constexpr std::size_t least_ahead = 4 << 10;

private:
    bool read_directly(quint64 offset, std::size_t length, uchar* out) const;

    int m_fd = -1;
    quint64 m_size = 0;
    mutable std::mutex m_window_lock;
    mutable std::unique_ptr<uchar[]> m_window;
    mutable quint64 m_window_at = 0;
    mutable std::size_t m_window_length = 0;
    mutable quint64 m_window_used_to = 0; // the end of what was served from the window
    mutable std::size_t m_ahead = window_size; // how much the next refill reads
};
