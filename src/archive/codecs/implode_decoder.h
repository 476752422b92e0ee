// ImplodeDecoder: the Implode stream (method 6) of old PKZIP entries, decoded piece by piece.
#pragma once

#include "archive/codecs/stream_decoder.h"

#include <array>
#include <cstdint>

namespace brindle::archive::codecs {

// An imploded stream opens with two or three Shannon-Fano codes, each sent as a list of bit
// lengths: one for literal bytes (only when bit 2 of the entry's flags is set; otherwise literals
// are 8 plain bits), one for match lengths, one for the high bits of match distances. Then come
// literals and (distance, length) matches into the last 4 KiB of output, or 8 KiB when bit 1 of
// the flags is set. The stream has no end marker: the entry's declared size ends it.
class ImplodeDecoder : public StreamDecoder
{
public:
    ImplodeDecoder(std::uint64_t declared_size, std::uint16_t flags);

    Status decode(const unsigned char*& in, std::size_t& in_left, unsigned char*& out, std::size_t& out_left) override;

private:
    // A Shannon-Fano code as a two-level lookup table, indexed by the next bits of the stream
    // (first bit lowest).
    class Code
    {
    public:
        struct Entry
        {
            std::uint16_t value; // the symbol, or where the sub-table starts when sub_bits > 0
            std::uint8_t length; // the code's length in bits
            std::uint8_t sub_bits; // > 0: a link to a sub-table indexed by this many further bits
        };

        // Assigns the codes for one bit length (1 to 16) per symbol; false when the lengths do
        // not make a complete prefix code (some bit sequence would mean two symbols, or none).
        bool build(const std::uint8_t* lengths, int count);
        // The entry for the code that begins bits. The entry's length may exceed the bits that
        // are really there; only then does the answer depend on the bits above them.
        const Entry& lookup(std::uint64_t bits) const
        {
            const Entry& entry = m_table[bits & root_mask];
            return entry.sub_bits == 0 ? entry
                                       : m_table[entry.value + ((bits >> root_bits) & ((1u << entry.sub_bits) - 1))];
        }

    private:
        static constexpr int root_bits = 9;
        static constexpr std::uint64_t root_mask = (1u << root_bits) - 1;
        // A complete code of 256 symbols of at most 16 bits needs at most 4096 sub-table entries:
        // a sub-table of 2^d entries takes d + 1 symbols at least, 16 entries a symbol at most.
        std::array<Entry, (1u << root_bits) + 4096> m_table{};
    };

    enum class Phase { code_size, code_lengths, data, damaged };

    // The longest token: flag bit, 7 low distance bits, two 16-bit codes and 8 extra length bits.
    static constexpr unsigned max_token_bits = 1 + 7 + 16 + 16 + 8;
    static constexpr unsigned max_match = 3 + 63 + 255;
    // Output is decoded into a buffer behind the farthest distance a match reaches, then copied
    // out; once a batch is out, its last 8 KiB move to the front.
    static constexpr std::size_t history_size = 8192;
    static constexpr std::size_t batch_end = history_size + 32768;
    static constexpr std::size_t copy_overrun = 8; // matches are copied 8 bytes at a time
    static constexpr std::size_t buffer_size = batch_end + max_match + copy_overrun;

    Status read_codes(const unsigned char*& in, std::size_t& in_left);
    // Decodes into the buffer until the batch is full, the declared size is reached or the
    // input runs short.
    void decode_batch(const unsigned char*& in, std::size_t& in_left);
    // Reads one literal or match into the buffer at end, counting it in produced; false, with
    // nothing taken, when the bits held run out first. Unchecked, at least max_token_bits must
    // be held.
    template <bool checked>
    bool decode_token(std::uint64_t& bits, unsigned& held, std::size_t& end, std::uint64_t& produced);

    const std::uint64_t m_declared_size;
    std::uint64_t m_produced = 0; // decoded into the buffer so far
    const bool m_literal_code; // literals are coded, and matches are 3 bytes at least (else 2)
    const unsigned m_low_distance_bits; // distance bits sent plain: 6 for a 4 KiB window, 7 for 8 KiB
    const unsigned m_min_match;

    Phase m_phase = Phase::code_size;
    int m_code_index; // 0 literals, 1 lengths, 2 distances
    unsigned m_code_bytes_left = 0;
    int m_lengths_count = 0;
    std::array<std::uint8_t, 256> m_lengths{};
    Code m_literals;
    Code m_match_lengths;
    Code m_distances;

    std::uint64_t m_bits = 0; // the next bits of the stream, first bit lowest; bits above m_bit_count are
                              // either zero or the ones that follow
    unsigned m_bit_count = 0;

    // The output: [0, history_size) starts as zeros, which matches reaching before the start of
    // the entry copy; decoded bytes run from history_size to m_end, handed out up to m_handed.
    std::array<unsigned char, buffer_size> m_buffer{};
    std::size_t m_end = history_size;
    std::size_t m_handed = history_size;
};

} // namespace brindle::archive::codecs
