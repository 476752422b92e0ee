// LsbBitReader: the bits of a byte stream, lowest bit of each byte first, kept across pieces of input.
#pragma once

#include <cstddef>
#include <cstdint>

namespace brindle::archive::codecs {

// Shrink and Reduce pack their codes this way. Whole bytes are taken from the input ahead of
// their use (up to 64 bits), so a code that a piece of input cuts in two waits here for the rest.
class LsbBitReader
{
public:
    // Whether count bits (at most 57) are held, after taking what the input offers if needed.
    bool has(int count, const unsigned char*& in, std::size_t& in_left)
    {
        return m_count >= count || refill(count, in, in_left);
    }
    // The next count bits (at most 32, and no more than are held) as a number, the first bit lowest.
    unsigned peek(int count) const { return unsigned(m_bits & ((std::uint64_t(1) << count) - 1)); }
    void drop(int count) { m_bits >>= count, m_count -= count; }
    unsigned take(int count)
    {
        const unsigned value = peek(count);
        drop(count);
        return value;
    }

private:
    bool refill(int count, const unsigned char*& in, std::size_t& in_left);

    std::uint64_t m_bits = 0;
    int m_count = 0;
};

} // namespace brindle::archive::codecs
