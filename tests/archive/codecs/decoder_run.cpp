// Runs a codecs::StreamDecoder over a whole stream in pieces, as the engine does, for the decoders' tests.
#include "decoder_run.h"

namespace codecs = brindle::archive::codecs;

namespace brindle::test {

DecodeResult decode_in_pieces(std::unique_ptr<codecs::StreamDecoder> decoder, const QByteArray& stream,
                              qsizetype in_piece, qsizetype out_piece)
{
    using Status = codecs::StreamDecoder::Status;
    DecodeResult result;
    QByteArray room(out_piece, '\0');
    for (qsizetype fed = 0;;) {
        // A piece of its own size each time, so a read past its end shows under AddressSanitizer.
        const QByteArray piece = stream.mid(fed, in_piece);
        fed += piece.size();
        const auto* in = reinterpret_cast<const uchar*>(piece.constData());
        size_t in_left = size_t(piece.size());
        do {
            auto* out = reinterpret_cast<uchar*>(room.data());
            size_t out_left = size_t(out_piece);
            const size_t in_before = in_left;
            result.status = decoder->decode(in, in_left, out, out_left);
            result.data += room.left(out_piece - qsizetype(out_left));
            if (result.status != Status::more) {
                return result;
            }
            if (in_left == in_before && out_left == size_t(out_piece)) {
                if (piece.isEmpty()) {
                    result.status = Status::damaged; // the stream stops short
                } else {
                    result.stalled = true;
                }
                return result;
            }
        } while (in_left > 0 || piece.isEmpty());
    }
}

QByteArray raw_stream_of(const QByteArray& archive, const QByteArray& name)
{
    const auto u16 = [&](qsizetype at) { return int(quint8(archive[at])) | int(quint8(archive[at + 1])) << 8; };
    const auto u32 = [&](qsizetype at) { return quint32(u16(at)) | quint32(u16(at + 2)) << 16; };
    for (qsizetype at = 0; at + 30 <= archive.size(); ++at) {
        if (u32(at) == 0x04034b50 && archive.mid(at + 30, u16(at + 26)) == name) {
            return archive.mid(at + 30 + u16(at + 26) + u16(at + 28), qsizetype(u32(at + 18)));
        }
    }
    return {};
}

} // namespace brindle::test
