// libFuzzer harness: a Deflate64 stream (method 9), decoded in pieces of varying size.
#include "decoder_drive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    brindle::test::drive_decoder(9, data, size);
    return 0;
}
