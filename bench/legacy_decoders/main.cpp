// brindle-bench-legacy: decoding speed of the Shrink and Reduce decoders on a large entry made
// by the tests' writers, through StreamDecoder in the engine's piece size. Run by hand, in a
// release build:
//   brindle-bench-legacy [MEGABYTES]     (default 32)
#include "archive/decode_workspace.h"
#include "archive/stream_decoder.h"
#include "legacy_encoders.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

using brindle::test::reduce;
using brindle::test::sample_text;
using brindle::test::shrink;

namespace {

// The CPU time this thread has used: on a shared machine the wall clock also counts the others.
double cpu_seconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

struct Timing
{
    double wall = 0;
    double cpu = 0;
};

// The time one decode of stream takes, negative when it does not give back data.
Timing decode_seconds(int method, const QByteArray& stream, const QByteArray& data)
{
    constexpr auto piece = size_t(DecodeWorkspace::piece_size);
    std::vector<uchar> output(piece);
    QElapsedTimer timer;
    timer.start();
    const double cpu_start = cpu_seconds();
    const std::unique_ptr<StreamDecoder> decoder = StreamDecoder::create(method, quint64(data.size()), 0);
    const auto* in = reinterpret_cast<const uchar*>(stream.constData());
    const auto* const in_end = in + stream.size();
    const auto* expected = reinterpret_cast<const uchar*>(data.constData());
    qsizetype produced = 0;
    bool same = true;
    for (;;) {
        size_t in_left = std::min<size_t>(piece, size_t(in_end - in));
        const uchar* const in_before = in;
        uchar* out = output.data();
        size_t out_left = piece;
        const StreamDecoder::Status status = decoder->decode(in, in_left, out, out_left);
        const auto n = qsizetype(piece - out_left);
        same = same && std::equal(output.data(), output.data() + n, expected + produced);
        produced += n;
        if (status == StreamDecoder::Status::finished) {
            break;
        }
        if (status != StreamDecoder::Status::more || (in == in_before && n == 0)) {
            return { -1, -1 };
        }
    }
    const Timing t{ double(timer.nsecsElapsed()) / 1e9, cpu_seconds() - cpu_start };
    return same && produced == data.size() ? t : Timing{ -1, -1 };
}

void report(const char* name, int method, const QByteArray& stream, const QByteArray& data)
{
    Timing best{ 1e9, 1e9 };
    for (int round = 0; round < 3; ++round) {
        const Timing t = decode_seconds(method, stream, data);
        if (t.wall < 0) {
            std::printf("%-18s decodes wrongly\n", name);
            return;
        }
        best = { std::min(best.wall, t.wall), std::min(best.cpu, t.cpu) };
    }
    const double megabytes = double(data.size()) / 1e6;
    std::printf("%-18s %6.1f MB -> %6.1f MB  %7.1f MB/s of CPU time, %7.1f MB/s wall clock (best of 3)\n", name,
                double(stream.size()) / 1e6, megabytes, megabytes / best.cpu, megabytes / best.wall);
}

} // namespace

int main(int argc, char** argv)
{
    const qsizetype megabytes = argc > 1 ? std::atoi(argv[1]) : 32;
    const QByteArray data = sample_text(megabytes << 20);
    report("shrink", 1, shrink(data), data);
    // A clearing every three codes, about the most a stream can ask for (4 MB: the writer is slow
    // at that).
    const QByteArray some = data.left(4 << 20);
    report("shrink, clearing", 1, shrink(some, 3), some);
    for (const int factor : { 1, 2, 3, 4 }) {
        const QByteArray name = "reduce, factor " + QByteArray::number(factor);
        report(name.constData(), factor + 1, reduce(data, factor), data);
    }
    return 0;
}
