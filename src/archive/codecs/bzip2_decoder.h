// Bzip2Decoder: a bzip2 stream (method 12) decoded piece by piece through libbz2.
#pragma once

#include "archive/codecs/stream_decoder.h"

#include <bzlib.h>

namespace brindle::archive::codecs {

class Bzip2Decoder : public StreamDecoder
{
public:
    Bzip2Decoder();
    ~Bzip2Decoder() override;

    Status decode(const unsigned char*& in, std::size_t& in_left, unsigned char*& out, std::size_t& out_left) override;

private:
    bz_stream m_stream{};
    bool m_ready = false;
};

} // namespace brindle::archive::codecs
