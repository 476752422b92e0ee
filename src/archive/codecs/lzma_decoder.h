// LzmaDecoder: the LZMA (method 14) and XZ (method 95) streams of ZIP entries, through liblzma.
#pragma once

#include "archive/codecs/stream_decoder.h"

#include <lzma.h>

#include <cstdint>

namespace brindle::archive::codecs {

class LzmaDecoder : public StreamDecoder
{
public:
    enum class Format { zip_lzma, xz };

    LzmaDecoder(Format format, std::uint64_t declared_size);
    ~LzmaDecoder() override;

    Status decode(const unsigned char*& in, std::size_t& in_left, unsigned char*& out, std::size_t& out_left) override;
    // What liblzma holds for this stream (dictionary and state), in bytes.
    std::uint64_t memory_in_use() const;

private:
    Status start_zip_lzma(const unsigned char*& in, std::size_t& in_left);

    Format m_format;
    std::uint64_t m_declared_size;
    std::uint64_t m_produced = 0;
    lzma_stream m_stream = LZMA_STREAM_INIT;
    bool m_started = false;
    // The ZIP LZMA header (version, properties size, properties) gathered before decoding starts.
    unsigned char m_header[4 + 5] = {}; // 5: the LZMA1 properties
    std::size_t m_header_size = 0;
};

} // namespace brindle::archive::codecs
