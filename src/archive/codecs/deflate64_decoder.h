// Deflate64Decoder: the Deflate64 stream of ZIP method 9 (Deflate with a 64 KiB window), piece by piece.
#pragma once

#include "archive/codecs/deflate64_tables.h"
#include "archive/codecs/stream_decoder.h"

#include <array>
#include <cstdint>

namespace brindle::archive::codecs {

// Deflate64 is Deflate with three changes: the window is 64 KiB, length code 285 carries 16 extra
// bits over a base of 3 (instead of standing for 258), and distance codes 30 and 31 reach back to
// 65536. The decoder writes straight into the caller's output and keeps the last 64 KiB it
// produced in a window of its own, so its memory is fixed whatever the entry's size. Every state
// survives between calls: where the input and the output are cut never changes the result.
class Deflate64Decoder : public StreamDecoder
{
public:
    // declared_size: the entry's uncompressed size; a stream that would produce more is damaged.
    explicit Deflate64Decoder(std::uint64_t declared_size);

    Status decode(const unsigned char*& in, std::size_t& in_left, unsigned char*& out, std::size_t& out_left) override;

    static constexpr unsigned window_size = 1u << 16;

private:
    enum class Stage {
        block_header,
        stored_header,
        stored_data,
        table_sizes,
        code_length_lengths,
        code_lengths,
        symbols, // literals and lengths of a Huffman-coded block
        distance, // the distance of the length just read
        match, // a match that did not fit in the output room
        finished,
        damaged,
    };

    // The pointers of one decode call, and the bits taken from the input but not yet used.
    struct Cursor
    {
        const unsigned char* in;
        const unsigned char* in_end;
        unsigned char* out;
        unsigned char* out_begin;
        unsigned char* out_end;
        std::uint64_t bits;
        unsigned bit_count;
    };

    void run(Cursor& c);
    void decode_fast(Cursor& c);
    bool decode_block_header(Cursor& c);
    bool decode_stored_header(Cursor& c);
    bool decode_stored_data(Cursor& c);
    bool decode_table_sizes(Cursor& c);
    bool decode_code_length_lengths(Cursor& c);
    bool decode_code_lengths(Cursor& c);
    bool decode_symbol(Cursor& c);
    bool decode_distance(Cursor& c);
    bool copy_match(Cursor& c);
    void use_fixed_tables();
    bool build_block_tables();
    // Copies n bytes from dist back, from this call's output or the window before it.
    void copy_from_history(Cursor& c, std::size_t n, std::size_t dist) const;
    void keep_in_window(const unsigned char* from, std::size_t n);
    // The output room is used up where a byte must be written: damaged at the declared size,
    // otherwise wait for room. Returns false (no further progress in this call).
    bool out_of_room();
    void end_block();

    static constexpr unsigned litlen_primary_bits = 11;
    static constexpr unsigned distance_primary_bits = 8;
    static constexpr unsigned code_length_primary_bits = 7;
    static constexpr unsigned litlen_table_size = deflate64::table_size(deflate64::litlen_symbols, litlen_primary_bits);
    static constexpr unsigned distance_table_size
        = deflate64::table_size(deflate64::distance_symbols, distance_primary_bits);

    std::uint64_t m_declared_size;
    std::uint64_t m_produced = 0;
    Stage m_stage = Stage::block_header;
    bool m_final_block = false;
    bool m_fixed_tables = false; // the tables hold the fixed code of block type 1
    bool m_room_is_declared_end = false; // this call's output room ends at the declared size

    std::uint64_t m_bits = 0; // input bits not used yet, the next one lowest
    unsigned m_bit_count = 0;

    unsigned m_stored_left = 0;
    unsigned m_litlen_count = 0;
    unsigned m_distance_count = 0;
    unsigned m_code_length_count = 0;
    unsigned m_lengths_read = 0;
    unsigned m_match_length = 0;
    unsigned m_match_distance = 0;

    unsigned m_window_end = 0; // where the next byte goes in m_window
    unsigned m_window_filled = 0; // bytes of history in m_window, at most window_size

    std::array<std::uint8_t, deflate64::litlen_symbols + deflate64::distance_symbols> m_lengths{};
    std::array<std::uint32_t, 1u << code_length_primary_bits> m_code_length_table{};
    std::array<std::uint32_t, litlen_table_size> m_litlen_table{};
    std::array<std::uint32_t, distance_table_size> m_distance_table{};
    std::array<unsigned char, window_size> m_window{};
};

} // namespace brindle::archive::codecs
