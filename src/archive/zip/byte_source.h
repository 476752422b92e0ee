// Reading bytes of an archive by position, from a file or from memory, with checked offsets.
#pragma once

#include <QtGlobal>

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace brindle::archive::zip {

// Where the ZIP reader gets its bytes: anything that can hand out a range by position. The
// reader never assumes more than this, so it runs the same over a file and over a buffer.
class ByteSource
{
public:
    virtual ~ByteSource() = default;
    virtual quint64 size() const = 0;
    // Copies exactly length bytes from offset to out; false, with out unspecified, when the
    // range is not wholly inside the source or cannot be read.
    virtual bool read_into(quint64 offset, std::size_t length, uchar* out) const = 0;
    // The same into a vector, which then holds exactly those bytes.
    bool read_at(quint64 offset, std::size_t length, std::vector<uchar>& out) const;
};

// A source over bytes already in memory; the bytes must outlive it.
class MemorySource final : public ByteSource
{
public:
    explicit MemorySource(std::span<const uchar> bytes)
        : m_bytes(bytes)
    {
    }
    quint64 size() const override { return m_bytes.size(); }
    bool read_into(quint64 offset, std::size_t length, uchar* out) const override;

private:
    std::span<const uchar> m_bytes;
};

// a + b, or nothing when the sum does not fit in 64 bits.
std::optional<quint64> checked_add(quint64 a, quint64 b);

// Whether [offset, offset + length) lies inside [0, size).
bool range_fits(quint64 offset, quint64 length, quint64 size);

} // namespace brindle::archive::zip
