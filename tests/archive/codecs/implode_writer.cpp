// ImplodeWriter: writes Implode streams (ZIP method 6) with fixed codes, for tests and benchmarks.
#include "implode_writer.h"

#include <algorithm>
#include <vector>

namespace brindle::test {

namespace {

    // Literals: the 16 commonest bytes of English text get 5 bits, 16 more 8 bits, the rest 9.
    QList<int> literal_lengths()
    {
        // These lengths fill the code space exactly: 16/32 + 16/256 + 224/512 = 1. Changing one
        // length means balancing it with others.
        QList<int> lengths(256, 9);
        // Going through a QByteArray leaves out the literal's terminating zero, which would
        // otherwise get 5 bits too.
        for (const char c : QByteArray(" etaoinshrdlucm\n")) {
            lengths[uchar(c)] = 5;
        }
        for (const char c : QByteArray("fwypgbvk,.TAIS01")) {
            lengths[uchar(c)] = 8;
        }
        return lengths;
    }

    // Match lengths: 3 bits for the shortest, 6 for the next and for the one that takes 8 more bits.
    QList<int> length_lengths()
    {
        // Also a complete code: 4/8 + 4/64 + 56/128 = 1.
        QList<int> lengths(64, 7);
        for (const int s : { 0, 1, 2, 3 }) {
            lengths[s] = 3;
        }
        for (const int s : { 4, 5, 6, 63 }) {
            lengths[s] = 6;
        }
        return lengths;
    }

    // The high bits of distances: near ones short.
    QList<int> distance_lengths()
    {
        // Complete again: 1/4 + 2/8 + 3/64 + 58/128 = 1.
        QList<int> lengths(64, 7);
        lengths[0] = 2;
        lengths[1] = lengths[2] = 3;
        lengths[3] = lengths[4] = lengths[5] = 6;
        return lengths;
    }

    // Lengths must be 1 to 16. The first canonical code of each length comes from the counts of
    // the shorter ones, then symbols take codes in order. The distance lengths 2, 3, 3, 6 give 00,
    // 010, 011, 100000, returned complemented as 11, 101, 100, 011111.
    QList<quint32> codes_for(const QList<int>& lengths)
    {
        int count_of[17] = {};
        for (const int l : lengths) {
            ++count_of[l];
        }
        quint32 next[17] = {};
        quint32 code = 0;
        for (int l = 1; l <= 16; ++l) {
            code = (code + quint32(count_of[l - 1])) << 1;
            next[l] = code;
        }
        QList<quint32> codes;
        for (const int l : lengths) {
            // The mask drops the ones that the complement sets above the code's own l bits.
            codes << (~next[l]++ & ((1u << l) - 1));
        }
        return codes;
    }

} // namespace

// The codes are built from the length lists, so those must stay declared before them in the class.
// 64 distance symbols times 64 or 128 low values cover the window of 4096 or 8192 exactly.
ImplodeWriter::ImplodeWriter(quint16 flags)
    : m_literal_code((flags & 4) != 0)
    , m_low_bits((flags & 2) != 0 ? 7 : 6)
    , m_window_size((flags & 2) != 0 ? 8192 : 4096)
    , m_min_match(m_literal_code ? 3 : 2)
    , m_literal_lengths(literal_lengths())
    , m_length_lengths(length_lengths())
    , m_distance_lengths(distance_lengths())
    , m_literal_codes(codes_for(m_literal_lengths))
    , m_length_codes(codes_for(m_length_lengths))
    , m_distance_codes(codes_for(m_distance_lengths))
{
    // The lists go out here, before any literal or match can add a bit; the one for literals is
    // present only when they are coded.
    if (m_literal_code) {
        m_out += length_list(m_literal_lengths);
    }
    m_out += length_list(m_length_lengths);
    m_out += length_list(m_distance_lengths);
}

// The distance lengths, 2, 3 twice, 6 three times and 7 58 times, become 01 12 25 F6 F6 F6 96 in
// hex, with 06 in front.
QByteArray ImplodeWriter::length_list(const QList<int>& lengths)
{
    QByteArray runs;
    for (qsizetype i = 0; i < lengths.size();) {
        qsizetype run = 1;
        // A run ends at 16 because run - 1 has only four bits; longer ones continue in another
        // byte.
        while (run < 16 && i + run < lengths.size() && lengths[i + run] == lengths[i]) {
            ++run;
        }
        runs += char((run - 1) << 4 | (lengths[i] - 1));
        i += run;
    }
    return char(runs.size() - 1) + runs;
}

// Bits go out lowest first and those of value above count are ignored. A full byte leaves at once,
// so at most 7 bits wait between calls.
void ImplodeWriter::put_bits(quint32 value, int count)
{
    for (int i = 0; i < count; ++i) {
        m_bit_buffer |= ((value >> i) & 1) << m_bit_count;
        if (++m_bit_count == 8) {
            m_out += char(m_bit_buffer);
            m_bit_buffer = 0;
            m_bit_count = 0;
        }
    }
}

void ImplodeWriter::put_code(const QList<int>& lengths, const QList<quint32>& codes, int symbol)
{
    // A code goes out first bit (its highest) first.
    const int length = lengths[symbol];
    for (int i = length - 1; i >= 0; --i) {
        put_bits((codes[symbol] >> i) & 1, 1);
    }
}

void ImplodeWriter::literal(uchar byte)
{
    put_bits(1, 1);
    if (m_literal_code) {
        put_code(m_literal_lengths, m_literal_codes, byte);
    } else {
        put_bits(byte, 8);
    }
}

// With 6 low bits and a minimum of 2, distance 200 and length 100 give d = 199, sent as low bits 7
// and symbol 3, then l = 98, sent as symbol 63 and the extra byte 35.
void ImplodeWriter::match(unsigned distance, unsigned length)
{
    put_bits(0, 1);
    const unsigned d = distance - 1;
    put_bits(d & ((1u << m_low_bits) - 1), int(m_low_bits));
    put_code(m_distance_lengths, m_distance_codes, int(d >> m_low_bits));
    const unsigned l = length - m_min_match;
    put_code(m_length_lengths, m_length_codes, int(std::min(l, 63u)));
    // Symbol 63 itself needs the extra byte, even when that is 0.
    if (l >= 63) {
        put_bits(l - 63, 8);
    }
}

QByteArray ImplodeWriter::finish()
{
    if (m_bit_count > 0) {
        m_out += char(m_bit_buffer);
        m_bit_buffer = 0;
        m_bit_count = 0;
    }
    return m_out;
}

QByteArray implode(const QByteArray& data, quint16 flags)
{
    ImplodeWriter writer(flags);
    const auto* p = reinterpret_cast<const uchar*>(data.constData());
    const auto size = qsizetype(data.size());
    const unsigned min_match = writer.min_match();
    const unsigned window = writer.window_size();
    // Hash chains over the last window of positions, keyed by the next min_match bytes.
    constexpr int hash_bits = 15;
    std::vector<qsizetype> head(size_t(1) << hash_bits, -1);
    std::vector<qsizetype> previous(window, -1);
    const auto hash_at = [&](qsizetype at) {
        quint32 h = 0;
        for (unsigned i = 0; i < min_match; ++i) {
            h = h * 2654435761u + p[at + qsizetype(i)];
        }
        return (h * 2654435761u) >> (32 - hash_bits);
    };
    const auto insert = [&](qsizetype at) {
        // The last min_match - 1 positions are left out, as hashing them would read past the data.
        if (at + qsizetype(min_match) <= size) {
            const quint32 h = hash_at(at);
            previous[size_t(at) % window] = head[h];
            head[h] = at;
        }
    };
    for (qsizetype at = 0; at < size;) {
        qsizetype best_length = 0;
        qsizetype best_from = 0;
        if (at + qsizetype(min_match) <= size) {
            const qsizetype longest = std::min<qsizetype>(writer.max_match(), size - at);
            qsizetype candidate = head[hash_at(at)];
            // The limit of 16 candidates bounds the time spent on repetitive data.
            for (int tries = 0; tries < 16 && candidate >= 0 && at - candidate <= qsizetype(window); ++tries) {
                qsizetype length = 0;
                // The match may run past at into the bytes it produces itself: ten equal bytes
                // become a literal and a match of distance 1, length 9.
                while (length < longest && p[candidate + length] == p[at + length]) {
                    ++length;
                }
                // Chains run from near to far, so on equal lengths the nearest candidate, with the
                // smaller distance, stays.
                if (length > best_length) {
                    best_length = length;
                    best_from = candidate;
                }
                const qsizetype next = previous[size_t(candidate) % window];
                if (next >= candidate) {
                    break; // the slot was reused by a later position
                }
                candidate = next;
            }
        }
        // Different bytes can share a hash, so the best candidate may still be too short to send.
        if (best_length >= qsizetype(min_match)) {
            writer.match(unsigned(at - best_from), unsigned(best_length));
            // Positions enter the chains only after their own search; earlier, a position would
            // find itself at distance 0.
            for (qsizetype i = 0; i < best_length; ++i) {
                insert(at + i);
            }
            at += best_length;
        } else {
            writer.literal(p[at]);
            insert(at);
            ++at;
        }
    }
    return writer.finish();
}

} // namespace brindle::test
