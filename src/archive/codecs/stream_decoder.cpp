// StreamDecoder: turns an entry's compressed stream into its data, a piece at a time.
#include "archive/codecs/stream_decoder.h"

#include "archive/codecs/bzip2_decoder.h"
#include "archive/codecs/deflate64_decoder.h"
#include "archive/codecs/implode_decoder.h"
#include "archive/codecs/inflate_decoder.h"
#include "archive/codecs/lzma_decoder.h"
#include "archive/codecs/ppmd/ppmd_decoder.h"
#include "archive/codecs/reduce_decoder.h"
#include "archive/codecs/shrink_decoder.h"
#include "archive/codecs/zstd_decoder.h"

// Picks the decoder for an entry by its ZIP method number and hands the caller a fresh one to own.
// The declared size goes to decoders such as Shrink and Reduce, whose streams have no end marker,
// while flags matter to Implode alone. A method not listed gives a null pointer, so the result has
// to be tested before decode is called on it.
std::unique_ptr<StreamDecoder> StreamDecoder::create(int method, quint64 declared_size, quint16 flags)
{
    switch (method) {
    case 6:
        return std::make_unique<ImplodeDecoder>(declared_size, flags);
    case 1:
        return std::make_unique<ShrinkDecoder>(declared_size);
    case 2:
    case 3:
    case 4:
    case 5:
        return std::make_unique<ReduceDecoder>(method - 1, declared_size); // compression factor 1 to 4
    case 8:
        return std::make_unique<InflateDecoder>();
    case 9:
        return std::make_unique<Deflate64Decoder>(declared_size);
    case 12:
        return std::make_unique<Bzip2Decoder>();
    case 14:
        return std::make_unique<LzmaDecoder>(LzmaDecoder::Format::zip_lzma, declared_size);
    // Methods 14 and 95 share one class, and the format argument tells it which kind of stream to
    // expect.
    case 95:
        return std::make_unique<LzmaDecoder>(LzmaDecoder::Format::xz, declared_size);
    case 93:
        return std::make_unique<ZstdDecoder>();
    case 98:
        return std::make_unique<PpmdDecoder>(declared_size);
    default:
        return nullptr;
    }
}
