// The Huffman decoding tables of Deflate64: the entry format the decoder reads, and how they are built.
#include "archive/codecs/deflate64_tables.h"

#include <algorithm>

namespace brindle::archive::codecs {

namespace deflate64 {

    namespace {

        constexpr SymbolPayloads make_payloads()
        {
            SymbolPayloads p;
            for (std::uint32_t s = 0; s < 256; ++s) {
                p.litlen[s] = make_entry(s, 0, kind_literal);
            }
            p.litlen[256] = make_entry(0, 0, kind_end);
            // Lengths 3-10 have no extra bits; then each group of four codes doubles the step.
            for (std::uint32_t i = 0; i < 28; ++i) {
                const std::uint32_t extra = i < 8 ? 0 : i / 4 - 1;
                const std::uint32_t base = i < 8 ? 3 + i : ((4 + (i & 3)) << extra) + 3;
                p.litlen[257 + i] = make_entry(base, extra, 0);
            }
            p.litlen[285] = make_entry(3, 16, 0); // Deflate64: 3 + 16 extra bits, not Deflate's fixed 258
            p.litlen[286] = make_entry(0, 0, kind_invalid);
            p.litlen[287] = make_entry(0, 0, kind_invalid);
            // Distances 1-4 have no extra bits; then each pair of codes doubles the step. Codes 30 and
            // 31 (Deflate64 only) reach 32769 and 49153 with 14 extra bits.
            for (std::uint32_t c = 0; c < 32; ++c) {
                const std::uint32_t extra = c < 4 ? 0 : c / 2 - 1;
                const std::uint32_t base = c < 4 ? 1 + c : ((2 + (c & 1)) << extra) + 1;
                p.distance[c] = make_entry(base, extra, 0);
            }
            for (std::uint32_t s = 0; s < 16; ++s) {
                p.code_length[s] = make_entry(s, 0, 0);
            }
            p.code_length[16] = make_entry(16, 2, 0); // repeat the previous length 3-6 times
            p.code_length[17] = make_entry(17, 3, 0); // 3-10 zeros
            p.code_length[18] = make_entry(18, 7, 0); // 11-138 zeros
            return p;
        }

        unsigned reversed(unsigned code, unsigned length)
        {
            unsigned r = 0;
            for (unsigned i = 0; i < length; ++i) {
                r = r << 1 | ((code >> i) & 1u);
            }
            return r;
        }

    } // namespace

    constinit const SymbolPayloads symbol_payloads = make_payloads();

    bool build_table(const std::uint8_t* lengths, unsigned count, const std::uint32_t* payloads, unsigned primary_bits,
                     std::uint32_t* table)
    {
        std::array<unsigned, 16> per_length{};
        for (unsigned s = 0; s < count; ++s) {
            ++per_length[lengths[s]];
        }
        int open = 1; // codes of the current length still free
        unsigned used = 0;
        unsigned longest = 0;
        for (unsigned length = 1; length < 16; ++length) {
            open = open * 2 - int(per_length[length]);
            if (open < 0) {
                return false;
            }
            used += per_length[length];
            longest = per_length[length] != 0 ? length : longest;
        }
        const unsigned primary_size = 1u << primary_bits;
        if (open != 0) {
            // A complete code fills every entry (sub-tables included); this one leaves some unused.
            if (used != 0 && !(used == 1 && longest == 1)) {
                return false;
            }
            std::fill_n(table, primary_size, kind_invalid | primary_bits);
            if (used == 0) {
                return true;
            }
        }

        // The symbols in code order (by length, then by symbol), with their codes.
        std::array<unsigned, 17> next_slot{};
        for (unsigned length = 1; length < 16; ++length) {
            next_slot[length + 1] = next_slot[length] + per_length[length];
        }
        std::array<std::uint16_t, 288> sorted{};
        for (unsigned s = 0; s < count; ++s) {
            if (lengths[s] != 0) {
                sorted[next_slot[lengths[s]]++] = std::uint16_t(s);
            }
        }
        std::array<std::uint16_t, 288> codes{};
        unsigned code = 0;
        unsigned code_length = lengths[sorted[0]];
        for (unsigned i = 0; i < used; ++i) {
            const unsigned length = lengths[sorted[i]];
            code <<= length - code_length;
            code_length = length;
            codes[i] = std::uint16_t(code++);
        }

        unsigned next_free = primary_size;
        unsigned current_prefix = ~0u;
        unsigned sub_start = 0;
        unsigned sub_bits = 0;
        for (unsigned i = 0; i < used; ++i) {
            const unsigned s = sorted[i];
            const unsigned length = lengths[s];
            const std::uint32_t payload = payloads[s];
            if (length <= primary_bits) {
                for (unsigned at = reversed(codes[i], length); at < primary_size; at += 1u << length) {
                    table[at] = payload | length;
                }
                continue;
            }
            const unsigned prefix = codes[i] >> (length - primary_bits);
            if (prefix != current_prefix) {
                // The codes sharing this prefix follow one another; the last is the longest, and
                // the sub-table is as deep as it needs.
                current_prefix = prefix;
                unsigned last = i;
                while (last + 1 < used
                       && unsigned(codes[last + 1] >> (lengths[sorted[last + 1]] - primary_bits)) == prefix) {
                    ++last;
                }
                sub_bits = lengths[sorted[last]] - primary_bits;
                sub_start = next_free;
                next_free += 1u << sub_bits;
                table[reversed(prefix, primary_bits)] = make_entry(sub_start, sub_bits, kind_subtable) | primary_bits;
            }
            const unsigned rest = length - primary_bits;
            for (unsigned at = reversed(codes[i] & ((1u << rest) - 1), rest); at < (1u << sub_bits); at += 1u << rest) {
                table[sub_start + at] = payload | rest;
            }
        }
        return true;
    }

} // namespace deflate64

} // namespace brindle::archive::codecs
