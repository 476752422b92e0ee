// The records inside the PPMd variant I model's block, the fixed tables of the model and its
// sub-allocator, and the helpers that read and write them; shared by ppmd8_model.cpp and
// ppmd8_allocator.cpp only.
#pragma once

#include "archive/codecs/ppmd/ppmd8_model.h"

#include <QtGlobal>

#include <algorithm>
#include <cstring>

// The block holds three kinds of 12-byte records, told apart by where they are reached from:
//   context: [0] number of symbols - 1, [1] flags, [2..3] total frequency, [4..7] its states,
//            [8..11] its suffix (the context one symbol shorter); a context of one symbol keeps
//            that state in [2..7] instead
//   state:   6 bytes: [0] symbol, [1] frequency, [2..5] successor (a context, or a position in
//            the text area while the context it leads to is not built yet); two to a unit
//   free block: [0..3] 0xFFFFFFFF, [4..7] next free block of its size, [8..11] its size in units
// Flags: 0x04 the context was rescaled, 0x08 one of its symbols is 0x40 or above, 0x10 the symbol
// that led to it is.

namespace brindle::archive::ppmd8 {

constexpr quint32 unit_size = 12;
constexpr size_t state_size = 6;
constexpr unsigned max_freq = 124;
constexpr unsigned period_bits = 7;
constexpr unsigned interval = 1u << 7;
constexpr unsigned bin_scale = 1u << 14;
constexpr quint32 empty_node = 0xFFFFFFFF;
constexpr quint32 range_top = 1u << 24;
constexpr quint32 range_bottom = 1u << 15;
constexpr unsigned deep_order = 9; // a one-symbol context up to this order survives a cut-off
constexpr int no_symbol = -2; // decoding went on to a shorter context

constexpr uchar escape_after_binary[16] = { 25, 14, 9, 7, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 2 };
constexpr quint16 initial_binary_escape[8] = { 0x3CDD, 0x1F3F, 0x59BF, 0x48F3, 0x64A1, 0x5ABC, 0x6632, 0x6051 };

// Block sizes: 38 classes of 1 to 128 units, and the class that holds a given count of units.
struct Tables
{
    uchar units_of[38] = {};
    uchar index_of[128] = {};
    uchar stats_class[260] = {}; // a count of symbols (or a frequency) grouped for the estimators
    uchar binary_suffix_class[256] = {};

    Tables()
    {
        unsigned step = 1;
        unsigned units = 0;
        for (unsigned i = 0; i < 38; ++i) {
            units += step;
            units_of[i] = uchar(units);
            if (i == 3 || i == 7 || i == 11) {
                ++step;
            }
        }
        for (unsigned n = 1, i = 0; n <= 128; ++n) {
            i += units_of[i] < n;
            index_of[n - 1] = uchar(i);
        }
        for (unsigned i = 0; i < 5; ++i) {
            stats_class[i] = uchar(i);
        }
        for (unsigned i = 5, value = 5, left = 1; i < 260; ++i) {
            stats_class[i] = uchar(value);
            if (--left == 0) {
                left = ++value - 4;
            }
        }
        binary_suffix_class[0] = 0;
        binary_suffix_class[1] = 2;
        std::fill(binary_suffix_class + 2, binary_suffix_class + 11, uchar(4));
        std::fill(binary_suffix_class + 11, binary_suffix_class + 256, uchar(6));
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

inline quint16 load16(const uchar* p)
{
    quint16 v;
    std::memcpy(&v, p, 2);
    return v;
}

inline quint32 load32(const uchar* p)
{
    quint32 v;
    std::memcpy(&v, p, 4);
    return v;
}

inline void store16(uchar* p, unsigned v)
{
    const auto w = quint16(v);
    std::memcpy(p, &w, 2);
}

inline void store32(uchar* p, quint32 v)
{
    std::memcpy(p, &v, 4);
}

// context fields
inline unsigned num_stats(const uchar* c)
{
    return c[0];
}
inline unsigned summ_freq(const uchar* c)
{
    return load16(c + 2);
}
inline quint32 stats_of(const uchar* c)
{
    return load32(c + 4);
}
inline quint32 suffix_of(const uchar* c)
{
    return load32(c + 8);
}
inline uchar* one_state(uchar* c)
{
    return c + 2;
}

// state fields
inline quint32 successor_of(const uchar* s)
{
    return load32(s + 2);
}
inline void set_successor(uchar* s, quint32 v)
{
    store32(s + 2, v);
}

inline void swap_states(uchar* a, uchar* b)
{
    uchar t[state_size];
    std::memcpy(t, a, state_size);
    std::memcpy(a, b, state_size);
    std::memcpy(b, t, state_size);
}

inline uchar high_bit_flag(unsigned symbol)
{
    return symbol >= 0x40 ? 0x08 : 0;
}

// An internal inconsistency: the entry is damaged.
struct ModelBroken
{
};

} // namespace brindle::archive::ppmd8

// Where the model reaches into its block: every offset is checked against the block first.
inline uchar* Ppmd8Model::at(quint32 offset, quint32 bytes) const
{
    if (offset == 0 || offset > m_heap_size - bytes) {
        broken();
    }
    return m_heap.get() + offset;
}

inline uchar* Ppmd8Model::context_at(quint32 offset) const
{
    return at(offset, brindle::archive::ppmd8::unit_size);
}

inline uchar* Ppmd8Model::states_at(quint32 offset, unsigned count) const
{
    return at(offset, count * brindle::archive::ppmd8::state_size);
}
