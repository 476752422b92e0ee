// Drives a brindle::archive::codecs::StreamDecoder over a fuzzer's input the way the engine does, in pieces of varying
// size.
#pragma once

#include "archive/codecs/stream_decoder.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace brindle::test {

// The input: 8 bytes that choose the piece sizes, the entry's declared size (8 bytes,
// little-endian), then the compressed stream.
constexpr std::size_t decoder_input_header = 16;

// Makes a new decoder for an entry of the given declared size; each harness says which.
using DecoderMaker
    = std::function<std::unique_ptr<brindle::archive::codecs::StreamDecoder>(std::uint64_t declared_size)>;

// Decodes the stream twice with decoders from `make`, once in the chosen pieces (every input and
// output piece in a buffer of exactly its size, so a write past the room given is caught) and
// once in one piece, and aborts when the decoder breaks its contract: counts that do not match
// the pointers, a call that makes no progress with input and room left, or two outcomes that
// differ. Output is capped at a few MB.
void drive_decoder(const DecoderMaker& make, const std::uint8_t* data, std::size_t size);

} // namespace brindle::test
