// Bzip2Decoder: a bzip2 stream (method 12) decoded piece by piece through libbz2.
#include "archive/codecs/bzip2_decoder.h"

#include <algorithm>

namespace brindle::archive::codecs {

// Drives one libbz2 stream for the object's lifetime: the constructor sets it up, each decode call
// lends it the caller's buffers and advances the caller's pointers and counts by what was used,
// and the destructor releases it.
Bzip2Decoder::Bzip2Decoder()
{
    m_ready = BZ2_bzDecompressInit(&m_stream, 0, 0) == BZ_OK;
}

Bzip2Decoder::~Bzip2Decoder()
{
    if (m_ready) {
        BZ2_bzDecompressEnd(&m_stream);
    }
}

StreamDecoder::Status Bzip2Decoder::decode(const unsigned char*& in, std::size_t& in_left, unsigned char*& out,
                                           std::size_t& out_left)
{
    if (!m_ready) {
        return Status::no_memory;
    }
    // The avail fields are unsigned int, so a larger size_t would be truncated; 5 GiB is offered
    // as 1 GiB and the rest stays in in_left.
    const unsigned in_now = unsigned(std::min<std::size_t>(in_left, 1u << 30));
    const unsigned out_now = unsigned(std::min<std::size_t>(out_left, 1u << 30));
    m_stream.next_in = reinterpret_cast<char*>(const_cast<unsigned char*>(in));
    m_stream.avail_in = in_now;
    m_stream.next_out = reinterpret_cast<char*>(out);
    m_stream.avail_out = out_now;
    const int ret = BZ2_bzDecompress(&m_stream);
    in += in_now - m_stream.avail_in;
    // avail_in now holds what was left unread: 100 offered with 30 left takes off 70.
    in_left -= in_now - m_stream.avail_in;
    out += out_now - m_stream.avail_out;
    out_left -= out_now - m_stream.avail_out;
    switch (ret) {
    case BZ_OK:
        return Status::more;
    case BZ_STREAM_END:
        return Status::finished;
    case BZ_MEM_ERROR:
        return Status::no_memory;
    // Besides corrupt data, this catches a call made after the stream's end, which libbz2 answers
    // with BZ_SEQUENCE_ERROR.
    default:
        return Status::damaged;
    }
}

} // namespace brindle::archive::codecs
