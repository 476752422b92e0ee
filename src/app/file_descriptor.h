// FileDescriptor: owns one open file descriptor and closes it once; whole reads and writes.
#pragma once

#include <cstddef>
#include <sys/types.h>

// Move-only owner of a descriptor: closed when the owner goes away, never twice, never while
// another owner still uses it (share one through std::shared_ptr where several must hold it).
class FileDescriptor
{
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) noexcept
        : m_fd(fd)
    {
    }
    ~FileDescriptor();
    FileDescriptor(FileDescriptor&& other) noexcept;
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return m_fd; }
    bool is_open() const { return m_fd >= 0; }
    explicit operator bool() const { return m_fd >= 0; }

    // Gives the descriptor up without closing it.
    int release() noexcept;
    // Closes the descriptor (if any) and takes fd instead.
    void reset(int fd = -1) noexcept;
    // Closes now and reports close()'s result: 0, or -1 with errno set (a delayed write error).
    int close() noexcept;

private:
    int m_fd = -1;
};

namespace brindle::app {

// Reads until size bytes arrived or the end of the file, retrying interrupted calls. Returns the
// bytes read, or -1 with errno set.
ssize_t read_all(int fd, void* data, size_t size);
// Writes every byte, retrying interrupted calls and short writes. Returns false with errno set.
bool write_all(int fd, const void* data, size_t size);

} // namespace brindle::app
