// Finding the lines of an INI file that QSettings cannot read.
#include "app/ini_lines.h"

#include <QStringDecoder>

namespace {

struct IniLine
{
    qsizetype begin = 0; // first byte, blanks included
    qsizetype end = 0; // one past the last byte, its line break included
    bool has_equals = false; // a "=" outside quotes before any comment
};

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

bool is_break(char c)
{
    return c == '\n' || c == '\r';
}

// The line starting at `begin`, as QSettings would read it.
IniLine next_line(const QByteArray& content, qsizetype begin)
{
    IniLine line;
    line.begin = begin;
    const qsizetype size = content.size();
    qsizetype i = begin;
    while (i < size && is_blank(content.at(i))) {
        ++i;
    }
    bool in_quotes = false;
    bool in_comment = i < size && content.at(i) == ';';
    while (i < size) {
        const char c = content.at(i);
        if (is_break(c) && (in_comment || !in_quotes)) {
            break;
        }
        ++i;
        if (in_comment) {
            continue;
        }
        if (c == '\\' && i < size) {
            ++i; // an escaped byte, a line break included
        } else if (c == '"') {
            in_quotes = !in_quotes;
        } else if (c == '=' && !in_quotes) {
            line.has_equals = true;
        } else if (c == ';' && !in_quotes) {
            in_comment = true;
        }
    }
    while (i < size && is_break(content.at(i))) {
        ++i; // blank lines ride along with the line before them
    }
    line.end = i;
    return line;
}

bool is_valid_utf8(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(bytes);
    Q_UNUSED(text);
    return !decoder.hasError();
}

bool is_readable(const QByteArray& content, const IniLine& line)
{
    const QByteArrayView bytes(content.constData() + line.begin, line.end - line.begin);
    if (bytes.contains('\0') || !is_valid_utf8(bytes)) {
        return false;
    }
    const QByteArray text = bytes.toByteArray().trimmed();
    if (text.isEmpty() || text.startsWith(';')) {
        return true;
    }
    if (text.startsWith('[')) {
        return text.contains(']');
    }
    return line.has_equals;
}

} // namespace

namespace brindle::app {

std::optional<QByteArray> without_unreadable_lines(const QByteArray& content)
{
    // A UTF-8 byte order mark is read past by QSettings as well.
    const qsizetype start = content.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    QByteArray kept = content.left(start);
    bool damaged = false;
    for (qsizetype at = start; at < content.size();) {
        const IniLine line = next_line(content, at);
        if (is_readable(content, line)) {
            kept.append(content.constData() + line.begin, line.end - line.begin);
        } else {
            damaged = true;
        }
        at = line.end;
    }
    if (!damaged) {
        return std::nullopt;
    }
    return kept;
}

} // namespace brindle::app
