// libFuzzer harness: a Reduce stream (methods 2 to 5), decoded in pieces of varying size. The
// first byte chooses the compression factor; the decoder input follows it.
#include "archive/codecs/reduce_decoder.h"
#include "decoder_drive.h"

namespace codecs = brindle::archive::codecs;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0) {
        const int factor = 1 + data[0] % 4;
        brindle::test::drive_decoder(
            [factor](std::uint64_t declared_size) {
                return std::make_unique<codecs::ReduceDecoder>(factor, declared_size);
            },
            data + 1, size - 1);
    }
    return 0;
}
