// ImplodeWriter: writes Implode streams (ZIP method 6) with fixed codes, for tests and benchmarks.
#pragma once

#include <QByteArray>
#include <QList>

namespace brindle::test {

// Writes the codes a stream opens with, then the literals and matches it is given. The codes are
// fixed but of mixed lengths (2 to 9 bits), so symbols of every length are exercised; they are
// derived here independently of the decoder: each code is the bitwise complement of the
// canonical code that counts up through the symbols ordered by (length, symbol).
class ImplodeWriter
{
public:
    // flags: bit 1 an 8 KiB window (else 4 KiB), bit 2 coded literals (else 8 plain bits).
    explicit ImplodeWriter(quint16 flags);

    void literal(uchar byte);
    // distance 1 to the window size; length from the minimum match (3 with coded literals, else
    // 2) to 63 + 255 more.
    void match(unsigned distance, unsigned length);
    // The stream, its last byte filled with zero bits.
    QByteArray finish();

    unsigned window_size() const { return m_window_size; }
    unsigned min_match() const { return m_min_match; }
    unsigned max_match() const { return m_min_match + 63 + 255; }

    // A list of bit lengths as a stream sends it: a byte holding the count of bytes that follow
    // less one, then runs of equal lengths, each a byte (run - 1) << 4 | (length - 1).
    static QByteArray length_list(const QList<int>& lengths);

private:
    void put_bits(quint32 value, int count);
    void put_code(const QList<int>& lengths, const QList<quint32>& codes, int symbol);

    bool m_literal_code;
    unsigned m_low_bits;
    unsigned m_window_size;
    unsigned m_min_match;
    QList<int> m_literal_lengths;
    QList<int> m_length_lengths;
    QList<int> m_distance_lengths;
    QList<quint32> m_literal_codes;
    QList<quint32> m_length_codes;
    QList<quint32> m_distance_codes;
    QByteArray m_out;
    quint32 m_bit_buffer = 0;
    int m_bit_count = 0;
};

// data imploded with greedy matching, as an entry with these flags holds it.
QByteArray implode(const QByteArray& data, quint16 flags);

} // namespace brindle::test
