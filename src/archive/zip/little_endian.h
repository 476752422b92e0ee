// Little-endian numbers as ZIP records store them.
#pragma once

#include <QtGlobal>

namespace brindle::archive {

inline quint16 le16(const uchar* p)
{
    return quint16(p[0] | (p[1] << 8));
}

inline quint32 le32(const uchar* p)
{
    return quint32(le16(p)) | (quint32(le16(p + 2)) << 16);
}

inline quint64 le64(const uchar* p)
{
    return quint64(le32(p)) | (quint64(le32(p + 4)) << 32);
}

} // namespace brindle::archive
