// Reading bytes of an archive by position, from a file or from memory, with checked offsets.
#include "archive/zip/byte_source.h"

#include <algorithm>
#include <limits>

using brindle::archive::zip::range_fits;

bool ZipMemorySource::read_at(quint64 offset, std::size_t length, std::vector<uchar>& out) const
{
    if (!range_fits(offset, length, m_bytes.size())) {
        return false;
    }
    const auto first = m_bytes.begin() + std::ptrdiff_t(offset);
    out.assign(first, first + std::ptrdiff_t(length));
    return true;
}

namespace brindle::archive::zip {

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
