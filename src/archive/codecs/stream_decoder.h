// StreamDecoder: turns an entry's compressed stream into its data, a piece at a time.
#pragma once

#include <cstddef>
#include <memory>

namespace brindle::archive::codecs {

// The decoders for every compressed method. They work on an entry's raw stream (already
// decrypted), in pieces, so memory stays bounded whatever the entry size.
class StreamDecoder
{
public:
    enum class Status {
        more, // wants more input or more output room
        finished, // the stream ended
        damaged, // the stream is not valid
        no_memory,
    };

    virtual ~StreamDecoder() = default;

    // Decodes from [in, in + in_left) into [out, out + out_left), moving both pointers and
    // counts past what was used.
    virtual Status decode(const unsigned char*& in, std::size_t& in_left, unsigned char*& out, std::size_t& out_left)
        = 0;
};

} // namespace brindle::archive::codecs
