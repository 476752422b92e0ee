// CodePage: stored names in a named character set (CP866, ISO-8859-2, ...) turned into text.
#include "archive/names/code_page.h"

#include <iconv.h>

namespace {

const auto no_converter = reinterpret_cast<void*>(iconv_t(-1)); // NOLINT(performance-no-int-to-ptr)

} // namespace

CodePage::CodePage(const QByteArray& charset)
    : m_converter(charset.isEmpty() ? no_converter : static_cast<void*>(::iconv_open("UTF-8", charset.constData())))
{
}

CodePage::~CodePage()
{
    if (valid()) {
        ::iconv_close(static_cast<iconv_t>(m_converter));
    }
}

bool CodePage::valid() const
{
    return m_converter != no_converter;
}

std::optional<QString> CodePage::decode(const QByteArray& bytes)
{
    if (!valid()) {
        return std::nullopt;
    }
    const auto converter = static_cast<iconv_t>(m_converter);
    ::iconv(converter, nullptr, nullptr, nullptr, nullptr); // back to the initial state
    // No character set in use takes more than four UTF-8 bytes per input byte.
    QByteArray out(bytes.size() * 4 + 8, Qt::Uninitialized);
    QByteArray in = bytes; // iconv's input pointer is not const
    char* in_at = in.data();
    size_t in_left = size_t(in.size());
    char* out_at = out.data();
    size_t out_left = size_t(out.size());
    if (::iconv(converter, &in_at, &in_left, &out_at, &out_left) == size_t(-1)
        || ::iconv(converter, nullptr, nullptr, &out_at, &out_left) == size_t(-1)) {
        return std::nullopt;
    }
    out.truncate(out_at - out.data());
    return QString::fromUtf8(out);
}
