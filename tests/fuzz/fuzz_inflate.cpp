// libFuzzer harness: a raw Deflate stream (method 8), decoded in pieces of varying size.
#include "archive/codecs/inflate_decoder.h"
#include "decoder_drive.h"

namespace codecs = brindle::archive::codecs;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    brindle::test::drive_decoder([](std::uint64_t) { return std::make_unique<codecs::InflateDecoder>(); }, data, size);
    return 0;
}
