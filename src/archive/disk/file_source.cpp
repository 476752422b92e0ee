// Bytes of an archive read from an open file descriptor, for the ZIP reader.
#include "archive/disk/file_source.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include <sys/stat.h>
#include <unistd.h>

using brindle::archive::zip::range_fits;

ZipFileSource::ZipFileSource(int fd)
    : m_fd(fd)
{
    struct stat st
    {
    };
    if (::fstat(fd, &st) == 0 && st.st_size > 0) {
        m_size = quint64(st.st_size);
    }
}

ZipFileSource::~ZipFileSource() = default;

bool ZipFileSource::read_directly(quint64 offset, std::size_t length, uchar* out) const
{
    std::size_t done = 0;
    while (done < length) {
        const ssize_t n = ::pread(m_fd, out + done, length - done, off_t(offset + done));
        if (n <= 0) {
            return false; // an error, or the file shrank since it was measured
        }
        done += std::size_t(n);
    }
    return true;
}

bool ZipFileSource::read_into(quint64 offset, std::size_t length, uchar* out) const
{
    if (!range_fits(offset, length, m_size) || offset > quint64(std::numeric_limits<off_t>::max())) {
        return false;
    }
    if (length > small_read) {
        return read_directly(offset, length, out);
    }
    const std::lock_guard<std::mutex> hold(m_window_lock);
    if (offset < m_window_at || offset + length > m_window_at + m_window_length) {
        if (!m_window) {
            m_window = std::make_unique<uchar[]>(window_size);
        }
        // As much of the file from offset as the window holds; the range asked for is inside it.
        if (m_window_length > 0) {
            const bool used_up = m_window_used_to - m_window_at >= m_window_length / 4 * 3;
            m_ahead = used_up ? std::min(m_ahead * 2, window_size) : std::max(m_ahead / 4, least_ahead);
        }
        // A file that shrank since it was measured fails only the reads past its new end.
        const auto wanted = std::size_t(std::min<quint64>(std::max(m_ahead, length), m_size - offset));
        std::size_t done = 0;
        while (done < wanted) {
            const ssize_t n = ::pread(m_fd, m_window.get() + done, wanted - done, off_t(offset + done));
            if (n <= 0) {
                break;
            }
            done += std::size_t(n);
        }
        m_window_at = offset;
        m_window_length = done;
        m_window_used_to = offset;
        if (done < length) {
            return false;
        }
    }
    m_window_used_to = std::max(m_window_used_to, offset + length);
    if (length > 0) {
        std::memcpy(out, m_window.get() + (offset - m_window_at), length);
    }
    return true;
}
