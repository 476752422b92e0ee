// libFuzzer harness: a bzip2 stream (method 12), decoded in pieces of varying size.
#include "archive/codecs/bzip2_decoder.h"
#include "decoder_drive.h"

namespace codecs = brindle::archive::codecs;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    brindle::test::drive_decoder([](std::uint64_t) { return std::make_unique<codecs::Bzip2Decoder>(); }, data, size);
    return 0;
}
