// DecodeWorkspace: buffers and decoder state reused from one entry to the next.
#pragma once

#include <QByteArray>

#include <array>
#include <memory>

struct libdeflate_decompressor;

struct InflaterFreer
{
    void operator()(libdeflate_decompressor* inflater) const noexcept;
};

// Allocating and freeing megabyte buffers for every small file would cost more than decoding
// it; one workspace lives as long as the engine and lends its buffers to each entry in turn.
class DecodeWorkspace
{
public:
    DecodeWorkspace();
    ~DecodeWorkspace();
    DecodeWorkspace(const DecodeWorkspace&) = delete;
    DecodeWorkspace& operator=(const DecodeWorkspace&) = delete;

    // Entries at most this big, packed and unpacked, are decoded in one piece in memory.
    static constexpr qint64 whole_entry_limit = 8 << 20;
    // The piece size of everything read or decoded as a stream.
    static constexpr qint64 piece_size = 256 << 10;

    QByteArray input; // raw data of the current entry
    QByteArray output; // decoded data of the current entry
    std::unique_ptr<libdeflate_decompressor, InflaterFreer> inflater;
    // Pieces decoded ahead of the one being written (see DecodeAhead), kept from entry to entry.
    static constexpr int spare_count = 4;
    std::array<QByteArray, spare_count> spares;

    // Grows a buffer to at least size bytes (never beyond whole_entry_limit in use).
    static char* at_least(QByteArray& buffer, qint64 size);
};
