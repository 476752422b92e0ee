// PpmdDecoder: a ZIP PPMd stream (method 98: PPMd variant I, revision 1) decoded piece by piece.
#include "archive/codecs/ppmd/ppmd_decoder.h"

#include <algorithm>

namespace brindle::archive::codecs {

PpmdDecoder::PpmdDecoder(std::uint64_t declared_size)
    : m_declared_size(declared_size)
{
}

// Collects the two header bytes across as many calls as they take, then sets up the model.
// Status::more is returned both while the header is short and once the model is ready, so decode()
// looks at m_started to tell the two apart.
StreamDecoder::Status PpmdDecoder::start(const unsigned char*& in, std::size_t& in_left)
{
    while (m_header_size < sizeof m_header && in_left > 0) {
        m_header[m_header_size++] = *in++;
        --in_left;
    }
    if (m_header_size < sizeof m_header) {
        return Status::more;
    }
    const unsigned header = m_header[0] | (m_header[1] << 8);
    // For example, bytes 0x37 0x10 give header 0x1037: order 8, 4 MB of memory, restoration 1.
    // Four bits plus one cannot exceed 16, so only the lower bound of the order needs a check.
    const unsigned order = (header & 0x0F) + 1;
    // Eight bits of megabytes: at most 256 MB, which is also as much as we let a model take.
    const std::uint32_t memory_size = (((header >> 4) & 0xFF) + 1) << 20;
    const unsigned restoration = header >> 12;
    if (order < Ppmd8Model::min_order || restoration > 1) {
        return Status::damaged; // 2 (freeze the model) is not used in ZIP
    }
    if (!m_model.start(order, memory_size, restoration == 1)) {
        return Status::no_memory;
    }
    m_started = true;
    return Status::more;
}

StreamDecoder::Status PpmdDecoder::decode(const unsigned char*& in, std::size_t& in_left, unsigned char*& out,
                                          std::size_t& out_left)
{
    if (m_failure != Status::more) {
        return m_failure;
    }
    // Tested before the header is read, so an entry of declared size 0 finishes without taking any
    // input.
    if (m_produced == m_declared_size) {
        return Status::finished;
    }
    if (!m_started) {
        if (const Status s = start(in, in_left); s != Status::more) {
            m_failure = s;
            return s;
        }
        if (!m_started) {
            return Status::more;
        }
    }
    // Capped at what the entry still lacks, so the model never decodes past the declared size. The
    // model counts down this local copy; out_left is settled afterwards from how far out moved.
    std::size_t room = std::size_t(std::min<std::uint64_t>(out_left, m_declared_size - m_produced));
    unsigned char* const before = out;
    const Ppmd8Model::Result result = m_model.decode(in, in_left, out, room);
    const auto produced = std::size_t(out - before);
    out_left -= produced;
    m_produced += produced;
    // The size decides before the result does: once the last declared byte is out, the entry is
    // finished whatever the model reported.
    if (m_produced == m_declared_size) {
        return Status::finished;
    }
    switch (result) {
    case Ppmd8Model::Result::out_full:
    case Ppmd8Model::Result::need_input:
        return Status::more;
    case Ppmd8Model::Result::end_mark:
    case Ppmd8Model::Result::damaged:
        break;
    }
    m_failure = Status::damaged;
    return m_failure;
}

} // namespace brindle::archive::codecs
