// DecodeWorkspace: buffers and decoder state reused from one entry to the next.
#include "archive/read/decode_workspace.h"

#include <libdeflate.h>

void InflaterFreer::operator()(libdeflate_decompressor* inflater) const noexcept
{
    libdeflate_free_decompressor(inflater);
}

DecodeWorkspace::DecodeWorkspace()
    : inflater(libdeflate_alloc_decompressor())
{
    input.resize(piece_size);
    output.resize(piece_size);
}

DecodeWorkspace::~DecodeWorkspace() = default;

char* DecodeWorkspace::at_least(QByteArray& buffer, qint64 size)
{
    if (buffer.size() < size) {
        buffer.resize(size);
    }
    return buffer.data();
}
