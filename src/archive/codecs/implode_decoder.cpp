// ImplodeDecoder: the Implode stream (method 6) of old PKZIP entries, decoded piece by piece.
#include "archive/codecs/implode_decoder.h"

#include "archive/codecs/little_endian.h"

#include <algorithm>
#include <cstring>

namespace brindle::archive::codecs {

namespace {

    constexpr int literal_symbols = 256;
    constexpr int length_or_distance_symbols = 64;
    constexpr unsigned max_code_length = 16;
    // Length symbol 63 is followed by 8 plain bits that add to the length.
    constexpr unsigned long_length_symbol = 63;

    unsigned reversed(unsigned code, unsigned length)
    {
        unsigned result = 0;
        for (unsigned i = 0; i < length; ++i) {
            result = result << 1 | ((code >> i) & 1);
        }
        return result;
    }

} // namespace

bool ImplodeDecoder::Code::build(const std::uint8_t* lengths, int count)
{
    // Complete: the code spaces of all symbols add up to exactly the whole of 16 bits.
    std::uint32_t space = 0;
    int symbols_of_length[max_code_length + 1] = {};
    for (int s = 0; s < count; ++s) {
        if (lengths[s] < 1 || lengths[s] > max_code_length) {
            return false;
        }
        space += 1u << (max_code_length - lengths[s]);
        ++symbols_of_length[lengths[s]];
    }
    if (space != 1u << max_code_length) {
        return false;
    }

    // The symbols ordered by length, shortest first, keeping their order within a length. Codes
    // are handed out from the end of that order: the last symbol gets code 0 (in 16 bits, first
    // bit highest) and each one before it the code after it plus that code's share of the
    // space, so the longest codes come lowest.
    int first_of_length[max_code_length + 2] = {};
    for (unsigned length = 1; length <= max_code_length; ++length) {
        first_of_length[length + 1] = first_of_length[length] + symbols_of_length[length];
    }
    std::array<std::uint16_t, 256> by_length{};
    for (int s = 0; s < count; ++s) {
        by_length[std::size_t(first_of_length[lengths[s]]++)] = std::uint16_t(s);
    }
    std::array<std::uint16_t, 256> codes{};
    std::uint32_t code = 0;
    std::uint32_t step = 0;
    unsigned last_length = 0;
    for (int i = count - 1; i >= 0; --i) {
        const std::uint16_t s = by_length[std::size_t(i)];
        code += step;
        if (lengths[s] != last_length) {
            last_length = lengths[s];
            step = 1u << (max_code_length - last_length);
        }
        // The stream sends a code's first bit first, and bits are read lowest first, so the
        // table is indexed by the code reversed.
        codes[s] = std::uint16_t(reversed(code >> (max_code_length - lengths[s]), lengths[s]));
    }

    // Codes longer than the root index share a sub-table per root prefix, as wide as the longest
    // code among them needs.
    std::array<std::uint8_t, 1u << root_bits> longest{};
    for (int s = 0; s < count; ++s) {
        if (lengths[s] > root_bits) {
            std::uint8_t& l = longest[codes[s] & root_mask];
            l = std::max(l, lengths[s]);
        }
    }
    std::size_t next_sub_table = 1u << root_bits;
    for (unsigned prefix = 0; prefix < longest.size(); ++prefix) {
        if (longest[prefix] != 0) {
            const unsigned sub_bits = longest[prefix] - root_bits;
            if (next_sub_table + (std::size_t(1) << sub_bits) > m_table.size()) {
                return false; // cannot happen for a complete code; kept as a guard
            }
            m_table[prefix] = Entry{ std::uint16_t(next_sub_table), 0, std::uint8_t(sub_bits) };
            next_sub_table += std::size_t(1) << sub_bits;
        }
    }
    for (int s = 0; s < count; ++s) {
        const unsigned length = lengths[s];
        if (length <= root_bits) {
            for (unsigned i = codes[s]; i < (1u << root_bits); i += 1u << length) {
                m_table[i] = Entry{ std::uint16_t(s), std::uint8_t(length), 0 };
            }
        } else {
            const Entry link = m_table[codes[s] & root_mask];
            const unsigned rest_bits = length - root_bits;
            for (unsigned i = codes[s] >> root_bits; i < (1u << link.sub_bits); i += 1u << rest_bits) {
                m_table[link.value + i] = Entry{ std::uint16_t(s), std::uint8_t(length), 0 };
            }
        }
    }
    return true;
}

ImplodeDecoder::ImplodeDecoder(std::uint64_t declared_size, std::uint16_t flags)
    : m_declared_size(declared_size)
    , m_literal_code((flags & 4) != 0)
    , m_low_distance_bits((flags & 2) != 0 ? 7 : 6)
    , m_min_match(m_literal_code ? 3 : 2)
    , m_code_index(m_literal_code ? 0 : 1)
{
}

StreamDecoder::Status ImplodeDecoder::read_codes(const unsigned char*& in, std::size_t& in_left)
{
    // Each code: a byte holding how many bytes follow, less one; then bytes that each give a run
    // of symbols of one bit length, as (symbols - 1) << 4 | (length - 1). The codes are
    // byte-aligned at the start of the stream, so they are read by the byte.
    while (m_phase != Phase::data) {
        if (in_left == 0) {
            return Status::more;
        }
        const unsigned char byte = *in++;
        --in_left;
        if (m_phase == Phase::code_size) {
            m_code_bytes_left = byte + 1u;
            m_lengths_count = 0;
            m_phase = Phase::code_lengths;
            continue;
        }
        const int symbols = m_code_index == 0 ? literal_symbols : length_or_distance_symbols;
        const int run = (byte >> 4) + 1;
        if (m_lengths_count + run > symbols) {
            m_phase = Phase::damaged;
            return Status::damaged;
        }
        std::fill_n(m_lengths.begin() + m_lengths_count, run, std::uint8_t((byte & 15) + 1));
        m_lengths_count += run;
        if (--m_code_bytes_left > 0) {
            continue;
        }
        Code& code = m_code_index == 0 ? m_literals : m_code_index == 1 ? m_match_lengths : m_distances;
        if (m_lengths_count != symbols || !code.build(m_lengths.data(), symbols)) {
            m_phase = Phase::damaged;
            return Status::damaged;
        }
        m_phase = ++m_code_index == 3 ? Phase::data : Phase::code_size;
    }
    return Status::more;
}

namespace {

    // Appends input bytes to the bits held until more than 55 are held or the input is used up.
    inline void refill(std::uint64_t& bits, unsigned& held, const unsigned char*& in, std::size_t& in_left)
    {
        if (in_left >= 8) {
            // Eight bytes at once; the whole ones that fit below bit 64 are taken. The bits of the
            // next byte that land above `held` are the stream's own, so loading them again is harmless.
            bits |= load_le<std::uint64_t>(in) << held;
            const unsigned taken = (63 - held) >> 3;
            in += taken;
            in_left -= taken;
            held += taken * 8;
            return;
        }
        while (held <= 55 && in_left > 0) {
            bits |= std::uint64_t(*in++) << held;
            held += 8;
            --in_left;
        }
    }

} // namespace

template <bool checked>
bool ImplodeDecoder::decode_token(std::uint64_t& bits, unsigned& held, std::size_t& end, std::uint64_t& produced)
{
    std::uint64_t b = bits;
    unsigned h = held;
    const auto take = [&](unsigned n) {
        b >>= n;
        h -= n;
    };
    if (checked && h < 1) {
        return false;
    }
    const bool literal = (b & 1) != 0;
    take(1);
    if (literal) {
        unsigned char byte = 0;
        if (m_literal_code) {
            const Code::Entry& e = m_literals.lookup(b);
            if (checked && e.length > h) {
                return false;
            }
            byte = std::uint8_t(e.value);
            take(e.length);
        } else {
            if (checked && h < 8) {
                return false;
            }
            byte = std::uint8_t(b);
            take(8);
        }
        m_buffer[end++] = byte;
        ++produced;
    } else {
        if (checked && h < m_low_distance_bits) {
            return false;
        }
        std::size_t distance = b & ((1u << m_low_distance_bits) - 1);
        take(m_low_distance_bits);
        const Code::Entry& high = m_distances.lookup(b);
        if (checked && high.length > h) {
            return false;
        }
        distance = (distance | std::size_t(high.value) << m_low_distance_bits) + 1;
        take(high.length);
        const Code::Entry& length_entry = m_match_lengths.lookup(b);
        if (checked && length_entry.length > h) {
            return false;
        }
        unsigned length = length_entry.value;
        take(length_entry.length);
        if (length == long_length_symbol) {
            if (checked && h < 8) {
                return false;
            }
            length += unsigned(b & 0xFF);
            take(8);
        }
        // The entry ends at its declared size, even inside a match.
        const std::size_t n = std::size_t(std::min<std::uint64_t>(length + m_min_match, m_declared_size - produced));
        // The history before the first byte is zeros, so a distance reaching before the start
        // of the entry copies zeros. Overlapping copies repeat the bytes just written, so only
        // a distance of 8 or more may copy 8 bytes at once (writing up to 7 past the match).
        unsigned char* to = m_buffer.data() + end;
        const unsigned char* from = to - distance;
        if (distance >= 8) {
            for (std::size_t i = 0; i < n; i += 8) {
                std::memcpy(to + i, from + i, 8);
            }
        } else {
            for (std::size_t i = 0; i < n; ++i) {
                to[i] = from[i];
            }
        }
        end += n;
        produced += n;
    }
    bits = b;
    held = h;
    return true;
}

void ImplodeDecoder::decode_batch(const unsigned char*& in, std::size_t& in_left)
{
    std::uint64_t bits = m_bits;
    unsigned held = m_bit_count;
    std::size_t end = m_end;
    std::uint64_t produced = m_produced;
    while (end < batch_end && produced < m_declared_size) {
        refill(bits, held, in, in_left);
        if (held >= max_token_bits) {
            decode_token<false>(bits, held, end, produced);
        } else if (!decode_token<true>(bits, held, end, produced)) {
            break; // the input is used up
        }
    }
    m_bits = bits;
    m_bit_count = held;
    m_end = end;
    m_produced = produced;
}

StreamDecoder::Status ImplodeDecoder::decode(const unsigned char*& in, std::size_t& in_left, unsigned char*& out,
                                             std::size_t& out_left)
{
    if (m_phase == Phase::damaged) {
        return Status::damaged;
    }
    if (m_phase != Phase::data && m_declared_size > 0) {
        if (const Status status = read_codes(in, in_left); m_phase != Phase::data) {
            return status;
        }
    }
    for (;;) {
        if (const std::size_t n = std::min(m_end - m_handed, out_left); n > 0) {
            std::memcpy(out, m_buffer.data() + m_handed, n);
            m_handed += n;
            out += n;
            out_left -= n;
        }
        if (m_handed < m_end) {
            return Status::more; // no more room
        }
        if (m_produced == m_declared_size) {
            return Status::finished;
        }
        if (out_left == 0) {
            return Status::more;
        }
        if (m_end >= batch_end) {
            std::memmove(m_buffer.data(), m_buffer.data() + m_end - history_size, history_size);
            m_end = m_handed = history_size;
        }
        const std::size_t end_before = m_end;
        decode_batch(in, in_left);
        if (m_end == end_before) {
            return Status::more; // the input is used up
        }
    }
}

} // namespace brindle::archive::codecs
