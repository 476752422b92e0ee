// ReduceDecoder: a Reduce stream (methods 2 to 5, compression factors 1 to 4), decoded piece by piece.
#pragma once

#include "archive/codecs/lsb_bit_reader.h"
#include "archive/codecs/stream_decoder.h"

#include <array>
#include <cstdint>

namespace brindle::archive::codecs {

// Two stages undo the writer's two. First the follower sets: for each byte, up to 32 bytes that
// often come after it, stored for byte 255 down to byte 0. Each following byte is then either a
// literal or an index into the set of the byte before it. The bytes so found are a run-length
// stream: byte 144 (DLE) followed by 0 is a plain 144; followed by any other byte V it starts a
// repeat of earlier output, whose length is held in V's low 8 - factor bits (all of them set:
// one more byte adds to it) and whose distance in V's high factor bits and the byte after.
// The stream has no end marker: it ends when the entry's declared size is out.
class ReduceDecoder : public StreamDecoder
{
public:
    ReduceDecoder(int factor, std::uint64_t declared_size);

    Status decode(const unsigned char*& in, std::size_t& in_left, unsigned char*& out, std::size_t& out_left) override;

private:
    enum class RunState { literal, after_dle, length, distance };
    static constexpr unsigned dle = 144;
    static constexpr int max_set_size = 32;
    // The largest distance is 15 * 256 + 256 (factor 4); earlier output is kept for it.
    static constexpr unsigned window_size = 4096;

    // Reads the follower sets; false while more input is needed or when damaged (m_damaged).
    bool read_follower_sets(const unsigned char*& in, std::size_t& in_left);

    const unsigned m_factor;
    const unsigned m_length_mask; // the low 8 - factor bits
    std::uint64_t m_left; // bytes still to produce
    LsbBitReader m_bits;
    bool m_damaged = false;

    int m_set_being_read = 255; // -1 once all are read
    bool m_set_size_read = false;
    int m_members_read = 0;
    std::array<unsigned char, 256> m_set_size{};
    std::array<unsigned char, 256> m_index_bits{};
    std::array<std::array<unsigned char, max_set_size>, 256> m_sets{};
    unsigned m_last = 0; // the byte the first stage found last

    RunState m_state = RunState::literal;
    unsigned m_v = 0;
    unsigned m_length = 0;
    unsigned m_copy_left = 0; // bytes of a repeat still to copy
    unsigned m_distance = 0;
    std::array<unsigned char, window_size> m_window{}; // zeros stand for what comes before the output
    unsigned m_position = 0; // where the next byte goes in m_window (the output's size modulo its size)
};

} // namespace brindle::archive::codecs
