// Deflate64Decoder: the Deflate64 stream of ZIP method 9 (Deflate with a 64 KiB window), piece by piece.
#include "archive/codecs/deflate64_decoder.h"

#include "archive/codecs/little_endian.h"

#include <algorithm>
#include <cstring>

namespace brindle::archive::codecs {

using deflate64::build_table;
using deflate64::code_bits;
using deflate64::distance_symbols;
using deflate64::extra_bits;
using deflate64::kind_end;
using deflate64::kind_invalid;
using deflate64::kind_literal;
using deflate64::kind_subtable;
using deflate64::litlen_symbols;
using deflate64::symbol_payloads;
using deflate64::value_of;

namespace {

    constexpr std::uint64_t low_bits(std::uint64_t bits, unsigned n)
    {
        return bits & ((std::uint64_t(1) << n) - 1);
    }

    // The order in which a dynamic block sends the code lengths of the code-length alphabet.
    constexpr std::uint8_t code_length_order[19] = { 16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15 };

    // The entry for the next code in table and the bits it takes with its extra bits; false when
    // the bits at hand do not hold them all yet.
    bool peek(const std::uint32_t* table, unsigned primary_bits, std::uint64_t bits, unsigned bit_count,
              std::uint32_t& entry, unsigned& used)
    {
        std::uint32_t e = table[low_bits(bits, primary_bits)];
        used = 0;
        if ((e & kind_subtable) != 0) {
            used = primary_bits;
            e = table[value_of(e) + low_bits(bits >> primary_bits, extra_bits(e))];
        }
        used += code_bits(e) + extra_bits(e);
        entry = e;
        return used <= bit_count;
    }

    // The extra bits that follow the code of entry, which with them takes `used` bits.
    unsigned extra_value(std::uint64_t bits, std::uint32_t entry, unsigned used)
    {
        return unsigned(low_bits(bits >> (used - extra_bits(entry)), extra_bits(entry)));
    }

    // Takes input a byte at a time until the bit buffer holds at least 56 bits or the input ends.
    void fill_bytewise(const unsigned char*& in, const unsigned char* in_end, std::uint64_t& bits, unsigned& bit_count)
    {
        while (bit_count < 56 && in != in_end) {
            bits |= std::uint64_t(*in++) << bit_count;
            bit_count += 8;
        }
    }

    // Tops the bit buffer up to 56-63 bits with one 8-byte load; at least 8 bytes must be readable.
    // The bits above the count may hold the next input bits again: each load puts the same bits
    // there, so OR-ing them in is harmless.
    inline void fill_wordwise(const unsigned char*& in, std::uint64_t& bits, unsigned& bit_count)
    {
        bits |= load_le<std::uint64_t>(in) << bit_count;
        in += (63 - bit_count) >> 3;
        bit_count |= 56;
    }

} // namespace

Deflate64Decoder::Deflate64Decoder(std::uint64_t declared_size)
    : m_declared_size(declared_size)
{
}

StreamDecoder::Status Deflate64Decoder::decode(const unsigned char*& in, std::size_t& in_left, unsigned char*& out,
                                               std::size_t& out_left)
{
    if (m_stage == Stage::finished) {
        return Status::finished;
    }
    if (m_stage == Stage::damaged) {
        return Status::damaged;
    }
    // Output beyond the declared size is never written: the room ends there, and a stream that
    // wants to go on is damaged.
    const std::uint64_t allowed = m_declared_size - m_produced;
    m_room_is_declared_end = allowed <= out_left;
    const std::size_t room = m_room_is_declared_end ? std::size_t(allowed) : out_left;
    Cursor c{ in, in + in_left, out, out, out + room, m_bits, m_bit_count };
    run(c);
    const auto produced = std::size_t(c.out - out);
    keep_in_window(out, produced);
    m_produced += produced;
    m_bits = low_bits(c.bits, c.bit_count);
    m_bit_count = c.bit_count;
    in_left -= std::size_t(c.in - in);
    in = c.in;
    out = c.out;
    out_left -= produced;
    switch (m_stage) {
    case Stage::finished:
        return Status::finished;
    case Stage::damaged:
        return Status::damaged;
    default:
        return Status::more;
    }
}

void Deflate64Decoder::run(Cursor& c)
{
    for (;;) {
        bool progress = false;
        switch (m_stage) {
        case Stage::block_header:
            progress = decode_block_header(c);
            break;
        case Stage::stored_header:
            progress = decode_stored_header(c);
            break;
        case Stage::stored_data:
            progress = decode_stored_data(c);
            break;
        case Stage::table_sizes:
            progress = decode_table_sizes(c);
            break;
        case Stage::code_length_lengths:
            progress = decode_code_length_lengths(c);
            break;
        case Stage::code_lengths:
            progress = decode_code_lengths(c);
            break;
        case Stage::symbols:
            decode_fast(c);
            progress = m_stage != Stage::symbols || decode_symbol(c);
            break;
        case Stage::distance:
            progress = decode_distance(c);
            break;
        case Stage::match:
            progress = copy_match(c);
            break;
        case Stage::finished:
        case Stage::damaged:
            return;
        }
        if (!progress) {
            return;
        }
    }
}

bool Deflate64Decoder::out_of_room()
{
    if (m_room_is_declared_end) {
        m_stage = Stage::damaged; // more output than the entry declares
    }
    return false;
}

void Deflate64Decoder::end_block()
{
    m_stage = m_final_block ? Stage::finished : Stage::block_header;
}

bool Deflate64Decoder::decode_block_header(Cursor& c)
{
    fill_bytewise(c.in, c.in_end, c.bits, c.bit_count);
    if (c.bit_count < 3) {
        return false;
    }
    m_final_block = (c.bits & 1) != 0;
    const auto type = unsigned((c.bits >> 1) & 3);
    c.bits >>= 3;
    c.bit_count -= 3;
    switch (type) {
    case 0:
        m_stage = Stage::stored_header;
        break;
    case 1:
        use_fixed_tables();
        m_stage = Stage::symbols;
        break;
    case 2:
        m_stage = Stage::table_sizes;
        break;
    default:
        m_stage = Stage::damaged;
        return false;
    }
    return true;
}

bool Deflate64Decoder::decode_stored_header(Cursor& c)
{
    // The length and its complement start at the next byte boundary.
    const unsigned skip = c.bit_count & 7;
    c.bits >>= skip;
    c.bit_count -= skip;
    fill_bytewise(c.in, c.in_end, c.bits, c.bit_count);
    if (c.bit_count < 32) {
        return false;
    }
    const auto length = unsigned(c.bits & 0xFFFF);
    const auto complement = unsigned((c.bits >> 16) & 0xFFFF);
    if ((length ^ complement) != 0xFFFF) {
        m_stage = Stage::damaged;
        return false;
    }
    c.bits >>= 32;
    c.bit_count -= 32;
    m_stored_left = length;
    m_stage = Stage::stored_data;
    return true;
}

bool Deflate64Decoder::decode_stored_data(Cursor& c)
{
    while (m_stored_left > 0) {
        if (c.out == c.out_end) {
            return out_of_room();
        }
        if (c.bit_count >= 8) {
            // Whole bytes already taken into the bit buffer come first.
            *c.out++ = std::uint8_t(c.bits);
            c.bits >>= 8;
            c.bit_count -= 8;
            --m_stored_left;
            continue;
        }
        c.bits = 0; // the buffer is empty; what lies above its count is skipped over below
        const std::size_t n
            = std::min({ std::size_t(m_stored_left), std::size_t(c.in_end - c.in), std::size_t(c.out_end - c.out) });
        if (n == 0) {
            return false;
        }
        std::memcpy(c.out, c.in, n);
        c.in += n;
        c.out += n;
        m_stored_left -= unsigned(n);
    }
    end_block();
    return true;
}

bool Deflate64Decoder::decode_table_sizes(Cursor& c)
{
    fill_bytewise(c.in, c.in_end, c.bits, c.bit_count);
    if (c.bit_count < 14) {
        return false;
    }
    m_litlen_count = 257 + unsigned(c.bits & 31);
    m_distance_count = 1 + unsigned((c.bits >> 5) & 31);
    m_code_length_count = 4 + unsigned((c.bits >> 10) & 15);
    c.bits >>= 14;
    c.bit_count -= 14;
    if (m_litlen_count > 286) {
        m_stage = Stage::damaged;
        return false;
    }
    m_lengths.fill(0);
    m_lengths_read = 0;
    m_stage = Stage::code_length_lengths;
    return true;
}

bool Deflate64Decoder::decode_code_length_lengths(Cursor& c)
{
    while (m_lengths_read < m_code_length_count) {
        fill_bytewise(c.in, c.in_end, c.bits, c.bit_count);
        if (c.bit_count < 3) {
            return false;
        }
        m_lengths[code_length_order[m_lengths_read++]] = std::uint8_t(c.bits & 7);
        c.bits >>= 3;
        c.bit_count -= 3;
    }
    if (!build_table(m_lengths.data(), 19, symbol_payloads.code_length.data(), code_length_primary_bits,
                     m_code_length_table.data())) {
        m_stage = Stage::damaged;
        return false;
    }
    m_lengths.fill(0);
    m_lengths_read = 0;
    m_stage = Stage::code_lengths;
    return true;
}

bool Deflate64Decoder::decode_code_lengths(Cursor& c)
{
    // One sequence of lengths for both codes: a repeat may run from the last literal/length
    // code into the distance codes.
    const unsigned total = m_litlen_count + m_distance_count;
    while (m_lengths_read < total) {
        fill_bytewise(c.in, c.in_end, c.bits, c.bit_count);
        std::uint32_t entry = 0;
        unsigned used = 0;
        if (!peek(m_code_length_table.data(), code_length_primary_bits, c.bits, c.bit_count, entry, used)) {
            return false;
        }
        if ((entry & kind_invalid) != 0) {
            m_stage = Stage::damaged;
            return false;
        }
        const unsigned symbol = value_of(entry);
        const unsigned extra = extra_value(c.bits, entry, used);
        std::uint8_t length = 0;
        unsigned repeat = 1;
        if (symbol < 16) {
            length = std::uint8_t(symbol);
        } else if (symbol == 16) {
            if (m_lengths_read == 0) {
                m_stage = Stage::damaged; // nothing to repeat
                return false;
            }
            length = m_lengths[m_lengths_read - 1];
            repeat = 3 + extra;
        } else {
            repeat = (symbol == 17 ? 3 : 11) + extra;
        }
        if (repeat > total - m_lengths_read) {
            m_stage = Stage::damaged;
            return false;
        }
        c.bits >>= used;
        c.bit_count -= used;
        std::fill_n(m_lengths.begin() + m_lengths_read, repeat, length);
        m_lengths_read += repeat;
    }
    if (m_lengths[256] == 0 || !build_block_tables()) {
        m_stage = Stage::damaged; // a block needs its end code; the codes must be sound
        return false;
    }
    m_fixed_tables = false;
    m_stage = Stage::symbols;
    return true;
}

bool Deflate64Decoder::build_block_tables()
{
    return build_table(m_lengths.data(), m_litlen_count, symbol_payloads.litlen.data(), litlen_primary_bits,
                       m_litlen_table.data())
        && build_table(m_lengths.data() + m_litlen_count, m_distance_count, symbol_payloads.distance.data(),
                       distance_primary_bits, m_distance_table.data());
}

void Deflate64Decoder::use_fixed_tables()
{
    if (m_fixed_tables) {
        return; // still there from the last block
    }
    std::array<std::uint8_t, litlen_symbols + distance_symbols> lengths{};
    std::fill_n(lengths.begin(), 144, 8);
    std::fill_n(lengths.begin() + 144, 112, 9);
    std::fill_n(lengths.begin() + 256, 24, 7);
    std::fill_n(lengths.begin() + 280, 8, 8);
    std::fill_n(lengths.begin() + litlen_symbols, distance_symbols, 5);
    build_table(lengths.data(), litlen_symbols, symbol_payloads.litlen.data(), litlen_primary_bits,
                m_litlen_table.data());
    build_table(lengths.data() + litlen_symbols, distance_symbols, symbol_payloads.distance.data(),
                distance_primary_bits, m_distance_table.data());
    m_fixed_tables = true;
}

bool Deflate64Decoder::decode_symbol(Cursor& c)
{
    fill_bytewise(c.in, c.in_end, c.bits, c.bit_count);
    std::uint32_t entry = 0;
    unsigned used = 0;
    if (!peek(m_litlen_table.data(), litlen_primary_bits, c.bits, c.bit_count, entry, used)) {
        return false;
    }
    if ((entry & kind_literal) != 0) {
        if (c.out == c.out_end) {
            return out_of_room();
        }
        *c.out++ = std::uint8_t(value_of(entry));
    } else if ((entry & kind_end) != 0) {
        end_block();
    } else if ((entry & kind_invalid) != 0) {
        m_stage = Stage::damaged;
        return false;
    } else {
        m_match_length = value_of(entry) + extra_value(c.bits, entry, used);
        m_stage = Stage::distance;
    }
    c.bits >>= used;
    c.bit_count -= used;
    return true;
}

bool Deflate64Decoder::decode_distance(Cursor& c)
{
    fill_bytewise(c.in, c.in_end, c.bits, c.bit_count);
    std::uint32_t entry = 0;
    unsigned used = 0;
    if (!peek(m_distance_table.data(), distance_primary_bits, c.bits, c.bit_count, entry, used)) {
        return false;
    }
    const unsigned distance = value_of(entry) + extra_value(c.bits, entry, used);
    if ((entry & kind_invalid) != 0 || distance > std::size_t(c.out - c.out_begin) + m_window_filled) {
        m_stage = Stage::damaged; // no such code, or reaching back before the start
        return false;
    }
    c.bits >>= used;
    c.bit_count -= used;
    m_match_distance = distance;
    m_stage = Stage::match;
    return true;
}

bool Deflate64Decoder::copy_match(Cursor& c)
{
    if (c.out == c.out_end) {
        return out_of_room();
    }
    const std::size_t n = std::min(std::size_t(m_match_length), std::size_t(c.out_end - c.out));
    copy_from_history(c, n, m_match_distance);
    m_match_length -= unsigned(n);
    if (m_match_length == 0) {
        m_stage = Stage::symbols;
    }
    return true;
}

void Deflate64Decoder::copy_from_history(Cursor& c, std::size_t n, std::size_t dist) const
{
    while (n > 0) {
        const auto produced = std::size_t(c.out - c.out_begin);
        if (dist > produced) {
            // Before this call's output: in the window.
            const std::size_t back = dist - produced;
            const std::size_t at = (m_window_end + window_size - back) & (window_size - 1);
            const std::size_t take = std::min({ n, back, window_size - at });
            std::memcpy(c.out, m_window.data() + at, take);
            c.out += take;
            n -= take;
            continue;
        }
        const unsigned char* from = c.out - dist;
        if (dist >= n) {
            std::memcpy(c.out, from, n);
        } else {
            for (std::size_t i = 0; i < n; ++i) {
                c.out[i] = from[i]; // overlapping: the copy repeats the last dist bytes
            }
        }
        c.out += n;
        n = 0;
    }
}

void Deflate64Decoder::keep_in_window(const unsigned char* from, std::size_t n)
{
    if (n == 0) {
        return; // from may be null then
    }
    if (n >= window_size) {
        std::memcpy(m_window.data(), from + n - window_size, window_size);
        m_window_end = 0;
        m_window_filled = window_size;
        return;
    }
    const std::size_t first = std::min(n, std::size_t(window_size - m_window_end));
    std::memcpy(m_window.data() + m_window_end, from, first);
    std::memcpy(m_window.data(), from + first, n - first);
    m_window_end = unsigned((m_window_end + n) & (window_size - 1));
    m_window_filled = unsigned(std::min(std::size_t(window_size), m_window_filled + n));
}

// The hot loop: whole symbols while at least 16 input bytes (two 8-byte loads) and some output
// room are left, on local copies of the cursor that the compiler keeps in registers. It stops
// at the end of the block, at damage, and at a match that does not fit (left to copy_match).
void Deflate64Decoder::decode_fast(Cursor& c)
{
    const unsigned char* in = c.in;
    unsigned char* out = c.out;
    std::uint64_t bits = c.bits;
    unsigned bit_count = c.bit_count;
    const std::uint32_t* const litlen_table = m_litlen_table.data();
    const std::uint32_t* const distance_table = m_distance_table.data();
    constexpr std::uint64_t litlen_mask = (1u << litlen_primary_bits) - 1;
    constexpr std::uint64_t distance_mask = (1u << distance_primary_bits) - 1;

    // The entry of the next literal/length code; a sub-table's primary bits are used up.
    const auto next_litlen = [&]() {
        const std::uint32_t entry = litlen_table[bits & litlen_mask];
        if ((entry & kind_subtable) == 0) {
            return entry;
        }
        bits >>= litlen_primary_bits;
        bit_count -= litlen_primary_bits;
        return litlen_table[value_of(entry) + low_bits(bits, extra_bits(entry))];
    };

    while (std::size_t(c.in_end - in) >= 16 && out != c.out_end) {
        fill_wordwise(in, bits, bit_count);
        std::uint32_t entry = next_litlen();
        if ((entry & kind_literal) != 0) {
            // Literals come in runs: a second code fits in the bits left (at least 41 of 56).
            bits >>= code_bits(entry);
            bit_count -= code_bits(entry);
            *out++ = std::uint8_t(value_of(entry));
            if (out == c.out_end) {
                break;
            }
            entry = next_litlen();
            if ((entry & kind_literal) != 0) {
                bits >>= code_bits(entry);
                bit_count -= code_bits(entry);
                *out++ = std::uint8_t(value_of(entry));
                continue;
            }
        }
        // At least 41 bits were at hand before this code (30 after a sub-table's primary bits):
        // enough for any length with its extra bits.
        if ((entry & (kind_end | kind_invalid)) != 0) {
            if ((entry & kind_invalid) != 0) {
                m_stage = Stage::damaged;
                break;
            }
            bits >>= code_bits(entry);
            bit_count -= code_bits(entry);
            end_block();
            break;
        }
        const unsigned length = value_of(entry) + unsigned(low_bits(bits >> code_bits(entry), extra_bits(entry)));
        unsigned used = code_bits(entry) + extra_bits(entry);
        bits >>= used;
        bit_count -= used;

        fill_wordwise(in, bits, bit_count);
        entry = distance_table[bits & distance_mask];
        if ((entry & kind_subtable) != 0) {
            bits >>= distance_primary_bits;
            bit_count -= distance_primary_bits;
            entry = distance_table[value_of(entry) + low_bits(bits, extra_bits(entry))];
        }
        if ((entry & kind_invalid) != 0) {
            m_stage = Stage::damaged;
            break;
        }
        const unsigned distance = value_of(entry) + unsigned(low_bits(bits >> code_bits(entry), extra_bits(entry)));
        used = code_bits(entry) + extra_bits(entry);
        bits >>= used;
        bit_count -= used;

        const auto produced = std::size_t(out - c.out_begin);
        const auto room = std::size_t(c.out_end - out);
        if (distance > produced || length + 16 > room) {
            if (distance > produced + m_window_filled) {
                m_stage = Stage::damaged; // reaching back before the start
                break;
            }
            if (length > room) {
                // Up to the end of the room, and the rest in the next call.
                m_match_length = length;
                m_match_distance = distance;
                m_stage = Stage::match;
                break;
            }
            // From the window before this call's output, or close to the end of the room.
            c.out = out;
            copy_from_history(c, length, distance);
            out = c.out;
            continue;
        }
        // A match inside this call's output with room to spare: 16 or 8 bytes at a time, writing
        // up to 15 bytes past its end (overwritten by what follows, and inside the room).
        unsigned char* to = out;
        unsigned char* const end = out + length;
        if (distance >= 16) {
            const unsigned char* from = out - distance;
            do {
                std::memcpy(to, from, 16);
                to += 16;
                from += 16;
            } while (to < end);
        } else if (distance >= 8) {
            const unsigned char* from = out - distance;
            do {
                std::memcpy(to, from, 8);
                to += 8;
                from += 8;
            } while (to < end);
        } else if (distance == 1) {
            const std::uint64_t repeated = std::uint64_t(out[-1]) * 0x0101010101010101ull;
            do {
                std::memcpy(to, &repeated, 8);
                to += 8;
            } while (to < end);
        } else {
            // A period of 2-7 bytes: byte by byte until the pattern has repeated far enough that
            // a multiple of the period of at least 8 can be copied 8 bytes at a time.
            static constexpr unsigned multiple_of_at_least_8[8] = { 0, 8, 8, 9, 8, 10, 12, 14 };
            const unsigned step = multiple_of_at_least_8[distance];
            unsigned char* const whole_steps = out + (step - distance);
            for (; to < end && to < whole_steps; ++to) {
                *to = *(to - distance);
            }
            for (; to < end; to += 8) {
                std::memcpy(to, to - step, 8);
            }
        }
        out = end;
    }
    c.in = in;
    c.out = out;
    c.bits = bits;
    c.bit_count = bit_count;
}

} // namespace brindle::archive::codecs
