// SafeText: names and messages made harmless to print on a terminal.
#include "cli/safe_text.h"

namespace {

constexpr char16_t first_printable = 0x20;
constexpr char16_t del = 0x7f;
constexpr char16_t last_c1 = 0x9f;

QString hex_escape(char16_t c)
{
    return QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'));
}

} // namespace

QString SafeText::escaped(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < first_printable) {
            out += QLatin1Char('^');
            // Adding 0x40 gives the usual caret letter: ESC (0x1B) becomes ^[ and newline (0x0A)
            // becomes ^J.
            out += QChar(char16_t(u + 0x40));
        } else if (u >= del && u <= last_c1) {
            out += hex_escape(u);
        } else {
            out += c;
        }
    }
    return out;
}

QByteArray SafeText::shown(const QString& text)
{
    return escaped(text).toUtf8();
}

QByteArray SafeText::shown(const QByteArray& bytes)
{
    QByteArray out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        // Where char is signed, bytes from 0x80 up would be negative and pass for control
        // characters below 0x20.
        const auto u = static_cast<unsigned char>(c);
        if (u < first_printable) {
            out += '^';
            out += char(u + 0x40);
        } else if (u == del) {
            out += "\\x7f";
        } else {
            // Bytes from 0x80 up stay as they are, since UTF-8 builds longer characters from them:
            // É is C3 89, and escaping the 89 would break it.
            out += c;
        }
    }
    return out;
}
