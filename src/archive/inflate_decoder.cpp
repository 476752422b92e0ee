// InflateDecoder: a Deflate stream (method 8) decoded piece by piece through zlib.
#include "archive/inflate_decoder.h"

#include <algorithm>

InflateDecoder::InflateDecoder()
{
    // Negative window bits: a raw Deflate stream, as ZIP stores it (no zlib header).
    m_ready = inflateInit2(&m_stream, -MAX_WBITS) == Z_OK;
}

InflateDecoder::~InflateDecoder()
{
    if (m_ready) {
        inflateEnd(&m_stream);
    }
}

StreamDecoder::Status InflateDecoder::decode(const uchar*& in, size_t& in_left, uchar*& out, size_t& out_left)
{
    if (!m_ready) {
        return Status::no_memory;
    }
    // zlib counts in 32 bits; larger pieces are handed over in parts by the caller's loop.
    const uInt in_now = uInt(std::min<size_t>(in_left, 1u << 30));
    const uInt out_now = uInt(std::min<size_t>(out_left, 1u << 30));
    m_stream.next_in = const_cast<Bytef*>(in);
    m_stream.avail_in = in_now;
    m_stream.next_out = out;
    m_stream.avail_out = out_now;
    const int ret = inflate(&m_stream, Z_NO_FLUSH);
    in += in_now - m_stream.avail_in;
    in_left -= in_now - m_stream.avail_in;
    out += out_now - m_stream.avail_out;
    out_left -= out_now - m_stream.avail_out;
    switch (ret) {
    case Z_OK:
        return Status::more;
    case Z_STREAM_END:
        return Status::finished;
    case Z_BUF_ERROR:
        return Status::more; // no progress possible: the caller judges the end
    case Z_MEM_ERROR:
        return Status::no_memory;
    default:
        return Status::damaged;
    }
}
