// NamePattern: a wildcard over entry names, as file_spec and the command line give them.
#include "archive/name_pattern.h"

namespace {

// The expression for the bracket at pattern[open]; empty when the bracket never closes.
QString bracket_expression(const QString& pattern, qsizetype open, qsizetype& close)
{
    qsizetype at = open + 1;
    const bool negated = at < pattern.size() && (pattern[at] == QLatin1Char('!') || pattern[at] == QLatin1Char('^'));
    if (negated) {
        ++at;
    }
    QString listed;
    for (qsizetype k = at; k < pattern.size(); ++k) {
        const QChar c = pattern[k];
        if (c == QLatin1Char(']') && k > at) {
            close = k;
            return (negated ? QStringLiteral("[^") : QStringLiteral("[")) + listed + QLatin1Char(']');
        }
        // A "-" between two characters makes a range; anything else stands for itself.
        if (c == QLatin1Char('-') && k > at && k + 1 < pattern.size() && pattern[k + 1] != QLatin1Char(']')) {
            listed += QLatin1Char('-');
        } else if (QStringView(u"\\]^[-").contains(c)) {
            listed += QLatin1Char('\\') + QString(c);
        } else {
            listed += c;
        }
    }
    return {};
}

} // namespace

NamePattern::NamePattern(const QString& pattern, Qt::CaseSensitivity case_sensitivity)
    : m_text(pattern)
{
    m_everything = pattern.isEmpty() || pattern == QLatin1String("*.*") || pattern == QLatin1String("*");
    if (m_everything) {
        return;
    }
    QString expression = QStringLiteral("\\A");
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == QLatin1Char('*')) {
            expression += QLatin1String(".*");
        } else if (c == QLatin1Char('?')) {
            expression += QLatin1Char('.');
        } else if (qsizetype close = -1; c == QLatin1Char('[')) {
            const QString bracket = bracket_expression(pattern, i, close);
            if (bracket.isEmpty()) {
                expression += QLatin1String("\\[");
            } else {
                expression += bracket;
                i = close;
            }
        } else {
            expression += QRegularExpression::escape(QString(c));
        }
    }
    expression += QLatin1String("\\z");
    QRegularExpression::PatternOptions options = QRegularExpression::DotMatchesEverythingOption;
    if (case_sensitivity == Qt::CaseInsensitive) {
        options |= QRegularExpression::CaseInsensitiveOption;
    }
    m_expression = QRegularExpression(expression, options);
}

bool NamePattern::matches(const QString& name) const
{
    return m_everything || m_expression.match(name).hasMatch();
}
