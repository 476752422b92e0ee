// libFuzzer harness: XZ streams (method 95), one or several, decoded in pieces of varying size.
#include "archive/codecs/lzma_decoder.h"
#include "decoder_drive.h"

namespace codecs = brindle::archive::codecs;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    brindle::test::drive_decoder(
        [](std::uint64_t declared_size) {
            return std::make_unique<codecs::LzmaDecoder>(codecs::LzmaDecoder::Format::xz, declared_size);
        },
        data, size);
    return 0;
}
