// LzmaDecoder: the LZMA (method 14) and XZ (method 95) streams of ZIP entries, through liblzma.
#pragma once

#include "archive/codecs/stream_decoder.h"

#include <lzma.h>

class LzmaDecoder : public StreamDecoder
{
public:
    enum class Format { zip_lzma, xz };

    LzmaDecoder(Format format, quint64 declared_size);
    ~LzmaDecoder() override;

    Status decode(const uchar*& in, size_t& in_left, uchar*& out, size_t& out_left) override;
    // What liblzma holds for this stream (dictionary and state), in bytes.
    quint64 memory_in_use() const;

private:
    Status start_zip_lzma(const uchar*& in, size_t& in_left);

    Format m_format;
    quint64 m_declared_size;
    quint64 m_produced = 0;
    lzma_stream m_stream = LZMA_STREAM_INIT;
    bool m_started = false;
    // The ZIP LZMA header (version, properties size, properties) gathered before decoding starts.
    uchar m_header[4 + 5] = {}; // 5: the LZMA1 properties
    size_t m_header_size = 0;
};
