// LsbBitReader: the bits of a byte stream, lowest bit of each byte first, kept across pieces of input.
#include "archive/codecs/lsb_bit_reader.h"

bool LsbBitReader::refill(int count, const uchar*& in, size_t& in_left)
{
    while (m_count <= 56 && in_left > 0) {
        m_bits |= quint64(*in) << m_count;
        m_count += 8;
        ++in;
        --in_left;
    }
    return m_count >= count;
}
