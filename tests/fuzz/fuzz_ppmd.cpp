// libFuzzer harness: a PPMd stream (method 98), decoded in pieces of varying size.
#include "archive/codecs/ppmd/ppmd_decoder.h"
#include "decoder_drive.h"

#include <vector>

namespace codecs = brindle::archive::codecs;

// The stream's header states the model's memory (bits 4-11, in MB, up to 256); the harness keeps
// it to 1-8 MB, so each run stays cheap and the models fill up, restart and cut themselves down
// within the few kilobytes of a fuzz input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto ppmd = [](std::uint64_t declared_size) { return std::make_unique<codecs::PpmdDecoder>(declared_size); };
    constexpr size_t header = brindle::test::decoder_input_header;
    if (size < header + 2) {
        brindle::test::drive_decoder(ppmd, data, size);
        return 0;
    }
    std::vector<uint8_t> input(data, data + size);
    input[header] &= 0x7F; // memory bits 4-7: 0-7, bits 8-11 cleared below
    input[header + 1] &= 0xF0;
    brindle::test::drive_decoder(ppmd, input.data(), input.size());
    return 0;
}
