// libFuzzer harness: an Implode stream (method 6), decoded in pieces of varying size. The first
// byte gives the entry's flags (bit 1: 8 KiB window, bit 2: coded literals); the rest is the
// input decoder_drive.h describes.
#include "archive/codecs/implode_decoder.h"
#include "decoder_drive.h"

namespace codecs = brindle::archive::codecs;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    const auto flags = std::uint16_t(data[0] & 6);
    brindle::test::drive_decoder(
        [flags](std::uint64_t declared_size) { return std::make_unique<codecs::ImplodeDecoder>(declared_size, flags); },
        data + 1, size - 1);
    return 0;
}
