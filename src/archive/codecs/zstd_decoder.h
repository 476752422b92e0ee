// ZstdDecoder: the Zstandard stream (method 93) of a ZIP entry, through libzstd.
#pragma once

#include "archive/codecs/stream_decoder.h"

#include <zstd.h>

#include <cstdint>

namespace brindle::archive::codecs {

// Each frame's header is read here before libzstd sees the frame, and its window and content
// size are enforced here: libzstd applies them differently depending on whether a frame and the
// room for its content arrive in one call, so leaving them to it would let the cut decide.
class ZstdDecoder : public StreamDecoder
{
public:
    ZstdDecoder();
    ~ZstdDecoder() override;

    Status decode(const unsigned char*& in, std::size_t& in_left, unsigned char*& out, std::size_t& out_left) override;

private:
    ZSTD_DStream* m_stream;
    bool m_frame_done = false;
    // The start of the current frame as it went by (the largest frame header is 18 bytes),
    // whether that header was read and accepted, its length (0 for a skippable frame), the
    // content size it states (or ZSTD_CONTENTSIZE_UNKNOWN) and what the frame has produced so far.
    unsigned char m_frame_header[18] = {};
    std::size_t m_frame_header_size = 0;
    bool m_header_accepted = false;
    std::size_t m_header_size = 0;
    std::uint64_t m_content_size = ZSTD_CONTENTSIZE_UNKNOWN;
    std::uint64_t m_frame_produced = 0;
};

} // namespace brindle::archive::codecs
