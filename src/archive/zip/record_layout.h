// Signatures and fixed sizes of the ZIP records, as PKWARE's APPNOTE lays them out.
#pragma once

#include <QtGlobal>

namespace brindle::archive::zip {

constexpr quint32 local_header_signature = 0x04034b50;
constexpr quint32 central_header_signature = 0x02014b50;
constexpr quint32 end_record_signature = 0x06054b50;
constexpr quint32 zip64_end_record_signature = 0x06064b50;
constexpr quint32 zip64_locator_signature = 0x07064b50;
constexpr quint32 data_descriptor_signature = 0x08074b50;

constexpr quint64 local_header_size = 30;
constexpr quint64 central_header_size = 46;
constexpr quint64 end_record_size = 22;
constexpr quint64 zip64_locator_size = 20;
constexpr quint64 zip64_end_record_size = 56; // without the extensible data nobody writes
constexpr quint64 max_comment_size = 0xFFFF;

// A 32-bit size or offset, or a 16-bit count or disk, holding this says "see the ZIP64 record".
constexpr quint32 zip64_marker32 = 0xFFFFFFFFu;
constexpr quint16 zip64_marker16 = 0xFFFFu;

} // namespace brindle::archive::zip
