// Runs a brindle::archive::codecs::StreamDecoder over a whole stream in pieces, as the engine does, for the decoders'
// tests.
#pragma once

#include "archive/codecs/stream_decoder.h"

#include <QByteArray>

#include <memory>

namespace brindle::test {

struct DecodeResult
{
    brindle::archive::codecs::StreamDecoder::Status status = brindle::archive::codecs::StreamDecoder::Status::more;
    QByteArray data;
    bool stalled = false; // a call took nothing and gave nothing while input and room were left
};

// Decodes stream with decoder (made for the entry's method and declared size) with in_piece bytes
// of input handed over at a time and out_piece bytes of room per call, then an empty piece for
// the end of the input. A stream that stops short (no progress once the input ended) is damaged,
// as the engine reports it.
DecodeResult decode_in_pieces(std::unique_ptr<brindle::archive::codecs::StreamDecoder> decoder,
                              const QByteArray& stream, qsizetype in_piece = 1 << 20, qsizetype out_piece = 1 << 20);

// The raw stream of the entry named `name` in a ZIP archive, found by its local header; empty
// when there is none. For fixtures whose local headers state the compressed size.
QByteArray raw_stream_of(const QByteArray& archive, const QByteArray& name);

} // namespace brindle::test
