// ShrinkDecoder: a Shrink stream (method 1), dynamic LZW with partial clearing, decoded piece by piece.
#pragma once

#include "archive/codecs/lsb_bit_reader.h"
#include "archive/codecs/stream_decoder.h"

#include <array>
#include <cstdint>

namespace brindle::archive::codecs {

// Codes start at 9 bits and grow, up to 13, only when the stream says so (code 256, then 1).
// Code 256 followed by 2 frees every code that no other code extends; the freed codes are
// given out again lowest first. A code names its string as an earlier code plus one byte, and
// the string is found by following those links when the code is read, so a code whose earlier
// code was freed and given out again names a new string, as it does for the writer. Loops in
// those links (forged streams) are damage.
// The stream has no end marker: it ends when the entry's declared size is out.
class ShrinkDecoder : public StreamDecoder
{
public:
    explicit ShrinkDecoder(std::uint64_t declared_size);

    Status decode(const unsigned char*& in, std::size_t& in_left, unsigned char*& out, std::size_t& out_left) override;

private:
    static constexpr int code_count = 1 << 13;
    static constexpr unsigned control_code = 256;
    static constexpr unsigned first_free_code = 257;
    static constexpr unsigned no_code = code_count;
    using CodeSet = std::array<std::uint64_t, code_count / 64>; // one bit per code

    // Reads one code and queues the bytes it stands for; false when the stream is damaged.
    bool take_code(unsigned code);
    bool take_control(unsigned value);
    void define(unsigned code, unsigned prefix);
    void clear_leaves();
    // The lowest free code from `from` on, or no_code.
    unsigned free_code_from(unsigned from) const;

    std::uint64_t m_left; // bytes still to produce
    LsbBitReader m_bits;
    int m_code_size = 9;
    bool m_after_control = false;
    bool m_damaged = false;
    unsigned m_previous = no_code; // the code read last, none before the first
    unsigned m_next_free = first_free_code; // the code the next string gets, no_code when all are taken
    std::array<std::uint16_t, code_count> m_prefix{};
    std::array<unsigned char, code_count> m_suffix{};
    std::array<bool, code_count> m_in_use{};
    // How many codes in use link to each code, which codes above 256 are free, and which codes
    // in use no code in use links to (the ones a clearing frees): kept as codes come and go, so
    // a clearing costs what it frees, not the table's size.
    std::array<std::uint16_t, code_count> m_links_to{};
    CodeSet m_free{};
    CodeSet m_leaves{};
    // The bytes of the code read last, at the end of m_string, from m_pending on.
    std::array<unsigned char, code_count> m_string{};
    std::size_t m_pending = code_count;
};

} // namespace brindle::archive::codecs
