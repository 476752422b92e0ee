// Writers of Shrink and Reduce streams (ZIP methods 1 to 5), so the decoders can be checked by
// round trip where no archive of a variant exists, and fed large entries by the benchmark.
#pragma once

#include <QByteArray>

namespace brindle::test {

// What a Shrink stream made by shrink() holds, so a test knows which cases it exercised.
struct ShrinkCounts
{
    int code_size_increases = 0;
    int clears = 0;
    int codes_used_before_defined = 0; // the code the reader is about to define, used right away
    int of_them_right_after_a_clear = 0;
    // Codes (defined earlier) whose string, by a link given out again, passes through that one.
    int codes_through_the_one_defined = 0;
};

// data as a Shrink stream. The code size grows when a code needs it; the table is partly cleared
// when it is full and, when clear_every > 0, also after every clear_every codes.
QByteArray shrink(const QByteArray& data, int clear_every = 0, ShrinkCounts* counts = nullptr);

// What a Reduce stream made by reduce() holds.
struct ReduceCounts
{
    int repeats = 0;
    int long_repeats = 0; // lengths that take the extra length byte
    int far_repeats = 0; // distances that take the high bits of V
    int repeats_before_the_start = 0; // reaching before the first byte, where zeros are assumed
    int dle_literals = 0;
    int follower_indexes = 0;
    int literals_beside_followers = 0; // literals after a byte whose follower set is not empty
};

// data as a Reduce stream with compression factor 1 to 4 (ZIP method factor + 1). Follower sets
// hold up to max_set_size bytes each (0: none at all, every byte a literal).
QByteArray reduce(const QByteArray& data, int factor, int max_set_size = 32, ReduceCounts* counts = nullptr);

// Text-like bytes: words of a small vocabulary, chosen by a fixed pseudo-random sequence.
QByteArray sample_text(qsizetype size, quint32 seed = 1);

} // namespace brindle::test
