// codecs::Deflate64Decoder on real entries, on streams written here bit by bit, and on damaged ones.
#include "archive/archive.h"
#include "archive/codecs/deflate64_decoder.h"
#include "archive/engine_probe.h"
#include "archive/facade/unzip_engine.h"
#include "archive/read/entry_data.h"
#include "archive/zip/byte_source.h"
#include "common/raw_zip.h"
#include "common/test_files.h"
#include "common/test_main.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstring>
#include <memory>
#include <vector>

namespace codecs = brindle::archive::codecs;

using brindle::test::crc32_of;
using brindle::test::EngineProbe;
using brindle::test::RawZip;
using Status = codecs::StreamDecoder::Status;

namespace {

// The Deflate64 code tables, written out here rather than computed, so a slip in the
// decoder's formulas shows.
constexpr unsigned length_base[29] = { 3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                       31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 3 };
// Index 28 is code 285, where Deflate64 differs from Deflate: base 3 plus 16 extra bits covers 3
// to 65538. Index 27 is code 284 and ends at 227 + 31 = 258.
constexpr unsigned length_extra[29]
    = { 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 16 };
// Each range starts where the one before it ends, so base plus 2 to the extra bits gives the next
// base: 32769 + 16384 = 49153. The last range reaches 49153 + 16383 = 65536.
constexpr unsigned distance_base[32]
    = { 1,   2,   3,   4,   5,    7,    9,    13,   17,   25,   33,   49,    65,    97,    129,   193,
        257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153 };
constexpr unsigned distance_extra[32]
    = { 0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14 };

// A length of 0 turns the token into a literal whose byte sits in distance, so tokens() must test
// length before it reads distance as a distance.
struct Token
{
    unsigned length = 0; // 0: a literal
    unsigned distance = 0; // or the literal byte
    bool via_285 = false; // sends the length with code 285 whatever it is
};

// Tokens and the data they stand for.
struct Script
{
    std::vector<Token> tokens;
    QByteArray data;

    Script& literals(const QByteArray& bytes)
    {
        for (const char c : bytes) {
            tokens.push_back({ 0, quint8(c), false });
        }
        data += bytes;
        return *this;
    }

    // Appends to tokens and data together, so data stays exactly what a correct decoder must
    // produce. Arguments out of range abort the test; streams that need an illegal match build
    // their Token lists by hand.
    Script& match(unsigned length, unsigned distance, bool via_285 = false)
    {
        if (length < 3 || length > 65538 || distance == 0 || distance > 65536 || distance > unsigned(data.size())) {
            qFatal("a match Deflate64 cannot send: length %u, distance %u", length, distance);
        }
        tokens.push_back({ length, distance, via_285 });
        for (unsigned i = 0; i < length; ++i) {
            // Copies one byte at a time from the growing end, so a distance shorter than the
            // length repeats its own output: "abc" with match(10, 3) becomes "abcabcabcabca".
            data += data[data.size() - qsizetype(distance)];
        }
        return *this;
    }
};

// A canonical Huffman code: each symbol's length (0: unused) and code.
struct Code
{
    std::vector<int> lengths;
    std::vector<quint32> codes;

    // Builds the codes as Deflate defines them: shorter codes come first, and equal lengths count
    // up in symbol order. Lengths 2, 1, 3, 3 give 10, 0, 110 and 111. No length may pass 15, the
    // last index of the tables below. The codes member takes its size from lengths, so lengths
    // must stay declared first.
    explicit Code(std::vector<int> symbol_lengths)
        : lengths(std::move(symbol_lengths))
        , codes(lengths.size())
    {
        int per_length[16] = {};
        for (const int l : lengths) {
            ++per_length[l];
        }
        // Unused symbols were counted under length 0; left in, they would shift the first code of
        // every length.
        per_length[0] = 0;
        quint32 next[16] = {};
        quint32 code = 0;
        for (int l = 1; l < 16; ++l) {
            code = (code + quint32(per_length[l - 1])) << 1;
            next[l] = code;
        }
        for (size_t s = 0; s < lengths.size(); ++s) {
            if (lengths[s] != 0) {
                codes[s] = next[lengths[s]]++;
            }
        }
    }
};

// n symbols in one complete code: the first `chain` get lengths 1, 2, ..., chain; the others
// share what is left evenly (two neighbouring lengths). A long chain pushes codes to 15 bits.
std::vector<int> complete_lengths(int n, int chain)
{
    // With n = 286 and no chain, k becomes 8 and longer 60: 226 codes of 8 bits and 60 of 9 fill
    // the code space exactly, as 226/256 + 60/512 = 1. With a chain of 6, the other 280 symbols
    // get 14 or 15 bits. The caller must leave at least one symbol outside the chain and keep
    // chain + k + 1 within 15 wherever longer codes are needed.
    std::vector<int> lengths(size_t(n), 0);
    for (int i = 0; i < chain; ++i) {
        lengths[size_t(i)] = i + 1;
    }
    const int rest = n - chain;
    int k = 0;
    // Ends with the largest k for which 2 to the k still fits in rest; each symbol beyond that
    // power splits one short code into two longer ones, hence the factor 2 below.
    while ((2 << k) <= rest) {
        ++k;
    }
    const int longer = 2 * (rest - (1 << k)); // codes of length chain + k + 1, the rest chain + k
    for (int i = 0; i < rest; ++i) {
        lengths[size_t(chain + i)] = chain + k + (i >= rest - longer ? 1 : 0);
    }
    return lengths;
}

std::vector<int> fixed_litlen_lengths()
{
    // All 288 symbols get a length, although 286 and 287 stand for nothing in a stream, because
    // the canonical codes only come out right with them counted. Symbols 280 to 287 keep the 8
    // bits set here.
    std::vector<int> l(288, 8);
    std::fill(l.begin() + 144, l.begin() + 256, 9);
    std::fill(l.begin() + 256, l.begin() + 280, 7);
    return l;
}

// Writes Deflate64 streams bit by bit: any length and distance code, stored blocks, dynamic
// codes as long as 15 bits, and the broken headers no encoder makes.
class StreamWriter
{
public:
    // Fills each byte from its lowest bit up, the order Deflate uses for everything but Huffman
    // codes. A count of 0 writes nothing, so codes without extra bits need no special case.
    void bits(quint64 value, int count)
    {
        for (int i = 0; i < count; ++i) {
            // A bit position of 0 means the last byte is full or there is none yet, so a fresh
            // byte has to be added before the write.
            if (m_bit == 0) {
                m_out += '\0';
            }
            m_out[m_out.size() - 1] = char(quint8(m_out.back()) | int(((value >> i) & 1u) << m_bit));
            m_bit = (m_bit + 1) & 7;
        }
    }

    void symbol(const Code& code, int s)
    {
        for (int i = code.lengths[size_t(s)] - 1; i >= 0; --i) {
            bits((code.codes[size_t(s)] >> i) & 1u, 1); // Huffman codes go first bit first
        }
    }

    void header(bool final, int type)
    {
        bits(final ? 1 : 0, 1);
        bits(quint32(type), 2);
    }

    // The length goes out as 16 bits, so data may hold at most 65535 bytes. A nonzero
    // complement_xor spoils the check value: for 3 bytes and 0x0100 the complement FC FF is
    // written as FC FE.
    void stored_block(const QByteArray& data, bool final, quint32 complement_xor = 0)
    {
        header(final, 0);
        // Drops the rest of the header's byte, whose bits are already zero, since stored data
        // starts on a byte boundary. The position stays 0 after the data, so the next block header
        // opens a new byte.
        m_bit = 0;
        put_byte_pair(quint32(data.size()));
        put_byte_pair(~quint32(data.size()) ^ complement_xor);
        m_out += data;
    }

    // Writes neither a block header nor an end-of-block symbol; the callers add those. Both codes
    // must give a length to each symbol used here, because symbol() silently writes nothing for an
    // unused one.
    void tokens(const Code& litlen, const Code& distance, const std::vector<Token>& tokens)
    {
        for (const Token& t : tokens) {
            if (t.length == 0) {
                symbol(litlen, int(t.distance));
                continue;
            }
            int lc = 28;
            // Code 285 is left out of the search because its base of 3 would match every length.
            // So 258 normally goes out as code 284 with extra value 31, and through via_285 as
            // code 285 with extra value 255.
            if (!t.via_285 && t.length <= 258) {
                lc = 27;
                while (length_base[lc] > t.length) {
                    --lc;
                }
            }
            symbol(litlen, 257 + lc);
            bits(t.length - length_base[lc], int(length_extra[lc]));
            int dc = 31;
            // The search stops at the latest at base 1, so the distance must not be 0. A distance
            // of 65536 ends at code 31 with extra value 16383.
            while (distance_base[dc] > t.distance) {
                --dc;
            }
            symbol(distance, dc);
            bits(t.distance - distance_base[dc], int(distance_extra[dc]));
        }
    }

    void fixed_block(const std::vector<Token>& t, bool final)
    {
        header(final, 1);
        const Code litlen(fixed_litlen_lengths());
        // In a fixed block the distance codes are 32 plain 5-bit codes, and all 32 are valid in
        // Deflate64.
        tokens(litlen, Code(std::vector<int>(32, 5)), t);
        symbol(litlen, 256);
    }

    // The header of a dynamic block: the lengths sent with repeat codes where runs allow.
    // `sequence` replaces the code-length symbols (symbol, extra value) when given.
    void dynamic_header(bool final, const std::vector<int>& litlen, const std::vector<int>& distance,
                        std::vector<std::pair<int, int>> sequence = {})
    {
        // The symbol counts always come from litlen and distance, even when sequence is given,
        // which lets a test send code lengths that do not fit the counts announced.
        header(final, 2);
        if (sequence.empty()) {
            // The format treats both alphabets as one list of lengths, so a run may cross from the
            // literal/length codes into the distance codes.
            std::vector<int> all = litlen;
            all.insert(all.end(), distance.begin(), distance.end());
            for (size_t i = 0; i < all.size();) {
                size_t run = 1;
                while (i + run < all.size() && all[i + run] == all[i]) {
                    ++run;
                }
                // The order of the branches matters: long zero runs go first to symbol 18 (11 to
                // 138 zeros), then to 17 (3 to 10), and other runs to 16. A run above the limit is
                // cut, and the next pass picks up what is left.
                if (all[i] == 0 && run >= 11) {
                    run = std::min<size_t>(run, 138);
                    sequence.emplace_back(18, int(run) - 11);
                } else if (all[i] == 0 && run >= 3) {
                    run = std::min<size_t>(run, 10);
                    sequence.emplace_back(17, int(run) - 3);
                } else if (run >= 4) {
                    // The value itself is sent once and symbol 16 repeats it 3 to 6 times, so one
                    // step covers 4 to 7 entries. A run of 32 fives goes out as four sevens and a
                    // four.
                    run = std::min<size_t>(run, 7);
                    sequence.emplace_back(all[i], 0);
                    sequence.emplace_back(16, int(run) - 4);
                } else {
                    // Runs too short for a repeat code go out one entry at a time.
                    run = 1;
                    sequence.emplace_back(all[i], 0);
                }
                i += run;
            }
        }
        // The field holds 5 bits, so it can also carry the 287 codes that a damaged stream
        // announces: 287 - 257 = 30.
        bits(quint32(litlen.size() - 257), 5);
        bits(quint32(distance.size() - 1), 5);
        bits(19 - 4, 4);
        // The code-length code: 13 symbols of 4 bits, 6 of 5, sent in the format's order.
        std::vector<int> cl_lengths(19, 4);
        // These lengths form a complete code, 13/16 + 6/32 = 1, so every length from 0 to 15 and
        // all three repeat symbols can be sent.
        std::fill(cl_lengths.begin() + 13, cl_lengths.end(), 5);
        const Code cl(cl_lengths);
        for (const int s : { 16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15 }) {
            bits(quint32(cl.lengths[size_t(s)]), 3);
        }
        for (const auto& [s, extra] : sequence) {
            symbol(cl, s);
            const int extra_bits = s == 16 ? 2 : s == 17 ? 3 : s == 18 ? 7 : 0;
            bits(quint32(extra), extra_bits);
        }
    }

    // litlen must give symbol 256 a length, or the block is written without its end.
    void dynamic_block(const std::vector<Token>& t, const std::vector<int>& litlen, const std::vector<int>& distance,
                       bool final)
    {
        dynamic_header(final, litlen, distance);
        const Code code(litlen);
        tokens(code, Code(distance), t);
        symbol(code, 256);
    }

    QByteArray bytes() const { return m_out; }

private:
    void put_byte_pair(quint32 v)
    {
        m_out += char(v & 0xFF);
        m_out += char((v >> 8) & 0xFF);
    }

    QByteArray m_out;
    // Position of the next bit in the last byte of m_out.
    int m_bit = 0;
};

// The same seed gives the same bytes on every run, so failures can be repeated. The top byte is
// used because the low bits of such a generator repeat after short periods.
QByteArray noise(int size, quint32 seed)
{
    QByteArray out;
    for (int i = 0; i < size; ++i) {
        seed = seed * 1103515245u + 12345u;
        out += char(seed >> 24);
    }
    return out;
}

// Every length and distance code at both ends of its range, the longest match (65538 through
// code 285), the farthest distance (65536), and 258 sent both ways.
Script every_code()
{
    Script s;
    // The 70000 bytes come first so that even the farthest distance, 65536, has data to reach back
    // to.
    s.literals(noise(70000, 7));
    for (int lc = 0; lc < 28; ++lc) {
        s.match(length_base[lc], 1 + unsigned(lc));
        // The upper end of a range is base plus 2 to the extra bits minus 1, for code 284 227 + 32
        // - 1 = 258. Codes without extra bits send the same length twice, at different distances.
        s.match(length_base[lc] + (1u << length_extra[lc]) - 1, 300 + unsigned(lc));
    }
    for (int dc = 0; dc < 32; ++dc) {
        s.match(5, distance_base[dc]);
        s.match(4, distance_base[dc] + (1u << distance_extra[dc]) - 1);
    }
    // The match of 65538 bytes at distance 65536 overlaps itself: its last two bytes are copies of
    // its own first two.
    s.match(258, 65000).match(258, 1000, true).match(3, 2, true).match(65538, 65536).match(9, 7);
    s.literals("end");
    return s;
}

struct Decoded
{
    Status status = Status::more;
    QByteArray data;
};

// Decodes as the engine does, input in_piece and output room out_piece bytes at a time (each in
// a buffer of exactly that size, so a read or write past it is caught), the end of the input
// shown by empty pieces; a call without progress after the end counts as damaged, as the engine
// counts it.
Decoded decode(const QByteArray& stream, quint64 declared, qsizetype in_piece, qsizetype out_piece)
{
    codecs::Deflate64Decoder decoder(declared);
    Decoded result;
    qsizetype fed = 0;
    std::unique_ptr<uchar[]> piece;
    // The size -1 forces an allocation on the first pass, even for an empty stream.
    qsizetype piece_size = -1;
    const std::unique_ptr<uchar[]> room(new uchar[size_t(out_piece)]);
    const uchar* in = nullptr;
    size_t in_left = 0;
    for (;;) {
        // New input is fetched only once the decoder has used up the last piece; what it leaves is
        // offered again, so pieces are never skipped or joined.
        if (in_left == 0) {
            const qsizetype n = std::min(in_piece, stream.size() - fed);
            if (n != piece_size) {
                // At least one byte is allocated, so an empty piece still has a pointer of its
                // own.
                piece.reset(new uchar[size_t(std::max<qsizetype>(n, 1))]);
                piece_size = n;
            }
            std::memcpy(piece.get(), stream.constData() + fed, size_t(n));
            fed += n;
            in = piece.get();
            in_left = size_t(n);
        }
        const size_t in_before = in_left;
        uchar* out = room.get();
        size_t out_left = size_t(out_piece);
        result.status = decoder.decode(in, in_left, out, out_left);
        // The output is kept before the status is looked at, so bytes written by a call that
        // finishes or fails also count in the size checks.
        result.data.append(reinterpret_cast<const char*>(room.get()), out_piece - qsizetype(out_left));
        if (result.status != Status::more) {
            return result;
        }
        // All three conditions are needed: a call may still take input without writing, or, with
        // small output room, write held-back data without taking any. Only a call that does
        // neither after the last input shows a stream cut short.
        if (fed == stream.size() && in_left == in_before && out_left == size_t(out_piece)) {
            result.status = Status::damaged; // the stream stops short
            return result;
        }
    }
}

QString describe(const Decoded& d)
{
    return QStringLiteral("status %1, %2 bytes").arg(int(d.status)).arg(d.data.size());
}

// The cuts every stream is decoded with besides the whole: input and output room.
const std::pair<qsizetype, qsizetype> cuts[] = { { 1, 1 }, { 1, 1 << 20 }, { 7, 300 }, { 64, 70001 }, { 4099, 9 } };

QByteArray corpus_stream(const Archive& archive, qint64 index)
{
    // Returns the entry's raw compressed bytes, or an empty array when the archive cannot locate
    // them.
    EntryData data;
    if (archive.locate_data(index, data) != brindle::archive::engine_error::ok) {
        return {};
    }
    QByteArray stream(qsizetype(data.end - data.begin), '\0');
    data.source->read_into(data.begin, size_t(stream.size()), reinterpret_cast<uchar*>(stream.data()));
    return stream;
}

} // namespace

class TestDeflate64Decoder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The corpus's Deflate64 entries decode to their size and CRC-32, however they are cut.
    void corpus_entries_data()
    {
        QTest::addColumn<QString>("file");
        for (const char* file : { "COMPRESS-380.zip", "COMPRESS-380-dd.zip", "COMPRESS-380-readbeyondmemory.zip",
                                  "deflate64.zip", "lorem-ipsum-deflate64.zip", "test_read_format_zip_deflate64.zip",
                                  "test_read_format_zip_mac_metadata_deflate64.zip" }) {
            QTest::newRow(file) << QString::fromLatin1(file);
        }
    }

    void corpus_entries()
    {
        QFETCH(QString, file);
        BRINDLE_SKIP_WITHOUT_CORPUS();
        const std::unique_ptr<Archive> archive = Archive::open(brindle::test::corpus_file(file)).take();
        QVERIFY(archive);
        int decoded = 0;
        for (qint64 i = 0; i < archive->count(); ++i) {
            const ArchiveEntry& entry = archive->entry(i);
            if (entry.method != CompressionMethod::deflate64) {
                continue;
            }
            const QByteArray stream = corpus_stream(*archive, i);
            // One byte of room beyond the expected size leaves space for an overrun to show up,
            // and keeps the room above zero for an empty entry.
            const Decoded whole = decode(stream, entry.size, stream.size(), qsizetype(entry.size) + 1);
            QCOMPARE(int(whole.status), int(Status::finished));
            QCOMPARE(quint64(whole.data.size()), entry.size);
            QCOMPARE(crc32_of(whole.data), entry.crc);
            for (const auto& [in_piece, out_piece] : cuts) {
                const Decoded cut = decode(stream, entry.size, in_piece, out_piece);
                QVERIFY2(cut.status == Status::finished && cut.data == whole.data,
                         qPrintable(QStringLiteral("%1 in %2/%3: ").arg(entry.name).arg(in_piece).arg(out_piece)
                                    + describe(cut)));
            }
            ++decoded;
        }
        // Without this, a file in which no entry was recognised as Deflate64 would pass without
        // testing anything.
        QVERIFY(decoded > 0);
    }

    // Streams that use what Deflate does not have, in every kind of block, cut anywhere.
    void made_streams_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QByteArray>("data");
        const Script all = every_code();
        {
            StreamWriter w;
            w.fixed_block(all.tokens, true);
            QTest::newRow("every code, fixed block") << w.bytes() << all.data;
        }
        {
            StreamWriter w;
            // Gives literal/length codes of 8 and 9 bits and distance codes of 5 bits each.
            w.dynamic_block(all.tokens, complete_lengths(286, 0), complete_lengths(32, 0), true);
            QTest::newRow("every code, dynamic block") << w.bytes() << all.data;
        }
        {
            // Codes of up to 15 bits for both alphabets: the decoder's sub-tables.
            StreamWriter w;
            // The chains push the remaining codes to 14 and 15 bits in both alphabets.
            w.dynamic_block(all.tokens, complete_lengths(286, 6), complete_lengths(32, 10), true);
            QTest::newRow("every code, 15-bit codes") << w.bytes() << all.data;
        }
        {
            // Stored blocks (empty, the largest, one right after a dynamic block) between coded
            // ones, with matches reaching back into them.
            const QByteArray stored = noise(65535, 3);
            Script first;
            first.literals("abc").match(10, 3);
            Script last;
            // Tokens are added directly because their distances reach into earlier blocks, while
            // Script::match only knows its own data. The blocks before hold 13 + 1 + 65535 = 65549
            // bytes, so distance 65536 starts at offset 13, the "Q", and runs on into the large
            // stored block.
            last.tokens.push_back({ 300, 65536, false });
            last.tokens.push_back({ 4, 65535, false });
            QByteArray data = first.data + "Q" + stored;
            for (const Token& t : last.tokens) {
                for (unsigned i = 0; i < t.length; ++i) {
                    data += data[data.size() - qsizetype(t.distance)];
                }
            }
            StreamWriter w;
            w.stored_block(QByteArray(), false);
            w.dynamic_block(first.tokens, complete_lengths(286, 3), complete_lengths(32, 2), false);
            w.stored_block("Q", false);
            w.stored_block(stored, false);
            w.fixed_block(last.tokens, true);
            QTest::newRow("stored blocks between coded ones") << w.bytes() << data;
        }
        {
            // One distance code of one bit; no distance code at all in a block of literals.
            Script s;
            s.literals("xy").match(200, 2);
            std::vector<int> one_distance(32, 0);
            // Distance code 1 stands for distance 2, the one the match uses. A single one-bit code
            // leaves half the code space empty, which the format allows for distances.
            one_distance[1] = 1;
            StreamWriter w;
            w.dynamic_block(s.tokens, complete_lengths(286, 0), one_distance, false);
            w.dynamic_block(Script().literals("tail").tokens, complete_lengths(286, 0), std::vector<int>(1, 0), true);
            QTest::newRow("one distance code, then none") << w.bytes() << s.data + "tail";
        }
        {
            StreamWriter w;
            // The block holds just its 3 header bits and the 7-bit end-of-block code, so finishing
            // without output must work.
            w.fixed_block({}, true);
            QTest::newRow("empty") << w.bytes() << QByteArray();
        }
    }

    void made_streams()
    {
        QFETCH(QByteArray, stream);
        QFETCH(QByteArray, data);
        const Decoded whole = decode(stream, quint64(data.size()), stream.size(), data.size() + 1);
        QCOMPARE(int(whole.status), int(Status::finished));
        QVERIFY(whole.data == data);
        for (const auto& [in_piece, out_piece] : cuts) {
            const Decoded cut = decode(stream, quint64(data.size()), in_piece, out_piece);
            QVERIFY2(cut.status == Status::finished && cut.data == data,
                     qPrintable(QStringLiteral("in %1/%2: ").arg(in_piece).arg(out_piece) + describe(cut)));
        }
    }

    // Damaged streams fail, however they are cut, and never write past the declared size.
    void damaged_streams_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<quint64>("declared");
        const Code fixed(fixed_litlen_lengths());
        const std::vector<int> litlen = complete_lengths(286, 0);
        const std::vector<int> distance = complete_lengths(32, 0);
        // The default declared size applies to all rows but the one about excess data.
        auto row = [](const char* name, const StreamWriter& w, quint64 declared = 1000) {
            QTest::newRow(name) << w.bytes() << declared;
        };
        StreamWriter w;
        w.header(true, 3);
        // Pads the 3 header bits to two full bytes.
        w.bits(0, 13);
        row("block type 3", w);
        w = {};
        w.stored_block("abc", true, 0x0100);
        row("stored length and complement disagree", w);
        w = {};
        w.dynamic_header(true, std::vector<int>(287, 9), distance);
        // The 64 zero bits here and in later rows put more input behind the broken part, so the
        // stream does not stop right at it.
        w.bits(0, 64);
        row("287 literal/length codes", w);
        w = {};
        // Symbol 16 repeats the previous length, and here it is the first one sent.
        w.dynamic_header(true, litlen, distance, { { 16, 0 } });
        w.bits(0, 64);
        row("repeat with nothing before it", w);
        w = {};
        // Each pair stands for 138 zeros, 414 in all, while the header announces 286 + 32 = 318
        // lengths.
        w.dynamic_header(true, litlen, distance, { { 18, 127 }, { 18, 127 }, { 18, 127 } });
        w.bits(0, 64);
        row("zeros past the last code length", w);
        w = {};
        std::vector<int> over = litlen;
        // A one-bit code takes half the code space, and the other symbols still need 255/256 of
        // it.
        over[0] = 1;
        w.dynamic_header(true, over, distance);
        w.bits(0, 64);
        row("over-subscribed literal/length code", w);
        w = {};
        // 286 codes of 9 bits fill only 286 of 512 places.
        w.dynamic_header(true, std::vector<int>(286, 9), distance);
        w.bits(0, 64);
        row("incomplete literal/length code", w);
        w = {};
        std::vector<int> no_end = complete_lengths(285, 0);
        // Putting the unused entry at index 256 moves later symbols up by one, so the code itself
        // stays complete and the absent end-of-block symbol is the sole defect.
        no_end.insert(no_end.begin() + 256, 0);
        w.dynamic_header(true, no_end, distance);
        w.bits(0, 64);
        row("no end-of-block code", w);
        w = {};
        std::vector<int> one_distance(32, 0);
        one_distance[0] = 1;
        w.dynamic_header(true, litlen, one_distance);
        w.symbol(Code(litlen), 'a');
        w.symbol(Code(litlen), 257);
        w.bits(1, 1); // the unused half of a one-bit distance code
        w.bits(0, 64);
        row("unused distance code", w);
        w = {};
        // Only one byte has been written when the match asks for distance 2. The tokens are given
        // directly because Script::match would abort on them.
        w.fixed_block({ { 0, 'a', false }, { 3, 2, false } }, true);
        row("distance before the start", w);
        w = {};
        w.header(true, 1);
        // Symbol 286 has an 8-bit code in the fixed table but stands for no length, so the decoder
        // must reject it after decoding it.
        w.symbol(fixed, 286);
        w.bits(0, 64);
        row("literal/length code 286", w);
        w = {};
        w.fixed_block(Script().literals("abcd").match(20, 4).tokens, true);
        // The stream makes 4 + 20 = 24 bytes, one more than declared, and the limit falls inside
        // the match.
        row("more data than declared", w, 23);
        w = {};
        // The stream is well formed up to the end of its block, but another block has to follow a
        // non-final one.
        w.fixed_block(Script().literals("abcd").tokens, false);
        row("no final block", w);
    }

    void damaged_streams()
    {
        QFETCH(QByteArray, stream);
        QFETCH(quint64, declared);
        for (const auto& [in_piece, out_piece] : cuts) {
            const Decoded cut = decode(stream, declared, in_piece, out_piece);
            // Bytes decoded before the damage may be delivered, so the size is only bounded, not
            // compared.
            QVERIFY2(cut.status == Status::damaged && quint64(cut.data.size()) <= declared,
                     qPrintable(QStringLiteral("in %1/%2: ").arg(in_piece).arg(out_piece) + describe(cut)));
        }
    }

    // Cut short anywhere, a stream is damaged; with any one bit flipped it ends cleanly either
    // way, never past the declared size.
    void cut_short_or_flipped()
    {
        Script s;
        s.literals(noise(300, 5)).match(100, 299).match(5000, 7, true).literals("abc").match(40, 5003);
        StreamWriter w;
        w.dynamic_block(s.tokens, complete_lengths(286, 5), complete_lengths(32, 9), false);
        w.stored_block("stored", false);
        w.fixed_block(s.tokens, true);
        const QByteArray stream = w.bytes();
        // The script is sent twice, around the 6 bytes of "stored". Its matches never reach
        // outside its own data, so both passes give the same bytes.
        const quint64 declared = quint64(s.data.size()) * 2 + 6;
        // Confirms that the intact stream finishes, so a failure in the first loop below comes
        // from the cut.
        QCOMPARE(int(decode(stream, declared, stream.size(), 1 << 20).status), int(Status::finished));
        for (qsizetype n = 0; n < stream.size(); ++n) {
            // A piece size of n + 1 hands over the whole prefix at once and stays above zero when
            // n is 0.
            const Decoded cut = decode(stream.left(n), declared, n + 1, 1 << 20);
            QVERIFY2(cut.status == Status::damaged, qPrintable(QString::number(n)));
        }
        for (qsizetype bit = 0; bit < stream.size() * 8; ++bit) {
            QByteArray flipped = stream;
            flipped[bit / 8] = char(flipped[bit / 8] ^ (1 << (bit % 8)));
            const Decoded d = decode(flipped, declared, 13, 4096);
            // The contents are not compared, because a flipped bit can turn one literal into
            // another and leave a valid stream.
            QVERIFY(d.status == Status::finished || d.status == Status::damaged);
            QVERIFY(quint64(d.data.size()) <= declared);
        }
    }

    // Through the engine: a Deflate64 entry extracts, a damaged one fails as damaged data.
    void extracts_through_the_engine()
    {
        // The second match may reach back 65536 bytes because 10 + 65538 = 65548 bytes are written
        // by then.
        const Script s = Script().literals("Deflate64 ").match(65538, 10).match(3000, 65536).literals("!");
        StreamWriter good;
        good.fixed_block(s.tokens, true);
        StreamWriter bad;
        bad.fixed_block({ { 0, 'x', false }, { 4, 2, false } }, true); // reaches back before the start
        // Method 9 is Deflate64 in a ZIP. The bad entry declares 5 bytes, which is what its
        // literal and match of 4 would make, so its size does not give the damage away.
        const QByteArray bytes = RawZip()
                                     .add({ .name = "good.txt",
                                            .data = good.bytes(),
                                            .crc = crc32_of(s.data),
                                            .size = s.data.size(),
                                            .method = 9 })
                                     .add({ .name = "bad.txt", .data = bad.bytes(), .size = 5, .method = 9 })
                                     .bytes();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("deflate64.zip"));
        brindle::test::write_file(path, bytes);

        UnzipEngine engine;
        EngineProbe probe(engine);
        QCOMPARE(probe.list(path), (QStringList{ "good.txt", "bad.txt" }));
        const QString out = dir.filePath(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(out));
        engine.set_destination(out);
        QCOMPARE(probe.extract(0), 0);
        QCOMPARE(brindle::test::read_file(out + QStringLiteral("/good.txt")), s.data);
        QCOMPARE(probe.extract(1), 18);
        // A failed extraction must not leave a partial file behind.
        QVERIFY(!QFileInfo::exists(out + QStringLiteral("/bad.txt")));
    }
};

// The .moc file is included below because a Q_OBJECT class defined in a .cpp file needs its
// generated code in the same translation unit.
BRINDLE_TEST_MAIN(TestDeflate64Decoder)
#include "test_deflate64_decoder.moc"
