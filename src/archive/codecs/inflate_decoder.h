// InflateDecoder: a Deflate stream (method 8) decoded piece by piece through ISA-L's inflate,
// which decodes about three times as fast as zlib's.
#pragma once

#include "archive/codecs/stream_decoder.h"

#include <isa-l/igzip_lib.h>

namespace brindle::archive::codecs {

class InflateDecoder : public StreamDecoder
{
public:
    InflateDecoder();

    Status decode(const unsigned char*& in, std::size_t& in_left, unsigned char*& out, std::size_t& out_left) override;

private:
    inflate_state m_state{};
};

} // namespace brindle::archive::codecs
