// InflateDecoder: a Deflate stream (method 8) decoded piece by piece through ISA-L's inflate.
#include "archive/codecs/inflate_decoder.h"

#include <algorithm>

namespace brindle::archive::codecs {

InflateDecoder::InflateDecoder()
{
    isal_inflate_init(&m_state);
    m_state.crc_flag = ISAL_DEFLATE; // a raw Deflate stream, as ZIP stores it (no header, no check)
}

StreamDecoder::Status InflateDecoder::decode(const unsigned char*& in, std::size_t& in_left, unsigned char*& out,
                                             std::size_t& out_left)
{
    // ISA-L counts in 32 bits; larger pieces are handed over in parts by the caller's loop.
    const std::uint32_t in_now = std::uint32_t(std::min<std::size_t>(in_left, 1u << 30));
    const std::uint32_t out_now = std::uint32_t(std::min<std::size_t>(out_left, 1u << 30));
    m_state.next_in = const_cast<std::uint8_t*>(in);
    m_state.avail_in = in_now;
    m_state.next_out = out;
    m_state.avail_out = out_now;
    const int ret = isal_inflate(&m_state);
    // At the end of the stream, and on an error, ISA-L hands back the bytes left in its bit
    // buffer, which may be more than this call was given (they can be from an earlier piece, or
    // padding): none of this call's input counts as used then.
    const std::uint32_t in_unused = std::min(m_state.avail_in, in_now);
    in += in_now - in_unused;
    in_left -= in_now - in_unused;
    out += out_now - m_state.avail_out;
    out_left -= out_now - m_state.avail_out;
    if (ret != ISAL_DECOMP_OK) {
        return Status::damaged; // an invalid block, symbol or distance
    }
    // Input is taken ahead into the bit buffer, so the stream's own end is known by its state,
    // not by the input left: the bytes after it do not matter to a ZIP entry, whose size is
    // stored. Without progress the caller judges whether the stream stops short.
    if (m_state.block_state == ISAL_BLOCK_FINISH) {
        return Status::finished;
    }
    // Mid-stream nothing is handed back; if it were, this call's input would be given again.
    return m_state.avail_in > in_now ? Status::damaged : Status::more;
}

} // namespace brindle::archive::codecs
