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

namespace codecs = brindle::archive::codecs;

namespace brindle::archive::zip {

namespace {

    using M = CompressionMethod;
    using Decoder = std::unique_ptr<codecs::StreamDecoder>;
    namespace code = engine_error;

    // The unnamed parameters in these factories are values their decoders do not need; they stay
    // because each function must match DecoderFactory exactly to have its address stored in the
    // table.
    Decoder shrink(quint64 size, quint16)
    {
        return std::make_unique<codecs::ShrinkDecoder>(size);
    }

    // The factor is a template argument because a DecoderFactory is not told the method number:
    // the reduce_3 row holds reduce<3>, which passes 3 to the decoder.
    template <int factor> Decoder reduce(quint64 size, quint16)
    {
        return std::make_unique<codecs::ReduceDecoder>(factor, size);
    }

    Decoder implode(quint64 size, quint16 flags)
    {
        return std::make_unique<codecs::ImplodeDecoder>(size, flags);
    }

    // The declared size is not passed on, since a Deflate stream marks its own end.
    Decoder inflate(quint64, quint16)
    {
        return std::make_unique<codecs::InflateDecoder>();
    }

    Decoder deflate64(quint64 size, quint16)
    {
        return std::make_unique<codecs::Deflate64Decoder>(size);
    }

    Decoder bzip2(quint64, quint16)
    {
        return std::make_unique<codecs::Bzip2Decoder>();
    }

    // Shares its decoder class with xz below; only the Format value tells the two kinds of stream
    // apart, so a mix-up here would still compile.
    Decoder lzma(quint64 size, quint16)
    {
        return std::make_unique<codecs::LzmaDecoder>(codecs::LzmaDecoder::Format::zip_lzma, size);
    }

    Decoder zstandard(quint64, quint16)
    {
        return std::make_unique<codecs::ZstdDecoder>();
    }

    Decoder xz(quint64 size, quint16)
    {
        return std::make_unique<codecs::LzmaDecoder>(codecs::LzmaDecoder::Format::xz, size);
    }

    Decoder ppmd(quint64 size, quint16)
    {
        return std::make_unique<codecs::PpmdDecoder>(size);
    }

    // method, decoded whole when small, result code when unsupported, name in messages, in the entry
    // table, in verbose listings, decoder
    const MethodInfo methods[] = {
        { M::stored, false, code::unsupported_method, "Stored", "Stored", "Stored", nullptr },
        { M::shrink, false, code::unsupported_shrink, "Shrink", "Shrunk", nullptr, shrink },
        { M::reduce_1, false, code::unsupported_reduce, "Reduce (factor 1)", "Reduced1", nullptr, reduce<1> },
        { M::reduce_2, false, code::unsupported_reduce, "Reduce (factor 2)", "Reduced2", nullptr, reduce<2> },
        { M::reduce_3, false, code::unsupported_reduce, "Reduce (factor 3)", "Reduced3", nullptr, reduce<3> },
        { M::reduce_4, false, code::unsupported_reduce, "Reduce (factor 4)", "Reduced4", nullptr, reduce<4> },
        { M::implode, false, code::unsupported_implode, "Implode", "Imploded", nullptr, implode },
        { M::tokenize, false, code::unsupported_tokenize, "Tokenize", "Tokenized", nullptr, nullptr },
        { M::deflate, true, code::unsupported_method, "Deflate", "Deflated", "Defl:", inflate },
        { M::deflate64, false, code::unsupported_deflate64, "Deflate64", "Deflate64", "Def64#", deflate64 },
        { M::dcl_implode, false, code::unsupported_dcl_implode, "PKWARE DCL Implode", nullptr, nullptr, nullptr },
        { M::bzip2, false, code::unsupported_method, "BZIP2", "BZip2", "BZip2", bzip2 },
        { M::lzma, false, code::unsupported_method, "LZMA", "LZMA", "LZMA", lzma },
        { M::terse, false, code::unsupported_method, "IBM TERSE", nullptr, nullptr, nullptr },
        { M::lz77, false, code::unsupported_method, "IBM LZ77", nullptr, nullptr, nullptr },
        { M::zstandard, false, code::unsupported_method, "Zstandard", "Zstandard", "Zstd", zstandard },
        { M::xz, false, code::unsupported_method, "XZ", "XZ", "XZ", xz },
        { M::jpeg, false, code::unsupported_method, "JPEG", nullptr, nullptr, nullptr },
        { M::wavpack, false, code::unsupported_method, "WavPack", nullptr, nullptr, nullptr },
        { M::ppmd, false, code::unsupported_ppmd, "PPMd", "PPMd", "PPMd", ppmd },
    };

} // namespace

// A linear search that returns a pointer into the constant table: it stays valid for the whole run
// and the caller must not delete it. Should a method have two rows, the first one wins.
const MethodInfo* find_method(CompressionMethod method)
{
    const auto found = std::find_if(std::begin(methods), std::end(methods),
                                    [method](const MethodInfo& info) { return info.method == method; });
    return found == std::end(methods) ? nullptr : found;
}

bool can_decode(CompressionMethod method)
{
    const MethodInfo* info = find_method(method);
    // Stored has no factory in its row, so it needs its own test here; without it, plain
    // uncompressed entries would count as undecodable.
    return info != nullptr && (info->make_decoder != nullptr || method == M::stored);
}

// The result is also nullptr for stored, although can_decode says true for it, so callers must
// handle stored entries before they treat nullptr as unsupported.
std::unique_ptr<codecs::StreamDecoder> make_decoder(CompressionMethod method, quint64 declared_size, quint16 flags)
{
    const MethodInfo* info = find_method(method);
    return info != nullptr && info->make_decoder != nullptr ? info->make_decoder(declared_size, flags) : nullptr;
}

// Does not check whether the method is in fact decodable: deflate also yields unsupported_method
// here. The answer means something only after can_decode has said false.
engine_error::Code unsupported_code(CompressionMethod method)
{
    const MethodInfo* info = find_method(method);
    return info != nullptr ? info->unsupported_code : engine_error::unsupported_method;
}

QString method_name(CompressionMethod method)
{
    const MethodInfo* info = find_method(method);
    // The cast makes an unknown method print as its number: 200 becomes "method 200".
    return info != nullptr ? QString::fromLatin1(info->name) : QStringLiteral("method %1").arg(int(method));
}

// A row without a catalogue name gives the same text as no row at all: JPEG is "Unknown" here,
// while method_name still says "JPEG".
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
        // Methods with a row but no listing name, such as shrink, end up here too. The padding
        // only fills up to three digits and never cuts: 7 gives "Unk:007", 1000 gives "Unk:1000".
        return "Unk:" + QByteArray::number(int(method)).rightJustified(3, '0');
    }
    // A copy, so the letter added below leaves the table's text alone.
    QByteArray name(info->listing_name);
    if (method == M::deflate) {
        // Bits 1 and 2 of the flags tell how hard the compressor tried.
        constexpr char levels[] = { 'N', 'X', 'F', 'S' };
        // The shift drops bit 0 and the mask keeps two bits, so the index stays within 0 to 3
        // whatever other flags are set. Flags 0x0004 give index 2 and "Defl:F"; 0x0808 gives index
        // 0 and "Defl:N".
        name += levels[(flags >> 1) & 3];
    }
    return name;
}

} // namespace brindle::archive::zip
