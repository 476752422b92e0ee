// RawInput: an entry's stored bytes read from front to back, the bottom of every read path.
#pragma once

#include "archive/engine_error.h"

#include <QtGlobal>

namespace brindle::archive::zip {

class ByteSource;

// Each layer of the read path (decryption over the stored bytes) is a RawInput over the one
// below it, so the decoders see plain compressed data whatever the entry's encryption.
class RawInput
{
public:
    virtual ~RawInput() = default;
    // Up to size bytes into buffer: the count, 0 at the end of the data, -1 on failure (see error()).
    virtual qint64 read(uchar* buffer, qint64 size) = 0;
    // Bytes of data left to read.
    virtual quint64 left() const = 0;
    brindle::archive::engine_error::Code error() const { return m_error; }

protected:
    // Fails with the code; -1, for read() to return.
    qint64 failed(brindle::archive::engine_error::Code code)
    {
        m_error = code;
        return -1;
    }

private:
    brindle::archive::engine_error::Code m_error = brindle::archive::engine_error::ok;
};

// The bytes [begin, end) of a source, as stored.
class SourceRange final : public RawInput
{
public:
    SourceRange(const ByteSource& source, quint64 begin, quint64 end)
        : m_source(source)
        , m_position(begin)
        , m_end(end)
    {
    }
    qint64 read(uchar* buffer, qint64 size) override;
    quint64 left() const override { return m_end - m_position; }

private:
    const ByteSource& m_source;
    quint64 m_position;
    quint64 m_end;
};

} // namespace brindle::archive::zip
