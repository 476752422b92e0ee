// InflateDecoder: a Deflate stream (method 8) decoded piece by piece through zlib.
#pragma once

#include "archive/stream_decoder.h"

#include <zlib.h>

class InflateDecoder : public StreamDecoder
{
public:
    InflateDecoder();
    ~InflateDecoder() override;

    Status decode(const uchar*& in, size_t& in_left, uchar*& out, size_t& out_left) override;

private:
    z_stream m_stream{};
    bool m_ready = false;
};
