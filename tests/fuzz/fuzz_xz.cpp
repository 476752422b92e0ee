// libFuzzer harness: XZ streams (method 95), one or several, decoded in pieces of varying size.
#include "decoder_drive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    brindle::test::drive_decoder(95, data, size);
    return 0;
}
