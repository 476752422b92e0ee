// The one table of compression methods: number, names, whether the engine decodes it, decoder.
#include "archive/zip/compression_methods.h"

#include "archive/codecs/bzip2_decoder.h"
#include "archive/codecs/deflate64_decoder.h"
#include "archive/codecs/implode_decoder.h"
#include "archive/codecs/inflate_decoder.h"
#include "archive/codecs/lzma_decoder.h"
#include "archive/codecs/ppmd/ppmd_decoder.h"
#include "archive/codecs/reduce_decoder.h"
#include "archive/codecs/shrink_decoder.h"
#include "archive/codecs/zstd_decoder.h"

#include <algorithm>
#include <iterator>

namespace brindle::archive::zip {

namespace {

    using M = CompressionMethod;
    namespace code = engine_error;

    template <int factor> std::unique_ptr<StreamDecoder> make_reduce(quint64 size, quint16)
    {
        return std::make_unique<ReduceDecoder>(factor, size);
    }

    const MethodInfo methods[] = {
        { M::stored, "Stored", "Stored", "Stored", code::unsupported_method, nullptr },
        { M::shrink, "Shrink", "Shrunk", nullptr, code::unsupported_shrink,
          [](quint64 size, quint16) -> std::unique_ptr<StreamDecoder> {
              return std::make_unique<ShrinkDecoder>(size);
          } },
        { M::reduce_1, "Reduce (factor 1)", "Reduced1", nullptr, code::unsupported_reduce, make_reduce<1> },
        { M::reduce_2, "Reduce (factor 2)", "Reduced2", nullptr, code::unsupported_reduce, make_reduce<2> },
        { M::reduce_3, "Reduce (factor 3)", "Reduced3", nullptr, code::unsupported_reduce, make_reduce<3> },
        { M::reduce_4, "Reduce (factor 4)", "Reduced4", nullptr, code::unsupported_reduce, make_reduce<4> },
        { M::implode, "Implode", "Imploded", nullptr, code::unsupported_implode,
          [](quint64 size, quint16 flags) -> std::unique_ptr<StreamDecoder> {
              return std::make_unique<ImplodeDecoder>(size, flags);
          } },
        { M::tokenize, "Tokenize", "Tokenized", nullptr, code::unsupported_tokenize, nullptr },
        { M::deflate, "Deflate", "Deflated", "Defl:", code::unsupported_method,
          [](quint64, quint16) -> std::unique_ptr<StreamDecoder> { return std::make_unique<InflateDecoder>(); }, true },
        { M::deflate64, "Deflate64", "Deflate64", "Def64#", code::unsupported_deflate64,
          [](quint64 size, quint16) -> std::unique_ptr<StreamDecoder> {
              return std::make_unique<Deflate64Decoder>(size);
          } },
        { M::dcl_implode, "PKWARE DCL Implode", nullptr, nullptr, code::unsupported_dcl_implode, nullptr },
        { M::bzip2, "BZIP2", "BZip2", "BZip2", code::unsupported_method,
          [](quint64, quint16) -> std::unique_ptr<StreamDecoder> { return std::make_unique<Bzip2Decoder>(); } },
        { M::lzma, "LZMA", "LZMA", "LZMA", code::unsupported_method,
          [](quint64 size, quint16) -> std::unique_ptr<StreamDecoder> {
              return std::make_unique<LzmaDecoder>(LzmaDecoder::Format::zip_lzma, size);
          } },
        { M::terse, "IBM TERSE", nullptr, nullptr, code::unsupported_method, nullptr },
        { M::lz77, "IBM LZ77", nullptr, nullptr, code::unsupported_method, nullptr },
        { M::zstandard, "Zstandard", "Zstandard", "Zstd", code::unsupported_method,
          [](quint64, quint16) -> std::unique_ptr<StreamDecoder> { return std::make_unique<ZstdDecoder>(); } },
        { M::xz, "XZ", "XZ", "XZ", code::unsupported_method,
          [](quint64 size, quint16) -> std::unique_ptr<StreamDecoder> {
              return std::make_unique<LzmaDecoder>(LzmaDecoder::Format::xz, size);
          } },
        { M::jpeg, "JPEG", nullptr, nullptr, code::unsupported_method, nullptr },
        { M::wavpack, "WavPack", nullptr, nullptr, code::unsupported_method, nullptr },
        { M::ppmd, "PPMd", "PPMd", "PPMd", code::unsupported_ppmd,
          [](quint64 size, quint16) -> std::unique_ptr<StreamDecoder> { return std::make_unique<PpmdDecoder>(size); } },
    };

} // namespace

const MethodInfo* find_method(CompressionMethod method)
{
    const auto found = std::find_if(std::begin(methods), std::end(methods),
                                    [method](const MethodInfo& info) { return info.method == method; });
    return found == std::end(methods) ? nullptr : found;
}

bool can_decode(CompressionMethod method)
{
    const MethodInfo* info = find_method(method);
    return info != nullptr && (info->make_decoder != nullptr || method == M::stored);
}

std::unique_ptr<StreamDecoder> make_decoder(CompressionMethod method, quint64 declared_size, quint16 flags)
{
    const MethodInfo* info = find_method(method);
    return info != nullptr && info->make_decoder != nullptr ? info->make_decoder(declared_size, flags) : nullptr;
}

engine_error::Code unsupported_code(CompressionMethod method)
{
    const MethodInfo* info = find_method(method);
    return info != nullptr ? info->unsupported_code : engine_error::unsupported_method;
}

QString method_name(CompressionMethod method)
{
    const MethodInfo* info = find_method(method);
    return info != nullptr ? QString::fromLatin1(info->name) : QStringLiteral("method %1").arg(int(method));
}

QString catalogue_method_name(CompressionMethod method)
{
    const MethodInfo* info = find_method(method);
    return info != nullptr && info->catalogue_name != nullptr ? QString::fromLatin1(info->catalogue_name)
                                                              : QStringLiteral("Unknown");
}

QByteArray listing_method_name(CompressionMethod method, quint16 flags)
{
    const MethodInfo* info = find_method(method);
    if (info == nullptr || info->listing_name == nullptr) {
        return "Unk:" + QByteArray::number(int(method)).rightJustified(3, '0');
    }
    QByteArray name(info->listing_name);
    if (method == M::deflate) {
        // Bits 1 and 2 of the flags tell how hard the compressor tried.
        constexpr char levels[] = { 'N', 'X', 'F', 'S' };
        name += levels[(flags >> 1) & 3];
    }
    return name;
}

} // namespace brindle::archive::zip
