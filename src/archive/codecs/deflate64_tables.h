// The Huffman decoding tables of Deflate64: the entry format the decoder reads, and how they are built.
#pragma once

#include <array>
#include <cstdint>

namespace brindle::archive::codecs {

namespace deflate64 {

    // A table entry, one 32-bit word. Bits 0-4: the bits of the code at this table level; bits 5-9:
    // the extra bits that follow the code (for a sub-table pointer: the sub-table's index bits);
    // bits 10-13: the kind; bits 16-31: the value (literal byte, base length or distance,
    // code-length symbol, or the sub-table's first index). Lengths and distances have no kind bit.
    inline constexpr std::uint32_t kind_literal = 1u << 10;
    inline constexpr std::uint32_t kind_subtable = 1u << 11;
    inline constexpr std::uint32_t kind_end = 1u << 12; // end of block
    inline constexpr std::uint32_t kind_invalid = 1u << 13; // no code, or a symbol the format does not use

    constexpr std::uint32_t make_entry(std::uint32_t value, std::uint32_t extra, std::uint32_t kind)
    {
        return value << 16 | extra << 5 | kind;
    }

    constexpr unsigned code_bits(std::uint32_t entry)
    {
        return entry & 31u;
    }

    constexpr unsigned extra_bits(std::uint32_t entry)
    {
        return (entry >> 5) & 31u;
    }

    constexpr unsigned value_of(std::uint32_t entry)
    {
        return entry >> 16;
    }

    inline constexpr unsigned litlen_symbols = 288; // 286 and 287 have codes in the fixed code only
    inline constexpr unsigned distance_symbols = 32; // 30 and 31 are Deflate64's own
    inline constexpr unsigned code_length_symbols = 19;

    // Entries a table may need: the primary table, then at most one sub-table (of at most
    // 2^(15 - primary bits) entries) per code longer than the primary bits.
    constexpr unsigned table_size(unsigned symbols, unsigned primary_bits)
    {
        return (1u << primary_bits) + symbols * (1u << (15 - primary_bits));
    }

    // What each symbol of the three alphabets stands for: its entry without the code length.
    struct SymbolPayloads
    {
        std::array<std::uint32_t, litlen_symbols> litlen{};
        std::array<std::uint32_t, distance_symbols> distance{};
        std::array<std::uint32_t, code_length_symbols> code_length{};
    };

    extern const SymbolPayloads symbol_payloads;

    // Fills table (table_size(count, primary_bits) entries) for the canonical Huffman code with the
    // given code lengths (0: symbol unused): a primary table indexed by the next primary_bits input
    // bits (codes are sent first bit first, so the index is the code reversed), then one sub-table
    // per primary index that starts longer codes. Entries no code reaches are invalid; an empty code
    // gives a table of invalid entries. False for an over-subscribed code, or an incomplete one
    // other than a single one-bit code (the format allows that for a block with one distance).
    bool build_table(const std::uint8_t* lengths, unsigned count, const std::uint32_t* payloads, unsigned primary_bits,
                     std::uint32_t* table);

} // namespace deflate64

} // namespace brindle::archive::codecs
