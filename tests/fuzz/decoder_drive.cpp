// Drives a codecs::StreamDecoder over a fuzzer's input the way the engine does, in pieces of varying size.
#include "decoder_drive.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace codecs = brindle::archive::codecs;

namespace {

using Status = codecs::StreamDecoder::Status;

constexpr size_t output_cap = 4u << 20;
// Past this many calls a run stops as if capped: one-byte pieces of a 4 MB output would
// otherwise take millions of calls.
constexpr int call_cap = 200000;

// Set once a contract is broken: the runs are repeated printing every call.
bool tracing = false;

[[noreturn]] void broken(const char* what)
{
    std::fprintf(stderr, "decoder contract broken: %s\n", what);
    std::abort();
}

// xorshift64*: the piece sizes follow from the input's first bytes alone.
class PieceSizes
{
public:
    explicit PieceSizes(uint64_t seed)
        : m_state(seed | 1)
    {
    }

    // 1 to 4, to 64, to 4096 or to 256 KiB bytes, each range a quarter of the time.
    size_t next()
    {
        m_state ^= m_state >> 12;
        m_state ^= m_state << 25;
        m_state ^= m_state >> 27;
        const uint64_t r = m_state * 0x2545F4914F6CDD1Dull;
        static constexpr uint64_t ranges[] = { 4, 64, 4096, 256u << 10 };
        return size_t(1 + (r >> 8) % ranges[r & 3]);
    }

private:
    uint64_t m_state;
};

struct Outcome
{
    Status status = Status::more;
    std::vector<uint8_t> output;
    bool capped = false;
};

Outcome run(const brindle::test::DecoderMaker& make, uint64_t declared_size, const uint8_t* stream, size_t stream_size,
            PieceSizes* sizes)
{
    const std::unique_ptr<codecs::StreamDecoder> decoder = make(declared_size);
    if (!decoder) {
        broken("no decoder made");
    }
    Outcome outcome;
    static const unsigned char nothing = 0;
    std::unique_ptr<unsigned char[]> piece; // the current input piece, exactly its size
    const unsigned char* in = &nothing;
    size_t in_left = 0;
    size_t fed = 0;
    bool input_ended = false;
    for (int calls = 0;; ++calls) {
        // As the engine does: new input only once the last piece is used up, and an empty
        // piece only at the end of the stream.
        if (in_left == 0 && !input_ended) {
            const size_t n = std::min(sizes != nullptr ? sizes->next() : stream_size, stream_size - fed);
            piece.reset();
            if (n == 0) {
                input_ended = true;
                in = &nothing;
            } else {
                piece.reset(new unsigned char[n]);
                std::memcpy(piece.get(), stream + fed, n);
                fed += n;
                in = piece.get();
                in_left = n;
            }
        }
        const size_t room = std::min(sizes != nullptr ? sizes->next() : output_cap, output_cap - outcome.output.size());
        if (room == 0 || calls == call_cap) {
            outcome.capped = true;
            return outcome;
        }
        // The run in one piece writes into one buffer of exactly the cap, kept between inputs:
        // allocating 4 MB for every input would halve the rate.
        static const std::unique_ptr<unsigned char[]> whole_room(new unsigned char[output_cap]);
        std::unique_ptr<unsigned char[]> own_piece(sizes != nullptr ? new unsigned char[room] : nullptr);
        unsigned char* const out_piece = own_piece ? own_piece.get() : whole_room.get() + outcome.output.size();
        const unsigned char* const in_before = in;
        const size_t in_left_before = in_left;
        unsigned char* out = out_piece;
        size_t out_left = room;
        const Status status = decoder->decode(in, in_left, out, out_left);
        if (tracing) {
            std::fprintf(stderr, "  call %d: in %zu -> %zu, room %zu -> %zu, status %d\n", calls, in_left_before,
                         in_left, room, out_left, int(status));
        }
        if (in < in_before || in_left > in_left_before || size_t(in - in_before) != in_left_before - in_left) {
            broken("input pointer and count disagree");
        }
        if (out < out_piece || out_left > room || size_t(out - out_piece) != room - out_left) {
            broken("output pointer and count disagree");
        }
        outcome.output.insert(outcome.output.end(), out_piece, out);
        const bool progress = in_left != in_left_before || out_left != room;
        if (status != Status::more) {
            outcome.status = status;
            return outcome;
        }
        if (!progress) {
            if (!input_ended) {
                broken("no progress with input and room left"); // the engine would spin here
            }
            outcome.status = Status::damaged; // the engine's "stream stops short"
            return outcome;
        }
    }
}

} // namespace

namespace brindle::test {

void drive_decoder(const DecoderMaker& make, const uint8_t* data, size_t size)
{
    if (size < decoder_input_header) {
        return;
    }
    uint64_t seed = 0;
    uint64_t declared_size = 0;
    for (int i = 7; i >= 0; --i) {
        seed = seed << 8 | data[i];
        declared_size = declared_size << 8 | data[8 + i];
    }
    const uint8_t* stream = data + decoder_input_header;
    const size_t stream_size = size - decoder_input_header;
    PieceSizes sizes(seed);
    PieceSizes sizes_again(seed);
    const Outcome pieces = run(make, declared_size, stream, stream_size, &sizes);
    const Outcome whole = run(make, declared_size, stream, stream_size, nullptr);
    if (pieces.capped || whole.capped) {
        return;
    }
    const bool same
        = pieces.status == whole.status && (pieces.status != Status::finished || pieces.output == whole.output);
    if (!same) {
        tracing = true;
        std::fprintf(stderr, "in pieces:\n");
        run(make, declared_size, stream, stream_size, &sizes_again);
        std::fprintf(stderr, "in one piece:\n");
        run(make, declared_size, stream, stream_size, nullptr);
        broken("the outcome depends on the piece sizes");
    }
}

} // namespace brindle::test
