// libFuzzer harness: a bzip2 stream (method 12), decoded in pieces of varying size.
#include "decoder_drive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    brindle::test::drive_decoder(12, data, size);
    return 0;
}
