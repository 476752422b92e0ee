// The one table of compression methods: number, names, whether the engine decodes it, decoder.
#pragma once

#include "archive/archive_entry.h"
#include "archive/engine_error.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace brindle::archive::codecs {
class StreamDecoder;
}

namespace brindle::archive::zip {

// Makes the decoder of one entry's stream: declared_size is its uncompressed size, flags its
// general-purpose flags (Implode keeps its parameters there).
using DecoderFactory
    = std::unique_ptr<brindle::archive::codecs::StreamDecoder> (*)(quint64 declared_size, quint16 flags);

struct MethodInfo
{
    CompressionMethod method;
    // Whether the decoder may be skipped for small entries: Deflate is then decoded whole, in one
    // call, by the fastest decoder there is.
    bool decoded_whole_when_small;
    // The result code of an entry whose method cannot be decoded (more specific than
    // unsupported_method for the methods the format's first versions named).
    engine_error::Code unsupported_code;
    const char* name; // in messages: "Deflate"
    const char* catalogue_name; // in the entry table: "Deflated"; nullptr: "Unknown"
    const char* listing_name; // in verbose listings, six characters at most; nullptr: "Unk:NNN"
    DecoderFactory make_decoder; // nullptr: the engine cannot decode it (stored needs none)
};

// The method's row; nullptr for a number the table does not know.
const MethodInfo* find_method(CompressionMethod method);

// Whether the engine can decode the method.
bool can_decode(CompressionMethod method);
// Its decoder; nullptr when the engine cannot decode it.
std::unique_ptr<brindle::archive::codecs::StreamDecoder> make_decoder(CompressionMethod method, quint64 declared_size,
                                                                      quint16 flags);
// The result code of an entry the engine cannot decode.
engine_error::Code unsupported_code(CompressionMethod method);
// "Deflate", "Reduce (factor 2)"; "method 97" for a number the table does not know.
QString method_name(CompressionMethod method);
// "Deflated"; "Unknown" for a method the table does not name.
QString catalogue_method_name(CompressionMethod method);
// "Defl:N" (the flags' compression level), "Def64#", "BZip2"; "Unk:097" for the rest.
QByteArray listing_method_name(CompressionMethod method, quint16 flags);

} // namespace brindle::archive::zip
