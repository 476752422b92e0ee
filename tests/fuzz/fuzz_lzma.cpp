// libFuzzer harness: an LZMA stream behind the method 14 header, decoded in pieces of varying size.
#include "decoder_drive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    brindle::test::drive_decoder(14, data, size);
    return 0;
}
