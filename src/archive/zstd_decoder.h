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
    // The start of the current frame as it went by, and what the frame has produced so far:
    // its header's content size is checked against the output at the frame's end.
    uchar m_frame_header[18] = {}; // the largest frame header
    size_t m_frame_header_size = 0;
    quint64 m_frame_produced = 0;
};
