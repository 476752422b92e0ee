// The records inside the PPMd variant I model's block, the fixed tables of the model and its
// allocator, and the helpers that read and write them; shared by ppmd8_model.cpp and
// ppmd8_allocator.cpp only.
#pragma once

#include "archive/codecs/ppmd/ppmd8_allocator.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace brindle::archive::codecs {

// The block holds three kinds of 12-byte records, told apart by where they are reached from:
//   context: [0] number of symbols - 1, [1] flags, [2..3] total frequency, [4..7] its states,
//            [8..11] its suffix (the context one symbol shorter); a context of one symbol keeps
//            that state in [2..7] instead
//   state:   6 bytes: [0] symbol, [1] frequency, [2..5] successor (a context, or a position in
//            the text area while the context it leads to is not built yet); two to a unit
//   free block: [0..3] 0xFFFFFFFF, [4..7] next free block of its size, [8..11] its size in units
// Flags: 0x04 the context was rescaled, 0x08 one of its symbols is 0x40 or above, 0x10 the symbol
// that led to it is.

namespace ppmd8 {

    constexpr std::uint32_t unit_size = 12;
    constexpr std::size_t state_size = 6;
    constexpr unsigned max_freq = 124;
    constexpr unsigned period_bits = 7;
    constexpr unsigned interval = 1u << 7;
    constexpr unsigned bin_scale = 1u << 14;
    constexpr std::uint32_t empty_node = 0xFFFFFFFF;
    constexpr std::uint32_t range_top = 1u << 24;
    constexpr std::uint32_t range_bottom = 1u << 15;
    constexpr unsigned deep_order = 9; // a one-symbol context up to this order survives a cut-off
    constexpr int no_symbol = -2; // decoding went on to a shorter context

    constexpr unsigned char escape_after_binary[16] = { 25, 14, 9, 7, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 2 };
    constexpr std::uint16_t initial_binary_escape[8]
        = { 0x3CDD, 0x1F3F, 0x59BF, 0x48F3, 0x64A1, 0x5ABC, 0x6632, 0x6051 };

    // Block sizes: 38 classes of 1 to 128 units, and the class that holds a given count of units.
    struct Tables
    {
        unsigned char units_of[38] = {};
        unsigned char index_of[128] = {};
        unsigned char stats_class[260] = {}; // a count of symbols (or a frequency) grouped for the estimators
        unsigned char binary_suffix_class[256] = {};

        Tables()
        {
            unsigned step = 1;
            unsigned units = 0;
            for (unsigned i = 0; i < 38; ++i) {
                units += step;
                units_of[i] = std::uint8_t(units);
                if (i == 3 || i == 7 || i == 11) {
                    ++step;
                }
            }
            for (unsigned n = 1, i = 0; n <= 128; ++n) {
                i += units_of[i] < n;
                index_of[n - 1] = std::uint8_t(i);
            }
            for (unsigned i = 0; i < 5; ++i) {
                stats_class[i] = std::uint8_t(i);
            }
            for (unsigned i = 5, value = 5, left = 1; i < 260; ++i) {
                stats_class[i] = std::uint8_t(value);
                if (--left == 0) {
                    left = ++value - 4;
                }
            }
            binary_suffix_class[0] = 0;
            binary_suffix_class[1] = 2;
            std::fill(binary_suffix_class + 2, binary_suffix_class + 11, std::uint8_t(4));
            std::fill(binary_suffix_class + 11, binary_suffix_class + 256, std::uint8_t(6));
        }
    };

    inline const Tables tables;

    inline unsigned units_of(unsigned index)
    {
        return tables.units_of[index];
    }

    // The class of the smallest block holding `units` (1 to 128).
    inline unsigned index_of(unsigned units)
    {
        return tables.index_of[units - 1];
    }

    inline std::uint16_t load16(const unsigned char* p)
    {
        std::uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }

    inline std::uint32_t load32(const unsigned char* p)
    {
        std::uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }

    inline void store16(unsigned char* p, unsigned v)
    {
        const auto w = std::uint16_t(v);
        std::memcpy(p, &w, 2);
    }

    inline void store32(unsigned char* p, std::uint32_t v)
    {
        std::memcpy(p, &v, 4);
    }

    // context fields
    inline unsigned num_stats(const unsigned char* c)
    {
        return c[0];
    }
    inline unsigned summ_freq(const unsigned char* c)
    {
        return load16(c + 2);
    }
    inline std::uint32_t stats_of(const unsigned char* c)
    {
        return load32(c + 4);
    }
    inline std::uint32_t suffix_of(const unsigned char* c)
    {
        return load32(c + 8);
    }
    inline unsigned char* one_state(unsigned char* c)
    {
        return c + 2;
    }

    // state fields
    inline std::uint32_t successor_of(const unsigned char* s)
    {
        return load32(s + 2);
    }
    inline void set_successor(unsigned char* s, std::uint32_t v)
    {
        store32(s + 2, v);
    }

    inline void swap_states(unsigned char* a, unsigned char* b)
    {
        unsigned char t[state_size];
        std::memcpy(t, a, state_size);
        std::memcpy(a, b, state_size);
        std::memcpy(b, t, state_size);
    }

    inline unsigned char high_bit_flag(unsigned symbol)
    {
        return symbol >= 0x40 ? 0x08 : 0;
    }

    // An internal inconsistency: the entry is damaged.
    struct ModelBroken
    {
    };

} // namespace ppmd8

// Where the model reaches into its block: every offset is checked against the block first.
inline unsigned char* Ppmd8Allocator::at(std::uint32_t offset, std::uint32_t bytes) const
{
    if (offset == 0 || offset > m_heap_size - bytes) {
        broken();
    }
    return m_heap.get() + offset;
}

inline void Ppmd8Allocator::append_text(unsigned char symbol)
{
    *at(m_text, 1) = symbol;
    ++m_text;
}

} // namespace brindle::archive::codecs
