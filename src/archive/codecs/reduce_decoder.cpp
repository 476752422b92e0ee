// ReduceDecoder: a Reduce stream (methods 2 to 5, compression factors 1 to 4), decoded piece by piece.
#include "archive/codecs/reduce_decoder.h"

#include <algorithm>

namespace brindle::archive::codecs {

namespace {

    // The bits an index into a set of this size takes: enough for size - 1, and at least one (a set
    // of one byte still spends a bit on its index, as the archives that exist show).
    unsigned char index_bits(unsigned size)
    {
        // Sizes 0 to 2 give 1 bit, 4 gives 2, and 5 gives 3.
        unsigned char bits = 1;
        while ((1u << bits) < size) {
            ++bits;
        }
        return bits;
    }

} // namespace

// The factor splits a byte between length and distance: factor 1 leaves 7 low bits for the length
// (mask 0x7F), factor 4 leaves 4 (mask 0x0F).
ReduceDecoder::ReduceDecoder(int factor, std::uint64_t declared_size)
    : m_factor(unsigned(factor))
    , m_length_mask(0xFFu >> factor)
    , m_left(declared_size)
{
}

// Reads the sets from the highest index down to 0. The set, whether its size is known and the
// count of members read are all kept in fields, so a call that runs out of input resumes at the
// same member. False means either more input is needed or the stream is damaged; m_damaged tells
// which.
bool ReduceDecoder::read_follower_sets(const unsigned char*& in, std::size_t& in_left)
{
    while (m_set_being_read >= 0) {
        const auto j = std::size_t(m_set_being_read);
        if (!m_set_size_read) {
            if (!m_bits.has(6, in, in_left)) {
                return false;
            }
            const unsigned size = m_bits.take(6);
            if (size > max_set_size) {
                m_damaged = true;
                return false;
            }
            m_set_size[j] = std::uint8_t(size);
            m_index_bits[j] = index_bits(size);
            m_set_size_read = true;
            m_members_read = 0;
        }
        for (; m_members_read < m_set_size[j]; ++m_members_read) {
            if (!m_bits.has(8, in, in_left)) {
                return false;
            }
            m_sets[j][std::size_t(m_members_read)] = std::uint8_t(m_bits.take(8));
        }
        m_set_size_read = false;
        --m_set_being_read;
    }
    return true;
}

StreamDecoder::Status ReduceDecoder::decode(const unsigned char*& in, std::size_t& in_left, unsigned char*& out,
                                            std::size_t& out_left)
{
    if (m_damaged) {
        return Status::damaged;
    }
    if (m_left == 0) {
        return Status::finished;
    }
    if (m_set_being_read >= 0 && !read_follower_sets(in, in_left)) {
        return m_damaged ? Status::damaged : Status::more;
    }
    constexpr unsigned mask = window_size - 1;
    for (;;) {
        if (m_copy_left > 0) {
            // Bounded by the repeat, the room and the declared size, so a repeat can be split over
            // several calls and is cut short where the entry ends.
            const auto n = unsigned(std::min<std::uint64_t>(std::min<std::size_t>(m_copy_left, out_left), m_left));
            // Byte by byte: a repeat may overlap the bytes it makes.
            unsigned position = m_position;
            const unsigned distance = m_distance;
            for (unsigned i = 0; i < n; ++i, ++position) {
                // With distance 1, each step reads the byte the step before has just written,
                // which repeats a single byte n times.
                const unsigned char b = m_window[(position - distance) & mask];
                m_window[position & mask] = b;
                out[i] = b;
            }
            m_position = position;
            out += n;
            out_left -= n;
            m_left -= n;
            m_copy_left -= n;
        }
        // Tested before the room, so a last byte that also fills the output reports finished and
        // not more.
        if (m_left == 0) {
            return Status::finished;
        }
        // No byte is decoded without room for it: the bits would be consumed, and c does not
        // outlive the call.
        if (m_copy_left > 0 || out_left == 0) {
            return Status::more; // no room left
        }

        // The first stage: the next byte, a literal or one of the last byte's followers.
        unsigned c = 0;
        const unsigned size = m_set_size[m_last];
        if (size == 0) {
            if (!m_bits.has(8, in, in_left)) {
                return Status::more;
            }
            c = m_bits.take(8);
        } else {
            if (!m_bits.has(1, in, in_left)) {
                return Status::more;
            }
            // The flag is only peeked at, so it is still there to be read again if the rest of the
            // code has not arrived. It is then taken together with the code as its lowest bit, and
            // the shift drops it. Asking for just the bits each form needs avoids waiting for
            // input past the last code.
            if (m_bits.peek(1) != 0) {
                if (!m_bits.has(9, in, in_left)) {
                    return Status::more;
                }
                c = m_bits.take(9) >> 1;
            } else {
                const int bits = 1 + m_index_bits[m_last];
                if (!m_bits.has(bits, in, in_left)) {
                    return Status::more;
                }
                const unsigned index = m_bits.take(bits) >> 1;
                // The index field can hold more than the set does: a set of 5 has 3-bit indexes,
                // so 5 to 7 name no member.
                if (index >= size) {
                    m_damaged = true;
                    return Status::damaged;
                }
                c = m_sets[m_last][index];
            }
        }
        // Every first-stage byte selects the next follower set, including DLE and the length and
        // distance bytes; bytes produced by a repeat do not.
        m_last = c;

        // The second stage: literals and repeats.
        switch (m_state) {
        case RunState::literal:
            if (c == dle) {
                m_state = RunState::after_dle;
                continue;
            }
            break;
        case RunState::after_dle:
            if (c != 0) {
                // The low bits start the length and the high bits are kept for the distance. A
                // length field of all ones means that another byte follows to be added to it.
                m_v = c;
                m_length = c & m_length_mask;
                m_state = m_length == m_length_mask ? RunState::length : RunState::distance;
                continue;
            }
            c = dle; // DLE, 0: a plain DLE
            m_state = RunState::literal;
            break;
        case RunState::length:
            m_length += c;
            m_state = RunState::distance;
            continue;
        case RunState::distance:
            // For example, with factor 2, the byte 0x45 after DLE gives length 5 and high bits 1.
            // A next byte of 0x10 makes the distance 256 + 16 + 1 = 273, and 5 + 3 = 8 bytes are
            // copied at the top of the loop.
            m_distance = ((m_v >> (8 - m_factor)) << 8) + c + 1;
            m_copy_left = m_length + 3;
            m_state = RunState::literal;
            continue;
        }
        // Literals go into the window as well as the output, since later repeats read from the
        // window alone.
        m_window[m_position++ & mask] = std::uint8_t(c);
        *out++ = std::uint8_t(c);
        --out_left;
        --m_left;
    }
}

} // namespace brindle::archive::codecs
