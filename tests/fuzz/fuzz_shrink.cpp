// libFuzzer harness: a Shrink stream (method 1), decoded in pieces of varying size.
#include "archive/codecs/shrink_decoder.h"
#include "decoder_drive.h"

namespace codecs = brindle::archive::codecs;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    brindle::test::drive_decoder(
        [](std::uint64_t declared_size) { return std::make_unique<codecs::ShrinkDecoder>(declared_size); }, data, size);
    return 0;
}
