// ZstdDecoder: the Zstandard stream (method 93) of a ZIP entry, through libzstd.
#pragma once

#include "archive/stream_decoder.h"

#include <zstd.h>

class ZstdDecoder : public StreamDecoder
{
public:
    ZstdDecoder();
    ~ZstdDecoder() override;

    Status decode(const uchar*& in, size_t& in_left, uchar*& out, size_t& out_left) override;

private:
    ZSTD_DStream* m_stream;
    bool m_frame_done = false;
};
