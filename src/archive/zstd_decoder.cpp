// ZstdDecoder: the Zstandard stream (method 93) of a ZIP entry, through libzstd.
#include "archive/zstd_decoder.h"

#include <zstd_errors.h>

#include <algorithm>
#include <cstring>

namespace {

// Windows above 2^27 bytes (128 MiB) are refused rather than allocated.
constexpr int max_window_log = 27;

} // namespace

ZstdDecoder::ZstdDecoder()
    : m_stream(ZSTD_createDStream())
{
    if (m_stream != nullptr) {
        ZSTD_DCtx_setParameter(m_stream, ZSTD_d_windowLogMax, max_window_log);
    }
}

ZstdDecoder::~ZstdDecoder()
{
    ZSTD_freeDStream(m_stream);
}

StreamDecoder::Status ZstdDecoder::decode(const uchar*& in, size_t& in_left, uchar*& out, size_t& out_left)
{
    if (m_stream == nullptr) {
        return Status::no_memory;
    }
    // Several frames may follow one another; the stream ends with the input after a whole frame.
    if (in_left == 0) {
        return m_frame_done ? Status::finished : Status::damaged;
    }
    ZSTD_inBuffer input{ in, in_left, 0 };
    ZSTD_outBuffer output{ out, out_left, 0 };
    const size_t ret = ZSTD_decompressStream(m_stream, &output, &input);
    if (m_frame_done) { // this call started a new frame
        m_frame_done = false;
        m_frame_header_size = 0;
        m_frame_produced = 0;
    }
    const size_t header_part = std::min(input.pos, sizeof m_frame_header - m_frame_header_size);
    std::memcpy(m_frame_header + m_frame_header_size, in, header_part);
    m_frame_header_size += header_part;
    m_frame_produced += output.pos;
    in += input.pos;
    in_left -= input.pos;
    out += output.pos;
    out_left -= output.pos;
    if (ZSTD_isError(ret)) {
        return ZSTD_getErrorCode(ret) == ZSTD_error_memory_allocation ? Status::no_memory : Status::damaged;
    }
    m_frame_done = ret == 0;
    // libzstd checks a frame's declared content size when it decodes the frame in one go, but
    // not when the frame comes in pieces; checked here, so the cut never decides.
    if (m_frame_done) {
        const unsigned long long declared = ZSTD_getFrameContentSize(m_frame_header, m_frame_header_size);
        if (declared != ZSTD_CONTENTSIZE_UNKNOWN && declared != ZSTD_CONTENTSIZE_ERROR
            && declared != m_frame_produced) {
            return Status::damaged;
        }
    }
    return Status::more;
}
