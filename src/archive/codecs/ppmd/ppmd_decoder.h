// PpmdDecoder: a ZIP PPMd stream (method 98: PPMd variant I, revision 1) decoded piece by piece.
#pragma once

#include "archive/codecs/ppmd/ppmd8_model.h"
#include "archive/codecs/stream_decoder.h"

#include <cstdint>

namespace brindle::archive::codecs {

// The stream opens with two bytes (little-endian): bits 0-3 the model order minus 1, bits 4-11
// its memory in MB minus 1, bits 12-15 what to do when the memory is full (0 start afresh,
// 1 cut the model down). The range-coded symbols follow, with no end of their own: the entry
// ends when its declared size is decoded. An end mark before then means the stream is damaged.
class PpmdDecoder : public StreamDecoder
{
public:
    explicit PpmdDecoder(std::uint64_t declared_size);

    Status decode(const unsigned char*& in, std::size_t& in_left, unsigned char*& out, std::size_t& out_left) override;

private:
    Status start(const unsigned char*& in, std::size_t& in_left);

    std::uint64_t m_declared_size;
    std::uint64_t m_produced = 0;
    unsigned char m_header[2] = {};
    std::size_t m_header_size = 0;
    bool m_started = false;
    Status m_failure = Status::more; // once damaged, always damaged
    Ppmd8Model m_model;
};

} // namespace brindle::archive::codecs
