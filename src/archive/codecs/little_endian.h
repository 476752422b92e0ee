// load_le: a little-endian number read from a stream's bytes, whatever the machine's byte order.
#pragma once

#include <bit>
#include <cstddef>
#include <cstring>

namespace brindle::archive::codecs {

// The sizeof(Unsigned) bytes at p, the first lowest. On a little-endian machine this is one
// unaligned load, which the bit readers of the decoders count on.
template <typename Unsigned> Unsigned load_le(const unsigned char* p)
{
    Unsigned value;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&value, p, sizeof value);
    } else {
        value = 0;
        for (std::size_t i = sizeof value; i-- > 0;) {
            value = Unsigned(value << 8 | p[i]);
        }
    }
    return value;
}

} // namespace brindle::archive::codecs
