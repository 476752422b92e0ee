// Writers of Shrink and Reduce streams (ZIP methods 1 to 5), so the decoders can be checked by
// round trip where no archive of a variant exists, and fed large entries by the benchmark.
#include "legacy_encoders.h"

#include <algorithm>
#include <array>
#include <vector>

namespace brindle::test {

namespace {

    // Packs numbers lowest bit first, as both methods read them.
    class BitWriter
    {
    public:
        // value must have no bits set above its lowest bits ones, as they would be mixed into the
        // next number. At most 7 bits are left from the call before, so the 64-bit buffer has
        // ample room.
        void put(quint32 value, int bits)
        {
            m_bits |= quint64(value) << m_count;
            m_count += bits;
            while (m_count >= 8) {
                m_out.append(char(m_bits & 0xFF));
                m_bits >>= 8;
                m_count -= 8;
            }
        }
        // Pads the last byte with zero bits. The pending bits are not reset, so this is to be
        // called once, at the end.
        QByteArray finish()
        {
            if (m_count > 0) {
                m_out.append(char(m_bits & 0xFF));
            }
            return m_out;
        }

    private:
        QByteArray m_out;
        quint64 m_bits = 0;
        int m_count = 0;
    };

    // A set of one byte still takes one bit for its index.
    int bits_for_index(int set_size)
    {
        // Sets of 1 or 2 take 1 bit, 3 or 4 take 2, and 32 take 5.
        int bits = 1;
        while ((1 << bits) < set_size) {
            ++bits;
        }
        return bits;
    }

    // The Shrink writer's table: code -> (prefix code, byte), and (prefix, byte) -> code for the
    // search. Codes are given out lowest free first; a clearing frees the codes nothing extends.
    class ShrinkWriter
    {
    public:
        // Codes 0 to 255 stand for single bytes and 256 announces a control code, so these are
        // never given out. counts is held by reference and must outlive the writer.
        explicit ShrinkWriter(ShrinkCounts& counts)
            : m_counts(counts)
            , m_child(size_t(code_count) * 256, 0)
        {
            std::fill_n(m_in_use.begin(), 257, true);
        }

        // clear() leaves m_child as it is, so an entry may name a code that was freed or has since
        // been given to another pair. Checking the code's use, prefix and byte rejects such
        // entries. 0 can mean no entry because code 0 is never defined as an extension.
        int find(int prefix, uchar byte) const
        {
            const int code = m_child[size_t(prefix) * 256 + byte];
            return code != 0 && m_in_use[size_t(code)] && m_prefix[size_t(code)] == prefix
                    && m_suffix[size_t(code)] == byte
                ? code
                : -1;
        }

        void write_code(int code)
        {
            // Each increase is announced in the old size. Code 512 at 9 bits goes out as 256 and 1
            // in 9 bits each, then 512 in 10. The size never shrinks, not even on a clear, and
            // ends at 13 bits, enough for the highest code, 8191.
            while (code >= (1 << m_code_size)) {
                m_out.put(256, m_code_size);
                m_out.put(1, m_code_size);
                ++m_code_size;
                ++m_counts.code_size_increases;
            }
            m_out.put(quint32(code), m_code_size);
            if (code == m_defined_since_code) {
                ++m_counts.codes_used_before_defined;
                m_counts.of_them_right_after_a_clear += m_cleared_since_code ? 1 : 0;
            } else {
                // Walks the prefixes back towards the single byte the string starts with, to see
                // whether the newly defined code lies on the way.
                for (int link = code; link > 256; link = m_prefix[size_t(link)]) {
                    if (link == m_defined_since_code) {
                        ++m_counts.codes_through_the_one_defined;
                        break;
                    }
                }
            }
            // What was defined or cleared counts for one written code only, so both marks are
            // reset after it.
            m_defined_since_code = -1;
            m_cleared_since_code = false;
        }

        bool full() const { return m_next_free == code_count; }

        // Only the ends of chains are freed. With codes for ab, abc and abcd, where nothing
        // extends abcd, that one goes and abc stays, although nothing extends it any longer; the
        // next clear can take it.
        void clear()
        {
            m_out.put(256, m_code_size);
            m_out.put(2, m_code_size);
            ++m_counts.clears;
            m_cleared_since_code = true;
            // All prefixes are marked before any code is freed. Freeing during the same pass would
            // make the result depend on the order of the codes.
            std::array<bool, code_count> extended{};
            for (int c = 257; c <= m_highest; ++c) {
                if (m_in_use[size_t(c)]) {
                    extended[m_prefix[size_t(c)]] = true;
                }
            }
            for (int c = 257; c <= m_highest; ++c) {
                // A prefix can be marked without being in use, so the mark alone must not bring a
                // freed code back.
                m_in_use[size_t(c)] = m_in_use[size_t(c)] && extended[size_t(c)];
            }
            m_next_free = 257;
            advance();
        }

        // Without a free code this changes nothing, and m_defined_since_code keeps its value.
        // Otherwise the pair's entry in m_child is overwritten, replacing one that may have gone
        // stale.
        void define(int prefix, uchar byte)
        {
            if (full()) {
                return;
            }
            const auto code = size_t(m_next_free);
            m_prefix[code] = quint16(prefix);
            m_suffix[code] = byte;
            m_in_use[code] = true;
            m_child[size_t(prefix) * 256 + byte] = quint16(code);
            m_defined_since_code = m_next_free;
            m_highest = std::max(m_highest, m_next_free);
            advance();
        }

        QByteArray finish() { return m_out.finish(); }

    private:
        // Codes have at most 13 bits.
        static constexpr int code_count = 1 << 13;

        // m_next_free is the lowest free code, or code_count when there is none. The search only
        // moves up, which suffices because codes are freed only in clear(), which restarts it at
        // 257.
        void advance()
        {
            while (m_next_free < code_count && m_in_use[size_t(m_next_free)]) {
                ++m_next_free;
            }
        }

        ShrinkCounts& m_counts;
        BitWriter m_out;
        int m_code_size = 9;
        int m_next_free = 257;
        int m_highest = 256; // no code above it was ever defined
        std::array<quint16, code_count> m_prefix{};
        std::array<uchar, code_count> m_suffix{};
        std::array<bool, code_count> m_in_use{};
        // One entry for each pair of prefix code and next byte: 8192 * 256 entries of two bytes,
        // or 4 MiB.
        std::vector<quint16> m_child;
        // Since the last code written: the code defined (the reader defines it on the next code
        // it reads) and whether the table was cleared.
        int m_defined_since_code = -1;
        bool m_cleared_since_code = false;
    };

    struct Repeat
    {
        int length = 0;
        int distance = 0;
    };

    // The first stage of Reduce: literals (144 written as 144, 0) and repeats of earlier bytes
    // (144, V, [extra length], low distance byte). Earlier bytes are searched by hash chains;
    // the window starts with zeros, which the reader assumes before the first byte.
    QByteArray run_stream(const QByteArray& data, int factor, ReduceCounts& counts)
    {
        // V holds factor high distance bits above 8 - factor length bits. Factor 4 gives a length
        // mask of 15, repeats up to 273 bytes and distances up to 4096.
        const int length_mask = 0xFF >> factor;
        const int max_length = length_mask + 255 + 3;
        const int max_distance = 256 << factor;
        // The zeros in front turn a repeat that reaches before the data into an ordinary one
        // inside the buffer, so no index goes negative.
        const QByteArray buffer = QByteArray(max_distance, '\0') + data;
        const auto* bytes = reinterpret_cast<const uchar*>(buffer.constData());
        const int end = int(buffer.size());
        constexpr int hash_size = 1 << 16;
        std::vector<int> head(hash_size, -1);
        std::vector<int> previous(size_t(end), -1);
        const auto hash_at = [&](int at) {
            return ((bytes[at] << 8) ^ (bytes[at + 1] << 4) ^ bytes[at + 2] ^ (bytes[at + 2] << 11)) & (hash_size - 1);
        };
        const auto insert = [&](int at) {
            // The hash reads three bytes, so the last two positions are never entered.
            if (at + 2 < end) {
                const int h = hash_at(at);
                previous[size_t(at)] = head[size_t(h)];
                head[size_t(h)] = at;
            }
        };
        // The zeros are entered like data, so leading zeros in the data can become a repeat
        // straight away.
        for (int at = 0; at < max_distance; ++at) {
            insert(at);
        }

        QByteArray out;
        for (int at = max_distance; at < end;) {
            Repeat best;
            if (at + 2 < end) {
                int candidate = head[size_t(hash_at(at))];
                // previous has an entry for every position of the buffer, so links stay valid and
                // only the distance has to be checked.
                for (int tries = 0; tries < 32 && candidate >= 0 && at - candidate <= max_distance; ++tries) {
                    int length = 0;
                    while (length < max_length && at + length < end
                           && bytes[candidate + length] == bytes[at + length]) {
                        ++length;
                    }
                    // Length 3 at a distance up to 256 would make V zero, which means a plain 144.
                    const bool expressible = length > 3 || at - candidate > 256;
                    // A later candidate, being farther away, must be strictly longer to win.
                    if (length >= 3 && expressible && length > best.length) {
                        best = { length, at - candidate };
                    }
                    candidate = previous[size_t(candidate)];
                }
            }
            if (best.length == 0) {
                const char c = char(bytes[at]);
                out.append(c);
                if (uchar(c) == 144) {
                    out.append('\0');
                    ++counts.dle_literals;
                }
                insert(at);
                ++at;
                continue;
            }
            // With factor 4, length 30 and distance 1000 leave 27 and high = 3. V is 3 * 16 + 15 =
            // 63, the extra byte 27 - 15 = 12 and the low distance byte 999 - 768 = 231, so 144,
            // 63, 12, 231 go out.
            const int length = best.length - 3;
            const int high = (best.distance - 1) >> 8;
            out.append(char(144));
            out.append(char((high << (8 - factor)) | std::min(length, length_mask)));
            // A length field equal to the mask announces the extra byte, so it is written even
            // when it is 0.
            if (length >= length_mask) {
                out.append(char(length - length_mask));
                ++counts.long_repeats;
            }
            out.append(char((best.distance - 1) & 0xFF));
            ++counts.repeats;
            counts.far_repeats += high > 0 ? 1 : 0;
            counts.repeats_before_the_start += at - best.distance < max_distance ? 1 : 0;
            // The bytes covered by the repeat are entered too, so later searches can start inside
            // it.
            for (int i = 0; i < best.length; ++i) {
                insert(at + i);
            }
            at += best.length;
        }
        return out;
    }

} // namespace

// Extends the current string while the table knows it, then writes its code and defines the string
// plus the byte that failed. For aaaa this writes 97, defines 257 as aa, writes 257 at once,
// defines 258 and ends with 97. Empty data gives an empty stream.
QByteArray shrink(const QByteArray& data, int clear_every, ShrinkCounts* counts)
{
    ShrinkCounts ignored;
    ShrinkWriter writer(counts != nullptr ? *counts : ignored);
    if (data.isEmpty()) {
        return {};
    }
    const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
    int current = bytes[0];
    int codes = 0;
    for (qsizetype i = 1; i < data.size(); ++i) {
        const int longer = writer.find(current, bytes[i]);
        if (longer >= 0) {
            current = longer;
            continue;
        }
        writer.write_code(current);
        ++codes;
        // The clear comes between writing and defining, so the new string can take a code just
        // freed. It may free current itself; define() still links to that number, and the link
        // follows whatever string the number is given next.
        if (writer.full() || (clear_every > 0 && codes % clear_every == 0)) {
            writer.clear();
        }
        writer.define(current, bytes[i]);
        current = bytes[i];
    }
    // The loop always leaves one string that has not been written.
    writer.write_code(current);
    return writer.finish();
}

// max_set_size must stay below 64, since set sizes go out in 6 bits. Empty data still gives the
// 256 empty sets, 192 zero bytes.
QByteArray reduce(const QByteArray& data, int factor, int max_set_size, ReduceCounts* counts)
{
    ReduceCounts ignored;
    ReduceCounts& c = counts != nullptr ? *counts : ignored;
    const QByteArray runs = run_stream(data, factor, c);
    const auto* bytes = reinterpret_cast<const uchar*>(runs.constData());

    // The second stage: each byte's most frequent followers form its set.
    std::vector<std::array<int, 256>> frequency(256);
    // Counting starts as if a 0 byte came before the first, and the writing pass below must start
    // the same way for its sets to fit.
    int last = 0;
    for (qsizetype i = 0; i < runs.size(); ++i) {
        ++frequency[size_t(last)][bytes[i]];
        last = bytes[i];
    }
    std::vector<std::vector<uchar>> sets(256);
    for (int j = 0; j < 256; ++j) {
        std::vector<int> order(256);
        for (int k = 0; k < 256; ++k) {
            order[size_t(k)] = k;
        }
        const auto& f = frequency[size_t(j)];
        // The stable sort keeps equally frequent followers in byte order, so the output does not
        // depend on the library's sort.
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return f[size_t(a)] > f[size_t(b)]; });
        for (int k = 0; k < max_set_size && f[size_t(order[size_t(k)])] > 0; ++k) {
            sets[size_t(j)].push_back(uchar(order[size_t(k)]));
        }
    }
    BitWriter out;
    // The sets go out from byte 255 down to 0, each as its size and then its members in index
    // order.
    for (int j = 255; j >= 0; --j) {
        out.put(quint32(sets[size_t(j)].size()), 6);
        for (const uchar member : sets[size_t(j)]) {
            out.put(member, 8);
        }
    }
    last = 0;
    for (qsizetype i = 0; i < runs.size(); ++i) {
        const std::vector<uchar>& set = sets[size_t(last)];
        const auto found = std::find(set.begin(), set.end(), bytes[i]);
        // After a byte without followers there is no flag bit. Otherwise 0 leads an index and 1 a
        // plain byte: with 5 followers, the third costs 1 + 3 bits instead of 9.
        if (set.empty()) {
            out.put(bytes[i], 8);
        } else if (found != set.end()) {
            out.put(0, 1);
            out.put(quint32(found - set.begin()), bits_for_index(int(set.size())));
            ++c.follower_indexes;
        } else {
            out.put(1, 1);
            out.put(bytes[i], 8);
            ++c.literals_beside_followers;
        }
        last = bytes[i];
    }
    return out.finish();
}

QByteArray sample_text(qsizetype size, quint32 seed)
{
    // The last entry holds byte 144, which Reduce has to escape, so samples can exercise that
    // case.
    static const char* const words[]
        = { "the ",   "archive ", "of ",    "old ",   "files ",  "shrinks ",  "and ",   "reduces ",
            "bytes ", "into ",    "codes ", "while ", "every ",  "follower ", "set ",   "grows ",
            "\n",     "1989 ",    "PKZIP ", "level ", "factor ", "four ",     "zeros ", "\x90 " };
    QByteArray out;
    // The last word can overshoot size by at most 8 bytes, which the spare 16 cover.
    out.reserve(size + 16);
    quint32 x = seed;
    while (out.size() < size) {
        x = x * 1103515245u + 12345u;
        // The index comes from the upper 16 bits because the low bits of such a generator repeat
        // after short periods.
        out += words[(x >> 16) % (sizeof words / sizeof words[0])];
    }
    out.truncate(size);
    return out;
}

} // namespace brindle::test
