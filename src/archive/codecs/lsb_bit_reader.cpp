// LsbBitReader: the bits of a byte stream, lowest bit of each byte first, kept across pieces of input.
#include "archive/codecs/lsb_bit_reader.h"

namespace brindle::archive::codecs {

bool LsbBitReader::refill(int count, const unsigned char*& in, std::size_t& in_left)
{
    // The loop works on copies: m_bits has the type of in_left, so a store to it could be a store
    // to in_left as far as the compiler knows, and both would go through memory every byte.
    const unsigned char* at = in;
    std::size_t left = in_left;
    while (m_count <= 56 && left > 0) {
        m_bits |= std::uint64_t(*at) << m_count;
        m_count += 8;
        ++at;
        --left;
    }
    in = at;
    in_left = left;
    return m_count >= count;
}

} // namespace brindle::archive::codecs
