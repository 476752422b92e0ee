// FileDescriptor: owns one open file descriptor and closes it once; whole reads and writes.
#include "app/file_descriptor.h"

#include <cerrno>
#include <utility>

#include <unistd.h>

FileDescriptor::~FileDescriptor()
{
    reset();
}

// The source is left at -1, so its destructor closes nothing.
FileDescriptor::FileDescriptor(FileDescriptor&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
{
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept
{
    if (this != &other) {
        reset(std::exchange(other.m_fd, -1));
    }
    return *this;
}

int FileDescriptor::release() noexcept
{
    return std::exchange(m_fd, -1);
}

// fd must not be the descriptor already held: it would be closed here and its dead number kept.
void FileDescriptor::reset(int fd) noexcept
{
    if (m_fd >= 0) {
        ::close(m_fd);
    }
    m_fd = fd;
}

int FileDescriptor::close() noexcept
{
    // Linux releases the descriptor even when close() fails: never retry it.
    return m_fd >= 0 ? ::close(std::exchange(m_fd, -1)) : 0;
}

namespace brindle::app {

ssize_t read_all(int fd, void* data, size_t size)
{
    auto* at = static_cast<char*>(data);
    size_t done = 0;
    while (done < size) {
        // A read may bring less than asked: with size 10 and 4 bytes in, the next call asks for 6
        // at offset 4.
        const ssize_t n = ::read(fd, at + done, size - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            // Bytes that arrived before the error are in data, but their count is not reported.
            return -1;
        }
        // End of file is no error: the caller must compare the result with size.
        if (n == 0) {
            break;
        }
        done += size_t(n);
    }
    return ssize_t(done);
}

bool write_all(int fd, const void* data, size_t size)
{
    const auto* at = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, at, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            // Part of the data may already be written by now.
            return false;
        }
        at += n;
        size -= size_t(n);
    }
    return true;
}

} // namespace brindle::app
