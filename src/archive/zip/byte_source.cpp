// Reading bytes of an archive by position, from a file or from memory, with checked offsets.
#include "archive/zip/byte_source.h"

#include <algorithm>
#include <limits>

namespace brindle::archive::zip {

bool ByteSource::read_at(quint64 offset, std::size_t length, std::vector<uchar>& out) const
{
    // Checked first, so a hostile length never sizes the vector.
    if (!range_fits(offset, length, size())) {
        return false;
    }
    out.resize(length);
    return read_into(offset, length, out.data());
}

bool MemorySource::read_into(quint64 offset, std::size_t length, uchar* out) const
{
    if (!range_fits(offset, length, m_bytes.size())) {
        return false;
    }
    std::copy_n(m_bytes.begin() + std::ptrdiff_t(offset), length, out);
    return true;
}

std::optional<quint64> checked_add(quint64 a, quint64 b)
{
    if (a > std::numeric_limits<quint64>::max() - b) {
        return std::nullopt;
    }
    return a + b;
}

bool range_fits(quint64 offset, quint64 length, quint64 size)
{
    return offset <= size && length <= size - offset;
}

} // namespace brindle::archive::zip
