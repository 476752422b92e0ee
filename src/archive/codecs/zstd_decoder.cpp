// ZstdDecoder: the Zstandard stream (method 93) of a ZIP entry, through libzstd.
#include "archive/codecs/zstd_decoder.h"

#include "archive/codecs/little_endian.h"

#include <zstd_errors.h>

#include <algorithm>
#include <cstring>

namespace brindle::archive::codecs {

namespace {

    // Windows above 2^27 bytes (128 MiB) are refused rather than allocated.
    constexpr int max_window_log = 27;
    constexpr std::uint64_t max_window_size = std::uint64_t(1) << max_window_log;

    constexpr unsigned char frame_magic[4] = { 0x28, 0xB5, 0x2F, 0xFD };
    // Skippable frames: 0x184D2A50 to 0x184D2A5F, little-endian.
    constexpr unsigned char skippable_magic[4] = { 0x50, 0x2A, 0x4D, 0x18 };

    bool matches_magic(const unsigned char* bytes, std::size_t size, const unsigned char* magic,
                       unsigned char first_mask)
    {
        for (std::size_t i = 0; i < std::min<std::size_t>(size, 4); ++i) {
            const unsigned char mask = i == 0 ? first_mask : std::uint8_t(0xFF);
            if ((bytes[i] & mask) != magic[i]) {
                return false;
            }
        }
        return true;
    }

    enum class HeaderVerdict { incomplete, accepted, refused };

    // Reads the frame header at the start of bytes. Only Zstandard frames and skippable frames are
    // taken: libzstd may also know pre-1.0 formats, which no ZIP writer produces, and it recognises
    // them only once four bytes have come in one piece. A frame whose window exceeds the limit is
    // refused however it arrives. For an accepted Zstandard frame, content_size is what its header
    // states (ZSTD_CONTENTSIZE_UNKNOWN when it states nothing) and header_size its length; a
    // skippable frame's header_size is 0.
    HeaderVerdict read_frame_header(const unsigned char* bytes, std::size_t size, std::uint64_t& content_size,
                                    std::size_t& header_size)
    {
        content_size = ZSTD_CONTENTSIZE_UNKNOWN;
        header_size = 0;
        if (matches_magic(bytes, size, skippable_magic, 0xF0)) {
            return size < 4 ? HeaderVerdict::incomplete : HeaderVerdict::accepted;
        }
        if (!matches_magic(bytes, size, frame_magic, 0xFF)) {
            return HeaderVerdict::refused;
        }
        if (size < 5) {
            return HeaderVerdict::incomplete;
        }
        const unsigned char descriptor = bytes[4];
        const unsigned content_size_flag = descriptor >> 6;
        const bool single_segment = (descriptor & 0x20) != 0;
        static constexpr std::size_t dictionary_id_sizes[4] = { 0, 1, 2, 4 };
        static constexpr std::size_t content_size_sizes[4] = { 0, 2, 4, 8 };
        const std::size_t content_size_bytes
            = content_size_flag == 0 && single_segment ? 1 : content_size_sizes[content_size_flag];
        const std::size_t window_at = 5;
        const std::size_t content_size_at = window_at + (single_segment ? 0 : 1) + dictionary_id_sizes[descriptor & 3];
        if (size < content_size_at + content_size_bytes) {
            return HeaderVerdict::incomplete;
        }
        header_size = content_size_at + content_size_bytes;
        const unsigned char* field = bytes + content_size_at;
        switch (content_size_bytes) {
        case 1:
            content_size = field[0];
            break;
        case 2:
            content_size = std::uint64_t(load_le<std::uint16_t>(field)) + 256;
            break;
        case 4:
            content_size = load_le<std::uint32_t>(field);
            break;
        case 8:
            content_size = load_le<std::uint64_t>(field);
            break;
        default:
            break;
        }
        std::uint64_t window_size = content_size; // a single segment's window is its content
        if (!single_segment) {
            const unsigned exponent = bytes[window_at] >> 3;
            const unsigned mantissa = bytes[window_at] & 7;
            if (10 + exponent > max_window_log) {
                return HeaderVerdict::refused;
            }
            const std::uint64_t base = std::uint64_t(1) << (10 + exponent);
            window_size = base + base / 8 * mantissa;
        }
        return window_size > max_window_size ? HeaderVerdict::refused : HeaderVerdict::accepted;
    }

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

StreamDecoder::Status ZstdDecoder::decode(const unsigned char*& in, std::size_t& in_left, unsigned char*& out,
                                          std::size_t& out_left)
{
    if (m_stream == nullptr) {
        return Status::no_memory;
    }
    // Several frames may follow one another; the stream ends with the input after a whole frame.
    if (in_left == 0) {
        return m_frame_done ? Status::finished : Status::damaged;
    }
    if (m_frame_done) { // the input goes on: a new frame starts
        m_frame_done = false;
        m_frame_header_size = 0;
        m_header_accepted = false;
        m_header_size = 0;
        m_content_size = ZSTD_CONTENTSIZE_UNKNOWN;
        m_frame_produced = 0;
    }
    // The header is judged on what came of it so far and this piece, before libzstd takes any of
    // it; while incomplete, libzstd keeps the part it has been given.
    if (!m_header_accepted) {
        unsigned char header[sizeof m_frame_header];
        std::memcpy(header, m_frame_header, m_frame_header_size);
        const std::size_t added = std::min(in_left, sizeof header - m_frame_header_size);
        std::memcpy(header + m_frame_header_size, in, added);
        switch (read_frame_header(header, m_frame_header_size + added, m_content_size, m_header_size)) {
        case HeaderVerdict::refused:
            return Status::damaged;
        case HeaderVerdict::accepted:
            m_header_accepted = true;
            break;
        case HeaderVerdict::incomplete:
            break;
        }
    }
    // A call that completes a frame's header while the whole frame and room for its content are
    // at hand makes libzstd decode that frame in one pass, which refuses some frames its
    // streaming path accepts. The header is therefore handed over on its own.
    const std::size_t header_left = m_frame_header_size < m_header_size ? m_header_size - m_frame_header_size : 0;
    ZSTD_inBuffer input{ in, header_left > 0 ? std::min(in_left, header_left) : in_left, 0 };
    ZSTD_outBuffer output{ out, out_left, 0 };
    const std::size_t ret = ZSTD_decompressStream(m_stream, &output, &input);
    const std::size_t header_part = std::min(input.pos, sizeof m_frame_header - m_frame_header_size);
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
    if (m_frame_done && m_content_size != ZSTD_CONTENTSIZE_UNKNOWN && m_content_size != m_frame_produced) {
        return Status::damaged;
    }
    return Status::more;
}

} // namespace brindle::archive::codecs
