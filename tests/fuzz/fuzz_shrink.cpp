// libFuzzer harness: a Shrink stream (method 1), decoded in pieces of varying size.
#include "decoder_drive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    brindle::test::drive_decoder(1, data, size);
    return 0;
}
