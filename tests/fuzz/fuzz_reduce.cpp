// libFuzzer harness: a Reduce stream (methods 2 to 5), decoded in pieces of varying size. The
// first byte chooses the compression factor; the decoder input follows it.
#include "decoder_drive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0) {
        brindle::test::drive_decoder(2 + data[0] % 4, data + 1, size - 1);
    }
    return 0;
}
