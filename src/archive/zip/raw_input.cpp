// RawInput: an entry's stored bytes read from front to back, the bottom of every read path.
#include "archive/zip/raw_input.h"

#include "archive/zip/byte_source.h"

#include <algorithm>

namespace brindle::archive::zip {

qint64 SourceRange::read(uchar* buffer, qint64 size)
{
    const std::size_t n = std::size_t(std::min<quint64>(quint64(size), m_end - m_position));
    if (n == 0) {
        return 0;
    }
    if (!m_source.read_into(m_position, n, buffer)) {
        return failed(brindle::archive::engine_error::read_error);
    }
    m_position += n;
    return qint64(n);
}

} // namespace brindle::archive::zip
