// libFuzzer harness: Zstandard frames (method 93), one or several, decoded in pieces of varying size.
#include "archive/codecs/zstd_decoder.h"
#include "decoder_drive.h"

namespace codecs = brindle::archive::codecs;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    brindle::test::drive_decoder([](std::uint64_t) { return std::make_unique<codecs::ZstdDecoder>(); }, data, size);
    return 0;
}
