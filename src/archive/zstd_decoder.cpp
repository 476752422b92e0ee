// ZstdDecoder: the Zstandard stream (method 93) of a ZIP entry, through libzstd.
#include "archive/zstd_decoder.h"

#include <zstd_errors.h>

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
    in += input.pos;
    in_left -= input.pos;
    out += output.pos;
    out_left -= output.pos;
    if (ZSTD_isError(ret)) {
        return ZSTD_getErrorCode(ret) == ZSTD_error_memory_allocation ? Status::no_memory : Status::damaged;
    }
    m_frame_done = ret == 0;
    return Status::more;
}
