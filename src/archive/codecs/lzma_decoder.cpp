// LzmaDecoder: the LZMA (method 14) and XZ (method 95) streams of ZIP entries, through liblzma.
#include "archive/codecs/lzma_decoder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace brindle::archive::codecs {

namespace {

    // Dictionaries above this are refused rather than allocated (xz -9 needs 64 MiB).
    constexpr std::uint64_t memory_limit = 128ull << 20;
    // The smallest dictionary handed to the decoder, whatever the entry's size.
    constexpr std::uint64_t min_dictionary = 4096;
    constexpr std::size_t zip_lzma_header_size = 4 + 5;

    // liblzma allocates decoded properties with malloc when given no allocator.
    struct MallocFreer
    {
        void operator()(void* memory) const noexcept { std::free(memory); }
    };

} // namespace

LzmaDecoder::LzmaDecoder(Format format, std::uint64_t declared_size)
    : m_format(format)
    , m_declared_size(declared_size)
{
}

LzmaDecoder::~LzmaDecoder()
{
    lzma_end(&m_stream);
}

std::uint64_t LzmaDecoder::memory_in_use() const
{
    return m_started ? lzma_memusage(&m_stream) : 0;
}

StreamDecoder::Status LzmaDecoder::start_zip_lzma(const unsigned char*& in, std::size_t& in_left)
{
    const std::size_t take = std::min(in_left, zip_lzma_header_size - m_header_size);
    std::memcpy(m_header + m_header_size, in, take);
    m_header_size += take;
    in += take;
    in_left -= take;
    if (m_header_size < zip_lzma_header_size) {
        return Status::more;
    }
    const unsigned properties_size = m_header[2] | (m_header[3] << 8);
    if (properties_size != 5) {
        return Status::damaged;
    }
    lzma_filter filters[2] = { { LZMA_FILTER_LZMA1, nullptr }, { LZMA_VLI_UNKNOWN, nullptr } };
    if (lzma_properties_decode(&filters[0], nullptr, m_header + 4, 5) != LZMA_OK) {
        return Status::damaged;
    }
    // The stream may or may not end with an end marker; the declared size ends it either way.
    const std::unique_ptr<lzma_options_lzma, MallocFreer> owned(static_cast<lzma_options_lzma*>(filters[0].options));
    lzma_options_lzma* options = owned.get();
    // No match reaches further back than the entry's own data, so a dictionary larger than the
    // entry is never used: the header's figure is no reason to reserve memory (a few bytes can
    // state 4 GiB).
    const std::uint64_t dictionary
        = std::min<std::uint64_t>(options->dict_size, std::max<std::uint64_t>(m_declared_size, min_dictionary));
    if (dictionary > memory_limit) {
        return Status::no_memory;
    }
    options->dict_size = std::uint32_t(dictionary);
    filters[0].id = LZMA_FILTER_LZMA1EXT;
    options->ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
    options->ext_size_low = std::uint32_t(m_declared_size & 0xFFFFFFFFu);
    options->ext_size_high = std::uint32_t(m_declared_size >> 32);
    const lzma_ret ret = lzma_raw_decoder(&m_stream, filters);
    if (ret != LZMA_OK) {
        return ret == LZMA_MEM_ERROR ? Status::no_memory : Status::damaged;
    }
    m_started = true;
    return Status::more;
}

StreamDecoder::Status LzmaDecoder::decode(const unsigned char*& in, std::size_t& in_left, unsigned char*& out,
                                          std::size_t& out_left)
{
    if (!m_started) {
        if (m_format == Format::xz) {
            const lzma_ret ret = lzma_stream_decoder(&m_stream, memory_limit, LZMA_CONCATENATED);
            if (ret != LZMA_OK) {
                return ret == LZMA_MEM_ERROR ? Status::no_memory : Status::damaged;
            }
            m_started = true;
        } else if (const Status s = start_zip_lzma(in, in_left); !m_started) {
            return s;
        }
    }
    // Method 14 ends at the declared size, end marker or not. liblzma, once it has produced that
    // much, still looks for a marker in whatever input follows, and whether it then reports the
    // end or damage depends on where the input was cut into pieces; the declared size decides.
    if (m_format == Format::zip_lzma && m_produced == m_declared_size) {
        return Status::finished;
    }
    m_stream.next_in = in;
    m_stream.avail_in = in_left;
    m_stream.next_out = out;
    m_stream.avail_out = out_left;
    // With concatenated xz streams the end is only known once the input is used up.
    const lzma_action action = m_format == Format::xz && in_left == 0 ? LZMA_FINISH : LZMA_RUN;
    const lzma_ret ret = lzma_code(&m_stream, action);
    in = m_stream.next_in;
    in_left = m_stream.avail_in;
    m_produced += std::uint64_t(m_stream.next_out - out);
    out = m_stream.next_out;
    out_left = m_stream.avail_out;
    if (m_format == Format::zip_lzma && m_produced == m_declared_size && ret != LZMA_MEM_ERROR) {
        return Status::finished;
    }
    switch (ret) {
    case LZMA_OK:
        return Status::more;
    case LZMA_STREAM_END:
        return Status::finished;
    case LZMA_MEM_ERROR:
    case LZMA_MEMLIMIT_ERROR:
        return Status::no_memory;
    case LZMA_BUF_ERROR:
        return action == LZMA_FINISH ? Status::damaged : Status::more;
    default:
        return Status::damaged;
    }
}

} // namespace brindle::archive::codecs
