// brindle-bench-decoders: how fast the engine's stream decoder turns one archive entry back into
// its data. Run by bench/decoders.sh, by hand, never by CI.
//   brindle-bench-decoders ARCHIVE [ROUNDS]
// Decodes the archive's first entry ROUNDS times (default 5) as the engine does (256 KiB pieces
// in and out, CRC-32 of every piece) and prints the best rate in MB/s (10^6 bytes of output per
// second of the process's CPU time, which other work on a busy machine does not inflate). The
// raw stream is read from the archive in every round, as the peers read it. Exit status: 0
// measured, 3 the engine has no decoder for the entry's method, 1 the entry cannot be read or
// decodes wrong.
#include "archive/archive.h"
#include "archive/codecs/stream_decoder.h"
#include "archive/read/entry_data.h"
#include "archive/zip/byte_source.h"
#include "archive/zip/compression_methods.h"

#include <QCoreApplication>

#include <libdeflate.h>

#include <cstdio>
#include <ctime>
#include <vector>

namespace codecs = brindle::archive::codecs;

namespace engine_error = brindle::archive::engine_error;

namespace {

constexpr size_t piece_size = 256 << 10;

double cpu_seconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Decodes the whole stream once; false when it fails or its data is not the entry's.
bool decode_once(const std::vector<uchar>& stream, const ArchiveEntry& entry)
{
    const std::unique_ptr<codecs::StreamDecoder> decoder
        = brindle::archive::zip::make_decoder(entry.method, entry.size, entry.flags);
    std::vector<uchar> room(piece_size);
    const uchar* in = stream.data();
    size_t in_left = 0;
    size_t fed = 0;
    quint64 produced = 0;
    quint32 crc = 0;
    for (;;) {
        if (in_left == 0) {
            in = stream.data() + fed;
            in_left = std::min(piece_size, stream.size() - fed);
            fed += in_left;
        }
        const size_t in_before = in_left;
        uchar* out = room.data();
        size_t out_left = room.size();
        const codecs::StreamDecoder::Status status = decoder->decode(in, in_left, out, out_left);
        const size_t n = room.size() - out_left;
        crc = quint32(libdeflate_crc32(crc, room.data(), n));
        produced += n;
        if (status == codecs::StreamDecoder::Status::finished) {
            break;
        }
        if (status != codecs::StreamDecoder::Status::more || (n == 0 && in_before == in_left && fed == stream.size())) {
            return false;
        }
    }
    return produced == entry.size && crc == entry.crc;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s ARCHIVE [ROUNDS]\n", argv[0]);
        return 2;
    }
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const engine_error::Made<Archive> archive = Archive::open(QString::fromLocal8Bit(argv[1]));
    if (!archive || archive->count() == 0) {
        std::fprintf(stderr, "%s: cannot open (error %d)\n", argv[1], int(archive.code()));
        return 1;
    }
    const ArchiveEntry& entry = archive->entry(0);
    if (!brindle::archive::zip::make_decoder(entry.method, entry.size, entry.flags)) {
        std::printf("no decoder for method %d\n", int(entry.method));
        return 3;
    }
    EntryData data;
    if (archive->locate_data(0, data) != engine_error::ok) {
        std::fprintf(stderr, "%s: the entry's data cannot be found\n", argv[1]);
        return 1;
    }
    double best = 0;
    std::vector<uchar> stream(data.end - data.begin);
    for (int round = 0; round < rounds; ++round) {
        const double start = cpu_seconds();
        if (!data.source->read_into(data.begin, stream.size(), stream.data()) || !decode_once(stream, entry)) {
            std::fprintf(stderr, "%s: decoding failed or gave other data than the entry's\n", argv[1]);
            return 1;
        }
        best = std::max(best, double(entry.size) / 1e6 / (cpu_seconds() - start));
    }
    std::printf("%.1f\n", best);
    return 0;
}
