// DecodeWorkspace: buffers and decoder state reused from one entry to the next.
#include "archive/decode_workspace.h"

#include <libdeflate.h>

DecodeWorkspace::DecodeWorkspace()
    : inflater(libdeflate_alloc_decompressor())
{
    input.resize(piece_size);
    output.resize(piece_size);
}

DecodeWorkspace::~DecodeWorkspace()
{
    libdeflate_free_decompressor(inflater);
}

char* DecodeWorkspace::at_least(QByteArray& buffer, qint64 size)
{
    if (buffer.size() < size) {
        buffer.resize(size);
    }
    return buffer.data();
}
